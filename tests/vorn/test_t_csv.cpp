// CSV text: which fields are quoted and how, records ended by CR LF, and
// every field read back whole by an RFC 4180 reader of the tests.
#include "t_csv.h"

#include "record_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FieldCase {
    const char* text;
    const char* written;
};

const FieldCase FIELDS[] = {
    {"", ""},
    {"plain text", "plain text"},
    {"a,b", "\"a,b\""},
    {"say \"hi\"", "\"say \"\"hi\"\"\""},
    {"\"", "\"\"\"\""},
    {"two\r\nlines", "\"two\r\nlines\""},
    {"line\nfeed", "\"line\nfeed\""},
    {"carriage\rreturn", "\"carriage\rreturn\""},
    {" blanks kept ", " blanks kept "},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
};

} // namespace

TEST(Csv, AFieldIsQuotedExactlyWhenItMustBe)
{
    for (const FieldCase& field : FIELDS) {
        std::string out;
        tcsvAppendField(out, field.text);
        EXPECT_EQ(out, field.written) << field.text;
    }
}

TEST(Csv, EveryFieldReadsBackWhole)
{
    std::vector<std::string> fields;
    for (const FieldCase& field : FIELDS)
        fields.push_back(field.text);
    std::string out = "\xEF\xBB\xBF";
    tcsvAppendRecord(out, {"first", "second"});
    tcsvAppendRecord(out, fields);
    tcsvAppendRecord(out, {""});

    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(readCsv(out, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(records[1], fields);
    EXPECT_EQ(records[2], (std::vector<std::string>{""}));
}

TEST(Csv, RecordsEndWithCrLf)
{
    std::string out;
    tcsvAppendRecord(out, {"a", "b,c"});
    EXPECT_EQ(out, "a,\"b,c\"\r\n");
}

// The reader of the tests refuses what the standard refuses, so that a
// passing read means something.
TEST(Csv, TheTestReaderRefusesMalformedText)
{
    const char* const BAD[] = {"\"open\r\n", "a\"b\r\n", "a\nb\r\n", "\"a\"b\r\n", "no end"};
    for (const char* text : BAD) {
        std::vector<std::vector<std::string>> records;
        std::string error;
        EXPECT_FALSE(readCsv(text, records, error)) << text;
    }
}
