// Folders, paths, text files, finder and local time.
#include "t_file.h"

#include "assert_capture.h"
#include "temp_folder.h"
#include "t_central.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

namespace {

// ASSERT_TRUE inside a void helper returns only from the helper, so a failed write is reported and
// the calling test then goes on.
void writeBytes(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(writeFile(path, bytes)) << path;
}

bool isFolder(const std::string& path)
{
    // A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, including the
    // directory bit. That is why it must be ruled out before the directory bit is tested.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of 6 is given explicitly. Without it the embedded zero bytes of the 16-bit units
// would end the string after "a".
const std::string UTF16_AB("\xFF\xFE"
                           "a\0b\0",
                           6);

} // namespace

// ---- Paths

TEST(SplitPath, NameAndFolder)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"C:\\a\\b.txt", "b.txt", "C:\\a"},
        {"b.txt", "b.txt", ""},
        {"C:/a/b", "b", "C:/a"},
        {"C:\\a/b\\c", "c", "C:\\a/b"},
        {"\\b", "b", ""},
        {"C:\\a\\", "", "C:\\a"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The folder starts as "junk", so each case shows that tsplitPath overwrites it, also with
        // "" when the path has no folder.
        tstrBuf<MAX_PATH> folder("junk");
        // Either separator ends the folder, and the folder keeps any mixed separators. A single
        // leading separator leaves an empty folder rather than a root, and a trailing separator
        // gives an empty name.
        EXPECT_STREQ(tsplitPath(c.path, &folder), c.name) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(tsplitPath(c.path), c.name) << c.path;
    }
}

TEST(SplitPath, NameIsInsideThePath)
{
    const char* path = "C:\\a\\b.txt";
    // The name is a pointer into the caller's string, not a copy. In "C:\\a\\b.txt" the five
    // characters C, colon, backslash, a, backslash come before "b.txt", hence path + 5.
    EXPECT_EQ(tsplitPath(path), path + 5);
}

TEST(JoinPath, OneSeparatorBetween)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\a", "\\b", "C:\\a\\b"}, {"C:\\a", "b", "C:\\a\\b"},     {"C:\\a", "/b", "C:\\a/b"},
        {"C:\\", "b", "C:\\b"},       {"C:\\a\\", "\\b", "C:\\a\\b"}, {"", "b", "b"},
        {"C:\\a", "", "C:\\a\\"},
    };
    // Exactly one separator ends up between the two parts. The name's own separator is kept as it
    // is, so "/b" stays with '/'. An empty folder yields the name alone, and an empty name still
    // gets a trailing separator.
    for (const Case& c : cases) {
        tstrBuf<MAX_PATH> out;
        tjoinPath(c.folder, c.name, out);
        EXPECT_STREQ(out, c.joined) << c.folder << " + " << c.name;
    }
}

TEST(JoinPath, IntoItsOwnFolder)
{
    tstrBuf<MAX_PATH> path("C:\\a");
    // The output buffer is also the folder argument, so tjoinPath must read its inputs before it
    // writes.
    tjoinPath(path, "b", path);
    EXPECT_STREQ(path, "C:\\a\\b");
    // Or with a name that lies in it.
    tjoinPath("D:", path.c_str() + 3, path);
    EXPECT_STREQ(path, "D:\\a\\b");
}

TEST(JoinPath, LongerThanAPath)
{
    std::string name(400, 'n');
    tstr out;
    tjoinPath("C:\\a", name.c_str(), out);
    // At 400 characters the name is well beyond MAX_PATH. The tstr output grows to hold it, and
    // the length is 4 for "C:\\a", plus 1 for the separator, plus 400.
    EXPECT_EQ(out.length(), 5 + 400);
}

