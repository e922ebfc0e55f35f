// JSON text: string escapes, the nesting of objects and arrays with their
// commas, numbers and booleans, read back by an RFC 8259 reader of the tests.
#include "t_json.h"

#include "record_readers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pairs a raw text with the exact literal the writer must produce, surrounding quotes included, so
// one comparison checks escaping and quoting together.
struct StringCase {
    const char* text;
    const char* written;
};

const StringCase STRINGS[] = {
    {"", "\"\""},
    {"plain", "\"plain\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"back\\slash", "\"back\\\\slash\""},
    {"two\r\nlines\tand a tab", "\"two\\r\\nlines\\tand a tab\""},
    {"bell\x07", "\"bell\\u0007\""},
    {"slash / stays", "\"slash / stays\""},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
};

} // namespace

TEST(Json, StringsEscapeWhatJsonMustEscapeAndNothingElse)
{
    for (const StringCase& string : STRINGS) {
        std::string out;
        // The output string starts empty, so the comparison covers the whole appended literal.
        tjsonAppendString(out, string.text);
        EXPECT_EQ(out, string.written) << string.text;
        JsonValue value;
        std::string error;
        // Reading the literal back shows it is valid JSON, and the exact comparison above shows
        // that nothing beyond the required escapes was added.
        ASSERT_TRUE(readJson(out, value, error)) << error;
        EXPECT_EQ(value.string, string.text);
    }
}

TEST(Json, NestedValuesReadBack)
{
    // Calls go in document order, with each key before its value, and the writer places every
    // comma and bracket itself; the empty array and empty object check that no stray comma appears
    // between begin and end.
    tJsonWriter json;
    json.beginObject();
    json.key("version");
    json.number(1);
    json.key("negative");
    json.number(-42);
    json.key("on");
    json.boolean(true);
    json.key("off");
    json.boolean(false);
    json.key("empty");
    json.beginArray();
    json.endArray();
    json.key("nothing");
    json.beginObject();
    json.endObject();
    json.key("items");
    json.beginArray();
    for (int i = 0; i < 3; ++i) {
        json.beginObject();
        json.key("name");
        // The quotes in the name and the comma inside "b,c" must stay inside their strings when
        // the text is read back.
        json.string("item \"" + std::to_string(i) + "\"");
        json.key("tags");
        json.beginArray();
        json.string("a");
        json.string("b,c");
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();

    const std::string& text = json.text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    JsonValue root;
    std::string error;
    ASSERT_TRUE(readJson(text, root, error)) << error << "\n" << text;
    // The reader keeps keys in the order they were written, so the writer's key order is checked
    // here.
    EXPECT_EQ(root.keys(),
              (std::vector<std::string>{"version", "negative", "on", "off", "empty", "nothing", "items"}));
    EXPECT_EQ(root["version"].number, 1);
    EXPECT_EQ(root["negative"].number, -42);
    EXPECT_TRUE(root["on"].boolean);
    // The type is checked so that a false value is known to come from a boolean.
    EXPECT_EQ(root["off"].type, JsonValue::BOOLEAN);
    EXPECT_FALSE(root["off"].boolean);
    EXPECT_EQ(root["empty"].type, JsonValue::ARRAY);
    EXPECT_TRUE(root["empty"].items.empty());
    EXPECT_EQ(root["nothing"].type, JsonValue::OBJECT);
    ASSERT_EQ(root["items"].items.size(), 3u);
    EXPECT_EQ(root["items"].items[2]["name"].string, "item \"2\"");
    ASSERT_EQ(root["items"].items[1]["tags"].items.size(), 2u);
    EXPECT_EQ(root["items"].items[1]["tags"].items[1].string, "b,c");
}

TEST(Json, TheTestReaderRefusesMalformedText)
{
    // Each text breaks one rule: a trailing comma, a missing comma, a missing colon, an
    // unterminated string, an unknown escape, a duplicate key, a lone high surrogate, a leading
    // zero, content after the value, or a raw tab inside a string.
    const char* const BAD[] = {"{\"a\":1,}",        "[1 2]",       "{\"a\" 1}", "\"open", "[\"\\x\"]",
                               "{\"a\":1,\"a\":2}", "\"\\ud800\"", "01",        "[1] 2",  "\"tab\there\""};
    for (const char* text : BAD) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(readJson(text, value, error)) << text;
    }
    JsonValue value;
    std::string error;
    ASSERT_TRUE(readJson("\"\\ud83d\\ude00 \\u00e9\"", value, error)) << error;
    EXPECT_EQ(value.string, "\xF0\x9F\x98\x80 \xC3\xA9");
}
