// Tests of the string type and the text utilities.
#include "t_string.h"

#include "t_assert.h"

#include "assert_capture.h"
#include "guarded_memory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <limits.h>
#include <random>
#include <string>
#include <string.h>

namespace {

// The length is explicit so that output with embedded NUL bytes, or with no terminator, compares
// in full.
std::string bytes(const char* text, int length)
{
    return std::string(text, (size_t)length);
}

}  // namespace

// ---- Pointer tests

// The tests answer alike for memory on the stack, where they need no probe
// by the system, and elsewhere.
TEST(PointerTests, StackHeapAndInaccessibleMemory)
{
    char stack[64] = "on the stack";
    std::string heap(100, 'h');
    GuardedMemory guarded;
    // The three bytes end right at unreadable memory, so a check of a fourth byte must fail.
    char* unterminated = guarded.place("abc", 3);
    // A committed page is zero filled, so it reads as an empty text while refusing writes.
    char* page = (char*)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY);
    ASSERT_NE(nullptr, page);

    EXPECT_TRUE(tisText(stack));
    EXPECT_TRUE(tisReadable(stack, sizeof stack));
    EXPECT_TRUE(tisWritable(stack, sizeof stack));
    EXPECT_TRUE(tisText(heap.c_str()));
    EXPECT_TRUE(tisWritable(&heap[0], heap.size()));
    EXPECT_TRUE(tisReadable(page, 4096));
    EXPECT_TRUE(tisText(page));
    EXPECT_FALSE(tisWritable(page, 1));
    EXPECT_TRUE(tisReadable(unterminated, 3));
    EXPECT_FALSE(tisReadable(unterminated, 4));
    EXPECT_FALSE(tisText(unterminated));
    EXPECT_FALSE(tisText(nullptr));
    EXPECT_FALSE(tisReadable(nullptr, 1));
    // A zero-length range counts as readable even at null, but a one-byte range does not.
    EXPECT_TRUE(tisReadable(nullptr, 0));
    EXPECT_FALSE(tisWritable(nullptr, 1));
    VirtualFree(page, 0, MEM_RELEASE);
}

// ---- tstr

TEST(Tstr, StartsOnTheSharedEmptyString)
{
    // A default string points at one shared empty text, with capacity 0 and no ownership.
    tstr s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_FALSE(s.isOwned());
    tstr t;
    EXPECT_EQ(s.c_str(), t.c_str());  // one shared text, no allocation
}

TEST(Tstr, LivesOnTheCallersBufferUntilItOutgrowsIt)
{
    AssertCapture failures;
    // The buffer holds exactly 10 characters, so assigning ten still fits; the eleventh forces a
    // move to owned memory with capacity 2 × 11 = 22.
    tstrBuf<10> s;
    EXPECT_EQ(s.capacity(), 10);
    s.assign("0123456789");
    EXPECT_FALSE(s.isOwned());
    s.append("x");
    EXPECT_TRUE(s.isOwned());
    EXPECT_STREQ(s.c_str(), "0123456789x");
    EXPECT_EQ(s.capacity(), 22);  // growth doubles the requested size
    // Outgrowing the caller's buffer is normal growth and raises no report.
    EXPECT_EQ(failures.count(), 0);
}

TEST(Tstr, WritingPastTheCapacityIsReportedAsOverrun)
{
    AssertCapture failures;
    {
        tstrBuf<10> s;
        s.assign("abc");
        // Index 11 lies past the 10 characters and the terminator slot, on the guard; the length()
        // call finds the damage and reports it.
        s.buffer()[11] = 'x';  // the trailing guard
        EXPECT_EQ(s.length(), 3);
        ASSERT_GE(failures.count(), 1);
        EXPECT_EQ(failures.texts()[0], "memory overrun");
        // The guard is restored before the block ends, so later checks find it intact.
        s.buffer()[11] = (char)tstr::GUARD;
    }
    failures.reset();
    tstr heap("abcdef");
    // An owned block keeps a guard HEADER bytes before the text; c_str() checks it and reports the
    // damage.
    heap.buffer()[-tstr::HEADER] = 0;  // the leading guard
    heap.c_str();
    EXPECT_EQ(failures.last(), "memory overrun");
    heap.buffer()[-tstr::HEADER] = (char)tstr::GUARD;
}

TEST(Tstr, DestructionPoisonsTheGuards)
{
    char space[16];
    {
        // A string on caller space writes POISON over the first and last byte of that space when
        // it is destroyed.
        tstr s(space, sizeof space);
        s.assign("hello");
    }
    EXPECT_EQ((unsigned char)space[0], tstr::POISON);
    EXPECT_EQ((unsigned char)space[sizeof space - 1], tstr::POISON);
}

