// Tests of the library's start-up, the assertion handler, the two logs and
// the resource counters.
//
// The program's AppData is a temporary folder of its own (set before any
// folder is computed), so vorn.ini, the logs and the silence files of these
// tests are their own.
#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"
#include "t_string.h"

#include "app_data.h"
#include "assert_capture.h"
#include "child_process.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <set>
#include <thread>
#include <sstream>

namespace {

// The folder that stands for AppData in this program and its children.
const std::string g_appData = useOwnAppData("orvane_t_assert");

// The folder where each test writes vorn.ini and the local t_silence.ini; Library creates it
// before writing into it.
std::string makerFolder()
{
    return g_appData + "\\Pellmark";
}

// Named as LogDir in every vorn.ini that Library writes, so Orvane.debug.log and Orvane.log land
// here and Library::debugLog and mainLog can read them.
std::string logFolder()
{
    return g_appData + "\\logs";
}

// Passed to VORN_Init; it shows as "(tester)" in report headers, is named in the assertion box,
// and feeds checkCode.
const char* const MAINTAINER = "tester";
// Appears in report headers and in the section names [AutoIgnore/Orvane/1.501*] and
// [Asserts/Orvane/1.501*] that the silence and counter files use.
const char* const VERSION = "1.501*";

// Writes vorn.ini and brings the library up; VORN_Term in the destructor.
// The hook of the test main is taken off meanwhile, so that failures take
// the handler's real paths.
class Library {
public:
    explicit Library(const std::string& settings, bool start = true)
    {
        CreateDirectoryA(makerFolder().c_str(), nullptr);
        CreateDirectoryA(logFolder().c_str(), nullptr);
        // Both logs are deleted before start-up, so whatever a test reads was written by this
        // instance, start-up lines included.
        DeleteFileA((logFolder() + "\\Orvane.debug.log").c_str());
        DeleteFileA((logFolder() + "\\Orvane.log").c_str());
        // LogDir comes first, at the top level, so settings without a section header (such as
        // UnattendedTest=1) stay top-level too, and settings that open "[Orvane]" or "[Counters]"
        // follow it.
        writeFile(makerFolder() + "\\vorn.ini", "LogDir=\"" + logFolder() + "\"\r\n" + settings);
        // The hooks are removed before VORN_Init, so start-up traces and failures already take the
        // real paths; the saved values are restored in the destructor.
        m_hook = tAssert::setHook(nullptr);
        m_traceHook = tAssert::setTraceHook(nullptr);
        if (start)
            VORN_Init(MAINTAINER, "Orvane", "orvane.exe", VERSION);
    }
    ~Library()
    {
        // VORN_Term runs while the hooks are still off, so leak reports written at termination
        // reach the debug log or the box.
        VORN_Term();
        tAssert::setHook(m_hook);
        tAssert::setTraceHook(m_traceHook);
    }

    // Reads the whole file each time; callers that want only new text cut off the length they read
    // before.
    static std::string debugLog() { return readFile(logFolder() + "\\Orvane.debug.log"); }
    static std::string mainLog() { return readFile(logFolder() + "\\Orvane.log"); }

private:
    tAssertHook m_hook;
    tTraceHook m_traceHook;
};

// Splits on CRLF only, with no empty last element after a final CRLF: "a\r\n\r\nb" gives "a", "",
// "b", while "a\r\n" gives just "a" and "" gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(text.substr(start, end - start));
    if (start < text.size())
        result.push_back(text.substr(start));
    return result;
}

// Matches "2024/01/31,09:05:07 | " style fields; the trace patterns splice it in wherever they
// have "@".
const char* const DATE_FIELD = "\\d{4}/\\d{2}/\\d{2},\\d{2}:\\d{2}:\\d{2} \\| ";

}  // namespace

// ---- Trace lines

