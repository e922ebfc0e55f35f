// Shell and system utilities: processes, browser and document rules, recycle
// bin, long paths, file times, versions, error texts, COM and shortcuts.
#include "win32/wutil.h"

#include "assert_capture.h"
#include "child_process.h"
#include "dialog_answerer.h"
#include "temp_folder.h"
#include "t_file.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The test program doubles as the small programs these tests start: the
// child modes below ("--child wutil-...", see child_process.h), and a copy
// named wutil_browser*.exe that stands in for a web browser. The browser gets
// no arguments of the test's choosing, so that copy is known by its name: it
// writes its command line to record.txt beside itself before the tests would
// start. Every child ends by itself.

const char BROWSER_PREFIX[] = "wutil_browser";
const int CHILD_CLOSED = 5;
const int CHILD_TIMED_OUT = 9;

// The exit code of the version child: the family in the high half, offset so
// that -1 stays positive, and the version in the low half.
int encodeVersion(int family, WORD version)
{
    return ((family + 16) << 16) | version;
}

LRESULT CALLBACK childWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(CHILD_CLOSED);
        return 0;
    }
    if (message == WM_TIMER) {
        PostQuitMessage(CHILD_TIMED_OUT);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Shows a window until it is closed (CHILD_CLOSED) or for at most timeoutMs.
int runChildWindow(int timeoutMs)
{
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = &childWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OrvaneWutilChild";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("OrvaneWutilChild", "wutil child", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetTimer(window, 1, (UINT)timeoutMs, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return (int)message.wParam;
}

int argumentValue(const std::vector<std::string>& arguments)
{
    return arguments.empty() ? 0 : atoi(arguments[0].c_str());
}

bool registerChildModes()
{
    registerChildMode("wutil-exit",
                      [](const std::vector<std::string>& arguments) { return argumentValue(arguments); });
    registerChildMode("wutil-sleep", [](const std::vector<std::string>& arguments) {
        Sleep((DWORD)argumentValue(arguments));
        return 0;
    });
    registerChildMode("wutil-window", [](const std::vector<std::string>& arguments) {
        return runChildWindow(argumentValue(arguments));
    });
    registerChildMode("wutil-version", [](const std::vector<std::string>&) {
        WORD version = 0;
        int family = WU_getWindowsVersion(&version);
        return encodeVersion(family, version);
    });
    return true;
}

const bool g_childModes = registerChildModes();

void recordCommandLine(const char* exe)
{
    tstrBuf<MAX_PATH> folder;
    tsplitPath(exe, &folder);
    std::string partial = std::string(folder.c_str()) + "\\record.tmp";
    writeFile(partial, GetCommandLineA());
    // Renamed when complete, so that the test never reads half a line.
    MoveFileA(partial.c_str(), (std::string(folder.c_str()) + "\\record.txt").c_str());
}

int browserStandIn()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (_strnicmp(tsplitPath(exe), BROWSER_PREFIX, strlen(BROWSER_PREFIX)) == 0) {
        recordCommandLine(exe);
        ExitProcess(0);
    }
    return 0;
}

const int g_browserStandIn = browserStandIn();

// ---- Helpers of the tests.

std::string testExe()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    return exe;
}

// The command line that starts a child mode of `exe` (this program by default).
std::string childCommand(const char* mode, int value, const std::string& exe = testExe())
{
    return "\"" + exe + "\" --child " + mode + " " + std::to_string(value);
}

// The tests' temporary folders have a blank in their name.
const char TEMP_TAG[] = "orvane wutil";

// A new file in `folder` holding `content`.
std::string makeFile(const TempFolder& folder, const char* name, const char* content)
{
    std::string path = folder.file(name);
    writeFile(path, content);
    return path;
}

// A copy of the test program in `folder`.
std::string copyTestExe(const TempFolder& folder, const char* name)
{
    std::string path = folder.file(name);
    CopyFileA(testExe().c_str(), path.c_str(), FALSE);
    return path;
}

