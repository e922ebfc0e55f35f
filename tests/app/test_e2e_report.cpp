// End-to-end tests of the findings that leave the machine: the real
// orvane.exe, run after run in one AppData folder.
//
//   - The report mode (/report=FILE) runs the checks without a window, writes
//     the findings as JSON (read back here by a reader of the tests), keeps
//     Orvane.ini byte for byte, and what it found is still reported by the
//     next run; its exit codes in a table of cases.
//   - The Event Log: Wine's ReportEventW is a stub that prints its arguments
//     on the debug channel "eventlog" (and "fixme" for the type and the id).
//     The programs this test starts print there, on this test's own standard
//     error, which ctest sends to the file ORVANE_STDERR_LOG names: the test
//     reads the lines each run added. Every event id has its text in the
//     message table of orvane.exe.
//
// The Run key and the startup folder are shared by every test of the prefix:
// what this test adds there is removed again.
#include "driver.h"
#include "program_data.h"
#include "record_readers.h"
#include "remote_window.h"
#include "temp_folder.h"
#include "ui/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD RUN_TIMEOUT_MS = 180000;

const DWORD EXIT_NO_CHECKS = 0x10000000;
const DWORD REPORT_NOTHING_FOUND = 0;
const DWORD REPORT_FINDINGS = 1;
const DWORD REPORT_CANNOT_RUN = 2;

const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char SHELL_FOLDERS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A value name with a comma, quotes and a line break, and a letter of the
// code page beyond ASCII (as UTF-8 here; the code page's byte in the registry).
const char VALUE_NAME_UTF8[] = "Orvane \"E2E\", report\nCaf\xC3\xA9";
const char VALUE_DATA[] = "\"C:\\Program Files\\Fabrikam\\tool.exe\" /quiet";
const char STARTUP_FILE[] = "orvane_e2e_report.cmd";

