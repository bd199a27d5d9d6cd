// The strict JSON reader of pelrinctl's settings files: what it decodes, and where it
// says a text goes wrong.
#include "cli/JsonReader.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonReader, DecodesEscapesNumbersAndNesting)
{
    json::Value root;
    std::string error;
    ASSERT_TRUE(json::Parse("\xEF\xBB\xBF { \"a\\\"b\": [\"\\u00e9\\ud83d\\ude00\\n\\/\", -0.5e+3, "
                            "true, null, {}], \"\xE8\xBD\xA6\": \"\xE9\x97\xB4\" }\n",
                            &root, &error))
        << error;
    ASSERT_EQ(root.type, json::Value::Type::Object);
    ASSERT_EQ(root.members.size(), 2u);
    const json::Value* list = root.Find("a\"b");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 5u);
    EXPECT_EQ(list->items[0].text, "\xC3\xA9\xF0\x9F\x98\x80\n/");
    EXPECT_EQ(list->items[1].type, json::Value::Type::Number);
    // A number keeps its spelling, so whoever uses the value can still tell how it was written.
    EXPECT_EQ(list->items[1].text, "-0.5e+3");
    EXPECT_TRUE(list->items[2].boolean);
    EXPECT_EQ(list->items[3].type, json::Value::Type::Null);
    EXPECT_EQ(list->items[4].type, json::Value::Type::Object);
    // The value found here opens at column 70: its name's first quote is at 65, the one character
    // at 66, the closing quote at 67, then a colon and a space. Counted in bytes, that character
    // would take three columns.
    EXPECT_EQ(root.Find("\xE8\xBD\xA6")->text, "\xE9\x97\xB4");
    // Columns count characters, not bytes, and the byte order mark is none.
    EXPECT_EQ(root.Find("\xE8\xBD\xA6")->at.column, 70u);
}

TEST(JsonReader, SaysWhereATextGoesWrong)
{
    const struct
    {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1, column 1: expected a value, found the end of the text"},
        {"{\"a\": 1,\n \"a\": 2}", "line 2, column 2: the name \"a\" stands twice in the object"},
        {"[1, 2,]", "line 1, column 7: expected a value, found ']'"},
        {"[1 2]", "line 1, column 4: expected ',' or ']', found '2'"},
        {"{\"a\" 1}", "line 1, column 6: expected ':', found '1'"},
        {"{\"a\": 1 \"b\": 2}", "line 1, column 9: expected ',' or '}', found '\"'"},
        {"{'a': 1}", "line 1, column 2: expected a member name in quotes, found '''"},
        {"012", "line 1, column 2: a number has no leading zeros"},
        {"1.", "line 1, column 3: expected a digit, found the end of the text"},
        {"-", "line 1, column 2: expected a digit, found the end of the text"},
        {"+1", "line 1, column 1: expected a value, found '+'"},
        {"tru", "line 1, column 1: expected a value, found 't'"},
        {"\"a\tb\"", "line 1, column 3: a control character in a string"},
        {"\"\\x\"", "line 1, column 3: an unknown escape: found 'x' after the backslash"},
        {"\"\\u12g4\"", "line 1, column 6: \\u takes four hex digits, found 'g'"},
        {"\"\\ud800\"", "line 1, column 8: a high surrogate without a low one after it"},
        {"\"\\udc00\"", "line 1, column 8: a low surrogate without a high one before it"},
        {"\"\xC0\xAF\"", "line 1, column 2: a byte that is not UTF-8"},
        {"\"abc", "line 1, column 5: the text ends inside a string"},
        {"{} {}", "line 1, column 4: text after the end of the JSON value"},
        {"// no\n1", "line 1, column 1: expected a value, found '/'"},
        {std::string(json::MaxDepth, '[') + std::string(json::MaxDepth, ']'), nullptr},
        {std::string(json::MaxDepth + 1, '['), "column 65: nested deeper than 64 levels"},
    };
    for (const auto& [text, expected] : cases) {
        json::Value root;
        std::string error;
        const bool read = json::Parse(text, &root, &error);
        // Leaves before the search below, which must not be given a null pointer.
        if (!expected) {
            EXPECT_TRUE(read) << text << ": " << error;
            continue;
        }
        EXPECT_FALSE(read) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << "\n  " << error;
    }
}

} // namespace