TEST(Trace, LineFormatsAndCategories)
{
    struct Case {
        const char* traceLevel;
        unsigned flags;
        // The rows fix, for each TTraceLevel value, which flag combinations write a line and the
        // exact text of the line; rows with TL_TIME carry the date field after the bar.
        const char* pattern;  // the whole debug-log line ("@": the date field), null: nothing written
    } cases[] = {
        {"0", TL_ERR, "ERR   \\| @message"},
        {"0", TL_BUG, "BUG   \\| @message"},
        {"0", TL_SYS, "SYS   \\| @message"},
        {"0", TL_CALLS, nullptr},
        {"0", TL_CALLS | TL_TIME, nullptr},
        {"128", TL_CALLS, " 0080 \\| message"},
        {"128", TL_DETAILS, nullptr},
        {"128", TL_CALLS | TL_TIME, " 0090 \\| @message"},
        {"16", TL_CALLS | TL_TIME, " 0090 \\| @message"},
        {"16", TL_DETAILS | TL_TIME, " 0110 \\| @message"},
        {"16", TL_CALLS, nullptr},
        {"-1", 0, nullptr},
        {"64", TL_INICACHE, " 0040 \\| message"},
    };
    for (const Case& c : cases) {
        // A fresh Library per case, so each case starts from a vorn.ini holding its own trace
        // level.
        Library library(std::string("[Orvane]\r\nTTraceLevel=") + c.traceLevel + "\r\n");
        // Taken after start-up, so any start-up lines are cut off and "added" holds only the
        // output of the one trace call.
        std::string before = Library::debugLog();
        tAssert::trace(c.flags, "%s", "message");
        std::string added = Library::debugLog().substr(before.size());
        if (c.pattern == nullptr) {
            EXPECT_EQ(added, "") << c.traceLevel << " " << c.flags;
            continue;
        }
        // regex_match must cover the whole added text, so the call must write exactly one line,
        // ending in CRLF.
        std::string pattern = std::regex_replace(std::string(c.pattern), std::regex("@"), DATE_FIELD);
        EXPECT_TRUE(std::regex_match(added, std::regex(pattern + "\r\n"))) << c.traceLevel << " " << c.flags
                                                                          << " gave: " << added;
    }
}

TEST(Trace, MainLogLinesCarryTheDate)
{
    Library library("");
    // %x of 0 gives "0", hence the expected "Status=0.".
    VORN_log("All checks performed. Status=%x.", 0);
    std::vector<std::string> log = lines(Library::mainLog());
    // Library deleted the main log and start-up writes nothing to it, so this call's line is the
    // only one.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(log[0], std::regex(std::string(DATE_FIELD) + "All checks performed\\. Status=0\\.")))
        << log[0];
    // The date field is today's.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char today[16];
    sprintf(today, "%04d/%02d/%02d", now.wYear, now.wMonth, now.wDay);
    // The first ten characters are the date part of the field.
    EXPECT_EQ(log[0].substr(0, 10), today);
}

TEST(Trace, LongMessagesAreWrittenWhole)
{
    Library library("");
    // 5000 characters, checked for reaching the log as one untruncated line.
    std::string message(5000, 'x');
    tAssert::trace(TL_ERR, "%s", message.c_str());
    EXPECT_NE(Library::debugLog().find(message + "\r\n"), std::string::npos);
}

TEST(Trace, NoLogWhenTheLogFolderIsMissing)
{
    // No Library here: it would create the log folder, and this test needs LogDir to name a folder
    // that does not exist. The hook is taken off by hand in the same way.
    CreateDirectoryA(makerFolder().c_str(), nullptr);
    writeFile(makerFolder() + "\\vorn.ini", "LogDir=\"" + g_appData + "\\missing\"\r\n");
    tAssertHook hook = tAssert::setHook(nullptr);
    VORN_Init(MAINTAINER, "Orvane", "orvane.exe", VERSION);
    tAssert::trace(TL_ERR, "lost");
    VORN_log("lost");
    EXPECT_STREQ(tAssert::debugLogPath(), "");
    EXPECT_STREQ(tAssert::mainLogPath(), "");
    VORN_Term();
    tAssert::setHook(hook);
    // Failed writes must not create the missing folder.
    EXPECT_FALSE(fileExists(g_appData + "\\missing"));
}