const char WRONG_LINE[] = "Wrong command line parameter(s)";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ansiOf(const char* utf8)
{
    wchar_t wide[256];
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
    char out[512];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

std::string userStartupFolder()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SHELL_FOLDERS, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    char path[MAX_PATH] = "";
    DWORD size = sizeof path - 1, type = 0;
    LONG rc = RegQueryValueExA(key, "Startup", nullptr, &type, (BYTE*)path, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(path) : std::string();
}

bool setRunValue(const std::string& name, const char* data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, (const BYTE*)data, (DWORD)strlen(data) + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void deleteRunValue(const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

// One ReportEventW call as Wine's debug channels print it.
struct Event {
    unsigned type = 0;
    unsigned id = 0;
    std::vector<std::string> strings; // as the channel prints them: C escapes, no quotes
};

// The events of the text Wine printed: a "fixme:advapi:ReportEventW" line
// with (handle,type,category,id,sid,count,...), then one
// "warn:eventlog:ReportEventW L"..."" line per string.
std::vector<Event> eventsOf(const std::string& text)
{
    std::vector<Event> events;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t call = line.find("advapi:ReportEventW (");
        if (call != std::string::npos) {
            Event event;
            unsigned category = 0;
            char handle[32];
            sscanf(line.c_str() + call + strlen("advapi:ReportEventW ("), "%31[^,],0x%x,0x%x,0x%x", handle,
                   &event.type, &category, &event.id);
            events.push_back(event);
            continue;
        }
        size_t string = line.find("eventlog:ReportEventW L\"");
        if (string != std::string::npos && !events.empty()) {
            std::string quoted = line.substr(string + strlen("eventlog:ReportEventW L\""));
            if (!quoted.empty() && quoted.back() == '\r')
                quoted.pop_back();
            if (!quoted.empty() && quoted.back() == '"')
                quoted.pop_back();
            events.back().strings.push_back(quoted);
        }
    }
    return events;
}

std::string describe(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& event : events) {
        text += std::to_string(event.id) + " type " + std::to_string(event.type) + ":";
        for (const std::string& s : event.strings)
            text += " [" + s + "]";
        text += "\n";
    }
    return text;
}

const Event* findEvent(const std::vector<Event>& events, unsigned id, const std::string& part)
{
    for (const Event& event : events)
        if (event.id == id && (part.empty() || (!event.strings.empty() && has(event.strings[0], part))))
            return &event;
    return nullptr;
}

class Findings : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clearAll();
        s_appData = new TempFolder("e2e_report_appdata");
        s_output = new TempFolder("e2e_report_output");
    }
    static void TearDownTestSuite()
    {
        clearAll();
        delete s_appData;
        delete s_output;
    }
    void SetUp() override
    {
        m_startup = userStartupFolder();
        ASSERT_FALSE(m_startup.empty()) << "no startup folder";
        PD_regSetDword("showAboutBoxAtStartup", 0);
    }
    void TearDown() override
    {
        for (const char* value : {"checksPending", "showAboutBoxAtStartup", "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
    }
    static void clearAll()
    {
        for (const char* value : {"configControl", "checksPending", "version"})
            PD_regDeleteValue(value);
        deleteRunValue(ansiOf(VALUE_NAME_UTF8));
        DeleteFileA((userStartupFolder() + "\\" + STARTUP_FILE).c_str());
    }

    std::string dataFile(const char* name) const { return PD_dataFile(s_appData->path(), name); }
    std::string settings() const { return PD_readFile(dataFile("Orvane.ini")); }
    std::string output(const char* name) const { return s_output->file(name); }
    std::string startupFile() const { return m_startup + "\\" + STARTUP_FILE; }

    // The new text of the standard error file since `from`; empty without one.
    static std::string stderrLog()
    {
        const char* path = getenv("ORVANE_STDERR_LOG");
        return path ? PD_readFile(path) : std::string();
    }

    // Runs orvane.exe to its end with the Event Log's channels on; the
    // review dialog, if one comes, is closed. The events it wrote.
    std::vector<Event> run(const std::string& arguments)
    {
        size_t before = stderrLog().size();
        m_driver.reset(new Driver());
        m_driver->setAppData(s_appData->path());
        m_driver->setVariable("WINEDEBUG", "+eventlog");
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, "e2e-report");
        EXPECT_TRUE(m_driver->run(ORVANE_EXE, arguments, RUN_TIMEOUT_MS))
            << arguments << ": " << m_driver->error() << (m_driver->timedOut() ? " (time-out)" : "");
        std::string text = stderrLog();
        return eventsOf(text.size() > before ? text.substr(before) : std::string());
    }
    // The windows the last run showed, of any thread.
    size_t windowsShown() const { return m_driver->windows().size() + m_driver->passiveWindows().size(); }
    bool reviewShown() const
    {
        for (const DriverWindow& window : m_driver->windows())
            if (GetDlgItem(window.window, IDC_PROBLEM_LIST) != nullptr ||
                window.caption == "Warning from Orvane")
                return true;
        return false;
    }

    // Reads the report at `path`; false (with a failure) when it is no JSON.
    bool readReport(const std::string& path, JsonValue& root)
    {
        std::string text = PD_readFile(path);
        std::string error;
        bool read = readJson(text, root, error);
        EXPECT_TRUE(read) << error << "\n" << text;
        return read;
    }
    static const JsonValue* findingOf(const JsonValue& root, const std::string& part)
    {
        for (const JsonValue& finding : root["findings"].items)
            if (has(finding["item"].string, part))
                return &finding;
        return nullptr;
    }

    static bool eventChannel() { return getenv("ORVANE_STDERR_LOG") != nullptr; }

    static TempFolder* s_appData;
    static TempFolder* s_output;
    std::string m_startup;
    std::unique_ptr<Driver> m_driver;
};

TempFolder* Findings::s_appData = nullptr;
TempFolder* Findings::s_output = nullptr;

} // namespace

// Without a snapshot there is nothing to compare with: the report cannot
// run, and creates nothing.
TEST_F(Findings, ReportWithoutASnapshotCannotRun)
{
    run("/report=" + output("none.json"));
    EXPECT_EQ(m_driver->exitCode(), REPORT_CANNOT_RUN);
    EXPECT_EQ(windowsShown(), 0u);
    EXPECT_FALSE(PD_exists(output("none.json")));
    EXPECT_FALSE(PD_exists(dataFile("Orvane.ini")));
}