TEST(Tstr, BufferBelowEightBytesIsRefused)
{
    AssertCapture failures;
    char space[7];
    // A 7-byte buffer is too small, so it is refused with one report, yet the string still holds
    // text assigned later.
    tstr s(space, sizeof space);
    EXPECT_EQ(failures.count(), 1);
    s.assign("still works");
    EXPECT_STREQ(s.c_str(), "still works");
}

TEST(Tstr, ReserveGrowthModes)
{
    struct Case {
        // first is an optional earlier reserve, growth the mode, and capacity the expected result.
        // Growth 0 reserves exactly the request; for a request of 12 on capacity 10, mode 1 gives
        // 22 and mode 2 gives 24; a request of 8 below capacity 10 leaves 10.
        int first, n, growth, capacity;
    } cases[] = {
        {0, 5, 0, 5}, {10, 12, 0, 12}, {10, 12, 1, 22}, {10, 12, 2, 24}, {10, 8, 2, 10},
    };
    for (const Case& c : cases) {
        tstr s;
        if (c.first)
            s.reserve(c.first, 0);
        s.reserve(c.n, c.growth);
        EXPECT_EQ(s.capacity(), c.capacity) << c.first << " " << c.n << " " << c.growth;
    }
}

TEST(Tstr, ReserveKeepsTheText)
{
    tstrBuf<4> s;
    s.assign("abcd");
    // Moving from the 4-character buffer to a larger block must carry the text along.
    s.reserve(100, 0);
    EXPECT_STREQ(s.c_str(), "abcd");
}

TEST(Tstr, NegativeReserveThrows)
{
    AssertCapture failures;
    tstr s;
    // A negative size is both reported and thrown, so the caller gets the exception after the
    // report.
    EXPECT_THROW(s.reserve(-1, 0), tRuntimeException);
    EXPECT_EQ(failures.last(), "tstr::reserve: invalid size");
}

TEST(Tstr, AssignWithLengthAndOffset)
{
    tstr s;
    // The return value counts only the characters written: a length of -1 takes the whole source,
    // and offset 1 keeps the "a" and writes after it, giving "aXYZ" but returning 3; null assigns
    // empty text.
    EXPECT_EQ(s.assign("abcdef", 3), 3);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.assign("XYZ", -1, 1), 3);
    EXPECT_STREQ(s.c_str(), "aXYZ");
    EXPECT_EQ(s.assign((const char*)nullptr), 0);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(Tstr, AssignFromItsOwnText)
{
    tstrBuf<8> s;
    s.assign("abcdefgh");
    s.append(s.c_str());  // must not read the block it just gave up
    EXPECT_STREQ(s.c_str(), "abcdefghabcdefgh");
    // The source points into the string's own text three characters in, so the copy overlaps its
    // target.
    s.assign(s.c_str() + 3);
    EXPECT_STREQ(s.c_str(), "defghabcdefgh");
}

TEST(Tstr, CopiesAreIndependent)
{
    tstr a("one");
    // After b = "three", a still holds "onetwo", so assignment copies the text rather than sharing
    // it.
    tstr b(a);
    b.append("two");
    a = b;
    b = "three";
    EXPECT_STREQ(a.c_str(), "onetwo");
    EXPECT_STREQ(b.c_str(), "three");
}

TEST(Tstr, FormatGrowsUntilTheTextFits)
{
    tstrBuf<8> s;
    std::string longText(1000, 'x');
    // 1000 characters plus "-42" give 1003, far beyond the 8-character buffer; appendFormat
    // returns only the 4 characters it added.
    EXPECT_EQ(s.format("%s-%d", longText.c_str(), 42), 1003);
    EXPECT_EQ(std::string(s.c_str()), longText + "-42");
    EXPECT_EQ(s.appendFormat("%c%s", '+', "end"), 4);
    EXPECT_EQ(std::string(s.c_str()), longText + "-42+end");
    tstr empty;
    // Formatting also works from the shared empty string, which has no room of its own.
    EXPECT_EQ(empty.format("%d", 7), 1);
    EXPECT_STREQ(empty.c_str(), "7");
}

TEST(Tstr, AssignFromUtf16)
{
    tstr s;
    // Wide text is converted on assignment; an offset equal to the current length appends.
    EXPECT_EQ(s.assign(L"wide text"), 9);
    EXPECT_STREQ(s.c_str(), "wide text");
    s.assign(L"+more", -1, s.length());
    EXPECT_STREQ(s.c_str(), "wide text+more");
}

