// The ini format and tree: parsing and writing rules as tables, escaped
// names, round trips through files, the valid flag, safe saves, the name
// index against a plain model, and bad input.
#include "t_ini.h"

#include "assert_capture.h"
#include "t_file.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Helpers.

class TempFolder {
public:
    // Names the folder from the process id and a counter shared by every TempFolder in the
    // process, so folders of one run, and of runs side by side, do not collide.
    TempFolder()
    {
        char base[MAX_PATH];
        // GetTempPathA ends the path with a backslash, so the name is appended directly.
        GetTempPathA(sizeof base, base);
        static int counter = 0;
        m_path = std::string(base) + "orvane_t_ini_" + std::to_string(GetCurrentProcessId()) + "_" +
                 std::to_string(++counter);
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    // Removes everything left inside, including files a test made read-only and folders such as a
    // stale ".new" one.
    ~TempFolder() { _remove(m_path); }

    // With an empty name this gives the folder followed by "\", which LongPathsAreSavedToo uses as
    // its base.
    std::string path(const char* name) const { return m_path + "\\" + name; }

private:
    static void _remove(const std::string& folder)
    {
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = data.cFileName;
                if (name == "." || name == "..")
                    continue;
                std::string full = folder + "\\" + name;
                // A read-only file would otherwise resist DeleteFileA, so the attributes are
                // cleared first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    _remove(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &data));
            FindClose(h);
        }
        // Succeeds only once the folder is empty, hence after the loop.
        RemoveDirectoryA(folder.c_str());
    }

    std::string m_path;
};

void writeBytes(const std::string& path, const std::string& bytes)
{
    // CREATE_ALWAYS empties an existing file, so each call leaves exactly the given bytes.
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE returns from this void helper on failure and fails the calling test.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
}