// The first run builds the snapshot; its notice is an information event,
// and the run ends with its summary.
TEST_F(Findings, TheFirstRunWritesItsNoticeAndItsSummary)
{
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(s_appData->path())));
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"),
                             "ShowGaugeAtLogon=0\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n"));
    ASSERT_TRUE(PD_writeFile(startupFile(), "one"));
    std::vector<Event> events = run("/vc");
    EXPECT_EQ(m_driver->exitCode(), 0u);
    if (!eventChannel())
        GTEST_SKIP() << "no event channel to read (ORVANE_STDERR_LOG)";
    const Event* notice = findEvent(events, 1006, "");
    ASSERT_NE(notice, nullptr) << describe(events);
    EXPECT_EQ(notice->type, (unsigned)EVENTLOG_INFORMATION_TYPE);
    ASSERT_EQ(notice->strings.size(), 5u);
    EXPECT_TRUE(has(notice->strings[1], "is running for the first time")) << notice->strings[1];
    const Event* summary = findEvent(events, 1000, "");
    ASSERT_NE(summary, nullptr) << describe(events);
    EXPECT_EQ(summary->type, (unsigned)EVENTLOG_INFORMATION_TYPE);
    ASSERT_EQ(summary->strings.size(), 4u);
    EXPECT_EQ(summary->strings[0], "1");
    EXPECT_EQ(summary->strings[2], "complete");
    EXPECT_TRUE(has(summary->strings[3], "Startup keys in registry: 0")) << summary->strings[3];
}

// A new Run value, a changed file and a general warning: the report lists
// them, changes nothing, opens no window; the next run reports them again
// and writes their events.
TEST_F(Findings, ReportListsChangesKeepsNothingAndTheNextRunWritesTheirEvents)
{
    std::string name = ansiOf(VALUE_NAME_UTF8);
    ASSERT_TRUE(setRunValue(name, VALUE_DATA));
    ASSERT_TRUE(PD_writeFile(startupFile(), "two, changed"));
    // Orvane.ini changed from outside: a general warning.
    std::string changed = "HandEdited=1\r\n" + settings();
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"), changed));
    std::string configControl;
    PD_regString("configControl", configControl);

    run("/report=" + output("report.json"));
    EXPECT_EQ(m_driver->exitCode(), REPORT_FINDINGS);
    EXPECT_EQ(windowsShown(), 0u) << "the report opens no window";
    EXPECT_EQ(settings(), changed) << "Orvane.ini byte for byte";
    std::string afterReport;
    PD_regString("configControl", afterReport);
    EXPECT_EQ(afterReport, configControl);
    EXPECT_FALSE(PD_regHasValue("checksPending"));

    JsonValue root;
    ASSERT_TRUE(readReport(output("report.json"), root));
    EXPECT_EQ(root["schema"].string, "orvane-findings");
    EXPECT_EQ(root["version"].number, 1);
    EXPECT_TRUE(root["complete"].boolean);
    const JsonValue* value = findingOf(root, "Caf\xC3\xA9");
    ASSERT_NE(value, nullptr) << PD_readFile(output("report.json"));
    EXPECT_TRUE(has((*value)["item"].string, VALUE_NAME_UTF8)) << (*value)["item"].string;
    EXPECT_EQ((*value)["kind"].string, "created");
    EXPECT_EQ((*value)["area"].string, "Startup keys in registry");
    EXPECT_EQ((*value)["description"].string, std::string("New entry was set to <") + VALUE_DATA + ">");
    EXPECT_EQ((*value)["maker"].string, "Fabrikam");
    const JsonValue* file = findingOf(root, STARTUP_FILE);
    ASSERT_NE(file, nullptr) << PD_readFile(output("report.json"));
    EXPECT_EQ((*file)["kind"].string, "changed");
    const JsonValue* warning = findingOf(root, "General warning");
    ASSERT_NE(warning, nullptr) << PD_readFile(output("report.json"));
    EXPECT_EQ((*warning)["kind"].string, "warning");
    EXPECT_TRUE(has((*warning)["description"].string, "changed outside Orvane"));

    // The same run on demand: the review lists them again; their events.
    std::vector<Event> events = run("/vc");
    EXPECT_EQ(m_driver->exitCode(), 0u);
    EXPECT_TRUE(reviewShown());
    if (!eventChannel())
        GTEST_SKIP() << "no event channel to read (ORVANE_STDERR_LOG)";
    // Wine prints the strings with C escapes.
    const Event* created = findEvent(events, 1001, "Orvane \\\"E2E\\\"");
    ASSERT_NE(created, nullptr) << describe(events);
    EXPECT_EQ(created->type, (unsigned)EVENTLOG_WARNING_TYPE);
    ASSERT_EQ(created->strings.size(), 5u);
    EXPECT_TRUE(has(created->strings[0], "report\\nCaf")) << created->strings[0];
    EXPECT_EQ(
        created->strings[1],
        std::string("New entry was set to <\\\"C:\\\\Program Files\\\\Fabrikam\\\\tool.exe\\\" /quiet>"));
    EXPECT_EQ(created->strings[2], "Startup keys in registry");
    EXPECT_EQ(created->strings[3], "Fabrikam");
    const Event* modified = findEvent(events, 1002, STARTUP_FILE);
    ASSERT_NE(modified, nullptr) << describe(events);
    EXPECT_EQ(modified->strings[2], "Startup folders in Start menu");
    const Event* warned = findEvent(events, 1006, "General warning");
    ASSERT_NE(warned, nullptr) << describe(events);
    EXPECT_EQ(warned->type, (unsigned)EVENTLOG_WARNING_TYPE);
    EXPECT_TRUE(has(warned->strings[1], "changed outside Orvane"));
    const Event* summary = findEvent(events, 1000, "");
    ASSERT_NE(summary, nullptr) << describe(events);
    EXPECT_EQ(summary->strings[2], "complete");
    EXPECT_TRUE(has(summary->strings[3], "Startup keys in registry: 1")) << summary->strings[3];
}