// ---- Bounded texts

TEST(Bounded, CopyTruncatesAndReportsOverflow)
{
    AssertCapture failures;
    char destination[5];
    // At most size − 1 = 4 characters are copied, and the count copied is returned; the report
    // gives the needed size 11 (10 characters and a terminator) against 5, and names the source.
    EXPECT_EQ(tstrcpy(destination, sizeof destination, "0123456789"), 4);
    EXPECT_STREQ(destination, "0123");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.last(), "VORN:tstrcpy:destination buffer overflow (11>5,\"0123456789\")");
    ASSERT_EQ(failures.traces().size(), 1u);
    // Each report is also recorded once as a trace at level TL_BUG, with the same text.
    EXPECT_EQ(failures.traces()[0].first, (unsigned)TL_BUG);
    EXPECT_EQ(failures.traces()[0].second, failures.last());
}

TEST(Bounded, CopyThatFitsReportsNothing)
{
    AssertCapture failures;
    char destination[5];
    EXPECT_EQ(tstrcpy(destination, sizeof destination, "0123"), 4);
    // The last argument limits the source to 2 characters, so the copy fits and nothing is
    // reported.
    EXPECT_EQ(tstrcpy(destination, sizeof destination, "0123456789", 2), 2);
    EXPECT_STREQ(destination, "01");
    EXPECT_EQ(failures.count(), 0);
}

TEST(Bounded, OverflowReportIsCutTo600Characters)
{
    AssertCapture failures;
    std::string source(5000, 'a');
    char destination[10];
    tstrcpy(destination, sizeof destination, source.c_str());
    // The 5000-character source would make the report huge; its text is cut to exactly 600
    // characters.
    EXPECT_EQ(failures.last().size(), 600u);
}

TEST(Bounded, Concatenate)
{
    AssertCapture failures;
    char destination[8] = "abc";
    // The call returns the new length 5; the next append has room for only 8 − 1 − 5 = 2
    // characters, keeps "fg" and reports once.
    EXPECT_EQ(tstrcat(destination, sizeof destination, "de"), 5);
    EXPECT_STREQ(destination, "abcde");
    tstrcat(destination, sizeof destination, "fghij");
    EXPECT_STREQ(destination, "abcdefg");
    EXPECT_EQ(failures.count(), 1);
}

TEST(Bounded, FormatTruncatesAndReportsOverflow)
{
    AssertCapture failures;
    char destination[5];
    // This report names the buffer size and the format, not the formatted text; the Quiet variant
    // truncates the same way but makes no report and no trace.
    EXPECT_EQ(tsprintf(destination, sizeof destination, "%s", "0123456789"), 4);
    EXPECT_STREQ(destination, "0123");
    EXPECT_EQ(failures.last(), "VORN:tvsprintf:destination buffer overflow (5,\"%s\")");
    failures.reset();
    EXPECT_EQ(tsprintfQuiet(destination, sizeof destination, "%s", "0123456789"), 4);
    EXPECT_STREQ(destination, "0123");
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(failures.traces().empty());
}

// ---- Allocated texts

TEST(Allocated, DuplicateConcatenateAndSet)
{
    // The count comes first, and null or empty pieces are skipped; when every piece is empty or
    // null the result is null, not an empty string.
    EXPECT_EQ(tstrdup(nullptr), nullptr);
    char* joined = tstrconcat(4, "a", (const char*)nullptr, "bc", "");
    EXPECT_STREQ(joined, "abc");
    tstrfree(joined);
    EXPECT_EQ(tstrconcat(2, "", (const char*)nullptr), nullptr);

    char* holder = tstrdup("old");
    // tstrset replaces the held text with a copy, and passing null leaves the holder null.
    tstrset(holder, "new");
    EXPECT_STREQ(holder, "new");
    tstrset(holder, nullptr);
    EXPECT_EQ(holder, nullptr);

    char* empty = tstralloc(10);
    EXPECT_STREQ(empty, "");
    tstrfree(empty);

    wchar_t* wide = tmbstowcsdup("abc");
    EXPECT_EQ(std::wstring(wide), L"abc");
    twcsfree(wide);
}

// ---- Editing