std::string readBytes(const std::string& path)
{
    std::string bytes;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD n = 0;
    // ReadFile reports success with 0 bytes at end of file, which ends the loop.
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

bool exists(const std::string& path)
{
    // True for folders as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Control bytes and "\" as \xNN, so that a dump shows every byte.
std::string visible(const char* data, int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)data[i];
        // Bytes from 0x80 up are kept as they are; a literal "\" becomes \x5c so that it cannot be
        // confused with an escape such as \x0d.
        if (c < 0x20 || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string visible(const char* text)
{
    // strlen stops at the first zero byte; texts that hold zeros use the form with a length.
    return visible(text, (int)strlen(text));
}

std::string visible(const std::string& text)
{
    return visible(text.data(), (int)text.size());
}

// One letter for the type, then the value: hex:0a,FF dumps as B:0a,ff, qword:-12 as Q:-12, and
// 1.5, which stays text, as S:1.5.
std::string typedValue(const tIniEntry* entry)
{
    char text[64];
    switch (entry->type()) {
    case VT_STRING:
        return "S:" + visible(entry->text(), entry->length());
    case VT_INT32:
        return "I:" + std::to_string(entry->intValue());
    case VT_INT64:
        return "Q:" + std::to_string(entry->int64Value());
    case VT_REAL:
        // %g keeps six significant digits, so real:0.5 dumps as R:0.5 and real:1e3 as R:1000.
        snprintf(text, sizeof text, "R:%g", entry->realValue());
        return text;
    case VT_BINARY: {
        std::string out = "B:";
        for (int i = 0; i < entry->length(); ++i) {
            snprintf(text, sizeof text, i ? ",%02x" : "%02x", entry->bytes()[i]);
            out += text;
        }
        return out;
    }
    default:
        return "U";
    }
}

// Keys depth first as "[a\b]" (a "\" inside a name shows as \x5c), each
// followed by its entries in order and its kept lines ("#text").
void dumpKey(tIniKey* key, const std::string& path, std::string& out)
{
    // The root has no name and so no header; a key read from a quoted empty header has an empty,
    // non-null name and dumps as "[]", as a row of the parse table expects.
    if (key->name())
        out += "[" + path + "]\n";
    for (int i = 0; i < key->entryCount(); ++i) {
        tIniEntry* entry = key->entry(i);
        out += visible(entry->name()) + "=" + typedValue(entry) + "\n";
    }
    for (int i = 0; i < key->lineCount(); ++i)
        out += "#" + visible(key->line(i)->text(), key->line(i)->length()) + "\n";
    for (int i = 0; i < key->subkeyCount(); ++i) {
        tIniKey* child = key->subkey(i);
        // A child of the root shows as its name alone, deeper keys as the parent's path, "\", then
        // the name, so "[a\b]" means b under a under the root.
        dumpKey(child, path.empty() ? visible(child->name()) : path + "\\" + visible(child->name()), out);
    }
}

std::string dump(const tIniTree& tree)
{
    std::string out;
    dumpKey(tree.root(), "", out);
    return out;
}

// A tree without a file, parsed from a text that lives as long as it.
struct Parsed {
    // The text gets a terminating zero outside the length handed to parse, and is kept as a member
    // because the tree is built over it.
    explicit Parsed(const std::string& input) : text(input.begin(), input.end())
    {
        text.push_back(0);
        // A tree with no path: save fails on it, as SaveWithoutPathFails checks, so parsing and
        // formatting here never touch a file.
        tree.reset(new tIniTree(nullptr));
        // The length is the input's size, so zero bytes inside the input reach parse too, as
        // ParseZeroBytesInReferences and AZeroByteEndsTheTextWhereverItStands need.
        tree->parse(text.data(), (int)input.size());
    }
    std::string written() const
    {
        std::string out;
        // format writes the whole tree into the string, in the form a file would get.
        tree->format(out);
        return out;
    }
    std::vector<char> text;
    std::unique_ptr<tIniTree> tree;
};

// ---- Parsing rules, in the order they apply.

struct ParseRow {
    const char* input;
    // The expected output of dump for that input; the rows follow the order in which the rules
    // apply.
    const char* dump;
};

// Inputs with zero bytes are written with an explicit length below.
const ParseRow PARSE_TABLE[] = {
    // lines
    {"", ""},
    {"\r\n\r\n\n", ""},
    {"a=1", "a=I:1\n"},
    {"a=1\r\nb=2\r\n", "a=I:1\nb=I:2\n"},
    {"a=1\nb=2", "a=I:1\nb=I:2\n"},
    {"  a \t=\t 1  ", "a=I:1\n"},
    {"a=1\r\r\n", "a=S:1\\x0d\n"},
    {"a=1\r", "a=I:1\n"},
    // kept lines
    {";a=1", "#;a=1\n"},
    {"  ; note  ", "#; note\n"},
    {"just text", "#just text\n"},
    {"[s", "#[s\n"},
    {"[s]x", "#[s]x\n"},
    {"abc\r\r\n", "#abc\\x0d\n"},
    // sections
    {"[s]\na=1", "[s]\na=I:1\n"},
    {"[]\na=1", "a=I:1\n"},
    {"[a\\b]\nx=1", "[a]\n[a\\b]\nx=I:1\n"},
    {"[a]\nx=1\n[b]\n[A]\ny=2", "[a]\nx=I:1\ny=I:2\n[b]\n"},
    {"[a/b]", "[a/b]\n"},
    {"[ s ]", "[ s ]\n"},
    {"[s]]", "[s]]\n"},
    {"[s]=1", "[s]=I:1\n"},
    {"[a\\]", "[a]\n[a\\]\n"},
    // entries
    {"a=", "a=S:\n"},
    {"=x", "=S:x\n"},
    {"a==b", "a=S:=b\n"},
    {"a=1\na=2", "a=I:1\na=I:2\n"},
    // integers
    {"a=-5", "a=I:-5\n"},
    {"a=+5", "a=S:+5\n"},
    {"a=12abc", "a=S:12abc\n"},
    {"a=007", "a=I:7\n"},
    {"a=-", "a=S:-\n"},
    {"a=1.5", "a=S:1.5\n"},
    {"a=2147483647", "a=I:2147483647\n"},
    {"a=2147483648", "a=S:2147483648\n"},
    {"a=-2147483648", "a=I:-2147483648\n"},
    {"a=-2147483649", "a=S:-2147483649\n"},
    {"a=99999999999999999999", "a=S:99999999999999999999\n"},
    // quoted texts
    {"a=\"x\"", "a=S:x\n"},
    {"a=\"a&amp;b\"", "a=S:a&b\n"},
    {"a=a&amp;b", "a=S:a&amp;b\n"},
    {"a=\"", "a=S:\"\n"},
    {"a=\"\"", "a=S:\n"},
    {"a=\"x\"y\"", "a=S:x\"y\n"},
    {"a=\"x\" ", "a=S:x\n"},
    {"a=\"12\"", "a=S:12\n"},
    {"a=\"&#13;&#10;&#38;&lt;&gt;&AMP;\"", "a=S:\\x0d\\x0a&<>&AMP;\n"},
    {"a=\"&#65\"", "a=S:A\n"},
    {"a=\"&\"", "a=S:&\n"},
    // byte lists
    {"a=hex:0a,FF", "a=B:0a,ff\n"},
    {"a=hex:0a;ff", "a=B:0a\n"},
    {"a=hex:", "a=B:\n"},
    {"a=HEX:0a", "a=S:HEX:0a\n"},
    {"a=hex:0a,", "a=B:0a\n"},
    {"a=hex:0a,f", "a=B:0a\n"},
    {"a=hex:0a,,ff", "a=B:0a\n"},
    {"a=hex:0", "a=B:\n"},
    {"a=hex:0a,fg,11", "a=B:0a\n"},
    {"a=hex:zz", "a=B:\n"},
    {"a=hex: 0a", "a=B:\n"},
    {"a=hex:00,01,7f,80,ff", "a=B:00,01,7f,80,ff\n"},
    // reals
    {"a=real:0.5", "a=R:0.5\n"},
    {"a=real:abc", "a=R:0\n"},
    {"a=real: -1e3x", "a=R:-1000\n"},
    {"a=real:1e", "a=R:1\n"},
    {"a=real:.5", "a=R:0.5\n"},
    {"a=real:inf", "a=R:0\n"},
    {"a=real:0x10", "a=R:0\n"},
    {"a=real:", "a=R:0\n"},
    {"a=REAL:1", "a=S:REAL:1\n"},
    // 64-bit integers
    {"a=qword:0", "a=Q:0\n"},
    {"a=qword:abc", "a=S:qword:abc\n"},
    {"a=qword:-12", "a=Q:-12\n"},
    {"a=qword:12x", "a=Q:12\n"},
    {"a=qword:00", "a=S:qword:00\n"},
    {"a=qword:", "a=S:qword:\n"},
    {"a=qword: 7", "a=Q:7\n"},
    {"a=qword:9223372036854775807", "a=Q:9223372036854775807\n"},
    {"a=qword:-9223372036854775808", "a=Q:-9223372036854775808\n"},
    {"a=qword:18446744073709551617", "a=Q:1\n"},
    // escaped names
    // quoted names; references outside quotes are part of the name
    {"\"x&#61;y\"=1", "x=y=I:1\n"},
    {"\";c\"=1", ";c=I:1\n"},
    {"\" a \" = 1", " a =I:1\n"},
    {"\"a&amp;b&#13;&#10;&lt;\"=1", "a&b\\x0d\\x0a<=I:1\n"},
    {"\"\"=1", "=I:1\n"},
    {"\"\"\"\"=1", "\"\"=I:1\n"},
    {"\"=1", "\"=I:1\n"},
    {"\"a=1", "\"a=I:1\n"},
    {"\"a&#0;b\"=1", "a=I:1\n"},
    {"x&#61;y=1", "x&#61;y=I:1\n"},
    {"&#59;c=1", "&#59;c=I:1\n"},
    {"a&amp;b=1", "a&amp;b=I:1\n"},
    {"a&b=1", "a&b=I:1\n"},
    {"[\"a&#92;b\"]", "[a\\x5cb]\n"},
    {"[\"a&#92;b\"\\c]", "[a\\x5cb]\n[a\\x5cb\\c]\n"},
    {"[x\\\"&#10;\"]", "[x]\n[x\\\\x0a]\n"},
    {"[\"\"]\nx=1", "[]\nx=I:1\n"},
    {"[a&#92;b]", "[a&#92;b]\n"},
    {"[x&amp;y]", "[x&amp;y]\n"},
};

TEST(IniFormat, ParseTable)
{
    AssertCapture capture;
    for (const ParseRow& row : PARSE_TABLE) {
        // Each row is parsed into its own tree. For example "a=1\r" ends in a lone CR and reads as
        // the integer 1, while "a=1\r\r\n" keeps one CR in the value, which then is no integer and
        // reads as text; "[a\b]" creates a as well as b under it.
        Parsed parsed(row.input);
        // More examples: "2147483647" fits in 32 bits and reads as I, "2147483648" does not and
        // stays text; "+5" and "1.5" stay text; "hex:0a,f" stops at the unfinished byte and keeps
        // 0a; "[s]x" is no header and is kept as a line.
        EXPECT_EQ(row.dump, dump(*parsed.tree)) << "input: " << visible(row.input);
        // Parsing alone never marks the tree dirty, so a file that is only read is not written
        // back.
        EXPECT_FALSE(parsed.tree->isDirty()) << visible(row.input);
    }
    // Over all the rows, odd ones included, the capture must count nothing.
    EXPECT_EQ(0, capture.count());
}

TEST(IniFormat, ParseZeroBytesInReferences)
{
    // "&#0;" and "&#" before a non-digit give zero bytes inside the text.
    Parsed parsed("a=\"x&#0;y&#x41;\"");
    // Seven bytes: x, a zero from "&#0;", y, a zero from "&#" whose next byte is no digit, then 4,
    // 1 and ";"; the x after that "&#" is not kept.
    EXPECT_EQ("a=S:x\\x00y\\x0041;\n", dump(*parsed.tree));
    EXPECT_EQ(7, parsed.tree->root()->findEntry("a")->length());
}

TEST(IniFormat, FirstEntryOfANameWins)
{
    Parsed parsed("a=1\nA=2\n[S]\n[s]\nx=3");
    int value = 0;
    // Names match without case: "a" finds the first entry, 1, though "A=2" is kept as a second
    // entry.
    EXPECT_TRUE(parsed.tree->root()->getInt("a", &value, 0));
    EXPECT_EQ(1, value);
    EXPECT_EQ(2, parsed.tree->root()->entryCount());
    // "[S]" and "[s]" make one key, named as first spelled, and "x" under the second header lands
    // in it.
    tIniKey* s = parsed.tree->root()->findPath("s", false);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("S", s->name());
    EXPECT_EQ(1, parsed.tree->root()->subkeyCount());
    EXPECT_TRUE(s->getInt("X", &value, 0));
    EXPECT_EQ(3, value);
}

// ---- Writing rules.

struct WriteRow {
    const char* input;
    // The expected output of format for the parsed input.
    const char* written;
};

// The writer starts with CR LF, ends each key's block with an empty line and puts an empty line
// before each header, so "" gives "\r\n\r\n" and "[s]" gives "\r\n\r\n[s]\r\n\r\n". Texts are
// quoted, integers lose leading zeros and the sign of zero ("007" to 7, "-0" to 0), bytes come out
// lower case, reals keep six significant digits (0.1234567 to 0.123457), and blank lines are
// dropped.
const WriteRow WRITE_TABLE[] = {
    {"", "\r\n\r\n"},
    {"a=1", "\r\na=1\r\n\r\n"},
    // the example of the format: a comment, an entry, an empty key, a nested key
    {"; note\nCount=3\n[a\\b]\nData=hex:01,FF",
     "\r\n; note\r\nCount=3\r\n\r\n[a]\r\n\r\n[a\\b]\r\nData=hex:01,ff\r\n\r\n"},
    {"a=007", "\r\na=7\r\n\r\n"},
    {"a=-0", "\r\na=0\r\n\r\n"},
    {"a=text", "\r\na=\"text\"\r\n\r\n"},
    {"a=\"x<y>\t\"\"", "\r\na=\"x<y>\t\"\"\r\n\r\n"},
    {"a=\"&amp;&#13;&#10;\"", "\r\na=\"&amp;&#13;&#10;\"\r\n\r\n"},
    {"a=\"&lt;\"", "\r\na=\"<\"\r\n\r\n"},
    {"a=hex:", "\r\na=hex:\r\n\r\n"},
    {"a=hex:AB,cd", "\r\na=hex:ab,cd\r\n\r\n"},
    {"a=real:0.1234567", "\r\na=real:0.123457\r\n\r\n"},
    {"a=real:1e300", "\r\na=real:1e+300\r\n\r\n"},
    {"a=real:-2.5", "\r\na=real:-2.5\r\n\r\n"},
    {"a=real:1e400", "\r\na=real:1e+309\r\n\r\n"},
    {"a=real:-1e400", "\r\na=real:-1e+309\r\n\r\n"},
    {"a=qword:-5", "\r\na=qword:-5\r\n\r\n"},
    {"a=qword:+5", "\r\na=qword:5\r\n\r\n"},
    {"[s]", "\r\n\r\n[s]\r\n\r\n"},
    {"[a]\n[b]\n[a\\c]", "\r\n\r\n[a]\r\n\r\n[a\\c]\r\n\r\n[b]\r\n\r\n"},
    {"x\n a=1 \n;y\nb=2\nz", "\r\nx\r\na=1\r\n;y\r\nb=2\r\nz\r\n\r\n"},
    {"a=1\n\n\n;c\n\n[s]\n\n;d", "\r\na=1\r\n;c\r\n\r\n[s]\r\n;d\r\n\r\n"},
    {"abc\r\r\n", "\r\nabc\r\r\n\r\n"},
    {"[s]\n;only", "\r\n\r\n[s]\r\n;only\r\n\r\n"},
    {"a\r=1", "\r\n\"a&#13;\"=1\r\n\r\n"},
    {"[a&#92;b]\nx=1", "\r\n\r\n[a&#92;b]\r\nx=1\r\n\r\n"},
    {"a&amp;b=1", "\r\na&amp;b=1\r\n\r\n"},
    {"\"a&amp;b\"=1", "\r\na&b=1\r\n\r\n"},
    {"[\"\"]\nx=1", "\r\n\r\n[\"\"]\r\nx=1\r\n\r\n"},
    {"[\"\"\\y]\nx=1", "\r\n\r\n[\"\"]\r\n\r\n[\"\"\\y]\r\nx=1\r\n\r\n"},
};

TEST(IniFormat, WriteTable)
{
    AssertCapture capture;
    // Compared through visible so that a mismatch in CR, LF or tab shows as \x0d, \x0a or \x09.
    for (const WriteRow& row : WRITE_TABLE)
        EXPECT_EQ(visible(row.written), visible(Parsed(row.input).written()))
            << "input: " << visible(row.input);
    EXPECT_EQ(0, capture.count());
}

TEST(IniFormat, WritesValuesSetByTheProgram)
{
    tIniTree tree(nullptr);
    tIniKey* root = tree.root();
    // A length of -1 takes the text up to its terminator; CR, LF and & are written as references,
    // while the quote, < and > stand as they are.
    EXPECT_TRUE(root->setString("s", "a\r\nb&c\"<>", -1));
    const char zero[] = {'x', 0, 'y'};
    // The zero byte inside the length is kept and written as &#0;.
    EXPECT_TRUE(root->setString("z", zero, 3));
    EXPECT_TRUE(root->setInt("i", -2147483647 - 1));
    EXPECT_TRUE(root->setInt64("q", -9223372036854775807LL - 1));
    EXPECT_TRUE(root->setReal("r", 0.1234567));
    EXPECT_TRUE(root->setBinary("b", "\x01\xff", 2));
    EXPECT_TRUE(root->setBinary("e", "", 0));
    std::string out;
    tree.format(out);
    EXPECT_EQ(visible("\r\ns=\"a&#13;&#10;b&amp;c\"<>\""
                      "\r\nz=\"x&#0;y\""
                      "\r\ni=-2147483648"
                      "\r\nq=qword:-9223372036854775808"
                      "\r\nr=real:0.123457"
                      "\r\nb=hex:01,ff"
                      "\r\ne=hex:"
                      "\r\n\r\n"),
              visible(out));
}

TEST(IniFormat, EntryWithoutTypeIsNotWritten)
{
    tIniTree tree(nullptr);
    // Creates an entry with a name and no value; format leaves it out and the capture records one
    // report for it.
    tree.root()->getEntry("unset", true);
    tree.root()->setInt("set", 1);
    AssertCapture capture;
    std::string out;
    tree.format(out);
    EXPECT_EQ("\r\nset=1\r\n\r\n", out);
    EXPECT_EQ(1, capture.count());
}

// ---- Names the plain format cannot carry.

struct NameRow {
    const char* name;
    const char* line; // as written, with the value 1
};

// Names are quoted when they hold "=", CR or LF, start with ";", or begin or end with a blank;
// inside quotes "&" becomes &amp;, "=" &#61;, CR &#13; and LF &#10;. Unquoted names keep "&" and
// references as they stand, since references outside quotes are part of the name, and a quote
// inside needs no escape: the name "q" in quotes is written with a second pair around it.
const NameRow ENTRY_NAME_TABLE[] = {
    {"plain", "plain=1"},
    {"", "=1"},
    {"a=b", "\"a&#61;b\"=1"},
    {"=", "\"&#61;\"=1"},
    {";c", "\";c\"=1"},
    {";", "\";\"=1"},
    {"a;c", "a;c=1"},
    {"[x]", "[x]=1"},
    {"[x", "[x=1"},
    {"]", "]=1"},
    {" a", "\" a\"=1"},
    {"a ", "\"a \"=1"},
    {"  a  ", "\"  a  \"=1"},
    {" ", "\" \"=1"},
    {"\ta\t", "\"\ta\t\"=1"},
    {"a\r\nb", "\"a&#13;&#10;b\"=1"},
    {"\r", "\"&#13;\"=1"},
    {"a b", "a b=1"},
    {"a&b", "a&b=1"},
    {"&", "&=1"},
    {"a&amp;b", "a&amp;b=1"},
    {"a&#61;b", "a&#61;b=1"},
    {"a=&amp;", "\"a&#61;&amp;amp;\"=1"},
    {"\"q\"", "\"\"q\"\"=1"},
    {"\"\"", "\"\"\"\"=1"},
    {"\"", "\"=1"},
    {"\"a", "\"a=1"},
    {"a\"", "a\"=1"},
    {"a\\b", "a\\b=1"},
    {"hex:00", "hex:00=1"},
    {"<&lt;>", "<&lt;>=1"},
    {" <&lt;>", "\" <&amp;lt;>\"=1"},
    {"\xe9t\xe9", "\xe9t\xe9=1"},
};

// In a key name "\" would split the path, so a name holding it is quoted with "\" as &#92;, as is
// one with CR or LF; "[", "]", "=" and ";" inside a header stand as they are.
const NameRow KEY_NAME_TABLE[] = {
    {"plain", "[plain]"},    {"a\\b", "[\"a&#92;b\"]"},
    {"\\", "[\"&#92;\"]"},   {"a]b", "[a]b]"},
    {"b]", "[b]]"},          {"[a", "[[a]"},
    {" a ", "[ a ]"},        {"a\nb", "[\"a&#10;b\"]"},
    {"a\r", "[\"a&#13;\"]"}, {"x&amp;", "[x&amp;]"},
    {"x&#92;", "[x&#92;]"},  {"\"k\"", "[\"\"k\"\"]"},
    {"a=b", "[a=b]"},        {";a", "[;a]"},
    {"a/b", "[a/b]"},
};

TEST(IniFormat, EntryNamesRoundTrip)
{
    AssertCapture capture;
    for (const NameRow& row : ENTRY_NAME_TABLE) {
        tIniTree tree(nullptr);
        // setInt must accept every name in the table, however odd.
        ASSERT_TRUE(tree.root()->setInt(row.name, 1));
        std::string out;
        tree.format(out);
        // Each row's tree holds one entry under the root, so the output is CR LF, the line, and an
        // empty line.
        EXPECT_EQ(visible((std::string("\r\n") + row.line + "\r\n\r\n").c_str()), visible(out.c_str()))
            << visible(row.name);
        Parsed again(out);
        tIniKey* root = again.tree->root();
        ASSERT_EQ(1, root->entryCount()) << visible(row.name);
        EXPECT_EQ(visible(row.name), visible(root->entry(0)->name()));
        // A name misread as a comment or other kept line would show up here rather than as the
        // entry.
        EXPECT_EQ(0, root->lineCount());
    }
    EXPECT_EQ(0, capture.count());
}

TEST(IniFormat, KeyNamesRoundTrip)
{
    AssertCapture capture;
    for (const NameRow& row : KEY_NAME_TABLE) {
        tIniTree tree(nullptr);
        // "top" is added first, so the row's key is subkey 1 and is written after top's block.
        tIniKey* top = tree.root()->addSubkey("top");
        tIniKey* key = tree.root()->addSubkey(row.name);
        key->setInt("x", 1);
        key->addSubkey(row.name)->setInt("y", 2);
        top->setInt("z", 3);
        std::string out;
        tree.format(out);
        std::string header = row.line;
        // The nested header reuses the row's header, each part quoted on its own: "[plain]" gives
        // "[plain\plain]", and "[\"a&#92;b\"]" gives "[\"a&#92;b\"\\"a&#92;b\"]".
        std::string nested = "[" + header.substr(1, header.size() - 2) + "\\" + header.substr(1);
        EXPECT_EQ(
            visible(("\r\n\r\n[top]\r\nz=3\r\n\r\n" + header + "\r\nx=1\r\n\r\n" + nested + "\r\ny=2\r\n\r\n")
                        .c_str()),
            visible(out.c_str()))
            << visible(row.name);
        Parsed again(out);
        tIniKey* root = again.tree->root();
        ASSERT_EQ(2, root->subkeyCount()) << visible(row.name);
        tIniKey* read = root->subkey(1);
        EXPECT_EQ(visible(row.name), visible(read->name()));
        ASSERT_EQ(1, read->subkeyCount());
        EXPECT_EQ(visible(row.name), visible(read->subkey(0)->name()));
        // tree() on the root leads back to the tree, so the written tree and the reread one are
        // compared whole.
        EXPECT_EQ(std::string(dump(*tree.root()->tree())), dump(*again.tree));
    }
    EXPECT_EQ(0, capture.count());
}

// Names as the registry allows them: any byte but zero in value names, any
// but "\" in key names, up to 16383 and 255 characters.
TEST(IniFormat, RandomNastyNamesRoundTrip)
{
    const std::string pieces[] = {"=", ";", "[",     "]",     "\\",   "\r",   "\n", "\t",
                                  " ", "&", "&amp;", "&#61;", "&#",   "#",    "\"", "a",
                                  "B", "0", "\xe9",  "\xff",  "\x01", "hex:", "="};
    // A fixed seed makes every run draw the same names.
    std::mt19937 random(1234);
    AssertCapture capture;
    for (int round = 0; round < 300; ++round) {
        tIniTree tree(nullptr);
        std::vector<std::string> valueNames, keyNames;
        tIniKey* key = tree.root();
        for (int k = 0; k < 3; ++k) {
            std::string keyName;
            // The name grows piece by piece until it has at least this many bytes, so it may
            // overshoot by part of a piece.
            int length = 1 + random() % 12;
            while ((int)keyName.size() < length) {
                std::string piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
                // A piece holding "\" would split the key name into a path, so it is left out of
                // key names.
                if (piece.find('\\') == std::string::npos)
                    keyName += piece;
            }
            // findSubkey compares without case; a name already there is skipped, so the chain may
            // stay shorter than three keys, and keyNames holds only the keys added.
            if (key->findSubkey(keyName.c_str()))
                continue;
            // Each new key goes under the previous one, so the entries below land in the deepest
            // key.
            key = key->addSubkey(keyName.c_str());
            keyNames.push_back(keyName);
        }
        for (int e = 0; e < 20; ++e) {
            std::string name;
            // Names of 0 to 9 pieces, the empty name included; each value is its own name, so the
            // reread value checks the name a second time.
            int length = random() % 10;
            for (int i = 0; i < length; ++i)
                name += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            if (key->findEntry(name.c_str()))
                continue;
            ASSERT_TRUE(key->setString(name.c_str(), name.c_str(), (int)name.size()));
            valueNames.push_back(name);
        }
        std::string before = dump(tree);
        std::string out;
        tree.format(out);
        Parsed again(out);
        // On failure the written output is shown with control bytes made visible.
        ASSERT_EQ(before, dump(*again.tree)) << visible(out.c_str());
        tIniKey* read = again.tree->root();
        for (const std::string& name : keyNames) {
            // Follows the same chain of names down from the root of the reread tree.
            read = read->findSubkey(name.c_str());
            ASSERT_NE(nullptr, read) << visible(name.c_str());
        }
        for (const std::string& name : valueNames) {
            tstr text;
            ASSERT_TRUE(read->getString(name.c_str(), text, nullptr)) << visible(name.c_str());
            EXPECT_EQ(visible(name.c_str()), visible(text.c_str()));
        }
    }
    EXPECT_EQ(0, capture.count());
}

// The writer looks at names and values four bytes at a time: a byte that
// must be written otherwise is found wherever it stands, and no other is.
TEST(IniFormat, EachSpecialByteIsFoundWhereverItStands)
{
    // A mix of bytes the writer must escape or quote for ('&', CR, LF, '=', a tab at an end) and
    // bytes it must leave alone, control bytes and bytes above 0x7f among them.
    const char bytes[] = {'&', '\r', '\n', '=', '\\', '\t', '\x01', '\x0e', '%', '\xa6'};
    AssertCapture capture;
    // Lengths 1 to 12 put each byte at every position of up to three four-byte groups and of the
    // ragged ends after them.
    for (int length = 1; length <= 12; ++length) {
        for (int at = 0; at < length; ++at) {
            for (char c : bytes) {
                std::string text(length, 'x');
                text[at] = c;
                tIniTree tree(nullptr);
                ASSERT_TRUE(tree.root()->setString(text.c_str(), text.c_str(), length));
                std::string out;
                tree.format(out);
                SCOPED_TRACE(visible(out.c_str()));
                // A tab counts as a blank only at the start or end of a name, where it forces
                // quotes as a space does.
                bool blankEnd = c == '\t' && (at == 0 || at == length - 1);
                // out[0] and out[1] are the leading CR LF, so the name starts at out[2].
                bool quotedName = out[2] == '"';
                EXPECT_EQ(quotedName, c == '=' || c == '\r' || c == '\n' || blankEnd);
                // Inside a quoted name "=" is written as &#61;, so the first "=" in the output is
                // the one before the value.
                std::string value = out.substr(out.find('='));
                // In the value only &, CR and LF turn into references; for example the text
                // "xx&xx" is written as "xx&amp;xx" in quotes.
                EXPECT_EQ(value.find('&') != std::string::npos, c == '&' || c == '\r' || c == '\n');
                Parsed again(out);
                tstr read;
                ASSERT_TRUE(again.tree->root()->getString(text.c_str(), read, nullptr));
                EXPECT_EQ(visible(text.c_str()), visible(read.c_str()));
            }
        }
    }
    EXPECT_EQ(0, capture.count());
}

TEST(IniFormat, LongNamesAndPaths)
{
    tIniTree tree(nullptr);
    // The longest value name and key name the registry allows, as the comment on
    // RandomNastyNamesRoundTrip gives them.
    std::string longName(16383, 'v');
    std::string longKey(255, 'k');
    std::string path;
    // Twenty components of 256 or 257 characters each, over 5000 in all.
    for (int i = 0; i < 20; ++i)
        path += (i ? "\\" : "") + longKey + std::to_string(i);
    // With create set, findPath makes every missing key on the way.
    tIniKey* key = tree.root()->findPath(path.c_str(), true);
    ASSERT_NE(nullptr, key);
    key->setInt(longName.c_str(), 5);
    std::string out;
    tree.format(out);
    Parsed again(out);
    tIniKey* read = again.tree->root()->findPath(path.c_str(), false);
    ASSERT_NE(nullptr, read);
    int value = 0;
    EXPECT_TRUE(read->getInt(longName.c_str(), &value, 0));
    EXPECT_EQ(5, value);
    // A component longer than 260 characters is kept whole, not cut.
    EXPECT_EQ(nullptr, again.tree->root()->findPath((longKey + "0x\\" + longKey + "1").c_str(), false));
}

// ---- The tree's operations.

TEST(IniTree, TypedReadsAndWrites)
{
    // Each value shows its type by its form: quoted text, bare integer, and the qword:, real: and
    // hex: prefixes.
    Parsed parsed("s=\"text\"\ni=5\nq=qword:7\nr=real:0.5\nb=hex:01,02,03");
    tIniKey* root = parsed.tree->root();
    int i = -1;
    long long q = -1;
    double r = -1;
    EXPECT_TRUE(root->getInt("i", &i, 9));
    EXPECT_EQ(5, i);
    // A read of another type fails and stores the default: the text s and the 64-bit q are not
    // read as int.
    EXPECT_FALSE(root->getInt("s", &i, 9));
    EXPECT_EQ(9, i);
    EXPECT_FALSE(root->getInt("q", &i, 8));
    EXPECT_EQ(8, i);
    EXPECT_FALSE(root->getInt("missing", &i, 7));
    EXPECT_EQ(7, i);
    EXPECT_TRUE(root->getInt64("q", &q, 0));
    EXPECT_EQ(7, q);
    // An int entry is not widened for a 64-bit read either.
    EXPECT_FALSE(root->getInt64("i", &q, 3));
    EXPECT_EQ(3, q);
    EXPECT_TRUE(root->getReal("r", &r, 0));
    EXPECT_EQ(0.5, r);
    EXPECT_FALSE(root->getReal("i", &r, 2));
    EXPECT_EQ(2, r);

    // A type once set never changes.
    EXPECT_FALSE(root->setInt("s", 1));
    tstr text;
    EXPECT_TRUE(root->getString("s", text, nullptr));
    EXPECT_STREQ("text", text);
    EXPECT_FALSE(root->setString("i", "x"));
    // Setting a value of the entry's own type succeeds.
    EXPECT_TRUE(root->setInt("i", 6));
    EXPECT_TRUE(root->getInt("i", &i, 0));
    EXPECT_EQ(6, i);
    EXPECT_FALSE(root->setReal("q", 1.0));
    EXPECT_FALSE(root->setBinary("r", "x", 1));
    EXPECT_FALSE(root->setInt64("b", 1));
}

TEST(IniTree, GetStringIntoBuffers)
{
    Parsed parsed("s=\"abcd\"\ni=1\nt=\"a\tb\tc\"");
    tIniKey* root = parsed.tree->root();
    char buffer[5];
    // Five bytes hold "abcd" and its terminator, so the read succeeds.
    EXPECT_TRUE(root->getString("s", buffer, 5, "d"));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_FALSE(root->getString("s", buffer, 4, "dft")); // no truncated text
    EXPECT_STREQ("dft", buffer);
    // With no default the buffer gets an empty string.
    EXPECT_FALSE(root->getString("i", buffer, 5, nullptr));
    EXPECT_STREQ("", buffer);
    {
        AssertCapture capture;
        root->getString("missing", buffer, 3, "long"); // default not shorter than the buffer
        EXPECT_GE(capture.count(), 1);
    }
    tstr text;
    // The last argument replaces the tabs in the text: with a tab it reads as stored, with ";" it
    // gives "a;b;c".
    EXPECT_TRUE(root->getString("t", text, nullptr, '\t'));
    EXPECT_STREQ("a\tb\tc", text);
    EXPECT_TRUE(root->getString("t", text, nullptr, ';'));
    EXPECT_STREQ("a;b;c", text);
    // The tstr form also falls back to the default for a value of another type, and to an empty
    // text when no default is given.
    EXPECT_FALSE(root->getString("i", text, "dflt"));
    EXPECT_STREQ("dflt", text);
    EXPECT_FALSE(root->getString("missing", text, nullptr));
    EXPECT_STREQ("", text);
}

TEST(IniTree, GetBinary)
{
    Parsed parsed("b=hex:01,02,03\ns=\"x\"");
    tIniKey* root = parsed.tree->root();
    unsigned char buffer[4] = {9, 9, 9, 9};
    int length = -1;
    // A size of 2 takes the first two bytes and still reports the full length 3; buffer[2] keeps
    // its 9.
    EXPECT_TRUE(root->getBinary("b", buffer, 2, &length));
    EXPECT_EQ(3, length);
    EXPECT_EQ(1, buffer[0]);
    EXPECT_EQ(2, buffer[1]);
    EXPECT_EQ(9, buffer[2]);
    // With no length pointer, a buffer larger than the value is refused while one of exactly 3
    // bytes is filled.
    EXPECT_FALSE(root->getBinary("b", buffer, 4, nullptr));
    EXPECT_TRUE(root->getBinary("b", buffer, 3, nullptr));
    EXPECT_EQ(3, buffer[2]);
    EXPECT_FALSE(root->getBinary("s", buffer, 4, &length));
    // A read of a text reports length 0.
    EXPECT_EQ(0, length);
    // Preset to a non-null value so the test sees it overwritten; the array comes back from new[]
    // and is freed with delete[].
    unsigned char* array = (unsigned char*)1;
    EXPECT_TRUE(root->getBinary("b", &array, &length));
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3, length);
    EXPECT_EQ(3, array[2]);
    delete[] array;
    EXPECT_FALSE(root->getBinary("missing", &array, &length));
    // A missing entry leaves a null array and length 0.
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(0, length);
}

TEST(IniTree, CompareAndCopyEntries)
{
    Parsed a("s=\"x\"\ni=1\nr=real:0.5\nb=hex:01\nq=qword:4\ns2=\"y\"");
    Parsed b("s=\"x\"\ni=2\nr=real:0.5\nb=hex:01,02\nq=\"4\"");
    tIniKey* ka = a.tree->root();
    tIniKey* kb = b.tree->root();
    // compareEntry looks at type and value: i differs in value, b in length, and q in type, qword
    // 4 against the text "4".
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "s"));
    EXPECT_FALSE(tIniKey::compareEntry(ka, kb, "i"));
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "r"));
    EXPECT_FALSE(tIniKey::compareEntry(ka, kb, "b"));
    EXPECT_FALSE(tIniKey::compareEntry(ka, kb, "q"));
    // An entry absent from both keys compares equal; one absent from a single key does not.
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "missing"));
    EXPECT_FALSE(tIniKey::compareEntry(ka, kb, "s2"));
    // The last name is looked up in the second key: a's s2 ("y") against b's s ("x").
    EXPECT_FALSE(tIniKey::compareEntry(ka, kb, "s2", "s"));
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "s", "S"));
    // Two null keys compare equal, a key against null does not.
    EXPECT_TRUE(tIniKey::compareEntry(nullptr, nullptr, "s"));
    EXPECT_FALSE(tIniKey::compareEntry(ka, nullptr, "s"));

    // copyEntry takes the destination first: b's entry b gets a's one byte, after which the two
    // compare equal.
    EXPECT_TRUE(tIniKey::copyEntry(kb, ka, "b"));
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "b"));
    // The last name names the entry in the destination, here a new "copied" in b holding a's int
    // 1.
    EXPECT_TRUE(tIniKey::copyEntry(kb, ka, "i", "copied"));
    EXPECT_TRUE(tIniKey::compareEntry(ka, kb, "i", "copied"));
    EXPECT_FALSE(tIniKey::copyEntry(kb, ka, "q")); // the destination holds a text
    EXPECT_FALSE(tIniKey::copyEntry(kb, ka, "missing"));
    // A null destination is refused.
    EXPECT_FALSE(tIniKey::copyEntry(nullptr, ka, "i"));
    // Copying an entry onto itself keeps its value.
    EXPECT_TRUE(tIniKey::copyEntry(ka, ka, "s"));
    tstr text;
    ka->getString("s", text, nullptr);
    EXPECT_STREQ("x", text);
}

