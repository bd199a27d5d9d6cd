#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A strict reader of JSON text (RFC 8259) for the files pelrinctl reads: one value, no
// comments, no trailing commas, no duplicate names in an object, UTF-8 only.
namespace json {

// Where a value starts: line and column from 1, the column counted in characters.
struct Position
{
    std::size_t line = 1;
    std::size_t column = 1;
};

// "line 3, column 14"
[[nodiscard]] std::string PositionText(Position at);

struct Member;

struct Value
{
    enum class Type
    {
        Null,
        Boolean,
        Number,
        String,
        Array,
        Object,
    };

    Type type = Type::Null;
    Position at;
    bool boolean = false;
    // A string's characters (UTF-8, escapes decoded) or a number's literal as written.
    std::string text;
    std::vector<Value> items;    // an array's elements
    std::vector<Member> members; // an object's members, in order

    // The member named name, or null.
    [[nodiscard]] const Value* Find(std::string_view name) const;
};

struct Member
{
    std::string name;
    Value value;
};

// The deepest nesting of arrays and objects taken; deeper text is refused, so no input
// can exhaust the stack.
constexpr std::size_t MaxDepth = 64;

// Reads text as one JSON value. A leading UTF-8 byte order mark is skipped. False with
// *error "line L, column C: what is wrong" at the first fault.
[[nodiscard]] bool Parse(std::string_view text, Value* root, std::string* error);

// "an object", "a string", ...: a value's type as an error names it.
[[nodiscard]] const char* TypeName(Value::Type type);

} // namespace json