// ---- Start-up

TEST(Startup, OrderIsVisibleInTheDebugLog)
{
    Library library("[Orvane]\r\nTTraceLevel=192\r\n");
    std::vector<std::string> log = lines(Library::debugLog());
    std::vector<std::string> expected = {
        "+VORN_Init(tester,Orvane,orvane.exe,1.501*)",           // log paths known from here on
        "+tIniCache::releaseTree(",                               // cache stage 2
        "-tIniCache::releaseTree(",                               //
        " VORN_Init: counting at level 1",                        // counters stage 2
        "+tIniCache::getTree(",                                   // cache stage 3
        " VORN_Init: character-type locale",                      // locale
        "-VORN_Init",
    };
    // Each expected item is a substring that must appear after the previous match; other lines may
    // come in between, so only the order is checked, not adjacency.
    size_t next = 0;
    for (const std::string& line : log) {
        if (next < expected.size() && line.find(expected[next]) != std::string::npos)
            ++next;
    }
    // On failure, the message names the first item never found.
    EXPECT_EQ(next, expected.size()) << "missing: " << (next < expected.size() ? expected[next] : "")
                                     << "\nlog:\n" << Library::debugLog();
    EXPECT_TRUE(VORN_isInitialized());
    EXPECT_STREQ(VORN_identity().appName, "Orvane");
}

TEST(Startup, SecondInitIsAnAssertion)
{
    Library library("");
    // Captures the assertion text, so the second init's failure is read from it and does not reach
    // the real handler.
    AssertCapture failures;
    VORN_Init("other", "Other", "other.exe", "2");
    EXPECT_EQ(failures.last(), "VORN already initialized!");
    // The failed second init leaves the first identity in place.
    EXPECT_STREQ(VORN_identity().appName, "Orvane");
}

namespace {

// Runs in a child process that never calls VORN_Init; it exits 0 only if the library reports not
// initialized and all three identity fields are "?".
int identityMode(const std::vector<std::string>&)
{
    bool unknown = !VORN_isInitialized() && strcmp(VORN_identity().maintainer, "?") == 0 &&
                   strcmp(VORN_identity().appName, "?") == 0 && strcmp(VORN_identity().version, "?") == 0;
    return unknown ? 0 : 1;
}

const bool g_identityRegistered = (registerChildMode("identity", identityMode), true);

}  // namespace

TEST(Startup, IdentityIsUnknownBeforeInit)
{
    EXPECT_EQ(runChild("identity"), 0);
}

// ---- Assertions

TEST(Assertions, UnattendedReportGoesToTheDebugLog)
{
    Library library("UnattendedTest=1\r\n");
    // The line of the fail call just below, so the report's line number can be matched.
    unsigned line = __LINE__ + 1;
    bool debugger = tAssert::fail("src/sample.cpp", line, "something is wrong");
    EXPECT_FALSE(debugger);
    std::string log = Library::debugLog();
    // The report layout: "{Module app, exe version (maintainer)", "File f, line n", "Application"
    // followed by the program path, then the text, then "}".
    std::string expected = std::string("{Module Orvane, orvane.exe 1.501* (tester)\r\nFile src/sample.cpp, line ") +
                           std::to_string(line) + "\r\nApplication ";
    size_t at = log.find(expected);
    ASSERT_NE(at, std::string::npos) << log;
    // The report is the body of a BUG trace line: the text just before it must end with the BUG
    // column and the date field.
    EXPECT_TRUE(std::regex_search(log.substr(0, at), std::regex(std::string("BUG   \\| ") + DATE_FIELD + "$")));
    // The search starts at the report, so the text line is this report's own.
    EXPECT_NE(log.find(".exe\r\nsomething is wrong\r\n}\r\n", at), std::string::npos) << log;
}