TEST(IniTree, KeysAndPaths)
{
    tIniTree tree(nullptr);
    tIniKey* root = tree.root();
    // A null or empty path is the key itself, whether or not create is asked.
    EXPECT_EQ(root, root->findPath(nullptr, false));
    EXPECT_EQ(root, root->findPath("", true));
    EXPECT_EQ(nullptr, root->findPath("a\\b", false));
    EXPECT_FALSE(tree.isDirty());
    tIniKey* b = root->findPath("a\\b", true);
    ASSERT_NE(nullptr, b);
    // Creating keys dirties the tree; the failed lookup before it did not.
    EXPECT_TRUE(tree.isDirty());
    EXPECT_STREQ("b", b->name());
    EXPECT_STREQ("a", b->parent()->name());
    EXPECT_EQ(root, b->parent()->parent());
    EXPECT_EQ(&tree, b->tree());
    EXPECT_EQ(b, root->findPath("A\\B", false));
    EXPECT_EQ(b, root->findSubkey("a")->findSubkey("B"));
    // addSubkey does not look for an existing name, so a second "a" stands beside the first.
    tIniKey* second = root->addSubkey("A"); // a second key of that name
    EXPECT_EQ(2, root->subkeyCount());
    EXPECT_EQ(root->subkey(0), root->findSubkey("a"));
    // deleteSubkey takes direct children only; b is a grandchild.
    EXPECT_FALSE(root->deleteSubkey(b)); // not a direct child
    EXPECT_TRUE(root->deleteSubkey(root->subkey(0)));
    // With the first "a" gone, lookups by that name find the second.
    EXPECT_EQ(second, root->findSubkey("a"));
    EXPECT_EQ(nullptr, root->findPath("a\\b", false));
    root->clear();
    EXPECT_EQ(0, root->subkeyCount());
}