// With the option off, a run writes no event.
TEST_F(Findings, TheOptionTurnsTheEventLogOff)
{
    std::string text = settings();
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"), "EventLog=0\r\n" + text));
    ASSERT_TRUE(PD_regSetString("configControl", PD_sha1File(dataFile("Orvane.ini"))));
    ASSERT_TRUE(PD_writeFile(startupFile(), "three"));
    std::vector<Event> events = run("/vc");
    EXPECT_EQ(m_driver->exitCode(), 0u);
    EXPECT_TRUE(reviewShown()) << "the changed file is still reported";
    EXPECT_TRUE(events.empty()) << describe(events);
}

// The exit codes of the report mode; no case opens a window but the wrong
// command lines, which get the usual message.
TEST_F(Findings, ReportExitCodes)
{
    // Settled: the value and the file gone (a deleted file is not watched by
    // default), nothing new since the last run.
    deleteRunValue(ansiOf(VALUE_NAME_UTF8));
    DeleteFileA(startupFile().c_str());
    run("/vc");
    struct Case {
        const char* name;
        std::string arguments;
        DWORD exitCode;
        const char* box; // the text of the one message box, or null for none
        std::function<void()> before;
        std::function<void()> after;
    };
    HANDLE held = INVALID_HANDLE_VALUE;
    auto hold = [&](const std::string& path) {
        held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << path;
    };
    auto release = [&] {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    };
    std::string ini = dataFile("Orvane.ini");
    const Case CASES[] = {
        {"nothing found", "/report=" + output("quiet.json"), REPORT_NOTHING_FOUND, nullptr, nullptr, nullptr},
        {"a finding", "/report=" + output("found.json"), REPORT_FINDINGS, nullptr,
         [&] { ASSERT_TRUE(PD_writeFile(startupFile(), "four")); }, nullptr},
        {"another instance", "/report=" + output("other.json"), REPORT_CANNOT_RUN, nullptr,
         [&] { hold(dataFile("orvane.tmp")); }, release},
        {"unreadable settings", "/report=" + output("unreadable.json"), REPORT_CANNOT_RUN, nullptr,
         [&] { hold(ini); }, release},
        {"a file that cannot be written", "/report=" + output("no_such_folder\\out.json"), REPORT_CANNOT_RUN,
         nullptr, nullptr, nullptr},
        {"a quoted file name with a blank", "/report=\"" + output("with blank.json") + "\"", REPORT_FINDINGS,
         nullptr, nullptr, nullptr},
        {"no file", "/report", EXIT_NO_CHECKS, WRONG_LINE, nullptr, nullptr},
        {"an empty file name", "/report=", EXIT_NO_CHECKS, WRONG_LINE, nullptr, nullptr},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string before = settings();
        if (c.before)
            c.before();
        run(c.arguments);
        if (c.after)
            c.after();
        EXPECT_EQ(m_driver->exitCode(), c.exitCode);
        if (c.box == nullptr) {
            EXPECT_EQ(windowsShown(), 0u);
        } else {
            ASSERT_EQ(m_driver->windows().size(), 1u);
            EXPECT_TRUE(has(m_driver->windows()[0].text, c.box)) << m_driver->windows()[0].text;
        }
        EXPECT_EQ(settings(), before);
    }
    JsonValue root;
    ASSERT_TRUE(readReport(output("quiet.json"), root));
    EXPECT_TRUE(root["findings"].items.empty()) << PD_readFile(output("quiet.json"));
    ASSERT_TRUE(readReport(output("found.json"), root));
    EXPECT_NE(findingOf(root, STARTUP_FILE), nullptr) << PD_readFile(output("found.json"));
    ASSERT_TRUE(readReport(output("with blank.json"), root));
    EXPECT_FALSE(PD_exists(output("other.json")));
    EXPECT_FALSE(PD_exists(output("unreadable.json")));
}