// The exit code after waiting up to waitMs; STILL_ACTIVE when it still runs.
DWORD exitCodeOf(HANDLE process, DWORD waitMs)
{
    WaitForSingleObject(process, waitMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM param)
{
    WindowSearch* search = (WindowSearch*)param;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits up to 10 seconds for a visible top-level window of the process.
bool waitForWindow(DWORD processId)
{
    for (int waited = 0; waited < 10000; waited += 50) {
        WindowSearch search = {processId, nullptr};
        EnumWindows(&findProcessWindow, (LPARAM)&search);
        if (search.found)
            return true;
        Sleep(50);
    }
    return false;
}

// The arguments of a command line as the C runtime of the started program
// would split them.
std::vector<std::string> splitCommandLine(const std::string& line)
{
    std::vector<std::string> arguments;
    std::vector<wchar_t> wide(line.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, wide.data(), (int)wide.size());
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.data(), &argc);
    for (int i = 0; argv && i < argc; ++i) {
        char text[2048] = "";
        WideCharToMultiByte(CP_ACP, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
        arguments.push_back(text);
    }
    LocalFree(argv);
    return arguments;
}

// COM for the calling thread while it lives.
class ComScope {
public:
    ComScope() { m_ok = WU_comInit(); }
    ~ComScope() { WU_comTerm(); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// Deletes a key of the test with its subkeys.
void deleteKeyTree(HKEY root, const std::string& path)
{
    std::vector<std::string> children;
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char name[256];
        for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            children.push_back(name);
        RegCloseKey(key);
    }
    for (const std::string& child : children)
        deleteKeyTree(root, path + "\\" + child);
    RegDeleteKeyA(root, path.c_str());
}

// Makes HKEY_CLASSES_ROOT of this process a scratch key under
// HKEY_CURRENT_USER while it lives, so that the browser can be chosen by the
// test without touching the real classes.
class ClassesOverride {
public:
    ClassesOverride() : m_path("Software\\OrvaneTest\\wutil_classes_" + std::to_string(GetCurrentProcessId()))
    {
        m_key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                        nullptr);
        m_overridden = m_key && RegOverridePredefKey(HKEY_CLASSES_ROOT, m_key) == ERROR_SUCCESS;
    }
    ~ClassesOverride()
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (m_key)
            RegCloseKey(m_key);
        deleteKeyTree(HKEY_CURRENT_USER, m_path);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvaneTest"); // only when empty
    }
    bool ok() const { return m_overridden; }
    // The default value of http\shell\open\command.
    bool setBrowser(const std::string& command)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExA(m_key, "http\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        LONG result =
            RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)command.size() + 1);
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

private:
    std::string m_path;
    HKEY m_key;
    bool m_overridden;
};

} // namespace

// ---- Browser command and document rules, as tables

TEST(BrowserFromOpenCommand, Table)
{
    struct Case {
        const char* command;
        bool found;
        const char* browser;
    } cases[] = {
        // Unquoted path with a blank, followed by arguments: up to ".EXE", quoted.
        {"C:\\Program Files\\Web Browser\\browser.exe -nohome", true,
         "\"C:\\PROGRAM FILES\\WEB BROWSER\\BROWSER.EXE\""},
        // A quoted path keeps its quotes and loses its arguments.
        {"\"C:\\Program Files\\Web Browser\\browser.exe\" -osint -url \"%1\"", true,
         "\"C:\\PROGRAM FILES\\WEB BROWSER\\BROWSER.EXE\""},
        {"C:\\PROGRA~1\\Browser\\browser.exe %1", true, "C:\\PROGRA~1\\BROWSER\\BROWSER.EXE"},
        {"C:\\windows\\system32\\winebrowser.exe -nohome", true, "C:\\WINDOWS\\SYSTEM32\\WINEBROWSER.EXE"},
        {"c:\\tools\\viewer.Exe", true, "C:\\TOOLS\\VIEWER.EXE"},
        {"\"C:\\A B\\x.exe\"", true, "\"C:\\A B\\X.EXE\""},
        {"\"C:\\no closing quote\\browser.exe -url %1", false, ""},
        {"rundll32 url.dll,FileProtocolHandler %1", false, ""},
        {"", false, ""},
    };
    AssertCapture capture;
    for (const Case& c : cases) {
        tstrBuf<16> browser("old");
        EXPECT_EQ(WU_browserFromOpenCommand(c.command, browser), c.found) << c.command;
        EXPECT_STREQ(browser.c_str(), c.browser) << c.command;
    }
    EXPECT_EQ(capture.count(), 0);
}