TEST(IniTree, DirtyTracking)
{
    Parsed parsed("a=1\n;c\n[s]\nb=2");
    tIniTree& tree = *parsed.tree;
    tIniKey* root = tree.root();
    EXPECT_FALSE(tree.isDirty());
    // None of these reads changes the tree; findPath with create finds s already there and creates
    // nothing.
    root->findEntry("a");
    root->getEntry("a", false);
    root->findPath("s", true);
    int value;
    root->getInt("a", &value, 0);
    EXPECT_FALSE(tree.isDirty());
    root->getEntry("a", true); // the caller is about to change it
    EXPECT_TRUE(tree.isDirty());

    Parsed other("a=1\n[s]");
    // Deleting a missing entry changes nothing and leaves the tree clean.
    EXPECT_FALSE(other.tree->root()->deleteEntry("missing"));
    EXPECT_FALSE(other.tree->isDirty());
    EXPECT_TRUE(other.tree->root()->deleteEntry("A"));
    EXPECT_TRUE(other.tree->isDirty());

    Parsed third("[s]");
    // clear dirties the tree even on a key with no entries.
    third.tree->root()->findSubkey("s")->clear();
    EXPECT_TRUE(third.tree->isDirty());
}

// Writing a value an entry holds already leaves the tree clean, so that a run
// that finds everything as it was writes no file; any other write dirties it.
TEST(IniTree, WritingTheSameValueAgainChangesNothing)
{
    // raw=plain is an unquoted text, so it must compare equal to setString of "plain"; e is an
    // empty quoted text.
    const char* input = "s=\"text\"\nraw=plain\ni=7\nq=qword:12345678901\nr=real:0.5\nb=hex:01,02\ne=\"\"";
    struct Case {
        const char* what;
        // Returns what the set call returned, which must be true in every row.
        std::function<bool(tIniKey*)> write;
        bool dirty;
    };
    const unsigned char bytes[] = {1, 2};
    const unsigned char other[] = {1, 3};
    const Case cases[] = {
        {"same string", [](tIniKey* k) { return k->setString("s", "text"); }, false},
        {"same string, other case of the name", [](tIniKey* k) { return k->setString("S", "text"); }, false},
        {"same string as an unquoted value", [](tIniKey* k) { return k->setString("raw", "plain"); }, false},
        {"same empty string", [](tIniKey* k) { return k->setString("e", ""); }, false},
        {"same int", [](tIniKey* k) { return k->setInt("i", 7); }, false},
        {"same int64", [](tIniKey* k) { return k->setInt64("q", 12345678901LL); }, false},
        {"same real", [](tIniKey* k) { return k->setReal("r", 0.5); }, false},
        {"same bytes", [&](tIniKey* k) { return k->setBinary("b", bytes, 2); }, false},
        {"other string", [](tIniKey* k) { return k->setString("s", "texts"); }, true},
        {"string cut short", [](tIniKey* k) { return k->setString("s", "text", 3); }, true},
        {"other int", [](tIniKey* k) { return k->setInt("i", 8); }, true},
        {"other int64", [](tIniKey* k) { return k->setInt64("q", 12345678902LL); }, true},
        {"other real", [](tIniKey* k) { return k->setReal("r", -0.5); }, true},
        {"other bytes", [&](tIniKey* k) { return k->setBinary("b", other, 2); }, true},
        {"fewer bytes", [&](tIniKey* k) { return k->setBinary("b", bytes, 1); }, true},
        {"new entry", [](tIniKey* k) { return k->setString("new", "text"); }, true},
        {"new empty entry", [](tIniKey* k) { return k->setString("new", ""); }, true},
    };
    for (const Case& row : cases) {
        // Each row works on a fresh tree, so one row's change does not leak into the next.
        Parsed parsed(input);
        std::string before = parsed.written();
        EXPECT_TRUE(row.write(parsed.tree->root())) << row.what;
        EXPECT_EQ(row.dirty, parsed.tree->isDirty()) << row.what;
        if (!row.dirty) {
            // A clean tree must also format as before: a value equal in type and content leaves
            // the output as it was.
            EXPECT_EQ(before, parsed.written()) << row.what;
        }
    }
    // Of another type: refused, as before.
    Parsed parsed(input);
    // A value of another type is refused even where it would read the same.
    EXPECT_FALSE(parsed.tree->root()->setInt("s", 7));
    EXPECT_FALSE(parsed.tree->root()->setString("i", "7"));
}