TEST(MakeDirs, StopsBeforeTheFileName)
{
    TempFolder temp("orvane_t_file");
    std::string file = temp.file("x\\y\\z.ini");
    // With true, the last part of the path is taken as a file name. The folders above it are made,
    // but the file itself is not created.
    EXPECT_TRUE(tmakeDirs(file.c_str(), true));
    EXPECT_TRUE(isFolder(temp.file("x")));
    EXPECT_TRUE(isFolder(temp.file("x\\y")));
    EXPECT_FALSE(fileExists(file));
}

TEST(MakeDirs, WholePathWithoutFileName)
{
    TempFolder temp("orvane_t_file");
    // Both kinds of separator are accepted, and a trailing separator does not add an empty folder.
    EXPECT_TRUE(tmakeDirs(temp.file("p/q\\r").c_str(), false));
    EXPECT_TRUE(isFolder(temp.file("p\\q\\r")));
    EXPECT_TRUE(tmakeDirs(temp.file("s\\t\\").c_str(), false));
    EXPECT_TRUE(isFolder(temp.file("s\\t")));
}

TEST(MakeDirs, ExistingPathAndBareName)
{
    TempFolder temp("orvane_t_file");
    // A folder that already exists counts as success.
    EXPECT_TRUE(tmakeDirs(temp.c_str(), false));
    // A bare file name has no folder to make, so the call succeeds without creating anything.
    EXPECT_TRUE(tmakeDirs("no_separator_here.ini", true));
    EXPECT_FALSE(fileExists("no_separator_here.ini"));
}

TEST(MakeDirs, FailsWhereAFileIsInTheWay)
{
    TempFolder temp("orvane_t_file");
    writeBytes(temp.file("file"), "x");
    // An ordinary file where a folder is needed makes the call fail.
    EXPECT_FALSE(tmakeDirs(temp.file("file\\sub\\z.ini").c_str(), true));
}

// ---- Files

TEST(FileOpenRead, Utf16MarkIsSkipped)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("u.txt");
    writeBytes(path, UTF16_AB);
    HANDLE h;
    bool unicode = false;
    ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode));
    EXPECT_TRUE(unicode);
    char buffer[16];
    int length = -1;
    EXPECT_TRUE(tfileReadText(h, unicode, buffer, sizeof buffer, &length));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(length, 2);
    CloseHandle(h);
}

TEST(FileOpenRead, AnsiStartsAtZero)
{
    TempFolder temp("orvane_t_file");
    // "\xFF" and "a" are written as separate literals because "\xFFa" would be read as one hex
    // escape. A lone 0xFF byte without the rest of the mark is not taken as a mark.
    const char* contents[] = {"", "a", "ab",
                              "\xFF"
                              "a",
                              "hello"};
    for (const char* content : contents) {
        std::string path = temp.file("a.txt");
        writeBytes(path, content);
        HANDLE h;
        // unicode starts as true so the test can see tfileOpenRead reset it to false.
        bool unicode = true;
        ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode)) << content;
        EXPECT_FALSE(unicode);
        char buffer[16];
        int length = -1;
        EXPECT_TRUE(tfileReadText(h, unicode, buffer, sizeof buffer, &length));
        EXPECT_STREQ(buffer, content);
        EXPECT_EQ(length, (int)strlen(content));
        CloseHandle(h);
    }
}

TEST(FileOpenRead, BigEndianIsAnAssertionAndReadsAsAnsi)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("be.txt");
    // The bytes are the big-endian mark followed by one 16-bit unit.
    writeBytes(path, std::string("\xFE\xFF\0a", 4));
    AssertCapture capture;
    HANDLE h;
    bool unicode = true;
    ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode));
    EXPECT_FALSE(unicode);
    EXPECT_EQ(capture.last(), "big endian Unicode not handled");
    char buffer[8];
    int read = 0;
    // A count of 4 bytes, beginning with 0xFE, shows that the big-endian mark is neither skipped
    // nor converted.
    EXPECT_TRUE(tfileRead(h, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 4);
    EXPECT_EQ((unsigned char)buffer[0], 0xFE);
    CloseHandle(h);
}

