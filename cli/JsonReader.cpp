/*
 * Turns JSON text into a tree of Value nodes by recursive descent, stopping at the first fault.
 * Parse hands the text to a Reader, whose Document reads one value and then insists that only
 * space follows. ReadValue picks a method by the first character, and ReadArray and ReadObject
 * call it again for what they hold. The reading methods share one cursor and one error text; they
 * return false on a fault, and their callers pass that up at once.
 */
#include "cli/JsonReader.h"

#include "cli/JsonText.h"
#include "core/ErrorText.h"

#include <algorithm>

namespace json {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The first byte carries the length and the top bits, the others six bits each: 0x20AC becomes
// 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC. Surrogates are not checked here;
// ReadEscape refuses or combines them first.
void AppendUtf8(std::string* out, unsigned code)
{
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool Document(Value* root, std::string* error)
    {
        if (m_text.starts_with(ByteOrderMark)) {
            m_offset = ByteOrderMark.size();
        }
        SkipSpace();
        if (!ReadValue(root, 0)) {
            return Fail(error, m_error);
        }
        SkipSpace();
        // Catches a second value and also a word run on, as in "truex", since ReadWord stops after
        // its last letter.
        if (m_offset != m_text.size()) {
            Refuse("text after the end of the JSON value");
            return Fail(error, m_error);
        }
        return true;
    }

private:
    bool AtEnd() const { return m_offset == m_text.size(); }
    char Peek() const { return m_text[m_offset]; }

    // Steps over one character of length bytes, keeping the position current.
    void Advance(std::size_t length = 1)
    {
        // A character counts as one column however many bytes it has. The length has to be what
        // Utf8SequenceLength gave, or the offset lands inside a character.
        if (m_text[m_offset] == '\n') {
            ++m_at.line;
            m_at.column = 1;
        } else {
            ++m_at.column;
        }
        m_offset += length;
    }

    // Keeps only the first message and puts the current position before it, so it has to be called
    // while m_at still points at the fault.
    bool Refuse(std::string what)
    {
        if (m_error.empty()) {
            m_error = PositionText(m_at) + ": " + std::move(what);
        }
        return false;
    }

    // What stands at the current place, for an error: "'x'", or "the end of the text".
    std::string Found() const
    {
        if (AtEnd()) {
            return "the end of the text";
        }
        const std::size_t length = Utf8SequenceLength(m_text.substr(m_offset));
        if (length == 0) {
            return "a byte that is not UTF-8";
        }
        if (static_cast<unsigned char>(Peek()) < 0x20) {
            return "a control character";
        }
        return "'" + std::string(m_text.substr(m_offset, length)) + "'";
    }

    void SkipSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            Advance();
        }
    }

    // Steps over c; or says that c or the other character (the end of a list) belongs here.
    bool Expect(char c, char other = 0)
    {
        if (AtEnd() || Peek() != c) {
            // With other given, the message names both choices: "[1 2]" yields "expected ',' or
            // ']', found '2'".
            const std::string orOther = other ? std::string(" or '") + other + "'" : "";
            return Refuse(std::string("expected '") + c + "'" + orOther + ", found " + Found());
        }
        Advance();
        return true;
    }

    // The depth is the number of arrays and objects already open around the value. The value has
    // to be freshly made: "false" relies on the default of boolean, and lists are appended to.
    // Callers skip space first, so the recorded position is the value's first character.
    bool ReadValue(Value* value, std::size_t depth)
    {
        value->at = m_at;
        if (AtEnd()) {
            return Refuse("expected a value, found the end of the text");
        }
        switch (Peek()) {
        case '{':
            return ReadObject(value, depth + 1);
        case '[':
            return ReadArray(value, depth + 1);
        case '"':
            value->type = Value::Type::String;
            return ReadString(&value->text);
        case 't':
            value->type = Value::Type::Boolean;
            value->boolean = true;
            return ReadWord("true");
        case 'f':
            value->type = Value::Type::Boolean;
            return ReadWord("false");
        case 'n':
            value->type = Value::Type::Null;
            return ReadWord("null");
        default:
            if (Peek() == '-' || IsDigit(Peek())) {
                value->type = Value::Type::Number;
                return ReadNumber(&value->text);
            }
            return Refuse("expected a value, found " + Found());
        }
    }

    bool ReadWord(std::string_view word)
    {
        // Near the end substr gives a shorter piece, which differs from word, so "tru" is refused
        // without reading past the text.
        if (m_text.substr(m_offset, word.size()) != word) {
            return Refuse("expected a value, found " + Found());
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            Advance();
        }
        return true;
    }

    bool ReadDigits()
    {
        // At least one digit is needed here, which is what refuses "1.", "1e" and a lone "-".
        if (AtEnd() || !IsDigit(Peek())) {
            return Refuse("expected a digit, found " + Found());
        }
        while (!AtEnd() && IsDigit(Peek())) {
            Advance();
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool ReadNumber(std::string* literal)
    {
        // Only the grammar is checked. The literal is copied as it stands, so "1.50" keeps its
        // zero and no number is too large.
        const std::size_t start = m_offset;
        if (Peek() == '-') {
            Advance();
        }
        if (!AtEnd() && Peek() == '0') {
            Advance();
            // A zero ends the integer part, so "0.5" and "-0" pass while "01" stops at the '1'.
            if (!AtEnd() && IsDigit(Peek())) {
                return Refuse("a number has no leading zeros");
            }
        } else if (!ReadDigits()) {
            return false;
        }
        if (!AtEnd() && Peek() == '.') {
            Advance();
            if (!ReadDigits()) {
                return false;
            }
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            Advance();
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
                Advance();
            }
            if (!ReadDigits()) {
                return false;
            }
        }
        *literal = m_text.substr(start, m_offset - start);
        return true;
    }

    // The four hex digits after "\u".
    bool ReadHex4(unsigned* code)
    {
        *code = 0;
        // Each digit shifts the earlier ones up four bits: "20AC" goes through 0x2, 0x20, 0x20A
        // and 0x20AC.
        for (int i = 0; i < 4; ++i) {
            const int digit = AtEnd() ? -1 : HexDigit(Peek());
            if (digit < 0) {
                return Refuse("\\u takes four hex digits, found " + Found());
            }
            *code = (*code << 4) | static_cast<unsigned>(digit);
            Advance();
        }
        return true;
    }

    bool ReadEscape(std::string* out)
    {
        if (AtEnd()) {
            return Refuse("the text ends inside a string");
        }
        const char c = Peek();
        // The two strings run in parallel: 'n' is at index 5 of Escaped, and index 5 of Meant is
        // the newline. An edit has to keep the places in step.
        constexpr std::string_view Escaped = "\"\\/bfnrt";
        constexpr std::string_view Meant = "\"\\/\b\f\n\r\t";
        if (const std::size_t at = Escaped.find(c); at != std::string_view::npos) {
            *out += Meant[at];
            Advance();
            return true;
        }
        if (c != 'u') {
            return Refuse("an unknown escape: found " + Found() + " after the backslash");
        }
        Advance();
        unsigned code = 0;
        if (!ReadHex4(&code)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return Refuse("a low surrogate without a high one before it");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            // At the end of the text substr may give fewer than two characters, which also counts
            // as no low half. The two steps below pass the backslash and the 'u', as ReadHex4
            // starts at the digits.
            if (m_text.substr(m_offset, 2) != "\\u") {
                return Refuse("a high surrogate without a low one after it");
            }
            Advance();
            Advance();
            if (!ReadHex4(&low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return Refuse("a high surrogate without a low one after it");
            }
            // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, and the largest pair gives 0x10FFFF.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    // Needs the cursor on the opening quote and leaves it just past the closing one. The decoded
    // text may contain zero bytes, since an escape can spell them.
    bool ReadString(std::string* out)
    {
        Advance(); // the opening quote
        out->clear();
        while (true) {
            if (AtEnd()) {
                return Refuse("the text ends inside a string");
            }
            const char c = Peek();
            if (c == '"') {
                Advance();
                return true;
            }
            if (c == '\\') {
                Advance();
                if (!ReadEscape(out)) {
                    return false;
                }
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return Refuse("a control character in a string (write it as an escape)");
            }
            // Checked before it is copied, so the text kept is well-formed UTF-8.
            const std::size_t length = Utf8SequenceLength(m_text.substr(m_offset));
            if (length == 0) {
                return Refuse("a byte that is not UTF-8");
            }
            out->append(m_text.substr(m_offset, length));
            Advance(length);
        }
    }

    bool ReadArray(Value* value, std::size_t depth)
    {
        // The root is read at depth 0, so an outermost array has depth 1 and the 65th nested level
        // is refused. The bracket is not yet stepped over, so the error points at it.
        if (depth > MaxDepth) {
            return Refuse("nested deeper than " + std::to_string(MaxDepth) + " levels");
        }
        value->type = Value::Type::Array;
        Advance();
        SkipSpace();
        // Only before the first element may ']' follow at once. After a comma the loop asks for a
        // value again, so "[1,]" fails with "expected a value, found ']'".
        if (!AtEnd() && Peek() == ']') {
            Advance();
            return true;
        }
        while (true) {
            SkipSpace();
            // The reference stays good during the nested read, because that grows only the
            // element's own lists, not value->items.
            Value& item = value->items.emplace_back();
            if (!ReadValue(&item, depth)) {
                return false;
            }
            SkipSpace();
            if (!AtEnd() && Peek() == ']') {
                Advance();
                return true;
            }
            if (!Expect(',', ']')) {
                return false;
            }
        }
    }

    bool ReadObject(Value* value, std::size_t depth)
    {
        if (depth > MaxDepth) {
            return Refuse("nested deeper than " + std::to_string(MaxDepth) + " levels");
        }
        value->type = Value::Type::Object;
        Advance();
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            Advance();
            return true;
        }
        while (true) {
            SkipSpace();
            if (AtEnd() || Peek() != '"') {
                return Refuse("expected a member name in quotes, found " + Found());
            }
            const Position nameAt = m_at;
            std::string name;
            if (!ReadString(&name)) {
                return false;
            }
            // Names are compared after decoding, so one spelled with an escape clashes with the
            // same name spelled plainly. The position goes back to the name's opening quote for
            // the message; the offset need not, as reading ends here.
            if (value->Find(name)) {
                m_at = nameAt;
                return Refuse("the name \"" + name + "\" stands twice in the object");
            }
            SkipSpace();
            if (!Expect(':')) {
                return false;
            }
            SkipSpace();
            Member& member = value->members.emplace_back(Member{std::move(name), Value()});
            if (!ReadValue(&member.value, depth)) {
                return false;
            }
            SkipSpace();
            if (!AtEnd() && Peek() == '}') {
                Advance();
                return true;
            }
            if (!Expect(',', '}')) {
                return false;
            }
        }
    }

    // A view, so the caller's text has to outlive the Reader. The offset counts bytes, while m_at
    // counts characters for the messages.
    std::string_view m_text;
    std::size_t m_offset = 0;
    Position m_at;
    std::string m_error;
};

} // namespace

std::string PositionText(Position at)
{
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

const Value* Value::Find(std::string_view name) const
{
    // Looks at the members in turn. The pointer leads into the vector, so it goes bad when members
    // are added.
    const auto found = std::ranges::find(members, name, &Member::name);
    return found == members.end() ? nullptr : &found->value;
}

// On false, root may hold what was read before the fault. The tree owns its strings, so the text
// may go once this returns.
bool Parse(std::string_view text, Value* root, std::string* error)
{
    *root = Value();
    return Reader(text).Document(root, error);
}

const char* TypeName(Value::Type type)
{
    switch (type) {
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        return "true or false";
    case Value::Type::Number:
        return "a number";
    case Value::Type::String:
        return "a string";
    case Value::Type::Array:
        return "an array";
    case Value::Type::Object:
        return "an object";
    }
    return "a value";
}

} // namespace json