TEST(IniTree, CommentsKeepTheirPlace)
{
    // A comment before the second entry stays before it when the first goes.
    Parsed parsed("[s]\na=1\n;before b\nb=2\n;after b");
    tIniKey* s = parsed.tree->root()->findSubkey("s");
    EXPECT_EQ("\r\n\r\n[s]\r\na=1\r\n;before b\r\nb=2\r\n;after b\r\n\r\n", parsed.written());
    EXPECT_TRUE(s->deleteEntry("a"));
    EXPECT_EQ("\r\n\r\n[s]\r\n;before b\r\nb=2\r\n;after b\r\n\r\n", parsed.written());
    // A new entry goes after the last one, behind the comments at the end.
    s->setInt("c", 3);
    EXPECT_EQ("\r\n\r\n[s]\r\n;before b\r\nb=2\r\n;after b\r\nc=3\r\n\r\n", parsed.written());
    // With b gone, both comments stay in order before c, the only entry left.
    EXPECT_TRUE(s->deleteEntry("b"));
    EXPECT_EQ("\r\n\r\n[s]\r\n;before b\r\n;after b\r\nc=3\r\n\r\n", parsed.written());
    // addLine appends after the last entry, as a new line at the end of the key's block.
    s->addLine("; added");
    EXPECT_EQ("\r\n\r\n[s]\r\n;before b\r\n;after b\r\nc=3\r\n; added\r\n\r\n", parsed.written());
}

TEST(IniTree, DuplicateNamesSurviveASave)
{
    Parsed parsed("a=1\nA=2\na=3");
    std::string out = parsed.written();
    // Duplicates are written in their order and spelling, so all three survive the save.
    EXPECT_EQ("\r\na=1\r\nA=2\r\na=3\r\n\r\n", out);
    Parsed again(out);
    int value;
    EXPECT_TRUE(again.tree->root()->getInt("a", &value, 0));
    EXPECT_EQ(1, value);
    // Deleting by name removes the first; the next one of the name takes over.
    EXPECT_TRUE(again.tree->root()->deleteEntry("a"));
    EXPECT_TRUE(again.tree->root()->getInt("a", &value, 0));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(again.tree->root()->deleteEntry("a"));
    EXPECT_TRUE(again.tree->root()->getInt("a", &value, 0));
    EXPECT_EQ(3, value);
}

// ---- The name index and the entry cursor against a plain model.

struct ModelEntry {
    // The model keeps entries in the order they were added, one per name without case.
    std::string name;
    int value;
};

struct ModelLine {
    // The number of entries that stood before this line when it was added; it is written before
    // the entry of that index, or at the end if there is none.
    int position;
    std::string text;
};

// ASCII folding is enough here, since model names are n or N followed by digits.
bool sameAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

// The merge of the format, written out plainly from positions.
std::string modelWritten(const std::vector<ModelEntry>& entries, const std::vector<ModelLine>& lines)
{
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Every line whose position is at most i goes before entry i, in the order the lines were
        // added.
        for (; line < lines.size() && lines[line].position <= (int)i; ++line)
            out += "\r\n" + lines[line].text;
        out += "\r\n" + entries[i].name + "=" + std::to_string(entries[i].value);
    }
    // Lines past the last entry follow it. For example entries a=1 and b=2 with a line ";x" at
    // position 1 give "\r\na=1\r\n;x\r\nb=2\r\n\r\n".
    for (; line < lines.size(); ++line)
        out += "\r\n" + lines[line].text;
    return out + "\r\n\r\n";
}

TEST(IniTree, MatchesAPlainModel)
{
    std::mt19937 random(42);
    tIniTree tree(nullptr);
    tIniKey* key = tree.root();
    std::vector<ModelEntry> entries;
    std::vector<ModelLine> lines;
    int cursor = 0;
    auto findModel = [&](const std::string& name) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (sameAscii(entries[i].name, name))
                return (int)i;
        return -1;
    };
    for (int step = 0; step < 40000; ++step) {
        // The first 20000 steps draw from 400 names, mostly adding; the rest draw from 60, so sets
        // and deletes then mostly hit existing entries.
        int pool = step < 20000 ? 400 : 60;
        std::string name = "n" + std::to_string(random() % pool);
        // About half the names are spelled with a capital N, so lookups must fold case.
        if (random() % 2)
            name[0] = 'N';
        // Out of 100: 0-34 set, 35-37 add a line, 38-64 delete by name, 65-79 step the cursor,
        // 80-89 delete at the cursor, 90-96 read a random index, 97-99 compare the whole output.
        int operation = random() % 100;
        if (operation < 35) {
            int value = (int)(random() % 1000);
            ASSERT_TRUE(key->setInt(name.c_str(), value));
            int i = findModel(name);
            // setInt on an existing name, in either case, changes its value and keeps the first
            // spelling and place, as the reads below check.
            if (i >= 0)
                entries[i].value = value;
            else
                entries.push_back(ModelEntry{name, value});
        } else if (operation < 38) {
            std::string text = ";line" + std::to_string(step);
            key->addLine(text.c_str());
            // A line added now stands behind every current entry; entries set later come after it.
            lines.push_back(ModelLine{(int)entries.size(), text});
        } else if (operation < 65) {
            int i = findModel(name);
            ASSERT_EQ(i >= 0, key->deleteEntry(name.c_str()));
            if (i >= 0) {
                entries.erase(entries.begin() + i);
                // Lines after the deleted entry move down one place with it; a line at the deleted
                // position stays and so now precedes the entry that took that index.
                for (ModelLine& line : lines)
                    if (line.position > i)
                        --line.position;
            }
        } else if (operation < 80) {
            // Walk on from the last place, as an enumeration does.
            cursor = entries.empty() ? 0 : (cursor + 1) % (int)entries.size();
            // The cursor wraps to 0 past the end, and entry(cursor) must match the model at each
            // step of this walk.
            tIniEntry* entry = key->entry(cursor);
            if (entries.empty()) {
                ASSERT_EQ(nullptr, entry);
                continue;
            }
            ASSERT_NE(nullptr, entry);
            ASSERT_EQ(entries[cursor].name, entry->name());
            ASSERT_EQ(entries[cursor].value, entry->intValue());
        } else if (operation < 90 && !entries.empty()) {
            // Delete the entry just read and read the same index again.
            int i = cursor < (int)entries.size() ? cursor : 0;
            // The cursor may point past the end after earlier deletes, so it falls back to 0; with
            // no entries this branch is skipped and the draw falls through to the random read
            // below.
            tIniEntry* entry = key->entry(i);
            ASSERT_NE(nullptr, entry);
            std::string victim = entry->name();
            int first = findModel(victim);
            ASSERT_TRUE(key->deleteEntry(victim.c_str()));
            entries.erase(entries.begin() + first);
            for (ModelLine& line : lines)
                if (line.position > first)
                    --line.position;
            // The entry after the deleted one now answers to the same index.
            if (i < (int)entries.size()) {
                ASSERT_EQ(entries[i].name, key->entry(i)->name());
            }
        } else if (operation < 97) {
            // i runs from -1 to the size, so both indexes just outside the range are tried and
            // must give null.
            int i = entries.empty() ? 0 : (int)(random() % (entries.size() + 2)) - 1;
            tIniEntry* entry = key->entry(i);
            if (i < 0 || i >= (int)entries.size()) {
                ASSERT_EQ(nullptr, entry);
            } else {
                ASSERT_NE(nullptr, entry);
                ASSERT_EQ(entries[i].name, entry->name());
            }
        } else {
            std::string out;
            tree.format(out);
            ASSERT_EQ(modelWritten(entries, lines), out) << "step " << step;
        }
        // The counts must agree after every step, whatever the operation.
        ASSERT_EQ((int)entries.size(), key->entryCount());
    }
    std::string out;
    tree.format(out);
    EXPECT_EQ(modelWritten(entries, lines), out);
}

TEST(IniTree, CaseFoldingOfTheCodePage)
{
    Parsed parsed("\xc9T\xc9=1"); // upper-case E acute in code page 1252
    int value = 0;
    // The folding of these bytes follows the active code page, so that part runs only where it is
    // 1252.
    if (GetACP() == 1252) {
        EXPECT_TRUE(parsed.tree->root()->getInt("\xe9t\xe9", &value, 0));
        EXPECT_EQ(1, value);
        // Names that match must hash alike, or lookups through the name index would miss them.
        EXPECT_EQ(TINI_nameHash("\xc9T\xc9"), TINI_nameHash("\xe9t\xe9"));
    }
    EXPECT_TRUE(TINI_sameName("ABC", "abc"));
    EXPECT_FALSE(TINI_sameName("ABC", "abd"));
    EXPECT_FALSE(TINI_sameName("ABC", "AB"));
    // Two null names count as the same; null against a name does not.
    EXPECT_TRUE(TINI_sameName(nullptr, nullptr));
    EXPECT_FALSE(TINI_sameName("a", nullptr));
    EXPECT_EQ(TINI_nameHash("File.DLL"), TINI_nameHash("file.dll"));
    EXPECT_NE(TINI_nameHash("file.dll"), TINI_nameHash("file.dl"));
}

// ---- Files.