// "-" writes the report to the standard output.
TEST_F(Findings, ReportToTheStandardOutput)
{
    std::string path = output("stdout.json");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string environment;
    for (const char* p = GetEnvironmentStringsA(); *p; p += strlen(p) + 1)
        if (_strnicmp(p, "APPDATA=", 8) != 0)
            environment += std::string(p) + '\0';
    environment += "APPDATA=" + s_appData->path() + '\0';
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = std::string("\"") + ORVANE_EXE + "\" /report=-";
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, &environment[0], nullptr,
                               &startup, &process));
    CloseHandle(file);
    DWORD waited = WaitForSingleObject(process.hProcess, RUN_TIMEOUT_MS);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 99);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_TRUE(exitCode == REPORT_NOTHING_FOUND || exitCode == REPORT_FINDINGS) << exitCode;
    JsonValue root;
    ASSERT_TRUE(readReport(path, root));
    EXPECT_EQ(root["schema"].string, "orvane-findings");
    EXPECT_EQ(root["findings"].items.empty(), exitCode == REPORT_NOTHING_FOUND);
}

// Every event id has its English text in the message table of orvane.exe,
// the insertion strings put in.
TEST_F(Findings, EachEventIdHasItsTextInTheProgram)
{
    HMODULE program = LoadLibraryExA(ORVANE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << GetLastError();
    struct Case {
        DWORD id;
        const char* text;
    };
    const Case CASES[] = {
        {1000, "Orvane checked this computer: S1 finding(s) in S2 second(s); the run was S3."},
        {1001, "Orvane found a new item."},
        {1002, "Orvane found a changed item."},
        {1003, "Orvane found that an item was deleted."},
        {1004, "Orvane found a disabled item."},
        {1005, "Orvane detected a process to look at."},
        {1006, "Orvane warns: S2"},
    };
    const char* strings[] = {"S1", "S2", "S3", "S4", "S5"};
    for (const Case& c : CASES) {
        char* text = nullptr;
        DWORD length = FormatMessageA(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
            program, c.id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), (char*)&text, 0, (va_list*)strings);
        ASSERT_GT(length, 0u) << c.id << ": error " << GetLastError();
        std::string message(text, length);
        LocalFree(text);
        EXPECT_EQ(message.compare(0, strlen(c.text), c.text), 0) << c.id << ": " << message;
        if (c.id != 1000) {
            EXPECT_TRUE(has(message, "Item: S1") && has(message, "Area: S3") && has(message, "S5"))
                << message;
        }
    }
    FreeLibrary(program);
}