TEST(FileOpenRead, MissingFile)
{
    TempFolder temp("orvane_t_file");
    HANDLE h = nullptr;
    bool unicode = true;
    // On failure the handle is set to INVALID_HANDLE_VALUE and unicode to false. The test starts
    // them at other values to prove both are written.
    EXPECT_FALSE(tfileOpenRead(temp.file("missing.txt").c_str(), &h, &unicode));
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(unicode);
}

TEST(FileCreate, UnicodeTextGetsMarkAndUnits)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("w.txt");
    HANDLE h;
    ASSERT_TRUE(tfileCreate(path.c_str(), &h, true));
    EXPECT_TRUE(tfileWriteText(h, true, "ab"));
    CloseHandle(h);
    // The file holds the mark followed by one 16-bit unit per character, which are the same bytes
    // as UTF16_AB.
    EXPECT_EQ(readFile(path), UTF16_AB);
}

TEST(FileCreate, AnsiTextAndTruncation)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("w.txt");
    writeBytes(path, "a much longer old content");
    HANDLE h;
    // Creating the file over existing content truncates it: only the three bytes written
    // afterwards remain.
    ASSERT_TRUE(tfileCreate(path.c_str(), &h, false));
    // The optional length limits the write to the first 3 characters of "abcdef".
    EXPECT_TRUE(tfileWriteText(h, false, "abcdef", 3));
    EXPECT_TRUE(tfileWriteText(h, false, ""));
    CloseHandle(h);
    EXPECT_EQ(readFile(path), "abc");
}

TEST(FileCreate, FailsInAMissingFolder)
{
    TempFolder temp("orvane_t_file");
    HANDLE h = nullptr;
    // tfileCreate does not make missing folders. It fails and sets the handle to
    // INVALID_HANDLE_VALUE.
    EXPECT_FALSE(tfileCreate(temp.file("no\\such\\w.txt").c_str(), &h, true));
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST(FileRead, ExactSizeWithoutCount)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("r.bin");
    writeBytes(path, "12345");
    HANDLE h;
    bool unicode;
    ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode));
    char buffer[8];
    EXPECT_TRUE(tfileRead(h, buffer, 3));
    // The failed read still takes the last 2 bytes, so the next read finds the end of the file.
    EXPECT_FALSE(tfileRead(h, buffer, 3)); // only 2 bytes are left
    int read = -1;
    // When a count is passed, a read that gets fewer bytes than asked for, even 0 at the end of
    // the file, still succeeds.
    EXPECT_TRUE(tfileRead(h, buffer, 3, &read));
    EXPECT_EQ(read, 0);
    CloseHandle(h);
}

TEST(FileReadText, KeepsRoomForTheTerminator)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("t.txt");
    writeBytes(path, "abcdefgh");
    HANDLE h;
    bool unicode;
    ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode));
    char buffer[6];
    memset(buffer, 'x', sizeof buffer);
    int length = -1;
    // A buffer of size 4 holds 3 characters plus the terminator. buffer[4] staying 'x' shows
    // nothing is written past the given size.
    EXPECT_TRUE(tfileReadText(h, false, buffer, 4, &length));
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    CloseHandle(h);
}

TEST(FileReadText, Utf16KeepsWholeUnitsAndTerminator)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("t.txt");
    writeBytes(path, std::string("\xFF\xFE"
                                 "a\0b\0c\0d\0",
                                 10));
    HANDLE h;
    bool unicode;
    ASSERT_TRUE(tfileOpenRead(path.c_str(), &h, &unicode));
    ASSERT_TRUE(unicode);
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    int length = -1;
    EXPECT_TRUE(tfileReadText(h, true, buffer, 7, &length)); // room for 2 units
    EXPECT_EQ(length, 2);
    EXPECT_STREQ(buffer, "ab");
    // buffer[7] staying 'x' shows the 16-bit text is converted into the 7 given bytes and no
    // further.
    EXPECT_EQ(buffer[7], 'x');
    CloseHandle(h);
}