TEST(IniFile, MissingFileIsAnEmptyValidTree)
{
    TempFolder folder;
    std::string path = folder.path("new.ini");
    {
        // A path with no file yet gives a valid, clean, empty tree.
        tIniTree tree(path.c_str());
        EXPECT_TRUE(tree.isValid());
        EXPECT_FALSE(tree.isDirty());
        EXPECT_EQ(0, tree.root()->entryCount());
    }
    EXPECT_FALSE(exists(path)); // nothing changed, nothing written
    {
        tIniTree tree(path.c_str());
        // A tree left dirty writes itself when destroyed: no save is called, yet the file appears
        // with the value.
        tree.getEntry("s", "v", true)->setValue(VT_INT32, "\x07\0\0\0", 4, true);
    }
    EXPECT_EQ("\r\n\r\n[s]\r\nv=7\r\n\r\n", readBytes(path));
    // No ".new" file is left beside the saved one.
    EXPECT_FALSE(exists(path + ".new"));
}

TEST(IniFile, RoundTripOfEveryType)
{
    TempFolder folder;
    std::string path = folder.path("types.ini");
    // CR, LF, &, a zero byte, a reference-like "&amp;" and a quote, all inside one text.
    const char text[] = "cr\rlf\namp&zero\0end\r\n&amp;\"";
    // sizeof counts the literal's own terminator, which is not part of the text.
    int textLength = (int)sizeof text - 1;
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = (unsigned char)i;
    {
        tIniTree tree(path.c_str());
        tIniKey* key = tree.root()->findPath("types\\nested", true);
        key->setString("text", text, textLength);
        key->setString("empty", "");
        key->setInt("int", -2147483647 - 1);
        key->setInt64("max", 9223372036854775807LL);
        key->setInt64("min", -9223372036854775807LL - 1);
        key->setInt64("zero", 0);
        key->setBinary("bytes", bytes, 256);
        key->setBinary("none", bytes, 0);
        key->setReal("real", 0.1234567);
        key->setReal("exact", -1.5e-7);
        // save writes at once, before the destructor.
        EXPECT_TRUE(tree.save());
    }
    tIniTree tree(path.c_str());
    ASSERT_TRUE(tree.isValid());
    // Path lookup ignores case.
    tIniKey* key = tree.root()->findPath("TYPES\\Nested", false);
    ASSERT_NE(nullptr, key);
    tIniEntry* entry = key->findEntry("text");
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ(textLength, entry->length());
    EXPECT_EQ(0, memcmp(text, entry->text(), textLength));
    long long q = 1;
    EXPECT_TRUE(key->getInt64("max", &q, 0));
    EXPECT_EQ(9223372036854775807LL, q);
    EXPECT_TRUE(key->getInt64("min", &q, 0));
    EXPECT_EQ(-9223372036854775807LL - 1, q);
    EXPECT_TRUE(key->getInt64("zero", &q, 1));
    EXPECT_EQ(0, q);
    int i = 0;
    EXPECT_TRUE(key->getInt("int", &i, 0));
    EXPECT_EQ(-2147483647 - 1, i);
    unsigned char read[256];
    EXPECT_TRUE(key->getBinary("bytes", read, 256, nullptr));
    EXPECT_EQ(0, memcmp(bytes, read, 256));
    int length = -1;
    EXPECT_TRUE(key->getBinary("none", read, 256, &length));
    EXPECT_EQ(0, length);
    double r = 0;
    EXPECT_TRUE(key->getReal("real", &r, 0));
    EXPECT_EQ(0.123457, r); // six significant digits
    EXPECT_TRUE(key->getReal("exact", &r, 0));
    // -1.5e-7 needs only two significant digits, so it comes back exact, unlike 0.1234567.
    EXPECT_EQ(-1.5e-7, r);
    // Preset to "x" so the test sees the stored empty text replace it rather than the default.
    tstr empty("x");
    EXPECT_TRUE(key->getString("empty", empty, "dflt"));
    EXPECT_STREQ("", empty);
}

TEST(IniFile, Utf16FilesAreWrittenBackAsUtf16)
{
    TempFolder folder;
    std::string path = folder.path("wide.ini");
    // FF FE, then "a=1" CR LF "[s]" CR LF "t=é" in UTF-16 LE
    const wchar_t wide[] = L"a=1\r\n[s]\r\nt=\x00e9";
    // sizeof wide - 2 drops the wide terminator, two bytes for wchar_t on Windows.
    writeBytes(path, std::string("\xff\xfe", 2) + std::string((const char*)wide, sizeof wide - 2));
    {
        tIniTree tree(path.c_str());
        ASSERT_TRUE(tree.isValid());
        EXPECT_TRUE(tree.isUnicode());
        int value = 0;
        EXPECT_TRUE(tree.root()->getInt("a", &value, 0));
        EXPECT_EQ(1, value);
        tstr text;
        EXPECT_TRUE(tree.root()->findSubkey("s")->getString("t", text, nullptr));
        // é becomes byte 0xE9 only in code page 1252.
        if (GetACP() == 1252) {
            EXPECT_STREQ("\xe9", text);
        }
        // Dirties the tree, so the destructor writes it back.
        tree.root()->setInt("b", 2);
    }
    // The file is UTF-16 again with its mark, and t, read unquoted, is now written as quoted text.
    const wchar_t expected[] = L"\r\na=1\r\nb=2\r\n\r\n[s]\r\nt=\"\x00e9\"\r\n\r\n";
    std::string bytes = readBytes(path);
    EXPECT_EQ(std::string("\xff\xfe", 2) + std::string((const char*)expected, sizeof expected - 2), bytes);
}

TEST(IniFile, UnreadableFilesAreNeverOverwritten)
{
    TempFolder folder;
    AssertCapture capture;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each is refused for its own reason: a zero byte before the end, the big-endian mark, an odd
    // byte count after the mark, a zero unit inside, and a header of 2000 backslashes.
    const Case cases[] = {
        {"zero-inside.ini", std::string("a=1\n\0b=2\n", 9)},
        {"big-endian.ini", std::string("\xfe\xff\0a\0=\0001", 8)},
        {"odd-utf16.ini", std::string("\xff\xfe"
                                      "a\0=\0"
                                      "1",
                                      7)},
        {"zero-utf16.ini", std::string("\xff\xfe"
                                       "a\0\0\0b\0",
                                       8)},
        {"deep.ini", "a=1\n[" + std::string(2000, '\\') + "]\nb=2\n"},
    };
    for (const Case& c : cases) {
        std::string path = folder.path(c.name);
        writeBytes(path, c.bytes);
        {
            tIniTree tree(path.c_str());
            // Every case reads as not valid.
            EXPECT_FALSE(tree.isValid()) << c.name;
            // A change that would otherwise make save and the destructor write.
            tree.root()->setInt("changed", 1);
            EXPECT_FALSE(tree.save()) << c.name;
            // A copy elsewhere may still be written.
            EXPECT_TRUE(tree.save((path + ".copy").c_str())) << c.name;
        }
        // Neither save nor the destructor touched the original bytes.
        EXPECT_EQ(c.bytes, readBytes(path)) << c.name;
    }
    // What can be read before the zero byte is still there to read.
    tIniTree tree(folder.path("zero-inside.ini").c_str());
    int value = 0;
    EXPECT_TRUE(tree.root()->getInt("a", &value, 0));
    EXPECT_EQ(nullptr, tree.root()->findEntry("b"));
    // The traces say why.
    bool traced = false;
    // Each captured trace is a pair whose second part is the text; at least one must carry the
    // reason.
    for (const auto& trace : capture.traces())
        traced = traced || trace.second.find("will not be overwritten") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST(IniFile, LockedFileOrFolderIsNotOverwritten)
{
    TempFolder folder;
    std::string path = folder.path("locked.ini");
    writeBytes(path, "a=1\r\n");
    // Opened with no sharing, so the tree cannot read the file and must count it not valid.
    HANDLE lock =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    {
        AssertCapture capture;
        tIniTree tree(path.c_str());
        EXPECT_FALSE(tree.isValid());
        tree.root()->setInt("b", 2);
        // Released before the tree is destroyed, so the destructor could reach the file; the
        // unchanged bytes below show it did not write.
        CloseHandle(lock);
    }
    EXPECT_EQ("a=1\r\n", readBytes(path));

    std::string directory = folder.path("folder.ini");
    CreateDirectoryA(directory.c_str(), nullptr);
    AssertCapture capture;
    // A folder under the file's name reads as not valid.
    tIniTree tree(directory.c_str());
    EXPECT_FALSE(tree.isValid());
}

TEST(IniFile, ZeroPaddingIsNotContent)
{
    TempFolder folder;
    std::string path = folder.path("padded.ini");
    // Trailing zero bytes count as padding, unlike the zero inside the text in
    // UnreadableFilesAreNeverOverwritten, so the file is valid and is rewritten.
    writeBytes(path, std::string("a=1\r\n\0\0\0\0", 9));
    {
        tIniTree tree(path.c_str());
        EXPECT_TRUE(tree.isValid());
        tree.root()->setInt("b", 2);
    }
    EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));
}

TEST(IniFile, FailedSaveKeepsTheOldFileAndTheChanges)
{
    TempFolder folder;
    std::string path = folder.path("keep.ini");
    writeBytes(path, "\r\na=1\r\n\r\n");
    // The user made the file read-only: it is not replaced.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        tIniTree tree(path.c_str());
        tree.root()->setInt("b", 2);
        EXPECT_FALSE(tree.save());
        // flush fails the same way and the change stays pending.
        EXPECT_FALSE(tree.flush());
        EXPECT_TRUE(tree.isDirty());
        EXPECT_EQ("\r\na=1\r\n\r\n", readBytes(path));
        EXPECT_FALSE(exists(path + ".new"));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Once the file is writable again, flush writes the pending change and the tree is clean.
        EXPECT_TRUE(tree.flush());
        EXPECT_FALSE(tree.isDirty());
    }
    EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));

    // The file cannot be replaced (another program holds it open and does
    // not let it be deleted): the old one stays, nothing is left beside it.
    {
        tIniTree tree(path.c_str());
        tree.root()->setInt("c", 3);
        HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        EXPECT_FALSE(tree.save());
        CloseHandle(holder);
        EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));
        EXPECT_FALSE(exists(path + ".new"));
    }
    // The tree stayed dirty after the failed save, so its destructor wrote c once the holder was
    // gone.
    EXPECT_EQ("\r\na=1\r\nb=2\r\nc=3\r\n\r\n", readBytes(path));

    // A truncated new file from a save that never finished is ignored and replaced.
    writeBytes(path + ".new", "\r\na=");
    {
        tIniTree tree(path.c_str());
        int value = 0;
        // The tree reads the real file, not the truncated ".new".
        EXPECT_TRUE(tree.root()->getInt("c", &value, 0));
        tree.root()->setInt("d", 4);
    }
    // The destructor's save replaced the stale ".new" and left nothing beside the file.
    EXPECT_EQ("\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n\r\n", readBytes(path));
    EXPECT_FALSE(exists(path + ".new"));
}

TEST(IniFile, SaveWithoutPathFails)
{
    tIniTree tree(nullptr);
    // With no path there is nowhere to write.
    tree.root()->setInt("a", 1);
    EXPECT_FALSE(tree.save());
}

