// Tests of tCmdLine: one table of command lines run through the queries the
// application makes, the contract's assertions, and thousands of random and
// cut lines whose every byte ends at an inaccessible page.
#include "tcmdline.h"

#include "assert_capture.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <random>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// ---- Page-end slots
//
// Each slot is a readable page followed by an inaccessible one; a block
// taken from a slot ends right at the inaccessible page, so reading one byte
// past it faults. The parser's own copies of the line come from new[] (through
// tstrdup), so while a pool is switched on, new[] takes its blocks from the
// pool too: the scans over those copies are then guarded as well.

namespace {

class PageEndSlots {
public:
    enum { SLOTS = 32 };

    PageEndSlots() : m_guardNew(false), m_newCount(0)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = (char*)VirtualAlloc(nullptr, 2 * m_page * SLOTS, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        for (int i = 0; i < SLOTS; ++i) {
            DWORD old;
            VirtualProtect(m_base + (2 * i + 1) * m_page, m_page, PAGE_NOACCESS, &old);
            m_used[i] = false;
        }
    }
    ~PageEndSlots() { VirtualFree(m_base, 0, MEM_RELEASE); }

    // `size` bytes that end at an inaccessible page; null when every slot is
    // taken or the block is larger than a page.
    char* take(size_t size)
    {
        if (m_base == nullptr || size > m_page)
            return nullptr;
        for (int i = 0; i < SLOTS; ++i) {
            if (!m_used[i]) {
                m_used[i] = true;
                return m_base + (2 * i + 1) * m_page - size;
            }
        }
        return nullptr;
    }
    // Gives a block back; false when it is not one of the pool's.
    bool give(void* block)
    {
        char* p = (char*)block;
        if (m_base == nullptr || p < m_base || p >= m_base + 2 * m_page * SLOTS)
            return false;
        m_used[(size_t)(p - m_base) / (2 * m_page)] = false;
        return true;
    }
    char* placeText(const char* text)
    {
        size_t size = strlen(text) + 1;
        char* block = take(size);
        if (block != nullptr)
            memcpy(block, text, size);
        return block;
    }

    bool m_guardNew;      // new[] takes its blocks from here
    int m_newCount;       // blocks that new[] took from here

private:
    PageEndSlots(const PageEndSlots&);
    char* m_base;
    size_t m_page;
    bool m_used[SLOTS];
};

PageEndSlots* g_slots = nullptr;

}  // namespace