TEST(PlainTarget, QuotesCannotSurvive)
{
    struct Case {
        const char* target;
        const char* plain;
    } cases[] = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"\"C:\\help\\index.html#3\"", "C:\\help\\index.html#3"},
        {"\"C:\\help\\index.html", "C:\\help\\index.html"},
        {"http://x/?q=a\" --flag \"b", "http://x/?q=a%22 --flag %22b"},
        {"\"http://x\" --flag", "http://x%22 --flag"},
        {"\"\"\"", "%22"},
        {"\"", ""},
        {"", ""},
        {"100%s %n", "100%s %n"},
    };
    for (const Case& c : cases) {
        tstr plain;
        WU_plainTarget(c.target, plain);
        EXPECT_STREQ(plain.c_str(), c.plain) << c.target;
    }
}

TEST(BrowserDocumentCommand, Table)
{
    const char* browser = "\"C:\\PROGRAM FILES\\WEB\\B.EXE\"";
    struct Case {
        const char* target;
        const char* commandLine;
        const char* argument; // what the browser receives as its one argument
    } cases[] = {
        // A drive path with an anchor: whole, quoted, after "file:///".
        {"C:\\help\\index.html#3", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///C:\\help\\index.html#3\"",
         "file:///C:\\help\\index.html#3"},
        // A target already in quotes gets the same form.
        {"\"C:\\help\\index.html#3\"", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///C:\\help\\index.html#3\"",
         "file:///C:\\help\\index.html#3"},
        {"d:/doc.htm", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///d:/doc.htm\"", "file:///d:/doc.htm"},
        // A web address gets no prefix.
        {"http://example.com/search?q=run",
         "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"http://example.com/search?q=run\"",
         "http://example.com/search?q=run"},
        {"\\\\server\\share\\doc.html", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"\\\\server\\share\\doc.html\"",
         "\\\\server\\share\\doc.html"},
        {"1:x", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"1:x\"", "1:x"},
        // Quotes in a name cannot end the argument and add others.
        {"http://example.com/?q=evil\" --new-window \"x",
         "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"http://example.com/?q=evil%22 --new-window %22x\"",
         "http://example.com/?q=evil%22 --new-window %22x"},
        {"\"http://example.com/?q=a\" & calc.exe & \"",
         "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"http://example.com/?q=a%22 & calc.exe & \"",
         "http://example.com/?q=a%22 & calc.exe & "},
        {"\"C:\\x.html\" --flag", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///C:\\x.html%22 --flag\"",
         "file:///C:\\x.html%22 --flag"},
        // Percent signs stay themselves: the target is never a format.
        {"http://example.com/%s%n%d%%", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"http://example.com/%s%n%d%%\"",
         "http://example.com/%s%n%d%%"},
        // Backslashes before the closing quote stay backslashes.
        {"C:\\folder\\", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///C:\\folder\\\\\"",
         "file:///C:\\folder\\"},
        {"C:\\folder\\\\\"", "\"C:\\PROGRAM FILES\\WEB\\B.EXE\" \"file:///C:\\folder\\\\%22\"",
         "file:///C:\\folder\\\\%22"},
    };
    AssertCapture capture;
    for (const Case& c : cases) {
        tstr commandLine;
        EXPECT_TRUE(WU_browserDocumentCommand(browser, c.target, commandLine)) << c.target;
        EXPECT_STREQ(commandLine.c_str(), c.commandLine) << c.target;
        std::vector<std::string> arguments = splitCommandLine(commandLine.c_str());
        ASSERT_EQ(arguments.size(), 2u) << c.target;
        EXPECT_EQ(arguments[0], "C:\\PROGRAM FILES\\WEB\\B.EXE");
        EXPECT_EQ(arguments[1], c.argument) << c.target;
    }
    EXPECT_EQ(capture.count(), 0);
}

TEST(BrowserDocumentCommand, AtMost1023Characters)
{
    const char* browser = "C:\\B.EXE"; // 8 characters, then a blank and two quotes
    std::string fits = "http://x/" + std::string(1023 - 11 - 9, 'a');
    tstr commandLine;
    EXPECT_TRUE(WU_browserDocumentCommand(browser, fits.c_str(), commandLine));
    EXPECT_EQ(commandLine.length(), 1023);
    std::string tooLong = fits + "a";
    EXPECT_FALSE(WU_browserDocumentCommand(browser, tooLong.c_str(), commandLine));
    EXPECT_STREQ(commandLine.c_str(), "");
}

TEST(ShellDocumentTarget, Table)
{
    struct Case {
        const char* target;
        const char* file;
    } cases[] = {
        // Through the shell the anchor is dropped.
        {"C:\\help\\index.html#3", "C:\\help\\index.html"},
        // Quoted with an anchor: the quotes go with it.
        {"\"C:\\help\\index.html#3\"", "C:\\help\\index.html"},
        {"\"C:\\help\\index.html\"", "C:\\help\\index.html"},
        {"http://x/a#b#c", "http://x/a#b"},
        {"C:\\plain.txt", "C:\\plain.txt"},
        {"#", ""},
        {"http://x/?q=a\" calc", "http://x/?q=a%22 calc"},
    };
    for (const Case& c : cases) {
        tstr file;
        WU_shellDocumentTarget(c.target, file);
        EXPECT_STREQ(file.c_str(), c.file) << c.target;
    }
}

// ---- Browser and documents through the registry

TEST(BrowserCommand, MissingKeyGivesNone)
{
    ClassesOverride classes;
    ASSERT_TRUE(classes.ok());
    char buffer[MAX_PATH] = "old";
    EXPECT_FALSE(WU_getBrowserCommand(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(BrowserCommand, ReadFromTheClassesRoot)
{
    ClassesOverride classes;
    ASSERT_TRUE(classes.ok());
    ASSERT_TRUE(classes.setBrowser("C:\\Program Files\\Web Browser\\browser.exe -nohome \"%1\""));
    char buffer[MAX_PATH] = "";
    EXPECT_TRUE(WU_getBrowserCommand(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "\"C:\\PROGRAM FILES\\WEB BROWSER\\BROWSER.EXE\"");
    // A buffer too small for the whole path gets nothing rather than a cut path.
    char small[10] = "old";
    EXPECT_FALSE(WU_getBrowserCommand(small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST(OpenDocument, StartsTheBrowserWithOneArgument)
{
    TempFolder temp(TEMP_TAG);
    std::string browser = copyTestExe(temp, "wutil_browser.exe");
    std::string record = temp.file("record.txt");
    ClassesOverride classes;
    ASSERT_TRUE(classes.ok());
    // Unquoted, with a blank in the folder: the browser is found all the same.
    ASSERT_TRUE(classes.setBrowser(browser + " -nohome %1"));

    struct Case {
        const char* target;
        const char* argument;
    } cases[] = {
        {"http://example.invalid/?q=evil\" --new-window \"x",
         "http://example.invalid/?q=evil%22 --new-window %22x"},
        {"C:\\help\\index.html#3", "file:///C:\\help\\index.html#3"},
    };
    for (const Case& c : cases) {
        DeleteFileA(record.c_str());
        EXPECT_TRUE(WU_openDocument(c.target, true)) << c.target;
        for (int waited = 0; !fileExists(record) && waited < 20000; waited += 50)
            Sleep(50);
        std::vector<std::string> arguments = splitCommandLine(readFile(record));
        ASSERT_EQ(arguments.size(), 2u) << readFile(record);
        EXPECT_EQ(_stricmp(arguments[0].c_str(), browser.c_str()), 0) << arguments[0];
        EXPECT_EQ(arguments[1], c.argument);
    }
    Sleep(200); // the last child may still be ending
}

TEST(OpenDocument, FallsBackToTheShell)
{
    ClassesOverride classes;
    ASSERT_TRUE(classes.ok());
    ASSERT_TRUE(classes.setBrowser("\"C:\\no\\such\\folder\\browser.exe\" \"%1\""));
    // The browser cannot start, and the shell finds no such file. An error box
    // of the shell would be answered (the answerer stops when it goes).
    DialogAnswerer answerer({IDOK, IDOK});
    EXPECT_FALSE(WU_openDocument("C:\\no\\such\\folder\\orvane_help.html#2", true));
    EXPECT_FALSE(WU_openDocument("C:\\no\\such\\folder\\orvane_help.html", false));
}

// ---- Processes

TEST(RunCommand, WaitsForTheExitCode)
{
    HANDLE process = WU_runCommand(childCommand("wutil-exit", 3).c_str(), true);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    EXPECT_EQ(exitCodeOf(process, 0), 3u);
    CloseHandle(process);

    process = WU_runCommand("cmd.exe /c exit 7", true);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    EXPECT_EQ(exitCodeOf(process, 0), 7u);
    CloseHandle(process);
}

TEST(RunCommand, ReturnsAtOnceWithoutWaiting)
{
    HANDLE process = WU_runCommand(childCommand("wutil-sleep", 20000).c_str(), false);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(process, 0), (DWORD)WAIT_TIMEOUT);
    TerminateProcess(process, 1);
    EXPECT_EQ(exitCodeOf(process, 10000), 1u);
    CloseHandle(process);
}

TEST(RunCommand, MissingProgram)
{
    EXPECT_EQ(WU_runCommand("C:\\no\\such\\folder\\program.exe /x", false), INVALID_HANDLE_VALUE);
    EXPECT_EQ(WU_runCommand("C:\\no\\such\\folder\\program.exe", true), INVALID_HANDLE_VALUE);
}

TEST(CloseProcess, ClosesTheWindowsOfAProcess)
{
    HANDLE process = WU_runCommand(childCommand("wutil-window", 20000).c_str(), false);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    DWORD id = GetProcessId(process);
    ASSERT_TRUE(waitForWindow(id));
    EXPECT_TRUE(WU_closeProcess(id, false, 10000));
    EXPECT_EQ(exitCodeOf(process, 10000), (DWORD)CHILD_CLOSED);
    CloseHandle(process);
}

TEST(CloseProcess, WithoutWindowsItTimesOutThenForceEndsIt)
{
    HANDLE process = WU_runCommand(childCommand("wutil-sleep", 20000).c_str(), false);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    DWORD id = GetProcessId(process);
    DWORD start = GetTickCount();
    EXPECT_FALSE(WU_closeProcess(id, false, 300));
    EXPECT_GE(GetTickCount() - start, 250u);
    EXPECT_EQ(WaitForSingleObject(process, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(WU_closeProcess(id, true, 0));
    EXPECT_EQ(exitCodeOf(process, 10000), 0u);
    CloseHandle(process);
}

TEST(CloseProcess, UnknownProcess)
{
    const DWORD unknown = 0x7FFFFFF0;
    EXPECT_FALSE(WU_closeProcess(unknown, true, 0));
    EXPECT_FALSE(WU_closeProcess(unknown, false, 100));
}

// ---- Recycle bin

TEST(Recycle, WithoutConfirmationTheFileLeaves)
{
    TempFolder temp(TEMP_TAG);
    std::string path = makeFile(temp, "recycled.txt", "recycle me");
    // Nothing may show; a box would be answered, and counted.
    DialogAnswerer answerer({IDOK});
    EXPECT_TRUE(WU_recycle(path.c_str(), false));
    EXPECT_EQ(answerer.answered(), 0);
    EXPECT_FALSE(fileExists(path));
}

TEST(Recycle, MissingFileFailsSilently)
{
    TempFolder temp(TEMP_TAG);
    DialogAnswerer answerer({IDOK});
    EXPECT_FALSE(WU_recycle(temp.file("missing.txt").c_str(), false));
    EXPECT_EQ(answerer.answered(), 0);
}

TEST(Recycle, WithConfirmationTheUserDecides)
{
    TempFolder temp(TEMP_TAG);
    std::string path = makeFile(temp, "asked.txt", "ask first");
    {
        DialogAnswerer answerer({IDNO});
        EXPECT_FALSE(WU_recycle(path.c_str(), true));
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 1);
        EXPECT_TRUE(fileExists(path));
    }
    {
        DialogAnswerer answerer({IDYES});
        EXPECT_TRUE(WU_recycle(path.c_str(), true));
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 1);
        EXPECT_FALSE(fileExists(path));
    }
}

// ---- Long path names and file times

TEST(LongPathName, FromTheShortForm)
{
    TempFolder temp(TEMP_TAG);
    std::string longPath = makeFile(temp, "a rather long file name.text", "x");
    char shortPath[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA(longPath.c_str(), shortPath, sizeof shortPath), 0u);
    ASSERT_NE(longPath, shortPath);

    AssertCapture capture;
    tstr result;
    EXPECT_TRUE(WU_getLongPathName(shortPath, result));
    EXPECT_EQ(_stricmp(result.c_str(), longPath.c_str()), 0) << result.c_str();

    // A result too small at first grows.
    tstrBuf<8> small;
    EXPECT_TRUE(WU_getLongPathName(shortPath, small));
    EXPECT_EQ(_stricmp(small.c_str(), longPath.c_str()), 0) << small.c_str();

    // The path and the result may be the same string.
    tstrBuf<8> same(shortPath);
    EXPECT_TRUE(WU_getLongPathName(same, same));
    EXPECT_EQ(_stricmp(same.c_str(), longPath.c_str()), 0) << same.c_str();
    EXPECT_EQ(capture.count(), 0);
}

TEST(LongPathName, MissingPathIsGivenBack)
{
    const char* missing = "C:\\no\\such\\folder\\file with a long name.text";
    tstr result("old");
    EXPECT_FALSE(WU_getLongPathName(missing, result));
    EXPECT_STREQ(result.c_str(), missing);

    tstr same(missing);
    EXPECT_FALSE(WU_getLongPathName(same, same));
    EXPECT_STREQ(same.c_str(), missing);
}

TEST(FileTimes, ReadBack)
{
    TempFolder temp(TEMP_TAG);
    std::string path = makeFile(temp, "times.txt", "t");
    SYSTEMTIME written = {2001, 2, 6, 3, 4, 5, 6, 0};
    SYSTEMTIME accessed = {2002, 3, 1, 4, 5, 6, 7, 0};
    FILETIME writeTime, accessTime;
    SystemTimeToFileTime(&written, &writeTime);
    SystemTimeToFileTime(&accessed, &accessTime);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, &accessTime, &writeTime));
    CloseHandle(file);

    FILETIME creation = {1, 1}, lastAccess = {1, 1}, lastWrite = {1, 1};
    EXPECT_TRUE(WU_getFileTimes(path.c_str(), &creation, &lastAccess, &lastWrite));
    EXPECT_EQ(CompareFileTime(&lastWrite, &writeTime), 0);
    EXPECT_EQ(CompareFileTime(&lastAccess, &accessTime), 0);
    EXPECT_TRUE(creation.dwLowDateTime != 0 || creation.dwHighDateTime != 0);

    // Any output may be left out; a pattern names no entry (it would give the
    // times of whichever entry matched first).
    FILETIME onlyWrite = {0, 0};
    EXPECT_TRUE(WU_getFileTimes(path.c_str(), nullptr, nullptr, &onlyWrite));
    EXPECT_EQ(CompareFileTime(&onlyWrite, &writeTime), 0);
    EXPECT_FALSE(WU_getFileTimes((temp.path() + "\\time?.txt").c_str(), nullptr, nullptr, &onlyWrite));
    EXPECT_TRUE(WU_getFileTimes(path.c_str(), nullptr, nullptr, nullptr));
}

TEST(FileTimes, NothingMatches)
{
    FILETIME creation = {1, 1}, lastAccess = {1, 1}, lastWrite = {1, 1};
    EXPECT_FALSE(WU_getFileTimes("C:\\no\\such\\folder\\file.txt", &creation, &lastAccess, &lastWrite));
    EXPECT_EQ(creation.dwLowDateTime | creation.dwHighDateTime, 0u);
    EXPECT_EQ(lastAccess.dwLowDateTime | lastAccess.dwHighDateTime, 0u);
    EXPECT_EQ(lastWrite.dwLowDateTime | lastWrite.dwHighDateTime, 0u);
}

// ---- Windows folder and versions

TEST(WindowsDirectory, WithoutTrailingBackslash)
{
    const char* folder = WU_getWindowsDirectory();
    ASSERT_NE(folder, nullptr);
    ASSERT_GT(strlen(folder), 2u);
    EXPECT_NE(folder[strlen(folder) - 1], '\\');
    char expected[MAX_PATH] = "";
    GetWindowsDirectoryA(expected, sizeof expected);
    EXPECT_EQ(_strnicmp(folder, expected, strlen(folder)), 0);
    DWORD attributes = GetFileAttributesA(folder);
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(WU_getWindowsDirectory(), folder); // read once
}

TEST(DllVersion, ShellLibraries)
{
    int shell = WU_getDllVersion("shell32.dll");
    int controls = WU_getDllVersion("comctl32.dll");
    EXPECT_GE(shell >> 16, 4) << std::hex << shell;
    EXPECT_GE(controls >> 16, 4) << std::hex << controls;
    EXPECT_EQ(WU_getDllVersion("orvane_no_such_library.dll"), 0);
    EXPECT_EQ(WU_getDllVersion("kernel32.dll"), 0); // no DllGetVersion
}

TEST(WindowsVersion, ClassificationTable)
{
    struct Case {
        DWORD platform, major, minor;
        int family;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0},  // Windows 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1}, // Windows 98
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 1}, // Windows Me
        {VER_PLATFORM_WIN32_WINDOWS, 5, 0, -1}, // another 9x
        {VER_PLATFORM_WIN32_WINDOWS, 3, 95, -1}, {VER_PLATFORM_WIN32_NT, 4, 0, 2},
        {VER_PLATFORM_WIN32_NT, 10, 0, 2},       {3, 5, 0, 3}, // a platform above 2 as it is
    };
    AssertCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(WU_classifyWindowsVersion(c.platform, c.major, c.minor), c.family)
            << c.platform << " " << c.major << "." << c.minor;
    EXPECT_EQ(capture.count(), 0);

    EXPECT_EQ(WU_classifyWindowsVersion(VER_PLATFORM_WIN32s, 3, 10), -1);
    EXPECT_EQ(capture.count(), 1);
}

TEST(WindowsVersion, NtFamily)
{
    WORD version = 0;
    EXPECT_EQ(WU_getWindowsVersion(&version), 2);
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(version, (WORD)((info.dwMajorVersion << 8) | info.dwMinorVersion));
    EXPECT_GE(version >> 8, 4);
    EXPECT_EQ(WU_getWindowsVersion(), 2);
}

TEST(WindowsVersion, Windows98)
{
    TempFolder temp(TEMP_TAG);
    std::string name = "wutil_version_" + std::to_string(GetCurrentProcessId()) + ".exe";
    std::string child = copyTestExe(temp, name.c_str());
    // Without a setting of its own the copy sees the NT family, like this program.
    WORD version = 0;
    int family = WU_getWindowsVersion(&version);
    HANDLE process = WU_runCommand(childCommand("wutil-version", 0, child).c_str(), true);
    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    EXPECT_EQ(exitCodeOf(process, 0), (DWORD)encodeVersion(family, version));
    CloseHandle(process);

    std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY appKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &appKey,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(appKey, "Version", 0, REG_SZ, (const BYTE*)"win98", 6);
    RegCloseKey(appKey);

    // Wine reads the version for a program by its file name.
    process = WU_runCommand(childCommand("wutil-version", 0, child).c_str(), false);
    DWORD code = process == INVALID_HANDLE_VALUE ? 0 : exitCodeOf(process, 30000);
    if (process != INVALID_HANDLE_VALUE) {
        if (code == STILL_ACTIVE)
            TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());

    ASSERT_NE(process, INVALID_HANDLE_VALUE);
    EXPECT_EQ(code, (DWORD)encodeVersion(1, (4 << 8) | 10)) << std::hex << code;
}

// ---- Error texts

TEST(ErrorText, SystemTexts)
{
    char text[512] = "junk";
    EXPECT_TRUE(WU_getErrorText(text, sizeof text, ERROR_FILE_NOT_FOUND));
    EXPECT_GT(strlen(text), 0u);
    std::string notFound = text;

    // 0 means the last error of the thread.
    SetLastError(ERROR_FILE_NOT_FOUND);
    strcpy(text, "junk");
    EXPECT_TRUE(WU_getErrorText(text, sizeof text, 0));
    EXPECT_EQ(notFound, text);

    // Texts with inserts come as they are.
    EXPECT_TRUE(WU_getErrorText(text, sizeof text, ERROR_BAD_EXE_FORMAT));
    EXPECT_GT(strlen(text), 0u);
}

TEST(ErrorText, FailuresGiveAnEmptyText)
{
    char text[512] = "junk";
    EXPECT_FALSE(WU_getErrorText(text, sizeof text, 0x20001234)); // no system text
    EXPECT_STREQ(text, "");
    char small[3] = "ju";
    EXPECT_FALSE(WU_getErrorText(small, sizeof small, ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(small, "");
}

TEST(ErrorText, AssertLastError)
{
    char expected[512] = "";
    WU_getErrorText(expected, sizeof expected, ERROR_ACCESS_DENIED);
    AssertCapture capture;
    SetLastError(ERROR_ACCESS_DENIED);
    WU_assertLastError();
    EXPECT_EQ(capture.count(), 1);
    EXPECT_EQ(capture.last(), expected);
}

// ---- COM and shell shortcuts

namespace {

// Writes a shortcut through the system's own interfaces.
bool writeShortcut(const std::string& path, const char* target, const char* arguments, const char* folder)
{
    IShellLinkA* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target);
    link->SetArguments(arguments);
    link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        saved = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

} // namespace

TEST(Com, InitAndTerm)
{
    EXPECT_TRUE(WU_comInit());
    WU_comTerm();
    WU_comTerm(); // a second call does nothing
}

TEST(ShellLink, ReadsWhatWasWritten)
{
    ComScope com;
    ASSERT_TRUE(com.ok());
    TempFolder temp(TEMP_TAG);
    std::string path = temp.file("shortcut.lnk");
    std::string target = testExe();
    ASSERT_TRUE(writeShortcut(path, target.c_str(), "/flag \"two words\" 100%", temp.path().c_str()));

    AssertCapture capture;
    tShellLink link;
    ASSERT_TRUE(link.isValid());
    EXPECT_TRUE(link.load(path.c_str()));
    tstr text("old");
    EXPECT_TRUE(link.getPath(text));
    EXPECT_EQ(_stricmp(text.c_str(), target.c_str()), 0) << text.c_str();
    EXPECT_TRUE(link.getArguments(text));
    EXPECT_STREQ(text.c_str(), "/flag \"two words\" 100%");
    EXPECT_TRUE(link.getWorkingDirectory(text));
    EXPECT_EQ(_stricmp(text.c_str(), temp.path().c_str()), 0) << text.c_str();
    EXPECT_EQ(capture.count(), 0);
}

TEST(ShellLink, ArgumentsAreCutAt400)
{
    ComScope com;
    TempFolder temp(TEMP_TAG);
    std::string path = temp.file("long.lnk");
    std::string arguments(450, 'a');
    ASSERT_TRUE(writeShortcut(path, testExe().c_str(), arguments.c_str(), temp.path().c_str()));
    tShellLink link;
    ASSERT_TRUE(link.load(path.c_str()));
    tstr text;
    link.getArguments(text);
    EXPECT_EQ(text.length(), 400);
}

TEST(ShellLink, MissingOrGarbageFiles)
{
    ComScope com;
    TempFolder temp(TEMP_TAG);
    std::string garbage = makeFile(temp, "garbage.lnk", "this is not a shortcut at all");
    AssertCapture capture;
    {
        tShellLink link;
        EXPECT_FALSE(link.load((temp.path() + "\\missing.lnk").c_str()));
        tstr text("old");
        EXPECT_FALSE(link.getPath(text));
        EXPECT_STREQ(text.c_str(), "");
    }
    {
        tShellLink link;
        EXPECT_FALSE(link.load(garbage.c_str()));
        tstr text("old");
        EXPECT_FALSE(link.getPath(text));
        EXPECT_STREQ(text.c_str(), "");
    }
    EXPECT_EQ(capture.count(), 0);
}

TEST(ShellLink, WithoutComEveryQueryFails)
{
    bool valid = true, loaded = true, gotPath = true, gotArguments = true, gotFolder = true;
    std::string path = "old", arguments = "old", folder = "old";
    std::thread thread([&] {
        tShellLink link;
        valid = link.isValid();
        loaded = link.load("C:\\whatever.lnk");
        tstr text("old");
        gotPath = link.getPath(text);
        path = text.c_str();
        text = "old";
        gotArguments = link.getArguments(text);
        arguments = text.c_str();
        text = "old";
        gotFolder = link.getWorkingDirectory(text);
        folder = text.c_str();
    });
    thread.join();
    EXPECT_FALSE(valid);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(gotPath);
    EXPECT_FALSE(gotArguments);
    EXPECT_FALSE(gotFolder);
    EXPECT_EQ(path, "");
    EXPECT_EQ(arguments, "");
    EXPECT_EQ(folder, "");
}