TEST(Editing, TrimAndReplaceChar)
{
    char text[] = " \t a b \t ";
    // Only spaces and tabs at the two ends go, and a text of blanks alone becomes empty.
    tstrTrim(text);
    EXPECT_STREQ(text, "a b");
    char blanks[] = " \t ";
    tstrTrim(blanks);
    EXPECT_STREQ(blanks, "");
    char path[] = "a/b/c";
    tstrReplaceChar(path, '/', '\\');
    EXPECT_STREQ(path, "a\\b\\c");
}

TEST(Editing, Replace)
{
    struct Case {
        // size is the buffer size given to the call, and result is the number of replacements, or
        // -1 when there is not enough room.
        const char* text;
        int size;
        const char* find;
        const char* replacement;
        bool ignoreCase;
        int result;
        const char* expected;
    } cases[] = {
        {"a.b.c", 32, ".", "::", false, 2, "a::b::c"},
        {"aXbxc", 32, "x", "", true, 2, "abc"},
        {"aXbxc", 32, "x", "", false, 1, "aXbc"},
        {"abab", 32, "ab", "ba", false, 2, "baba"},
        {"aaa", 32, "a", "aa", false, 3, "aaaaaa"},  // inserted text is not searched again
        {"none", 32, "x", "yy", false, 0, "none"},
        {"abc", -1, "b", "x", false, 1, "axc"},
        {"a.b.c", 7, ".", "::", false, -1, "a::b.c"},  // room for one: the first stays
        {"a.b", 4, ".", "::", false, -1, "a.b"},
    };
    for (const Case& c : cases) {
        // A fresh capture in each case keeps report counts from carrying over between cases.
        AssertCapture failures;
        char buffer[32];
        strcpy(buffer, c.text);
        EXPECT_EQ(tstrReplace(buffer, c.size, c.find, c.replacement, c.ignoreCase), c.result) << c.text;
        EXPECT_STREQ(buffer, c.expected);
        if (c.result < 0) {
            EXPECT_EQ(failures.last(), "tstrReplace: string buffer too small to perform replacements");
        } else {
            EXPECT_EQ(failures.count(), 0);
        }
    }
}

// ---- Searching and matching

TEST(Searching, FindIgnoringCaseAndFindLast)
{
    const char* text = "Hello World, hello";
    EXPECT_EQ(tstristr(text, "WORLD"), text + 6);
    // An empty needle matches at the start; tstrrstr is case-sensitive and finds "llo" at index
    // 15, the last match, not 2.
    EXPECT_EQ(tstristr(text, ""), text);
    EXPECT_EQ(tstristr(text, "xyz"), nullptr);
    EXPECT_EQ(tstrrstr(text, "llo"), text + 15);
    EXPECT_EQ(tstrrstr(text, "Hello"), text);
    EXPECT_EQ(tstrrstr(text, "HELLO"), nullptr);
    // A needle longer than the text finds nothing.
    EXPECT_EQ(tstrrstr("ab", "abc"), nullptr);
}