TEST(FileReadText, FailedReadGivesEmptyText)
{
    TempFolder temp("orvane_t_file");
    std::string path = temp.file("t.txt");
    writeBytes(path, "abc");
    // A handle opened for writing only cannot be read.
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[8] = "zzz";
    int length = -1;
    // The handle has no read access, so the read fails. The buffer is then emptied to "" and the
    // length set to 0, rather than left holding "zzz".
    EXPECT_FALSE(tfileReadText(h, false, buffer, sizeof buffer, &length));
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(buffer, "");
    CloseHandle(h);
}

TEST(ReadTextFile, AnsiUnicodeAndMissing)
{
    TempFolder temp("orvane_t_file");
    tstr text;
    writeBytes(temp.file("a.txt"), "line 1\r\nline 2\n");
    EXPECT_TRUE(treadTextFile(temp.file("a.txt").c_str(), text));
    EXPECT_STREQ(text, "line 1\r\nline 2\n");

    writeBytes(temp.file("u.txt"), UTF16_AB);
    EXPECT_TRUE(treadTextFile(temp.file("u.txt").c_str(), text));
    EXPECT_STREQ(text, "ab");

    writeBytes(temp.file("e.txt"), "");
    EXPECT_TRUE(treadTextFile(temp.file("e.txt").c_str(), text));
    EXPECT_STREQ(text, "");

    // text holds "old" so that the failed read can be seen clearing it.
    text = "old";
    EXPECT_FALSE(treadTextFile(temp.file("missing.txt").c_str(), text));
    EXPECT_STREQ(text, "");
}

TEST(ReadTextFile, LargeFileRoundTrip)
{
    TempFolder temp("orvane_t_file");
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "row " + std::to_string(i) + "\tcell\r\n";
    std::string path = temp.file("big.txt");
    HANDLE h;
    ASSERT_TRUE(tfileCreate(path.c_str(), &h, true));
    EXPECT_TRUE(tfileWriteText(h, true, content.c_str()));
    CloseHandle(h);
    // Every character is ASCII, so each takes two bytes in the file, after 2 bytes for the mark.
    EXPECT_EQ(readFile(path).size(), 2 + 2 * content.size());
    tstr text;
    EXPECT_TRUE(treadTextFile(path.c_str(), text));
    EXPECT_EQ(std::string(text.c_str()), content);
}

// ---- Whole-file reads