void* operator new[](size_t size)
{
    if (g_slots != nullptr && g_slots->m_guardNew) {
        if (void* block = g_slots->take(size)) {
            ++g_slots->m_newCount;
            return block;
        }
    }
    if (void* block = malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept
{
    if (g_slots != nullptr && g_slots->give(block))
        return;
    free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    operator delete[](block);
}

namespace {

// Switches new[] to the page-end slots while it lives.
class GuardedNew {
public:
    explicit GuardedNew(PageEndSlots& slots) : m_slots(slots) { m_slots.m_guardNew = true; }
    ~GuardedNew() { m_slots.m_guardNew = false; }

private:
    GuardedNew(const GuardedNew&);
    PageEndSlots& m_slots;
};

// ---- The table

// The option names the application asks for, in the order of Row::flags.
const char* const FLAG_NAMES[] = {"o.ptions", "l.ogon", "r.eview", "d.eep", "h.elp", "vc"};
const int FLAG_COUNT = 6;
const char* const ABSENT = "?";  // default text of value and positional

// One command line and what the application's queries give on it.
struct Row {
    const char* line;
    const char* program;   // positional(1); null: none (the default)
    const char* argument;  // positional(2); null: none
    const char* cmd;       // value("cmd"); null: absent (the default)
    const char* flags;     // flag() of FLAG_NAMES: '+' 1, '-' -1, '.' 0
    const char* leftover;  // leftovers(); null: hasLeftovers() is false
};

const Row ROWS[] = {
    // line                                      program                    argument  cmd      flags     leftover
    {"orvane.exe /logon+",                        "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /logon=1",                       "orvane.exe",              nullptr, nullptr, ".+....", "/logon=1"},
    {"orvane.exe /d,",                            "orvane.exe",              nullptr, nullptr, "......", "/d,"},
    {R"(orvane.exe -cmd:"about")",                "orvane.exe",              nullptr, "about", "......", nullptr},
    {"orvane.exe /cmd",                           "orvane.exe",              nullptr, nullptr, "......", "/cmd"},
    {R"("C:\Program Files\Orvane\orvane.exe" /logon)", R"(C:\Program Files\Orvane\orvane.exe)", nullptr, nullptr, ".+....", nullptr},
    // abbreviations, and words that only begin like the option
    {"orvane.exe /l",                             "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /lo",                            "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /log",                           "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /logo",                          "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /logon",                         "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe /logonx",                        "orvane.exe",              nullptr, nullptr, "......", "/logonx"},
    {"orvane.exe /lx",                            "orvane.exe",              nullptr, nullptr, "......", "/lx"},
    {"orvane.exe /Logon",                         "orvane.exe",              nullptr, nullptr, "......", "/Logon"},
    {"orvane.exe /o.ptions",                      "orvane.exe",              nullptr, nullptr, "......", "/o.ptions"},
    {"orvane.exe /v",                             "orvane.exe",              nullptr, nullptr, "......", "/v"},
    {"orvane.exe /vcx",                           "orvane.exe",              nullptr, nullptr, "......", "/vcx"},
    {"orvane.exe -o -l -r -d -h -vc",             "orvane.exe",              nullptr, nullptr, "++++++", nullptr},
    {"orvane.exe /options /review+ /deep- /help", "orvane.exe",              nullptr, nullptr, "+.+-+.", nullptr},
    {"orvane.exe /logon- /vc-",                   "orvane.exe",              nullptr, nullptr, ".-...-", nullptr},
    // what may follow a name
    {"orvane.exe /logon;",                        "orvane.exe",              nullptr, nullptr, "......", "/logon;"},
    {"orvane.exe /logon/deep",                    "orvane.exe",              nullptr, nullptr, "...+..", "/logon"},
    {"orvane.exe /logon+x",                       "orvane.exe",              nullptr, nullptr, ".+....", "x"},
    {"orvane.exe /",                              "orvane.exe",              nullptr, nullptr, "......", "/"},
    // the option inside the program path: '/' is tried before '-'
    {R"(C:\a-l\orvane.exe)",                      R"(C:\a-l\orvane.exe)",    nullptr, nullptr, "......", ""},
    {R"(C:\a-l\orvane.exe /logon)",               R"(C:\a-l\orvane.exe)",    nullptr, nullptr, ".+....", nullptr},
    {R"(C:\a-l\orvane.exe -logon)",               R"(C:\a-l\orvane.exe)",    nullptr, nullptr, "......", "-logon"},
    // values
    {"orvane.exe /cmd=about",                     "orvane.exe",              nullptr, "about", "......", nullptr},
    {"orvane.exe -cmd:reset /logon",              "orvane.exe",              nullptr, "reset", ".+....", nullptr},
    {R"(orvane.exe /cmd="a b" /vc)",              "orvane.exe",              nullptr, "a b",   ".....+", nullptr},
    {"orvane.exe /cmd=",                          "orvane.exe",              nullptr, "",      "......", nullptr},
    {R"(orvane.exe /cmd="")",                     "orvane.exe",              nullptr, "",      "......", nullptr},
    {R"(orvane.exe /cmd="about)",                 "orvane.exe",              nullptr, nullptr, "......", R"(/cmd="about)"},
    {R"(orvane.exe /cmd="about /logon)",          "orvane.exe",              nullptr, nullptr, ".+....", R"(/cmd="about)"},
    {"orvane.exe /cmd about",                     "orvane.exe",              "about", nullptr, "......", "/cmd"},
    {"orvane.exe /cmdx=about",                    "orvane.exe",              nullptr, nullptr, "......", "/cmdx=about"},
    {"orvane.exe /CMD=about",                     "orvane.exe",              nullptr, nullptr, "......", "/CMD=about"},
    // written twice: the first occurrence is taken
    {"orvane.exe /logon /logon",                  "orvane.exe",              nullptr, nullptr, ".+....", "/logon"},
    {"orvane.exe /lo /logon-",                    "orvane.exe",              nullptr, nullptr, ".+....", "/logon-"},
    {"orvane.exe /cmd=about /cmd=reset",          "orvane.exe",              nullptr, "about", "......", "/cmd=reset"},
    // positional arguments, blanks and quotes
    {R"(orvane.exe "two words" /logon)",          "orvane.exe",              "two words", nullptr, ".+....", nullptr},
    {R"(orvane.exe /cmd="a b" extra)",            "orvane.exe",              "extra", "a b",   "......", nullptr},
    {R"("C:\My Files\orvane.exe" extra more)",    R"(C:\My Files\orvane.exe)", "extra", nullptr, "......", "more"},
    {R"("C:\Program Files\orvane.exe /logon)",    nullptr,                   nullptr, nullptr, ".+....", R"("C:\Program Files\orvane.exe)"},
    {R"(orvane.exe "open)",                       "orvane.exe",              nullptr, nullptr, "......", R"("open)"},
    {"orvane.exe /logon   ",                      "orvane.exe",              nullptr, nullptr, ".+....", nullptr},
    {"orvane.exe   ",                             "orvane.exe",              nullptr, nullptr, "......", nullptr},
    {"  orvane.exe   /x    /y  ",                 "orvane.exe",              nullptr, nullptr, "......", "/x /y"},
    {"orvane.exe\t/logon\t/deep",                 "orvane.exe",              nullptr, nullptr, ".+.+..", nullptr},
    {"",                                          nullptr,                   nullptr, nullptr, "......", nullptr},
    {"   ",                                       nullptr,                   nullptr, nullptr, "......", nullptr},
};

// What the queries of one row gave.
struct Results {
    bool hasProgram, hasArgument, hasCmd;
    char program[64], argument[64], cmd[64];
    int flags[FLAG_COUNT];
};

// Runs the application's queries in the given order.
void query(tCmdLine& parser, Results& r, bool reversed)
{
    std::vector<std::function<void()>> queries;
    queries.push_back([&] { r.hasProgram = parser.positional(1, r.program, sizeof r.program, ABSENT); });
    queries.push_back([&] { r.hasCmd = parser.value("cmd", r.cmd, sizeof r.cmd, ABSENT); });
    for (int i = 0; i < FLAG_COUNT; ++i)
        queries.push_back([&, i] { r.flags[i] = parser.flag(FLAG_NAMES[i]); });
    queries.push_back([&] { r.hasArgument = parser.positional(2, r.argument, sizeof r.argument, ABSENT); });
    if (reversed) {
        for (size_t i = queries.size(); i-- > 0;)
            queries[i]();
    } else {
        for (size_t i = 0; i < queries.size(); ++i)
            queries[i]();
    }
}

void expectText(const char* expected, bool found, const char* actual, const char* what)
{
    EXPECT_EQ(expected != nullptr, found) << what;
    EXPECT_STREQ(expected != nullptr ? expected : ABSENT, actual) << what;
}

int flagResult(char c)
{
    return c == '+' ? 1 : c == '-' ? -1 : 0;
}

void checkRow(const Row& row, bool reversed)
{
    SCOPED_TRACE(std::string("line [") + row.line + (reversed ? "], queries reversed" : "]"));
    AssertCapture asserts;
    tCmdLine parser;
    parser.set(row.line);
    Results r;
    query(parser, r, reversed);

    expectText(row.program, r.hasProgram, r.program, "positional 1");
    expectText(row.argument, r.hasArgument, r.argument, "positional 2");
    expectText(row.cmd, r.hasCmd, r.cmd, "value cmd");
    for (int i = 0; i < FLAG_COUNT; ++i) {
        int expected = flagResult(row.flags[i]);
        EXPECT_EQ(expected, r.flags[i]) << FLAG_NAMES[i];
        // boolOption on the same line, with each absent and off value.
        for (int absent = 0; absent < 2; ++absent) {
            for (int off = 0; off < 2; ++off) {
                bool out = absent == 0;  // the opposite of one outcome, so a missed store shows
                parser.boolOption(FLAG_NAMES[i], &out, absent != 0, off != 0);
                bool wanted = expected == 0 ? absent != 0 : expected < 0 ? off != 0 : off == 0;
                EXPECT_EQ(wanted, out) << "boolOption " << FLAG_NAMES[i] << " absent " << absent << " off " << off;
            }
        }
    }

    EXPECT_EQ(row.leftover != nullptr, parser.hasLeftovers());
    if (row.leftover != nullptr) {
        EXPECT_STREQ(row.leftover, parser.leftovers());
    }
    EXPECT_EQ(0, asserts.count()) << asserts.last();
}

TEST(tCmdLine, Table)
{
    for (const Row& row : ROWS)
        checkRow(row, false);
}

TEST(tCmdLine, TableInReverseOrder)
{
    for (const Row& row : ROWS)
        checkRow(row, true);
}

// ---- Beyond the table

TEST(tCmdLine, LongTextsAreCutSilently)
{
    AssertCapture asserts;
    tCmdLine parser;
    parser.set(R"("C:\Program Files\orvane.exe" /cmd=abcdefgh)");
    char out[5];
    EXPECT_TRUE(parser.value("cmd", out, sizeof out, ABSENT));
    EXPECT_STREQ("abcd", out);
    EXPECT_TRUE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_STREQ("C:\\P", out);
    EXPECT_FALSE(parser.positional(2, out, 3, "default"));
    EXPECT_STREQ("de", out);
    EXPECT_FALSE(parser.hasLeftovers());
    EXPECT_EQ(0, asserts.count());
}

TEST(tCmdLine, NullDefaultGivesEmptyText)
{
    tCmdLine parser;
    parser.set("orvane.exe");
    char out[8] = "x";
    EXPECT_FALSE(parser.value("cmd", out, sizeof out, nullptr));
    EXPECT_STREQ("", out);
    strcpy(out, "x");
    EXPECT_FALSE(parser.positional(2, out, sizeof out, nullptr));
    EXPECT_STREQ("", out);
}

TEST(tCmdLine, QueriesAfterHasLeftoversBlankTheRightText)
{
    tCmdLine parser;
    parser.set("orvane.exe  /x   /logon");
    char out[16];
    parser.positional(1, out, sizeof out, ABSENT);
    EXPECT_TRUE(parser.hasLeftovers());
    EXPECT_STREQ("/x /logon", parser.leftovers());
    EXPECT_EQ(1, parser.flag("l.ogon"));
    EXPECT_STREQ("/x", parser.leftovers());
}

TEST(tCmdLine, SetStartsAfreshAndClearEmpties)
{
    tCmdLine parser;
    parser.set("orvane.exe /d,");
    EXPECT_EQ(0, parser.flag("d.eep"));
    EXPECT_TRUE(parser.hasLeftovers());

    parser.set("orvane.exe /deep");
    char out[16];
    EXPECT_TRUE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_EQ(1, parser.flag("d.eep"));
    EXPECT_FALSE(parser.hasLeftovers());

    parser.set("orvane.exe /d,");
    EXPECT_EQ(0, parser.flag("d.eep"));
    parser.clear();
    EXPECT_EQ(0, parser.flag("d.eep"));
    EXPECT_FALSE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_STREQ(ABSENT, out);
    EXPECT_FALSE(parser.hasLeftovers());
}

TEST(tCmdLine, OtherPrefixesSeparatorsAndMark)
{
    tCmdLine parser("-", "=", '*');
    parser.set("tool /v -verb -out=x");
    char out[8];
    EXPECT_EQ(1, parser.flag("v*erbose"));
    EXPECT_TRUE(parser.value("o*utput", out, sizeof out, ABSENT));
    EXPECT_STREQ("x", out);
    EXPECT_TRUE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_TRUE(parser.positional(2, out, sizeof out, ABSENT));
    EXPECT_STREQ("/v", out);
    EXPECT_FALSE(parser.hasLeftovers());

    // Without a mark a name is never abbreviated, and '.' is a plain character.
    tCmdLine whole("/", ":", 0);
    whole.set("tool /l /l.ogon");
    EXPECT_EQ(1, whole.flag("l.ogon"));
    EXPECT_EQ(1, whole.flag("l"));
    EXPECT_EQ(0, whole.flag("lo"));
}

TEST(tCmdLine, ContractAssertions)
{
    AssertCapture asserts;
    tCmdLine parser;
    char out[8];

    parser.set(nullptr);  // then an empty line
    EXPECT_EQ(1, asserts.count());
    EXPECT_FALSE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_FALSE(parser.hasLeftovers());

    asserts.reset();
    parser.set("orvane.exe");
    EXPECT_TRUE(parser.positional(1, out, sizeof out, ABSENT));
    EXPECT_STREQ("", parser.leftovers());  // no error
    EXPECT_EQ(1, asserts.count());

    asserts.reset();
    EXPECT_EQ(0, parser.flag(nullptr));
    EXPECT_EQ(1, asserts.count());

    asserts.reset();
    parser.set("orvane.exe / /.ogon");
    EXPECT_EQ(0, parser.flag(".ogon"));  // no mandatory part
    EXPECT_EQ(1, asserts.count());

    asserts.reset();
    std::string longName(100, 'x');
    parser.set(("orvane.exe /" + longName).c_str());
    EXPECT_EQ(0, parser.flag(longName.c_str()));  // cut to 79 characters, with a report
    EXPECT_GE(asserts.count(), 1);

    asserts.reset();
    parser.set("orvane.exe /cmd=about");
    EXPECT_FALSE(parser.value("cmd", nullptr, 8, ABSENT));
    EXPECT_FALSE(parser.value("cmd", out, 0, ABSENT));
    EXPECT_FALSE(parser.positional(1, nullptr, 8, ABSENT));
    EXPECT_FALSE(parser.positional(0, out, sizeof out, ABSENT));
    parser.boolOption("cmd", nullptr, false, false);
    EXPECT_EQ(5, asserts.count());
    EXPECT_STREQ(ABSENT, out);
}

// ---- Lines cut anywhere, random bytes, every byte at the end of a page

// Builds the texts of the random test from a fixed seed.
class LineMaker {
public:
    LineMaker() : m_random(20261216) {}

    int below(int n) { return (int)(m_random() % (unsigned)n); }

    // Mostly the characters the parser looks at, some random bytes.
    char byte()
    {
        static const char interesting[] = "\"/-=:+. \t\\lognecmdvhrpx0";
        if (below(10) < 7)
            return interesting[below((int)sizeof interesting - 1)];
        if (below(2) == 0)
            return (char)(0x80 + below(0x80));
        return (char)(1 + below(255));
    }
    std::string text(int maxLength)
    {
        std::string s;
        for (int n = below(maxLength + 1); n > 0; --n)
            s += byte();
        return s;
    }

private:
    std::mt19937 m_random;
};

// Every operation on one line; the checks are what must hold on any input.
void exercise(PageEndSlots& slots, LineMaker& maker, const std::string& line, const char* prefixes,
              const char* separators, char mark)
{
    SCOPED_TRACE("line [" + line + "]");
    char* text = slots.placeText(line.c_str());
    char* randomName = slots.placeText(maker.text(6).c_str());
    char* defaultValue = slots.placeText(maker.text(3).c_str());
    ASSERT_TRUE(text && randomName && defaultValue);
    {
        GuardedNew guard(slots);
        tCmdLine parser(prefixes, separators, mark);
        parser.set(text);

        std::vector<const char*> names(FLAG_NAMES, FLAG_NAMES + FLAG_COUNT);
        names.push_back("cmd");
        names.push_back(randomName);
        for (const char* name : names) {
            char* spec = slots.placeText(name);
            int size = 1 + maker.below(12);
            char* out = slots.take((size_t)size);
            ASSERT_TRUE(spec && out);

            int given = parser.flag(spec);
            EXPECT_TRUE(given >= -1 && given <= 1);
            bool on = false;
            parser.boolOption(spec, &on, false, false);
            EXPECT_EQ(given > 0, on);
            parser.value(spec, out, size, defaultValue);
            EXPECT_TRUE(memchr(out, 0, (size_t)size) != nullptr);
            parser.positional(1 + maker.below(4), out, size, defaultValue);
            EXPECT_TRUE(memchr(out, 0, (size_t)size) != nullptr);

            slots.give(spec);
            slots.give(out);
        }

        bool left = parser.hasLeftovers();
        EXPECT_EQ(left, parser.hasLeftovers());
        if (left) {
            std::string rest = parser.leftovers();
            EXPECT_LE(rest.size(), line.size());
            if (!rest.empty()) {
                EXPECT_NE(' ', rest.front());
                EXPECT_NE(' ', rest.back());
            }
            EXPECT_EQ(std::string::npos, rest.find("  "));
            EXPECT_EQ(std::string::npos, rest.find('\t'));
        }
        parser.clear();
    }
    slots.give(text);
    slots.give(randomName);
    slots.give(defaultValue);
}

TEST(tCmdLine, NeverReadsPastTheEnd)
{
    PageEndSlots slots;
    g_slots = &slots;
    AssertCapture asserts;  // random names may lack a mandatory part
    LineMaker maker;

    // The parser's copies must come from the pool, or the scans over them
    // would not be guarded.
    {
        GuardedNew guard(slots);
        tCmdLine parser;
        parser.set("x");
        EXPECT_GE(slots.m_newCount, 2) << "the parser's copies no longer come from new[]";
    }

    // Every beginning of the table's lines and of a few more.
    std::vector<std::string> lines;
    for (const Row& row : ROWS)
        lines.push_back(row.line);
    lines.push_back(R"("C:\Program Files\Orvane\orvane.exe" -cmd:"reset" /l+ /deep- -vc /review /h)");
    lines.push_back(R"(orvane.exe /cmd=" /cmd=' -cmd: /cmd "a"b"c" /o.ptions /logon+-)");
    for (const std::string& line : lines) {
        for (size_t n = 0; n <= line.size(); ++n)
            exercise(slots, maker, line.substr(0, n), "/-", "=:", '.');
    }

    // Random lines, with the application's conventions and with random ones.
    for (int i = 0; i < 6000; ++i) {
        std::string line = maker.text(i % 10 == 0 ? 300 : 40);
        if (i % 4 != 0) {
            exercise(slots, maker, line, "/-", "=:", '.');
            continue;
        }
        std::string prefixes = maker.text(3);
        std::string separators = maker.text(3);
        char* p = slots.placeText(prefixes.c_str());
        char* s = slots.placeText(separators.c_str());
        ASSERT_TRUE(p && s);
        exercise(slots, maker, line, p, s, maker.below(4) == 0 ? 0 : maker.byte());
        slots.give(p);
        slots.give(s);
    }
    g_slots = nullptr;
}

}  // namespace