TEST(Assertions, ReportWithoutText)
{
    Library library("UnattendedTest=1\r\n");
    tAssert::fail("a.cpp", 7, nullptr);
    std::string log = Library::debugLog();
    EXPECT_NE(log.find("File a.cpp, line 7\r\nApplication "), std::string::npos);
    // Without text, the Application line is followed directly by the closing brace.
    EXPECT_NE(log.find(".exe\r\n}\r\n"), std::string::npos) << log;
}

TEST(Assertions, SilencedByEitherFile)
{
    TempFolder folder("orvane_silence");
    std::string global = folder.file("global.ini");
    const unsigned line = 42;
    // A silence entry counts only if its value equals this code.
    int code = tAssert::checkCode(VERSION, MAINTAINER, line);
    std::string section = "[AutoIgnore/Orvane/1.501*]\r\n";
    // The key is "file,line"; with the section above, a content line reads "src/x.cpp,42=<code>".
    std::string entry = "src/x.cpp," + std::to_string(line) + "=";

    struct Case {
        const char* where;  // "global", "local" or "none"
        int value;
        bool silenced;
    } cases[] = {
        {"global", code, true}, {"local", code, true}, {"global", code + 1, false}, {"local", 0, false},
        {"none", 0, false},
    };
    for (const Case& c : cases) {
        std::string local = makerFolder() + "\\t_silence.ini";
        DeleteFileA(local.c_str());
        DeleteFileA(global.c_str());
        std::string content = section + entry + std::to_string(c.value) + "\r\n";
        if (strcmp(c.where, "global") == 0)
            writeFile(global, content);
        Library library("[AutoIgnore]\r\nGlobalFile=\"" + global + "\"\r\n");
        // The local file is written only after start-up, so the local case passes only if the file
        // is read when the failure happens.
        if (strcmp(c.where, "local") == 0)
            writeFile(local, content);
        // Clicks Ignore on a box within 3 seconds; answered() 0 means no box appeared, that is,
        // the failure was silenced.
        DialogAnswerer answerer({IDIGNORE}, 3000);
        // fail returns false both when silenced and when Ignore is clicked, so only the answer
        // count tells the cases apart.
        EXPECT_FALSE(tAssert::fail("src/x.cpp", line, "silence me"));
        answerer.finish();
        EXPECT_EQ(answerer.answered(), c.silenced ? 0 : 1) << c.where << " " << c.value;
        // Removed again so that neither the next case nor other tests find it.
        DeleteFileA(local.c_str());
    }
}

TEST(Assertions, CheckCodeDependsOnVersionMaintainerAndLine)
{
    int code = tAssert::checkCode("1.501*", "tester", 10);
    EXPECT_GE(code, 0);
    EXPECT_NE(code, tAssert::checkCode("1.502*", "tester", 10));
    EXPECT_NE(code, tAssert::checkCode("1.501*", "other", 10));
    EXPECT_NE(code, tAssert::checkCode("1.501*", "tester", 11));
    // The same inputs give the same code, as the silence files depend on.
    EXPECT_EQ(code, tAssert::checkCode("1.501*", "tester", 10));
}