TEST(IniFile, LoadAgainForgetsChanges)
{
    TempFolder folder;
    std::string path = folder.path("reload.ini");
    writeBytes(path, "a=1");
    tIniTree tree(path.c_str());
    tree.root()->setInt("b", 2);
    // load reads the file again, dropping b and the dirty mark.
    tree.load();
    EXPECT_FALSE(tree.isDirty());
    EXPECT_EQ(nullptr, tree.root()->findEntry("b"));
    EXPECT_NE(nullptr, tree.root()->findEntry("a"));
}

TEST(IniFile, Fixture)
{
    // ORVANE_TEST_DATA comes from the build; the file is first read raw to make sure it is there.
    std::string path = std::string(ORVANE_TEST_DATA) + "\\ini\\sample.ini";
    std::string original = readBytes(path);
    ASSERT_FALSE(original.empty());
    tIniTree tree(path.c_str());
    ASSERT_TRUE(tree.isValid());
    tIniKey* startup = tree.root()->findPath("regSnapshot\\startup\\machine-Run", false);
    ASSERT_NE(nullptr, startup);
    tstr text;
    EXPECT_TRUE(startup->getString("Updater", text, nullptr));
    // The value holds quotes and backslashes of its own, kept as they are.
    EXPECT_STREQ("\"C:\\Program Files\\Updater\\upd.exe\" /silent", text);
    // A name escaped by its owner before it reached the tree reads as it stands.
    EXPECT_TRUE(startup->getString("a&#61;b", text, nullptr));
    EXPECT_STREQ("escaped name", text);
    EXPECT_TRUE(startup->getString("a=b", text, nullptr));
    EXPECT_STREQ("quoted name", text);
    int version = 0;
    EXPECT_TRUE(tree.root()->getInt("TotalNbEntries", &version, 0));
    EXPECT_EQ(3, version);
    // Nothing changed: reading writes nothing back.
    EXPECT_FALSE(tree.isDirty());
}

// ---- Saving over what other programs and crashes leave.

// Whatever a crash or another program left under the name of the new file,
// the save goes through and the file reads back with the new content.
TEST(IniFile, StaleNewFileDoesNotStopTheSave)
{
    TempFolder folder;
    struct Case {
        const char* what;
        DWORD attributes; // of a stale file; 0: a folder
        bool held;        // kept open by another program that shares nothing
    };
    const Case cases[] = {
        {"read-only file", FILE_ATTRIBUTE_READONLY, false},
        {"hidden file", FILE_ATTRIBUTE_HIDDEN, false},
        {"hidden system file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
        {"folder", 0, false},
        {"file held open", FILE_ATTRIBUTE_NORMAL, true},
    };
    for (const Case& c : cases) {
        // stale is the name the save writes its new file under.
        std::string path = folder.path("stale.ini"), stale = path + ".new";
        writeBytes(path, "\r\na=1\r\n\r\n");
        HANDLE holder = INVALID_HANDLE_VALUE;
        // 0 stands for a folder in the table.
        if (c.attributes == 0) {
            ASSERT_TRUE(CreateDirectoryA(stale.c_str(), nullptr)) << c.what;
        } else {
            writeBytes(stale, "\r\na=");
            SetFileAttributesA(stale.c_str(), c.attributes);
            // No sharing, so the stale file can be neither opened nor deleted while held.
            if (c.held)
                holder = CreateFileA(stale.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        {
            tIniTree tree(path.c_str());
            tree.root()->setInt("b", 2);
            EXPECT_TRUE(tree.save()) << c.what;
        }
        // The save went through despite the stale entry.
        EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path)) << c.what;
        // Nothing of this save is left beside the file.
        for (const char* suffix : {".ne1", ".ne2", ".old"})
            EXPECT_FALSE(exists(path + suffix)) << c.what << suffix;
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        // Cleanup for both kinds: DeleteFileA removes a file, RemoveDirectoryA a folder, and each
        // simply fails on the other kind.
        SetFileAttributesA(stale.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(stale.c_str());
        RemoveDirectoryA(stale.c_str());
    }
}

// A file whose path has 256 to 259 characters can be read with the ANSI
// functions, and so must be written too, although "<path>.new" is too long.
TEST(IniFile, LongPathsAreSavedToo)
{
    TempFolder folder;
    for (int length = 255; length <= 259; ++length) {
        // A folder of 240 characters (folders stop below 248), and a name
        // that makes up the length.
        std::string base = folder.path("");
        // base ends in "\", so the folder name is padded to 240 characters in all.
        std::string sub = base + std::string(240 - base.size(), 'd');
        CreateDirectoryA(sub.c_str(), nullptr);
        // 5 counts the "\" and ".ini": for length 259 the name has 14 n's, and 240 + 1 + 14 + 4 =
        // 259.
        std::string path = sub + "\\" + std::string(length - 240 - 5, 'n') + ".ini";
        // Checks the arithmetic above.
        ASSERT_EQ((size_t)length, path.size());
        writeBytes(path, "a=1\r\n");
        {
            tIniTree tree(path.c_str());
            ASSERT_TRUE(tree.isValid()) << length;
            tree.root()->setInt("b", 2);
            EXPECT_TRUE(tree.save()) << length;
        }
        EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path)) << length;
        DeleteFileA(path.c_str());
        RemoveDirectoryA(sub.c_str());
    }
}

// The new file takes the place of the old with the old one's attributes.
TEST(IniFile, SaveKeepsTheAttributes)
{
    TempFolder folder;
    const DWORD cases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                           FILE_ATTRIBUTE_ARCHIVE};
    for (DWORD attributes : cases) {
        std::string path = folder.path("attributes.ini");
        writeBytes(path, "a=1\r\n");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        // Read back after setting, so the comparison uses what the system actually stores.
        DWORD before = GetFileAttributesA(path.c_str());
        {
            tIniTree tree(path.c_str());
            tree.root()->setInt("b", 2);
            EXPECT_TRUE(tree.save()) << attributes;
        }
        EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path)) << attributes;
        // The replacement carries the same attributes as the file it replaced.
        EXPECT_EQ(before, GetFileAttributesA(path.c_str())) << attributes;
        // Cleared so the file can be deleted and the next case can write over the name.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

// A scanner reading the file holds it for a moment: the save waits for it
// rather than failing at once; a holder that does not let go makes it fail,
// the old file intact.
TEST(IniFile, SaveWaitsBrieflyForAProgramHoldingTheFile)
{
    TempFolder folder;
    std::string path = folder.path("held.ini");
    writeBytes(path, "a=1\r\n");
    // Shares read and write but not delete, which blocks the replacement while open.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    // Lets go after 300 ms on another thread; the save must wait at least that long to succeed.
    std::thread release([holder] {
        Sleep(300);
        CloseHandle(holder);
    });
    {
        tIniTree tree(path.c_str());
        tree.root()->setInt("b", 2);
        EXPECT_TRUE(tree.save());
    }
    // Joined after the tree is gone, so the holder's handle is closed by the time the file is
    // read.
    release.join();
    EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));
}

// Files far larger than any of ours are not read (a 32-bit process could
// not hold them) and so never overwritten.
TEST(IniFile, HugeFilesAreUnreadableAndNeverOverwritten)
{
    TempFolder folder;
    std::string path = folder.path("huge.ini");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Zeros, without writing them: trailing zeros alone would read as an empty file.
    LONG high = 0;
    // One byte over 64 MiB; high is 0, so the offset lies in the low 32 bits.
    SetFilePointer(file, 64 * 1024 * 1024 + 1, &high, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    AssertCapture capture;
    {
        tIniTree tree(path.c_str());
        EXPECT_FALSE(tree.isValid());
        tree.root()->setInt("b", 2);
        EXPECT_FALSE(tree.save());
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    // The size is unchanged, so nothing was written.
    EXPECT_EQ(64u * 1024 * 1024 + 1, data.nFileSizeLow);
    EXPECT_FALSE(exists(path + ".new"));
}

// Without MoveFileEx (Windows 95, 98, Me) the old file steps aside while the
// new one moves in, and comes back when that fails; after a crash between
// the two steps, the old file is read from where it stepped aside.
TEST(IniFile, ReplacingByRenamesKeepsACopy)
{
    TempFolder folder;
    std::string path = folder.path("nine.ini");
    // Switches saves to the rename path for this test; it is turned off again at the end.
    tfileUseRenameFallback(true);
    writeBytes(path, "a=1\r\n");
    {
        tIniTree tree(path.c_str());
        tree.root()->setInt("b", 2);
        EXPECT_TRUE(tree.save());
    }
    EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));
    // A successful save by renames leaves no ".old" behind.
    EXPECT_FALSE(exists(path + ".old"));

    // The move fails once the old file stepped aside: it comes back.
    EXPECT_FALSE(treplaceFile(folder.path("missing.new").c_str(), path.c_str()));
    // The move from a missing source failed after the old file stepped aside, and the old file is
    // back under its name.
    EXPECT_EQ("\r\na=1\r\nb=2\r\n\r\n", readBytes(path));
    EXPECT_FALSE(exists(path + ".old"));

    // A crash between the two steps.
    ASSERT_TRUE(MoveFileA(path.c_str(), (path + ".old").c_str()));
    {
        AssertCapture capture;
        // The file now exists only as ".old", as a crash between the steps would leave it; the
        // tree must read it from there.
        tIniTree tree(path.c_str());
        EXPECT_TRUE(tree.isValid());
        int value = 0;
        EXPECT_TRUE(tree.root()->getInt("b", &value, 0));
        // Dirties the tree; its destructor writes the file under its own name and removes ".old".
        tree.root()->setInt("c", 3);
    }
    // Turned off only after the tree's destructor has saved with renames.
    tfileUseRenameFallback(false);
    EXPECT_EQ("\r\na=1\r\nb=2\r\nc=3\r\n\r\n", readBytes(path));
    EXPECT_FALSE(exists(path + ".old"));
}

// ---- Lines of other programs' files.