TEST(Searching, WildcardMatch)
{
    struct Case {
        // "?" takes exactly one character and "*" any run, including none, and a failed first
        // choice for a star must be retried further on.
        const char* text;
        const char* pattern;
        bool ignoreCase;
        bool match;
    } cases[] = {
        {"setup.EXE", "*.exe", true, true},
        {"setup.EXE", "*.exe", false, false},
        {"ac", "a?c", false, false},
        {"abc", "a?c", false, true},
        {"", "*", false, true},
        {"", "", false, true},
        {"a", "", false, false},
        {"", "?", false, false},
        {"abc", "abc", false, true},
        {"abcd", "abc", false, false},
        {"abc", "abcd", false, false},
        {"aXbYbZc", "a*b*c", false, true},
        {"aab", "*ab", false, true},          // the first position tried is wrong
        {"abcabd", "*abd", false, true},
        {"mississippi", "m*iss*ppi", false, true},
        {"mississippi", "m*iss*x", false, false},
        {"a*b", "a*b", false, true},          // no escape: "*" in the text is a byte
        {"x.txt.bak", "*.txt", false, false},
        {"C:\\WINDOWS\\file.log", "*\\*.log", true, true},
        {"abc", "***", false, true},
        {"abc", "a**?", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(twildcardMatch(c.text, c.pattern, c.ignoreCase), c.match) << c.text << " ~ " << c.pattern;
}

TEST(Searching, WildcardMatchStaysFastOnHardPatterns)
{
    // Ten stars over 5000 characters: the match must fail on the missing "b" and succeed once it
    // is added, in reasonable time.
    std::string text(5000, 'a');
    // Tried naively, every "*" at every position: exponential.
    EXPECT_FALSE(twildcardMatch(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*b", false));
    EXPECT_TRUE(twildcardMatch((text + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*b", false));
}

// ---- Numbers

TEST(Numbers, StrToInt)
{
    struct Case {
        // withEnd passes an end pointer: without one, any trailing character fails the parse ("12
        // "); with one, parsing stops there and end gets its index (2). Overflow fails and clamps
        // to INT_MAX or INT_MIN, unsigned mode stores the 32-bit pattern ("4294967295" gives -1),
        // and end still moves past every digit read (23).
        const char* text;
        bool withEnd;
        int start, base;
        bool isUnsigned;
        bool ok;
        int value, end;
    } cases[] = {
        {"12", false, 0, 10, false, true, 12, 0},
        {"12 ", false, 0, 10, false, false, 0, 0},
        {"12 ", true, 0, 10, false, true, 12, 2},
        {"-2147483648", false, 0, 10, false, true, INT_MIN, 0},
        {"2147483647", false, 0, 10, false, true, INT_MAX, 0},
        {"2147483648", false, 0, 10, false, false, INT_MAX, 0},
        {"2147483648", false, 0, 10, true, true, INT_MIN, 0},
        {"4294967295", false, 0, 10, true, true, -1, 0},
        {"4294967296", false, 0, 10, true, false, -1, 0},
        {"-2147483649", false, 0, 10, false, false, INT_MIN, 0},
        {"99999999999999999999999", true, 0, 10, false, false, INT_MAX, 23},
        {"-1", false, 0, 10, true, false, 0, 0},
        {"+7", false, 0, 10, false, true, 7, 0},
        {"-", false, 0, 10, false, false, 0, 0},
        {"+", true, 0, 10, false, false, 0, 1},
        {"", false, 0, 10, false, false, 0, 0},
        {" 1", false, 0, 10, false, false, 0, 0},  // no white space skipped
        {"ff", false, 0, 16, false, true, 255, 0},
        {"FFfg", true, 0, 16, false, true, 0xFFF, 3},
        {"zZ", false, 0, 36, false, true, 35 * 36 + 35, 0},
        {"101", false, 0, 2, false, true, 5, 0},
        {"12", false, 0, 2, false, false, 0, 0},
        {"x=42,", true, 2, 10, false, true, 42, 4},
        {"ab", false, 5, 10, false, false, 0, 0},  // start beyond the end
    };
    for (const Case& c : cases) {
        // The sentinel values show that each case writes value, even when it fails.
        int value = 12345, end = -1;
        bool ok = tstrToInt(c.text, &value, c.withEnd ? &end : nullptr, c.start, c.base, c.isUnsigned);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.withEnd) {
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
}

TEST(Numbers, IntToStr)
{
    struct Case {
        // minDigits pads with zeros after any sign, letters come out in upper case, and size
        // counts the terminator: "1234" needs 5 bytes, and "-005" needs 5, which is more than 4.
        int value, base, minDigits, size;
        bool ok;
        const char* text;
    } cases[] = {
        {7, 10, 4, 16, true, "0007"},
        {-7, 10, 4, 16, true, "-0007"},
        {1234, 10, 4, 16, true, "1234"},
        {12345, 10, 4, 16, true, "12345"},
        {255, 16, 1, 16, true, "FF"},
        {5, 2, 1, 16, true, "101"},
        {INT_MAX, 36, 1, 16, true, "ZIK0ZJ"},
        {0, 10, 0, 16, true, "0"},
        {INT_MIN, 10, 1, 16, false, "untouched"},
        {1234, 10, 1, 4, false, "untouched"},
        {1234, 10, 1, 5, true, "1234"},
        {-5, 10, 3, 4, false, "untouched"},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused conversion writes nothing.
        char buffer[16] = "untouched";
        EXPECT_EQ(tintToStr(buffer, c.size, c.value, c.base, c.minDigits), c.ok) << c.value;
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Numbers, ParseIntList)
{
    struct Case {
        // The text must hold exactly count integers separated by single commas, with no spaces and
        // no trailing or extra entries; signs are allowed, and the result is count or -1.
        const char* text;
        int count, result;
    } cases[] = {
        {"250,80,200,140,150", 5, 5},
        {"250,80,200,140", 5, -1},
        {"250, 80,200,140,150", 5, -1},
        {"250,80,200,140,150,", 5, -1},
        {"250,80,200,140,150,1", 5, -1},
        {"-1,+2,3,4,5", 5, 5},
        {"", 0, 0},
        {"1", 0, -1},
        {",", 1, -1},
    };
    for (const Case& c : cases) {
        int values[8] = {0};
        EXPECT_EQ(tparseIntList(c.text, values, c.count), c.result) << c.text;
    }
    // On failure the entries before the bad one are kept, the bad one becomes 0, and later ones
    // are left alone.
    int values[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(tparseIntList("1,2,x,4,5", values, 5), -1);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0);  // the entry being read
    EXPECT_EQ(values[3], 9);  // later ones untouched
}

TEST(Numbers, JoinIntList)
{
    int widths[] = {250, 80, 200, 140, 150};
    tstr out;
    // Output has commas only between values, a count of 0 gives empty text, and the result parses
    // back to the same array.
    tjoinIntList(widths, 5, out);
    EXPECT_STREQ(out.c_str(), "250,80,200,140,150");
    tjoinIntList(widths, 0, out);
    EXPECT_STREQ(out.c_str(), "");
    int values[5] = {0};
    tjoinIntList(widths, 5, out);
    EXPECT_EQ(tparseIntList(out.c_str(), values, 5), 5);
    EXPECT_EQ(memcmp(values, widths, sizeof widths), 0);
}

// ---- Character references

TEST(References, EncodeAndDecode)
{
    struct Case {
        // special lists the bytes to write as decimal references: null uses a default set that
        // includes < and >, while an empty set encodes neither. "&" and a NUL within the given
        // length are encoded either way, and byte 0xE9 becomes &#233;.
        std::string plain;
        const char* special;
        std::string encoded;
    } cases[] = {
        {std::string("a&b\rc\0d", 7), "\r\n", "a&amp;b&#13;c&#0;d"},
        {"<tag>", nullptr, "&lt;tag&gt;"},
        {"<tag>", "", "<tag>"},
        {"a=b,c", "=,", "a&#61;b&#44;c"},
        {"\t\r\n", "\t\r\n", "&#9;&#13;&#10;"},
        {"&amp;", nullptr, "&amp;amp;"},
        {"\xE9t\xE9", "\r\n", "\xE9t\xE9"},
        {"\xE9", "\xE9", "&#233;"},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        char encoded[64];
        // The explicit length lets embedded NUL bytes be encoded; with a null destination and size
        // 0, the call returns the same length without writing.
        int n = tstrHtmlEncode(encoded, sizeof encoded, c.plain.data(), c.special, (int)c.plain.size());
        EXPECT_EQ(bytes(encoded, n), c.encoded);
        EXPECT_EQ(tstrHtmlEncode(nullptr, 0, c.plain.data(), c.special, (int)c.plain.size()), n);
        char decoded[64];
        // Decoding the encoded text must give back the original bytes, NULs included.
        int m = tstrHtmlDecode(decoded, sizeof decoded, encoded);
        EXPECT_EQ(bytes(decoded, m), c.plain);
    }
}

TEST(References, DecodeRules)
{
    struct Case {
        // Only lower-case named references decode, and an incomplete one stays literal. "&#" reads
        // its digits as a number, 0 when there are none, and then skips one more character, so
        // "&#x41;" loses the "x" and yields NUL followed by "41;".
        const char* encoded;
        std::string plain;
    } cases[] = {
        {"&amp;", "&"},
        {"&AMP;", "&AMP;"},
        {"&#65;", "A"},
        {"&#x41;", std::string("\0" "41;", 4)},
        {"&", "&"},
        {"a & b", "a & b"},
        {"&#", std::string("\0", 1)},
        {"&#65", "A"},
        {"&#65x", "A"},     // the character after the digits is skipped
        {"&#0;", std::string("\0", 1)},
        {"&lt&gt;", "&lt>"},
        {"&am", "&am"},
    };
    for (const Case& c : cases) {
        char decoded[32];
        int n = tstrHtmlDecode(decoded, sizeof decoded, c.encoded);
        EXPECT_EQ(bytes(decoded, n), c.plain) << c.encoded;
    }
}

TEST(References, DecodeInPlace)
{
    char text[] = "a&amp;b&#13;&#10;c";
    // Decoded text is never longer than its source, so decoding into the same buffer works.
    int n = tstrHtmlDecode(text, sizeof text, text);
    EXPECT_EQ(bytes(text, n), "a&b\r\nc");
}

TEST(References, DecodeInPlaceMovesTheTextBetweenReferences)
{
    char text[] = "one&amp;two&lt;three&#62;four &amp;&amp; five";
    int n = tstrHtmlDecode(text, sizeof text, text);
    EXPECT_EQ(bytes(text, n), "one&two<three>four && five");
}

TEST(References, OutputStopsWhenTheDestinationIsFull)
{
    char out[6];
    // When the destination fills, each call returns the destination size rather than the stored
    // length, and a reference is written only whole.
    EXPECT_EQ(tstrHtmlEncode(out, sizeof out, "ab&cd"), 6);
    EXPECT_STREQ(out, "ab");  // "&amp;" no longer fits whole
    EXPECT_EQ(tstrHtmlDecode(out, 4, "abcdef"), 4);
    EXPECT_STREQ(out, "abc");
    // Plain characters fill what is left, up to the terminator.
    EXPECT_EQ(tstrHtmlEncode(out, sizeof out, "&abcdef"), 6);
    EXPECT_STREQ(out, "&amp;");
    EXPECT_EQ(tstrHtmlEncode(out, sizeof out, "abcdefgh<"), 6);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(tstrHtmlDecode(out, sizeof out, "&lt;abcdefgh"), 6);
    EXPECT_STREQ(out, "<abcd");
}

TEST(References, EncodeIntoTstr)
{
    tstr s;
    // The tstr form returns the encoded length and replaces what the string held; a length of 2
    // encodes only "ab", and a length of 3 encodes the NUL as "&#0;".
    EXPECT_EQ(tstrHtmlEncode(s, "x<y & z>w"), 19);
    EXPECT_STREQ(s.c_str(), "x&lt;y &amp; z&gt;w");
    // A text with nothing to encode replaces what the string held.
    EXPECT_EQ(tstrHtmlEncode(s, "plain, text", "="), 11);
    EXPECT_STREQ(s.c_str(), "plain, text");
    EXPECT_EQ(tstrHtmlEncode(s, "ab=cd", "=", 2), 2);
    EXPECT_STREQ(s.c_str(), "ab");
    EXPECT_EQ(tstrHtmlEncode(s, "a\0b", "=", 3), 6);
    EXPECT_EQ(bytes(s.c_str(), 6), "a&#0;b");
    EXPECT_EQ(tstrHtmlEncode(s, ""), 0);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(References, UnitAboveByteRangeIsConverted)
{
    AssertCapture failures;
    char out[16];
    // A reference above 127 is converted through the code page to one byte.
    int n = tstrHtmlDecode(out, sizeof out, "a&#233;b");
    EXPECT_EQ(bytes(out, n), "a\xE9" "b");
    // A unit the code page has no form for becomes "?" with the conversion warning.
    n = tstrHtmlDecode(out, sizeof out, "&#9786;");
    EXPECT_EQ(bytes(out, n), "?");
    EXPECT_EQ(failures.count(), 1);
}

// ---- Split lists

TEST(SplitList, Pieces)
{
    struct Case {
        // Empty pieces before, between and after separators are kept, an empty text gives no
        // pieces, a separator may be several characters, and array() ends with a null entry.
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {",", ",", {"", ""}},
        {"one\r\ntwo\r\n", "\r\n", {"one", "two", ""}},
        {"*.log,*.tmp", ",", {"*.log", "*.tmp"}},
    };
    for (const Case& c : cases) {
        xstr_array list;
        ASSERT_TRUE(list.split(c.text, c.separator));
        ASSERT_EQ(list.count(), (int)c.pieces.size()) << c.text;
        for (int i = 0; i < list.count(); ++i) {
            EXPECT_EQ(list[i], c.pieces[i]);
            EXPECT_EQ(list.array()[i], list[i]);
        }
        EXPECT_EQ(list.array()[list.count()], nullptr);
    }
}

TEST(SplitList, MisuseIsReported)
{
    AssertCapture failures;
    xstr_array list;
    // Reading array() before any split reports once and still gives a null entry; each
    // out-of-range index reports and gives "", for 1 + 2 = 3 reports.
    EXPECT_EQ(list.array()[0], nullptr);
    EXPECT_EQ(failures.count(), 1);
    list.split("a,b", ",");
    EXPECT_STREQ(list[2], "");
    EXPECT_STREQ(list[-1], "");
    EXPECT_EQ(failures.count(), 3);
    list.split("x", ",");  // a second split replaces the first
    EXPECT_EQ(list.count(), 1);
    EXPECT_STREQ(list[0], "x");
}

// ---- Conversions

TEST(Conversions, RoundTrip)
{
    AssertCapture failures;
    wchar_t wide[16];
    // The result counts the 4 units written, and a terminator follows; twcsMbLength gives the same
    // 4 bytes for the way back.
    EXPECT_EQ(tmbstowcs(wide, 16, "caf\xE9"), 4);
    EXPECT_EQ(wide[3], 0xE9);
    EXPECT_EQ(wide[4], 0);
    char text[16];
    EXPECT_EQ(twcstombs(text, sizeof text, wide), 4);
    EXPECT_STREQ(text, "caf\xE9");
    EXPECT_EQ(twcsMbLength(wide), 4);
    EXPECT_EQ(failures.count(), 0);
}

TEST(Conversions, UnconvertibleUnitsBecomeQuestionMarks)
{
    AssertCapture failures;
    const wchar_t wide[] = {L'a', 0x263A, L'b', 0};
    char text[8];
    // The unit with no multibyte form becomes "?", the count stays 3, and one warning is raised.
    EXPECT_EQ(twcstombs(text, sizeof text, wide), 3);
    EXPECT_STREQ(text, "a?b");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.last(),
              "twcstombs conversion failed; some characters have been replaced by '?'; "
              "this is sometimes a minor problem, you may choose 'ignore'");
}

TEST(Conversions, LimitsOfLengthAndDestination)
{
    wchar_t wide[8];
    int used = -1;
    // used reports how many source characters were read; when the destination fills (2 units), no
    // terminator is written.
    EXPECT_EQ(tmbstowcs(wide, 8, "abcdef", 3, &used), 3);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_EQ(tmbstowcs(wide, 2, "abcdef", -1, &used), 2);  // full: no terminator
    EXPECT_EQ(used, 2);
    char text[4];
    memset(text, 'x', sizeof text);
    // With room for only 2 bytes the output is left unterminated, so text[2] keeps its 'x'.
    EXPECT_EQ(twcstombs(text, 2, L"abc"), 2);
    EXPECT_EQ(text[2], 'x');
    EXPECT_EQ(twcstombs(text, 4, L"abcdef", 2), 2);
    EXPECT_STREQ(text, "ab");
}

TEST(Conversions, InPlace)
{
    const wchar_t source[] = L"ab\xE9z";
    // Four 2-byte units take 8 bytes; converting them in place writes 4 narrow bytes and a
    // terminator at the start of the same buffer.
    char buffer[2 * 4 + 1];
    memcpy(buffer, source, 8);
    EXPECT_EQ(twcstombsInPlace(buffer, 4), 4);
    EXPECT_STREQ(buffer, "ab\xE9z");
}

// ---- Bad input: nothing is read past the end of a text

TEST(BadInput, NothingReadPastTheEnd)
{
    AssertCapture failures;  // conversion warnings are expected
    GuardedMemory memory;
    std::mt19937 random(20261216);
    const char alphabet[] = "&#;amp0123456789ltg,+-*?xZ \t\r\n\xE9\xFF";
    // 3000 rounds of 0 to 39 bytes each: three in four come from the reference, number and
    // wildcard alphabet, and the rest are random bytes from 1 to 255, so c_str() never ends early.
    for (int round = 0; round < 3000; ++round) {
        int n = (int)(random() % 40);
        std::string text;
        for (int i = 0; i < n; ++i)
            text += random() % 4 ? alphabet[random() % (sizeof alphabet - 1)] : (char)(1 + random() % 255);

        // Unterminated: the last byte of the text is the last readable byte.
        const char* raw = memory.place(text.data(), text.size());
        char out[200];
        // Each call gets the explicit length n and must stop there, since the next byte cannot be
        // read.
        tstrHtmlDecode(out, sizeof out, raw, n);
        tstrHtmlEncode(out, sizeof out, raw, "\r\n", n);
        wchar_t wide[64];
        tmbstowcs(wide, 64, raw, n);

        // Terminated: the terminator is the last readable byte.
        const char* terminated = memory.placeText(text.c_str());
        int value, end;
        tstrToInt(terminated, &value, nullptr, 0, 10, random() % 2);
        // A start of up to n + 1 reaches past the end, with bases from 2 to 36.
        tstrToInt(terminated, &value, &end, (int)(random() % (n + 2)), 2 + (int)(random() % 35), false);
        int values[4];
        tparseIntList(terminated, values, 1 + (int)(random() % 4));
        tstrHtmlDecode(out, sizeof out, terminated);
        // The random text serves both as the text and as the pattern.
        twildcardMatch(terminated, "*a?*#", true);
        twildcardMatch("abc&#;", terminated, false);
        xstr_array list;
        list.split(terminated, "&");
    }
}