TEST(Assertions, FailuresAreCountedForOtherDevelopers)
{
    TempFolder folder("orvane_counters");
    std::string counters = folder.file("counters.ini");
    struct Case {
        const char* developer;
        const char* key;  // null: nothing counted
    } cases[] = {
        {"Developer=\"alice\"\r\n", "src/y.cpp,5#alice=2"},
        {"Developer=\"TESTER\"\r\n", nullptr},  // the maintainer, in other case
    };
    for (const Case& c : cases) {
        DeleteFileA(counters.c_str());
        Library library(std::string("UnattendedTest=1\r\n") + c.developer + "[Counters]\r\nFile=\"" + counters +
                        "\"\r\n");
        // Unattended failures are not counted: the counting belongs to the
        // silence check of attended failures.
        tAssert::fail("src/y.cpp", 5, nullptr);
        // The counters file must not even be created.
        EXPECT_FALSE(fileExists(counters));
    }
    for (const Case& c : cases) {
        DeleteFileA(counters.c_str());
        Library library(std::string(c.developer) + "[Counters]\r\nFile=\"" + counters + "\"\r\n");
        // Two attended failures at the same place, both ignored; the counter key
        // "src/y.cpp,5#alice" must reach 2.
        DialogAnswerer answerer({IDIGNORE, IDIGNORE}, 5000);
        tAssert::fail("src/y.cpp", 5, nullptr);
        tAssert::fail("src/y.cpp", 5, nullptr);
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 2);
        std::string content = readFile(counters);
        if (c.key == nullptr) {
            EXPECT_EQ(content, "") << c.developer;
        } else {
            EXPECT_NE(content.find("[Asserts/Orvane/1.501*]"), std::string::npos) << content;
            EXPECT_NE(content.find(c.key), std::string::npos) << content;
        }
    }
}