// Each edit changes the bytes of its line only: other entries keep their
// unquoted values, leading zeros, "&amp;", blank lines, comments and line
// ends (CR LF, LF alone, none at the end).
TEST(IniLineFile, EditsChangeOnlyTheirLine)
{
    // Mixes CR LF, a lone LF and no final line end, spaces around "=" and after the value, a
    // leading-zero number, a reference, and a second section named like the first in upper case.
    const std::string original = "; other programs' entries\r\n"
                                 "[windows]\r\n"
                                 "load = C:\\a.exe  \r\n"
                                 "wave=mmdrv.dll\n"
                                 "\r\n"
                                 "Number=007\r\n"
                                 "[Other]\r\n"
                                 "run=x&amp;y\r\n"
                                 "[WINDOWS]\r\n"
                                 "run=\"quoted &amp; kept\"\r\n"
                                 "load=second";
    struct Case {
        const char* what;
        const char* name;
        int edit; // 0 insert, 1 remove from the value, 2 delete the line
        const char* text;
        bool done;
        const char* from;
        const char* to;
    };
    // Insert and remove touch the value only; "run" lives in the upper-case "[WINDOWS]" section,
    // so lookups go on past the first section of the name. Remove keeps the trailing spaces, and
    // delete takes the whole line with its line end.
    const Case cases[] = {
        {"insert", "load", 0, "off.", true, "load = C:\\a.exe  \r\n", "load = off.C:\\a.exe  \r\n"},
        {"insert in quotes", "run", 0, "off.", true, "run=\"quoted", "run=\"off.quoted"},
        {"remove", "load", 1, "C:\\", true, "load = C:\\a.exe", "load = a.exe"},
        {"remove what is not there", "load", 1, "D:", false, "", ""},
        {"delete", "load", 2, nullptr, true, "load = C:\\a.exe  \r\n", ""},
        {"delete after a blank line", "Number", 2, nullptr, true, "Number=007\r\n", ""},
        {"no such entry", "shell", 2, nullptr, false, "", ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::string path = folder.path("win.ini");
        writeBytes(path, original);
        tIniLineFile file;
        // Each case starts from the original bytes.
        ASSERT_TRUE(file.load(path.c_str()));
        bool done = c.edit == 0   ? file.insertBeforeValue("windows", c.name, c.text)
                    : c.edit == 1 ? file.removeFromValue("windows", c.name, c.text)
                                  : file.deleteEntry("windows", c.name);
        EXPECT_EQ(c.done, done) << c.what;
        std::string expected = original;
        // Only the first place of from changes, which is the line the edit was meant for.
        if (c.done)
            expected.replace(expected.find(c.from), strlen(c.from), c.to);
        ASSERT_TRUE(file.save()) << c.what;
        EXPECT_EQ(visible(expected), visible(readBytes(path))) << c.what;
    }
    // The raw value: what stands after "=", quotes and references included.
    std::string path = folder.path("win.ini");
    writeBytes(path, original);
    tIniLineFile file;
    ASSERT_TRUE(file.load(path.c_str()));
    tstr raw;
    // The raw value loses the blanks around it but keeps quotes and references; section and entry
    // names match without case.
    EXPECT_TRUE(file.getRaw("windows", "LOAD", raw));
    EXPECT_STREQ("C:\\a.exe", raw);
    EXPECT_TRUE(file.getRaw("Windows", "run", raw));
    EXPECT_STREQ("\"quoted &amp; kept\"", raw);
    EXPECT_TRUE(file.getRaw("other", "run", raw));
    EXPECT_STREQ("x&amp;y", raw);
    // A null section finds nothing.
    EXPECT_FALSE(file.getRaw(nullptr, "load", raw));
}

// A UTF-16 file stays UTF-16, mark included, and keeps characters this code
// page has no form for.
TEST(IniLineFile, Utf16FilesStayAsTheyAre)
{
    std::wstring text = L"[windows]\r\nload=C:\\a.exe\r\nnote=\x4e2d\x6587\r\n";
    std::string bytes("\xff\xfe", 2);
    // Each UTF-16 unit as two bytes, low byte first.
    for (wchar_t unit : text) {
        bytes += (char)(unit & 0xff);
        bytes += (char)(unit >> 8);
    }
    TempFolder folder;
    std::string path = folder.path("wide.ini");
    writeBytes(path, bytes);
    tIniLineFile file;
    ASSERT_TRUE(file.load(path.c_str()));
    ASSERT_TRUE(file.insertBeforeValue("windows", "load", "off."));
    ASSERT_TRUE(file.save());
    std::string expected("\xff\xfe", 2);
    for (wchar_t unit : std::wstring(L"[windows]\r\nload=off.C:\\a.exe\r\nnote=\x4e2d\x6587\r\n")) {
        expected += (char)(unit & 0xff);
        expected += (char)(unit >> 8);
    }
    EXPECT_EQ(visible(expected), visible(readBytes(path)));
    tIniLineFile again;
    ASSERT_TRUE(again.load(path.c_str()));
    ASSERT_TRUE(again.removeFromValue("windows", "load", "off."));
    ASSERT_TRUE(again.save());
    // Removing the inserted text gives back the original bytes exactly, the two characters outside
    // the code page included.
    EXPECT_EQ(visible(bytes), visible(readBytes(path)));

    // Big-endian UTF-16 is not ours to edit.
    writeBytes(path, std::string("\xfe\xff\0[", 4));
    AssertCapture capture;
    // A file with the big-endian mark does not load.
    EXPECT_FALSE(again.load(path.c_str()));
}

// ---- Bad input.

// `length` bytes and a terminator placed right before an inaccessible page.
class GuardedText {
public:
    GuardedText(const std::string& bytes)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        // size + 1 bytes rounded up to whole pages; with 4096-byte pages and 10 bytes, room is
        // 4096.
        size_t room = (bytes.size() + 1 + page - 1) / page * page;
        m_base = (char*)VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        // The page after room is made inaccessible, so a read past the terminator faults at once.
        VirtualProtect(m_base + room, page, PAGE_NOACCESS, &old);
        // The text ends flush with the last accessible byte: for 10 bytes and 4096-byte pages it
        // starts at offset 4085 and its terminator sits at 4095.
        m_text = m_base + room - bytes.size() - 1;
        memcpy(m_text, bytes.data(), bytes.size());
        m_text[bytes.size()] = 0;
        m_length = (int)bytes.size();
    }
    ~GuardedText() { VirtualFree(m_base, 0, MEM_RELEASE); }
    char* text() { return m_text; }
    int length() const { return m_length; }

private:
    char* m_base;
    char* m_text;
    int m_length;
};

std::string randomInput(std::mt19937& random)
{
    static const char* tokens[] = {
        "[",  "]",  "\\", "=",  ";",     "\"",    "hex:",     "real:",    "qword:", "0",     "7",    "-",
        ",",  "ff", "&",  "&#", "&amp;", "&#61;", "#",        ";",        "\r",     "\n",    "\r\n", " ",
        "\t", "a",  "Z",  "e",  ".",     "+",     "\xfe\xff", "\xff\xfe", "&#x",    "&#300;"};
    std::string out;
    // 0 to 399 draws.
    int length = random() % 400;
    for (int i = 0; i < length; ++i) {
        // One draw in eight adds a byte of any value, zero and bytes above 0x7f included.
        if (random() % 8 == 0)
            out += (char)(random() % 256);
        else
            out += tokens[random() % (sizeof tokens / sizeof tokens[0])];
    }
    return out;
}

TEST(IniBadInput, RandomTextsInMemory)
{
    std::mt19937 random(7);
    AssertCapture capture;
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string input = randomInput(random);
        input = input.substr(0, strlen(input.c_str())); // a file's text ends at a zero byte
        GuardedText guarded(input);
        tIniTree tree(nullptr);
        // parse tells whether it read the whole text; only such trees must round trip.
        bool whole = tree.parse(guarded.text(), guarded.length());
        std::string first = dump(tree);
        // Whatever was read is written so that it reads back the same.
        std::string out;
        tree.format(out);
        if (whole) {
            Parsed again(out);
            ASSERT_EQ(first, dump(*again.tree)) << visible(input.c_str());
            ++checked;
        }
    }
    // Most random texts must parse whole, so the round trip is checked on more than 3000 of the
    // 4000.
    EXPECT_GT(checked, 3000);
}

TEST(IniBadInput, AZeroByteEndsTheTextWhereverItStands)
{
    const std::string full = "ab=cd=efghi\r\n[k]\r\nz=1\r\n";
    for (size_t at = 0; at < full.size(); ++at) {
        std::string input = full;
        // A zero at position at must read exactly as the text cut before it: at 2 that is "ab"
        // alone, a kept line.
        input[at] = 0;
        Parsed cut(input), before(full.substr(0, at));
        EXPECT_EQ(dump(*before.tree), dump(*cut.tree)) << at;
    }
}

TEST(IniBadInput, TruncatedFilesInMemory)
{
    std::string full =
        "; head\r\n[a\\b]\r\ns=\"x&amp;y&#13;\"\r\nh=hex:01,02,ff,10\r\nq=qword:123456789012\r\n"
        "r=real:-1.5e-3\r\n[c]\r\nx&#61;y=7\r\n";
    AssertCapture capture;
    // Every prefix, from empty to whole, ends against an inaccessible page, so reading past the
    // cut would fault.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        GuardedText guarded(full.substr(0, cut));
        tIniTree tree(nullptr);
        // A cut anywhere still parses whole.
        EXPECT_TRUE(tree.parse(guarded.text(), guarded.length()));
        std::string out;
        tree.format(out);
        Parsed again(out);
        EXPECT_EQ(dump(tree), dump(*again.tree)) << cut;
    }
}

TEST(IniBadInput, HugeLines)
{
    AssertCapture capture;
    // A 3 MB quoted value, 2 million hex digits with no commas, a key name of a million bytes, and
    // a line of a million ";".
    std::string huge = "a=\"" + std::string(3000000, 'x') + "\"\r\nb=hex:" + std::string(2000000, 'f') +
                       "\r\n[" + std::string(1000000, 'k') + "]\r\n" + std::string(1000000, ';');
    GuardedText guarded(huge);
    tIniTree tree(nullptr);
    EXPECT_TRUE(tree.parse(guarded.text(), guarded.length()));
    EXPECT_EQ(3000000, tree.root()->findEntry("a")->length());
    // Hex digits without commas give only the first byte, as "hex:0a;ff" keeps only 0a.
    EXPECT_EQ(1, tree.root()->findEntry("b")->length());
    ASSERT_EQ(1, tree.root()->subkeyCount());
    // The key name is kept whole, all million bytes.
    EXPECT_EQ(1000000u, strlen(tree.root()->subkey(0)->name()));
}

TEST(IniBadInput, RandomFilesOnDisk)
{
    TempFolder folder;
    std::mt19937 random(99);
    AssertCapture capture;
    int invalid = 0, rewritten = 0;
    for (int round = 0; round < 600; ++round) {
        std::string bytes = randomInput(random);
        // Rounds 0 and 1 put a UTF-16 mark, big- or little-endian, in front; round 2 appends 1 to
        // 5 zeros; the rest stay as drawn.
        switch (round % 6) {
        case 0:
            bytes = "\xfe\xff" + bytes;
            break;
        case 1:
            bytes = "\xff\xfe" + bytes;
            break;
        case 2:
            bytes += std::string(1 + random() % 5, '\0');
            break;
        }
        std::string path = folder.path(("f" + std::to_string(round) + ".ini").c_str());
        writeBytes(path, bytes);
        std::string before;
        bool valid;
        {
            tIniTree tree(path.c_str());
            valid = tree.isValid();
            // Dirties every tree, so a valid file is written back by the destructor.
            tree.root()->setInt("zz_marker", 1);
            before = dump(tree);
        }
        if (!valid) {
            ++invalid;
            // A file that is not valid keeps its bytes despite the change.
            ASSERT_EQ(bytes, readBytes(path)) << round;
            continue;
        }
        ++rewritten;
        tIniTree again(path.c_str());
        EXPECT_TRUE(again.isValid());
        // A rewritten file reads back as the tree that wrote it, marker included.
        EXPECT_EQ(before, dump(again)) << round;
    }
    // Both outcomes must occur often enough for each path to be tested.
    EXPECT_GT(invalid, 50);
    EXPECT_GT(rewritten, 50);
}

} // namespace