namespace {

// A file of `size` zero bytes, made without writing them.
void makeSizedFile(const std::string& path, DWORD size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    LONG high = 0;
    // Moving the file pointer past the end and then calling SetEndOfFile extends the file without
    // writing any data, and the new bytes read as zero. A high part of 0 keeps the offset below 4
    // GiB.
    SetFilePointer(file, (LONG)size, &high, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
}

} // namespace

// A file above the limit is refused, without an assertion, and its path is
// handed out once, so that the user is told once.
TEST(WholeSize, FilesAboveTheLimitAreRefusedAndHandedOutOnce)
{
    TempFolder temp("orvane_tfile");
    std::string big = temp.file("big.loc"), limit = temp.file("limit.ini");
    makeSizedFile(big, TFILE_MAX_WHOLE_READ + 1);
    makeSizedFile(limit, TFILE_MAX_WHOLE_READ);
    tstr path;
    // Paths noted by earlier tests are taken out first, so that only this test's note is left to
    // check.
    while (tfileTakeTooLarge(path)) {
        // Notes of earlier tests.
    }
    AssertCapture capture;
    // The big file is read twice. Each time the read fails and clears the text, yet only one path
    // is noted, as the takes further down check.
    for (int round = 0; round < 2; ++round) {
        tstr text("left over");
        EXPECT_FALSE(treadTextFile(big.c_str(), text));
        EXPECT_STREQ("", text);
    }
    HANDLE handle =
        CreateFileA(limit.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    DWORD size = 0;
    // A file of exactly TFILE_MAX_WHOLE_READ bytes is allowed, so the limit is inclusive.
    EXPECT_TRUE(tfileWholeSize(handle, limit.c_str(), &size));
    EXPECT_EQ(TFILE_MAX_WHOLE_READ, size);
    CloseHandle(handle);
    // Neither the refused reads nor the size check at the limit raised an assertion.
    EXPECT_EQ(0, capture.count());

    ASSERT_TRUE(tfileTakeTooLarge(path));
    EXPECT_STREQ(big.c_str(), path);
    EXPECT_FALSE(tfileTakeTooLarge(path));
    // Met again, under other letters: already told.
    tstr upper;
    upper.assign(big.c_str());
    // The copy is upper-cased in place. Its read is still refused but adds no second note, so
    // paths are matched regardless of case.
    CharUpperA(upper.buffer());
    tstr text;
    EXPECT_FALSE(treadTextFile(upper, text));
    EXPECT_FALSE(tfileTakeTooLarge(path));
}

// ---- Replacing a file

// The new file is made under "<target>.new", or under another free name
// when that one is taken; the target keeps its attributes.
TEST(ReplaceFile, TemporaryNamesAndAttributes)
{
    TempFolder temp("orvane_tfile");
    std::string target = temp.file("t.ini");
    ASSERT_TRUE(writeFile(target, "old"));
    // The target is hidden so the test can check that the attribute reaches the temporary file and
    // is still on the target after the replace.
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // A folder named "<target>.new" takes the first temporary name, forcing the next one, ".ne1".
    ASSERT_TRUE(CreateDirectoryA((target + ".new").c_str(), nullptr));
    tstr temporary;
    HANDLE file;
    ASSERT_TRUE(tfileCreateReplacement(target.c_str(), temporary, &file, false));
    EXPECT_STREQ((target + ".ne1").c_str(), temporary);
    EXPECT_TRUE(tfileWriteText(file, false, "new"));
    CloseHandle(file);
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA(temporary) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(treplaceFile(temporary, target.c_str()));
    EXPECT_EQ("new", readFile(target));
    EXPECT_FALSE(fileExists(temporary.c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // A read-only target is the user's choice: it is not replaced.
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(tfileCreateReplacement(target.c_str(), temporary, &file, false));
    CloseHandle(file);
    // The read-only target makes treplaceFile fail, the old content stays, and the temporary file
    // is left for the caller to delete.
    EXPECT_FALSE(treplaceFile(temporary, target.c_str()));
    EXPECT_EQ("new", readFile(target));
    DeleteFileA(temporary);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeleteFiles, OnlyMatchingFiles)
{
    TempFolder temp("orvane_t_file");
    writeBytes(temp.file("a.txt"), "a");
    writeBytes(temp.file("b.txt"), "b");
    writeBytes(temp.file("c.log"), "c");
    // A folder that matches "*.txt" is not deleted.
    CreateDirectoryA(temp.file("d.txt").c_str(), nullptr);
    EXPECT_TRUE(tdeleteFiles(temp.c_str(), "*.txt"));
    EXPECT_FALSE(fileExists(temp.file("a.txt")));
    EXPECT_FALSE(fileExists(temp.file("b.txt")));
    EXPECT_TRUE(fileExists(temp.file("c.log")));
    EXPECT_TRUE(isFolder(temp.file("d.txt")));
    // A pattern that matches nothing still counts as success.
    EXPECT_TRUE(tdeleteFiles(temp.c_str(), "*.none"));
}

TEST(DeleteFiles, ReportsAFileThatStays)
{
    TempFolder temp("orvane_t_file");
    writeBytes(temp.file("a.txt"), "a");
    writeBytes(temp.file("b.txt"), "b");
    // Opening b.txt with share mode 0 keeps it from being deleted. tdeleteFiles goes on to delete
    // a.txt, then reports the failure by returning false.
    HANDLE held =
        CreateFileA(temp.file("b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(tdeleteFiles(temp.c_str(), "*.txt"));
    EXPECT_FALSE(fileExists(temp.file("a.txt")));
    CloseHandle(held);
}

// ---- tFileFinder

TEST(FileFinder, ListsFilesFoldersAndDots)
{
    TempFolder temp("orvane_t_file");
    writeBytes(temp.file("one.ini"), "1");
    writeBytes(temp.file("two.txt"), "2");
    CreateDirectoryA(temp.file("sub").c_str(), nullptr);
    tFileFinder finder;
    // The pattern "*" lists the "." and ".." entries too. The finder does not filter them out, and
    // they count as folders.
    ASSERT_TRUE(finder.start(temp.c_str(), "*"));
    std::set<std::string> names;
    std::set<std::string> folders;
    while (finder.next()) {
        names.insert(finder.name());
        if (finder.isFolder())
            folders.insert(finder.name());
    }
    finder.end();
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one.ini", "two.txt", "sub"}));
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub"}));
    // After end, next returns false rather than going on.
    EXPECT_FALSE(finder.next());
}

TEST(FileFinder, PatternAndFolderAlone)
{
    TempFolder temp("orvane_t_file");
    writeBytes(temp.file("one.ini"), "1");
    writeBytes(temp.file("two.txt"), "2");
    tFileFinder finder;
    ASSERT_TRUE(finder.start(temp.c_str(), "*.ini"));
    ASSERT_TRUE(finder.next());
    EXPECT_STREQ(finder.name(), "one.ini");
    EXPECT_FALSE(finder.next());
    finder.end();

    // With a null pattern, the first argument names the entry to find itself.
    ASSERT_TRUE(finder.start(temp.file("two.txt").c_str(), nullptr));
    ASSERT_TRUE(finder.next());
    EXPECT_STREQ(finder.name(), "two.txt");
    finder.end();

    // When nothing matches, start returns false and next returns false as well. end is still
    // called after this and raises no assertion.
    EXPECT_FALSE(finder.start(temp.c_str(), "*.none"));
    EXPECT_FALSE(finder.next());
    finder.end();
}

TEST(FileFinder, StartWhileRunningIsAnAssertion)
{
    TempFolder temp("orvane_t_file");
    tFileFinder finder;
    ASSERT_TRUE(finder.start(temp.c_str(), "*"));
    AssertCapture capture;
    // Starting again while a search is open raises one assertion, yet the call still succeeds.
    EXPECT_TRUE(finder.start(temp.c_str(), "*"));
    EXPECT_EQ(capture.count(), 1);
    finder.end();
    // Calling end a second time raises no further assertion.
    finder.end();
    EXPECT_EQ(capture.count(), 1);
}

// ---- Date and time

TEST(LocalTime, GivesBackTheLocalFields)
{
    struct tm local;
    memset(&local, 0, sizeof local);
    // struct tm counts years from 1900 and months from 0, so tm_mon 2 is March. A tm_isdst of -1
    // lets mktime decide whether daylight saving applies.
    local.tm_year = 2001 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    ASSERT_NE(t, (time_t)-1);
    int year, month, day, weekday, hour, minute, second;
    tlocalDate(t, &year, &month, &day, &weekday);
    tlocalTime(t, &hour, &minute, &second);
    EXPECT_EQ(year, 2001);
    // The result is 3 for March, so tlocalDate gives months counted from 1.
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(weekday, 6); // a Saturday
    EXPECT_EQ(hour, 4);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(second, 6);
    // Null outputs are skipped, and the weekday argument can be left out.
    tlocalDate(t, nullptr, nullptr, &day);
    EXPECT_EQ(day, 3);
}

TEST(LocalTime, InvalidTimeIsAnAssertion)
{
    AssertCapture capture;
    int year = 7, hour = 7;
    // (time_t)-1 is the value mktime returns on failure. Each call raises one assertion and sets
    // the first output to 0.
    tlocalDate((time_t)-1, &year, nullptr, nullptr);
    tlocalTime((time_t)-1, &hour, nullptr, nullptr);
    EXPECT_EQ(capture.count(), 2);
    EXPECT_EQ(year, 0);
    EXPECT_EQ(hour, 0);
}

// ---- Folders. They are computed once per process, so each case runs in a
// child process: this test program started again on one disabled test, which
// ends the process with CHILD_PASSED when its checks held.

namespace {

// The value is neither 0 nor 1. A child whose filter matched nothing, or whose checks failed,
// therefore cannot pass as a success.
const int CHILD_PASSED = 42;

// Runs the disabled test FolderChild.DISABLED_<name> in a child process and
// returns its exit code (-1 when it could not start or did not end in time).
int runFolderChild(const char* name)
{
    char exe[MAX_PATH];
    // The child is this same test program, found through its own module path.
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string command = std::string("\"") + exe +
                          "\" --gtest_also_run_disabled_tests --gtest_filter=FolderChild.DISABLED_" + name;
    // CreateProcessA may write into the command line buffer, so a writable copy is passed to it.
    std::string writable = command;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    DWORD code = (DWORD)-1;
    // After 60 seconds the child is killed and code stays (DWORD)-1, which is returned as -1.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

void endChild()
{
    // Output is flushed before ExitProcess, which ends the child without the test framework's
    // usual shutdown.
    fflush(stdout);
    // The exit code depends only on whether the running test has had a failure, so the parent
    // learns the result from it.
    ExitProcess(::testing::Test::HasFailure() ? 1 : CHILD_PASSED);
}

std::string windowsFolder()
{
    char windows[MAX_PATH];
    GetEnvironmentVariableA("windir", windows, sizeof windows);
    return windows;
}

// Points HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process at an
// empty key, so that the Shell Folders values are missing.
bool hideShellFolders()
{
    HKEY empty;
    // Volatile: the key goes with the session and leaves nothing behind.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "software\\OrvaneTestEmptyRoot", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &empty, nullptr) != ERROR_SUCCESS)
        return false;
    // Both predefined keys are redirected for this process only, so any lookup of the Shell
    // Folders values fails.
    bool ok = RegOverridePredefKey(HKEY_CURRENT_USER, empty) == ERROR_SUCCESS &&
              RegOverridePredefKey(HKEY_LOCAL_MACHINE, empty) == ERROR_SUCCESS;
    RegCloseKey(empty);
    return ok;
}

} // namespace

TEST(FolderChild, DISABLED_FromEnvironment)
{
    // A trailing separator in AppData is not doubled in the result.
    SetEnvironmentVariableA("AppData", "C:\\orvane test\\roaming\\");
    SetEnvironmentVariableA("AllUsersProfile", "D:\\all users");
    EXPECT_STREQ(tdataFolder(0), "C:\\orvane test\\roaming\\Pellmark\\Orvane");
    EXPECT_STREQ(tdataFolder(), "C:\\orvane test\\roaming\\Pellmark\\Orvane");
    EXPECT_STREQ(tdataFolder(1), "C:\\orvane test\\roaming\\Pellmark");
    // The common folder places "Application Data" under AllUsersProfile.
    EXPECT_STREQ(tcommonDataFolder(0), "D:\\all users\\Application Data\\Pellmark\\Orvane");
    EXPECT_STREQ(tcommonDataFolder(1), "D:\\all users\\Application Data\\Pellmark");
    // Computed once: a later change of the environment is not seen.
    SetEnvironmentVariableA("AppData", "C:\\elsewhere");
    EXPECT_STREQ(tdataFolder(1), "C:\\orvane test\\roaming\\Pellmark");
    endChild();
}

TEST(FolderChild, DISABLED_FromShellFolders)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                            "software\\microsoft\\windows\\currentVersion\\Explorer\\Shell Folders", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExA(key, "AppData", nullptr, nullptr, (BYTE*)value, &size);
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // AppData is removed, so the folder has to come from the Shell Folders value read just above.
    SetEnvironmentVariableA("AppData", nullptr);
    EXPECT_EQ(std::string(tdataFolder(0)), std::string(value) + "\\Pellmark\\Orvane");
    endChild();
}

TEST(FolderChild, DISABLED_FromWindowsFolder)
{
    SetEnvironmentVariableA("AppData", nullptr);
    SetEnvironmentVariableA("AllUsersProfile", nullptr);
    // With neither the environment nor the registry available, both folders are taken from the
    // windir folder.
    ASSERT_TRUE(hideShellFolders());
    std::string windows = windowsFolder();
    EXPECT_EQ(std::string(tdataFolder(0)), windows + "\\Application Data\\Pellmark\\Orvane");
    EXPECT_EQ(std::string(tdataFolder(1)), windows + "\\Application Data\\Pellmark");
    EXPECT_EQ(std::string(tcommonDataFolder(0)), windows + "\\All Users\\Application Data\\Pellmark\\Orvane");
    endChild();
}

TEST(FolderChild, DISABLED_WrongWhich)
{
    SetEnvironmentVariableA("AppData", "C:\\f");
    AssertCapture capture;
    // A which of 2 raises an assertion and is then treated as 0.
    EXPECT_STREQ(tdataFolder(2), "C:\\f\\Pellmark\\Orvane");
    EXPECT_EQ(capture.count(), 1);
    // A negative which raises an assertion as well.
    tcommonDataFolder(-1);
    EXPECT_EQ(capture.count(), 2);
    endChild();
}

// The library knows no product: the folders carry the names handed in (the
// test main hands in the product's; this child others, before any folder).
TEST(FolderChild, DISABLED_NamesHandedIn)
{
    SetEnvironmentVariableA("AppData", "C:\\f");
    SetEnvironmentVariableA("AllUsersProfile", "D:\\all");
    // The names are set before any folder is asked for, because the folders are computed once and
    // would otherwise keep the names from the test main.
    VORN_setProductNames("Maker", "Product", nullptr);
    EXPECT_STREQ(VORN_productNames().caption, "Product");
    EXPECT_STREQ(tdataFolder(0), "C:\\f\\Maker\\Product");
    EXPECT_STREQ(tdataFolder(1), "C:\\f\\Maker");
    EXPECT_STREQ(tcommonDataFolder(0), "D:\\all\\Application Data\\Maker\\Product");
    endChild();
}

// The child named here reads the product names. Each of these tests returns CHILD_PASSED only when
// the child's own checks held.
TEST(Folders, NamedByTheProduct)
{
    EXPECT_EQ(runFolderChild("NamesHandedIn"), CHILD_PASSED);
}

TEST(Folders, DataAndMakerFromAppData)
{
    EXPECT_EQ(runFolderChild("FromEnvironment"), CHILD_PASSED);
}

TEST(Folders, AppDataFromShellFolders)
{
    EXPECT_EQ(runFolderChild("FromShellFolders"), CHILD_PASSED);
}

TEST(Folders, WindowsFolderWithoutEnvironmentOrRegistry)
{
    EXPECT_EQ(runFolderChild("FromWindowsFolder"), CHILD_PASSED);
}

TEST(Folders, WhichOtherThanZeroOrOneIsAnAssertion)
{
    EXPECT_EQ(runFolderChild("WrongWhich"), CHILD_PASSED);
}

TEST(Folders, ExeFolderHoldsThisProgram)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    tstrBuf<MAX_PATH> folder;
    tsplitPath(exe, &folder);
    // texeFolder gives the same folder as splitting the module path of this program.
    EXPECT_STREQ(texeFolder(), folder);
    EXPECT_EQ(texeFolder(), texeFolder());
}