TEST(Assertions, BoxShowsTheReportAndPutsItOnTheClipboard)
{
    Library library("");
    // Ignore on the first box and Retry on the second; per the expectations below, fail returns
    // false for Ignore and true for Retry.
    DialogAnswerer answerer({IDIGNORE, IDRETRY});
    EXPECT_FALSE(tAssert::fail("src/z.cpp", 9, "first"));
    EXPECT_TRUE(tAssert::fail("src/z.cpp", 10, "second"));
    answerer.finish();
    ASSERT_EQ(answerer.answered(), 2);
    EXPECT_EQ(answerer.captions()[0], "A problem has been detected");
    std::string text = answerer.texts()[0];
    EXPECT_EQ(text.find("Write down the following text and notify tester."), 0u) << text;
    EXPECT_NE(text.find("File src/z.cpp, line 9"), std::string::npos);
    EXPECT_NE(text.find("Ignore\t->\tContinue anyway (not recommended)"), std::string::npos);

    std::string clipboard;
    if (OpenClipboard(nullptr)) {
        HANDLE data = GetClipboardData(CF_TEXT);
        if (data) {
            clipboard = (const char*)GlobalLock(data);
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    EXPECT_EQ(clipboard.find("Module Orvane, orvane.exe 1.501* (tester)\r\nFile src/z.cpp, line 10"), 0u)
        << clipboard;
}

namespace {

// Child mode: the Abort answer ends the process inside fail, so the parent sees exit code 3.
int abortMode(const std::vector<std::string>&)
{
    Library library("");
    DialogAnswerer answerer({IDABORT});
    tAssert::fail("src/abort.cpp", 1, "stop");
    return 0;  // not reached: Abort ends the process with 3
}

const bool g_abortRegistered = (registerChildMode("abort", abortMode), true);

}  // namespace

TEST(Assertions, AbortEndsTheProcessWithThree)
{
    EXPECT_EQ(runChild("abort"), 3);
}

// ---- Appending to a log

namespace {

// Arguments are the path, a count and a tag; line i reads "tag i\r\n" (e.g. "A 0"), and the mode
// returns 1 at the first failed append.
int appendMode(const std::vector<std::string>& arguments)
{
    const std::string& path = arguments[0];
    int count = std::stoi(arguments[1]);
    for (int i = 0; i < count; ++i) {
        std::string line = arguments[2] + " " + std::to_string(i) + "\r\n";
        if (!VORN::_append(path.c_str(), line.data(), (int)line.size()))
            return 1;
    }
    return 0;
}

const bool g_appendRegistered = (registerChildMode("append", appendMode), true);

}  // namespace

TEST(Append, TwoProcessesLoseNoLine)
{
    TempFolder folder("orvane_append");
    std::string log = folder.file("shared.log");
    const int count = 400;
    // Both children at once: each run waits for its own child, so start one
    // from a thread.
    int first = -1;
    // runChild blocks until its child ends, so one child runs from a thread while the other runs
    // here, and both write at the same time.
    std::thread other([&] { first = runChild("append \"" + log + "\" " + std::to_string(count) + " A"); });
    int second = runChild("append \"" + log + "\" " + std::to_string(count) + " B");
    other.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    std::vector<std::string> written = lines(readFile(log));
    // 800 lines, all distinct: a lost line or two writes mixed into one would change the count or
    // create duplicates.
    ASSERT_EQ(written.size(), 2u * count);
    std::set<std::string> unique(written.begin(), written.end());
    EXPECT_EQ(unique.size(), 2u * count);
}

TEST(Append, CreatesTheFileAndAppends)
{
    TempFolder folder("orvane_append");
    std::string log = folder.file("new.log");
    // Length -1 writes "abc" up to its end; length 2 writes only "de", and no separator is added
    // between calls.
    EXPECT_TRUE(VORN::_append(log.c_str(), "abc", -1));
    EXPECT_TRUE(VORN::_append(log.c_str(), "def", 2));
    EXPECT_EQ(readFile(log), "abcde");
}

TEST(Append, FailureAsksAbortRetryIgnore)
{
    TempFolder folder("orvane_append");
    // The parent folders do not exist, so opening the file fails.
    std::string log = folder.file("missing\\folder\\x.log");
    // Retry makes _append try again and show a second box; Ignore then makes it return false.
    DialogAnswerer answerer({IDRETRY, IDIGNORE}, 15000);
    EXPECT_FALSE(VORN::_append(log.c_str(), "x", 1));
    answerer.finish();
    ASSERT_EQ(answerer.answered(), 2);
    EXPECT_EQ(answerer.captions()[0], "A problem has been detected");
    EXPECT_EQ(answerer.texts()[0], "VORN::_append: failed to open " + log);
}

// ---- Resource counters

namespace {

// The type name that leak and excess reports print.
const char TC_PROBLEM[] = "Problem";

struct Sample {
    int value;
};

}  // namespace

TEST(Counters, LeakReportsAtLevelsOneAndTwo)
{
    struct Case {
        int level;
        int created, released;
        const char* countLine;  // null: no report
        // At level 2 the report also names where each leaked resource was counted.
        bool pointerLine;
    } cases[] = {
        {1, 3, 2, "1 non freed resource Problem", false},
        {2, 3, 2, "1 non freed resource Problem", true},
        {1, 3, 0, "3 non freed resources Problem", false},
        {1, 2, 2, nullptr, false},
        {0, 3, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        unsigned line = 0;
        {
            Library library("UnattendedTest=1\r\n[Orvane]\r\nTCountLevel=" + std::to_string(c.level) + "\r\n");
            EXPECT_EQ(TCOUNT::activeLevel(), c.level);
            std::vector<Sample*> samples;
            for (int i = 0; i < c.created; ++i) {
                // The line of the count call below, which the level-2 pointer line must name.
                line = __LINE__ + 1;
                samples.push_back(TCOUNT::count(TC_PROBLEM, new Sample(), __FILE__, __LINE__));
            }
            for (int i = 0; i < c.released; ++i)
                delete TCOUNT::uncount(TC_PROBLEM, samples[i]);
            for (int i = c.released; i < c.created; ++i)
                delete samples[i];  // freed without uncounting: the leak the report finds
        }
        std::string log = Library::debugLog();
        if (c.countLine == nullptr) {
            EXPECT_EQ(log.find("resource"), std::string::npos) << log;
            continue;
        }
        // Leak reports use bare LF line ends, unlike the CRLF of assertion reports.
        size_t at = log.find(std::string("{Module Orvane, orvane.exe 1.501* (tester)\nApplication "));
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find(std::string(".exe\n") + c.countLine + "\n", at), std::string::npos) << log;
        std::string pointerLine = std::string("- 1 resource in ") + __FILE__ + ", line " + std::to_string(line);
        EXPECT_EQ(log.find(pointerLine) != std::string::npos, c.pointerLine) << log;
    }
}

TEST(Counters, ExcessiveFree)
{
    {
        Library library("UnattendedTest=1\r\n");
        Sample sample;
        TCOUNT::count(TC_PROBLEM, &sample, __FILE__, __LINE__);
        // Counted once and uncounted twice: the second uncount comes before the capture, so it
        // goes through the unattended handler, and the report at termination lists it.
        TCOUNT::uncount(TC_PROBLEM, &sample);
        TCOUNT::uncount(TC_PROBLEM, &sample);
        static const char NEVER[] = "Never";
        AssertCapture failures;
        // A type that was never counted also asserts "Excessive free".
        TCOUNT::uncount(NEVER, &sample);
        EXPECT_EQ(failures.last(), "Excessive free");
    }
    EXPECT_NE(Library::debugLog().find("\n1 excessive free on resource Problem\n"), std::string::npos)
        << Library::debugLog();
}

TEST(Counters, LevelTwoChecksEachPointer)
{
    Library library("UnattendedTest=1\r\n[Orvane]\r\nTCountLevel=2\r\n");
    Sample a, b;
    AssertCapture failures;
    // At level 2 the pointer is checked: uncounting b after counting a is an excessive free, and
    // the count stays at 1.
    TCOUNT::count(TC_GETDC, &a, __FILE__, __LINE__);
    TCOUNT::uncount(TC_GETDC, &b);
    EXPECT_EQ(failures.last(), "Excessive free");
    TCOUNT::count(TC_GETDC, &a, __FILE__, __LINE__);
    // With true, the call asserts unless the type count reaches 0: here 2 goes to 1 and it
    // asserts, then 1 goes to 0 and it does not, which makes two failures in all.
    TCOUNT::uncount(TC_GETDC, &a, true);
    EXPECT_EQ(failures.last(), "The counter of the resource should be 0");
    TCOUNT::uncount(TC_GETDC, &a, true);
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(TCOUNT::typeCount(TC_GETDC), 0);
}

TEST(Counters, ReportBoxWhenAttended)
{
    {
        Library library("");
        // Static, so it outlives the block; it is never uncounted and is reported as leaked.
        static Sample leaked;
        TCOUNT::count(TC_PROBLEM, &leaked, __FILE__, __LINE__);
        DialogAnswerer answerer({IDOK});
        // Without UnattendedTest the leak report is a box, so termination runs here while the
        // answerer is active.
        VORN_Term();
        answerer.finish();
        ASSERT_EQ(answerer.answered(), 1);
        EXPECT_EQ(answerer.captions()[0], "TCOUNT - non freed resources");
        EXPECT_NE(answerer.texts()[0].find("1 non freed resource Problem"), std::string::npos);
    }
}

TEST(Counters, NotStartedIsAnAssertion)
{
    // No Library is alive, so counting is off at level 0.
    EXPECT_FALSE(TCOUNT::isStarted());
    EXPECT_EQ(TCOUNT::activeLevel(), 0);
    Sample sample;
    AssertCapture failures;
    // Level 0 before start-up: nothing is counted and nothing reported.
    TCOUNT::count(TC_PROBLEM, &sample, __FILE__, __LINE__);
    EXPECT_EQ(failures.count(), 0);
    // Ending the counters before start-up is the one call that asserts.
    TCOUNT::end();
    EXPECT_EQ(failures.last(), "TCOUNT not initialized");
}
