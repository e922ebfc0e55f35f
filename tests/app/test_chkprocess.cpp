// The process scanner: the snapshot of the running processes, the problems
// of new, modified, unreadable and doubled executables, paths out of reach,
// the instance counts of logon-time runs, Remove as a termination, the
// migration from the registry, and a whole check run cancelled during the
// process checks.
//
// The program's AppData is a temporary folder of its own (set before any
// folder is computed), so Orvane.ini and Orvane.log are this test's own. The
// processes checked are copies of a small program (orvane_sleeper) under
// names of the tests, started from temporary folders and ended by each test.
#include "scan/activeSetup.h"
#include "scan/chkBits.h"
#include "scan/chkFile.h"
#include "scan/chkIni.h"
#include "scan/chkProcess.h"
#include "scan/chkRegistry.h"
#include "scan/chkShortcuts.h"
#include "scan/chkTask.h"
#include "scan/chkTaskFiles.h"
#include "scan/chkWmi.h"
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "scanners.h"
#include "ui/ui.h"

#include "hashcode/sha1.h"
#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include "app_data.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// This program's own AppData, with a vorn.ini that logs reports instead of
// showing boxes.
const std::string g_appData = useOwnAppData("orvane_chkprocess");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The library is up for the whole program: the scanners' profiles need the
// ini cache, their texts the catalogue, and Remove the Ui's message box.
class ProcessEnvironment : public testing::Environment {
public:
    static Ui* s_ui; // the user interface of every TestMain
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
        s_ui = new Ui();
    }
    void TearDown() override
    {
        delete s_ui;
        s_ui = nullptr;
        EXPECT_EQ(TCOUNT::typeCount(TC_PROCESS_INFO), 0);
        EXPECT_EQ(TCOUNT::typeCount(TC_PROBLEM), 0);
        VORN_Term();
    }
};

Ui* ProcessEnvironment::s_ui = nullptr;
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

// ---- Processes of the tests

std::string longPath(const std::string& path)
{
    tstr result;
    WU_getLongPathName(path.c_str(), result);
    return result.c_str();
}

std::string digestOf(const std::string& path)
{
    tHashCodeSha1 hash;
    if (!hash.hashFile(path.c_str()))
        return "";
    char digest[tHashCode::HEX_DIGEST_SIZE];
    hash.getHexDigest(digest, sizeof digest);
    return digest;
}

// A copy of the small program named `name` in `folder`; its long path.
std::string copySleeper(const TempFolder& folder, const char* name)
{
    std::string path = folder.file(name);
    EXPECT_TRUE(CopyFileA(ORVANE_SLEEPER, path.c_str(), FALSE)) << ORVANE_SLEEPER << " to " << path;
    return longPath(path);
}

// A started copy of the small program, ended at the latest when the object
// goes (declare it after the folder it runs from).
class TestProcess {
public:
    TestProcess() : m_info() {}
    explicit TestProcess(const std::string& path) : m_info() { start(path); }
    ~TestProcess() { end(); }

    // Starts it and waits (5 s at most) until its module list can be read.
    bool start(const std::string& path)
    {
        end();
        std::string commandLine = "\"" + path + "\" 120";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &m_info)) {
            ADD_FAILURE() << "cannot start " << path << " (" << GetLastError() << ")";
            m_info = PROCESS_INFORMATION();
            return false;
        }
        for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(20)) {
            HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_info.dwProcessId);
            if (modules == INVALID_HANDLE_VALUE)
                continue;
            MODULEENTRY32 module;
            module.dwSize = sizeof module;
            bool ready = Module32First(modules, &module) != FALSE;
            CloseHandle(modules);
            if (ready)
                return true;
        }
        ADD_FAILURE() << path << " did not start within 5 s";
        return false;
    }

    // Terminates it (when it still runs) and waits for its end, 5 s at most.
    void end()
    {
        if (m_info.hProcess == nullptr)
            return;
        TerminateProcess(m_info.hProcess, 0);
        WaitForSingleObject(m_info.hProcess, 5000);
        CloseHandle(m_info.hProcess);
        CloseHandle(m_info.hThread);
        m_info = PROCESS_INFORMATION();
    }

    bool isRunning() const
    {
        return m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
    }
    // True when it ends within `timeoutMs`.
    bool waitEnded(DWORD timeoutMs) const
    {
        return m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, timeoutMs) == WAIT_OBJECT_0;
    }
    DWORD pid() const { return m_info.dwProcessId; }

private:
    TestProcess(const TestProcess&);
    PROCESS_INFORMATION m_info;
};

// ---- The snapshot

void clearSnapshot()
{
    tProfile settings(PF_INI, nullptr, nullptr);
    settings.deleteKey("progSnapshot", true);
}

std::string snapshotText(const char* section, const char* value)
{
    tProfile profile(PF_INI, (std::string("progSnapshot\\") + section).c_str(), nullptr);
    tstr text;
    profile.getString(value, text, "");
    return text.c_str();
}

int snapshotInt(const char* section, const char* value, int defaultValue = -1)
{
    std::string path = "progSnapshot";
    if (section != nullptr)
        path = path + "\\" + section;
    tProfile profile(PF_INI, path.c_str(), nullptr);
    int number = defaultValue;
    profile.getInt(value, &number, defaultValue);
    return number;
}

void setSnapshotInt(const char* section, const char* value, int number)
{
    std::string path = "progSnapshot";
    if (section != nullptr)
        path = path + "\\" + section;
    tProfile profile(PF_INI, path.c_str(), nullptr);
    profile.setInt(value, number);
}

// ---- The reporter and the scanner

// Main as the reporter of the tests: it records the areas started, never
// sleeps, and can cancel the run at the first pause inside an area.
class TestMain : public Main {
public:
    explicit TestMain(bool logon = false) : Main(ProcessEnvironment::s_ui)
    {
        m_checkingSpeed = 100;
        m_options.logon = logon;
    }

    bool startSnapshot(tProfile& profile, int area, bool force) override
    {
        bool started = Main::startSnapshot(profile, area, force);
        if (started)
            m_started.push_back(area);
        return started;
    }

    std::vector<int> m_started; // the areas started, in order
    int m_abortInArea = 0;      // cancels at the first pacing step in this area

protected:
    // Every step of progress reads the pacing clock, also at full speed,
    // where no pause is made.
    DWORD _tickCount() override
    {
        if (m_abortInArea != 0 && m_currentArea == m_abortInArea) {
            m_aborted = true;
            m_incomplete = true;
        }
        return Main::_tickCount();
    }
    void _sleep(DWORD) override {}
};

// The scanner with paths the tests choose for some names: a path to give,
// or none (the path cannot be obtained), or none after ending the process
// (it ended between the list and the lookup).
class TestScanner : public ProcessScanner {
public:
    using ProcessScanner::ProcessScanner;

    struct Path {
        std::string path; // "" : the path cannot be obtained
        bool endFirst;    // the process is ended before the lookup
    };
    std::map<std::string, Path, NoCaseLess> m_paths;

    static void normalize(tstr& path, tstr& name) { _normalizePath(path, name); }

protected:
    bool _getProcessPath(DWORD pid, DWORD moduleId, tstr& name, tstr& path) override
    {
        auto found = m_paths.find(tsplitPath(name));
        if (found == m_paths.end())
            return ProcessScanner::_getProcessPath(pid, moduleId, name, path);
        if (found->second.endFirst) {
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            if (process != nullptr) {
                TerminateProcess(process, 0);
                WaitForSingleObject(process, 5000);
                CloseHandle(process);
            }
        }
        path = found->second.path.c_str();
        return !path.isEmpty();
    }
};

// One check of the processes: the reporter and the scanner live as long as
// the object, so that the problems can be applied afterwards.
struct ProcessRun {
    explicit ProcessRun(bool logon = false, bool debugPrivilege = false) : main(logon), scanner(main)
    {
        main.m_options.debugPrivilege = debugPrivilege;
    }

    void run() { scanner.run(); }

    // The problems of the run about the process `name`.
    std::vector<Problem*> about(const char* name) const
    {
        std::vector<Problem*> found;
        for (Problem* problem : main.m_problems)
            if (lstrcmpiA(problem->m_texts[PROCESS_TEXT_NAME], name) == 0)
                found.push_back(problem);
        return found;
    }

    // Sets the action and asks the scanner to carry it out.
    bool apply(Problem* problem, int action)
    {
        return problem->setAction(action) && scanner.applyAction(problem);
    }

    TestMain main;
    TestScanner scanner;
};

std::string describe(const std::vector<Problem*>& problems)
{
    std::ostringstream text;
    for (const Problem* problem : problems)
        text << "\n  [" << problem->m_helpTopic << "] " << problem->m_item.c_str() << " : "
             << problem->m_description.c_str();
    return text.str();
}

std::string formatted(int id, const std::string& a)
{
    tstr text;
    text.format(msg(id), a.c_str());
    return text.c_str();
}

std::string formatted(int id, const std::string& a, const std::string& b)
{
    tstr text;
    text.format(msg(id), a.c_str(), b.c_str());
    return text.c_str();
}

// Records a fresh snapshot of what runs now; the run reports nothing.
void recordSnapshot(TestScanner* paths = nullptr, bool debugPrivilege = false)
{
    clearSnapshot();
    ProcessRun run(false, debugPrivilege);
    if (paths != nullptr)
        run.scanner.m_paths = paths->m_paths;
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_PROCESSES});
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
}

} // namespace

// ---- Snapshot

TEST(ProcessScanner, FirstRunRecordsEveryProcessSilentlyAndSecondRunReportsNothing)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_first.exe");
    TestProcess process(path);

    clearSnapshot();
    {
        ProcessRun run;
        run.run();
        EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_PROCESSES});
        EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
        const ProcessInfo* info = run.scanner.find("orvtest_first.exe");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_count, 1);
        EXPECT_EQ(info->m_pid1, process.pid());
        EXPECT_GT(run.scanner.entryCount(), 1u);
    }
    EXPECT_EQ(snapshotText("orvtest_first.exe", "exePath"), path);
    EXPECT_EQ(snapshotText("orvtest_first.exe", "hashcode"), digestOf(path));
    EXPECT_EQ(snapshotText("orvtest_first.exe", "hashcode").size(), 40u);
    // Wine's own processes are recorded too.
    EXPECT_NE(snapshotText("services.exe", "exePath"), "");

    ProcessRun second;
    second.run();
    EXPECT_TRUE(second.main.m_problems.empty()) << describe(second.main.m_problems);
}

TEST(ProcessScanner, NewProcessIsReportedWithItsInstances)
{
    struct Case {
        int instances;
        const char* description;
    } cases[] = {
        {1, "Process detected for the first time"},
        {3, "Process detected for the first time (3 instances)"},
    };
    for (const Case& c : cases) {
        recordSnapshot();
        TempFolder folder("orvproc");
        std::string path = copySleeper(folder, "orvtest_new.exe");
        std::vector<std::unique_ptr<TestProcess>> processes;
        for (int index = 0; index < c.instances; index++)
            processes.emplace_back(new TestProcess(path));

        ProcessRun run;
        run.run();
        std::vector<Problem*> problems = run.about("orvtest_new.exe");
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_PROCESS_NEW);
        EXPECT_EQ(problem->m_helpTopic, HELP_PROCESS_NEW);
        EXPECT_EQ(problem->m_flags, (unsigned)PROBLEM_CAN_REMOVE);
        EXPECT_EQ(problem->m_area, MSG_AREA_PROCESSES);
        EXPECT_STREQ(problem->m_item, formatted(7, "orvtest_new.exe", path).c_str());
        EXPECT_STREQ(problem->m_description, c.description);
        EXPECT_STREQ(problem->m_texts[PROCESS_TEXT_DIGEST], digestOf(path).c_str());
        EXPECT_STREQ(problem->m_texts[PROCESS_TEXT_SNAPSHOT_KEY], "progSnapshot\\orvtest_new.exe");
        // The digest is kept at once; the path once confirmed.
        EXPECT_EQ(snapshotText("orvtest_new.exe", "hashcode"), digestOf(path));
        EXPECT_EQ(snapshotText("orvtest_new.exe", "exePath"), "");
        EXPECT_TRUE(run.apply(problem, ACTION_CONFIRM));
        EXPECT_EQ(snapshotText("orvtest_new.exe", "exePath"), path);
        EXPECT_EQ(snapshotInt("orvtest_new.exe", "nbProcess"), -1) << "no count outside logon time";

        ProcessRun again;
        again.run();
        EXPECT_TRUE(again.about("orvtest_new.exe").empty()) << describe(again.main.m_problems);
    }
}

TEST(ProcessScanner, ExecutableChangedOnDiskWhileItRuns)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_changed.exe");
    TestProcess process(path);
    recordSnapshot();
    std::string before = digestOf(path);

    // A running executable cannot be written, but it can be renamed and
    // another file put in its place, as an installer (or worse) does.
    std::string moved = path + ".old";
    ASSERT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
    ASSERT_TRUE(writeFile(path, readFile(moved) + "changed"));
    std::string after = digestOf(path);
    ASSERT_NE(before, after);

    ProcessRun run;
    run.run();
    std::vector<Problem*> problems = run.about("orvtest_changed.exe");
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    Problem* problem = problems[0];
    EXPECT_EQ(problem->m_kind, (unsigned)KIND_PROCESS_MODIFIED);
    EXPECT_EQ(problem->m_helpTopic, HELP_PROCESS_MODIFIED);
    EXPECT_EQ(problem->m_flags, (unsigned)PROBLEM_CAN_REMOVE);
    EXPECT_STREQ(problem->m_item, formatted(7, "orvtest_changed.exe", path).c_str());
    EXPECT_STREQ(problem->m_description, msg(9));
    EXPECT_STREQ(problem->m_texts[PROCESS_TEXT_DIGEST], after.c_str());
    EXPECT_EQ(snapshotText("orvtest_changed.exe", "hashcode"), before) << "kept until confirmed";

    EXPECT_TRUE(run.apply(problem, ACTION_CONFIRM));
    EXPECT_EQ(snapshotText("orvtest_changed.exe", "hashcode"), after);
    ProcessRun again;
    again.run();
    EXPECT_TRUE(again.about("orvtest_changed.exe").empty()) << describe(again.main.m_problems);
    process.end();
}

TEST(ProcessScanner, MovedExecutableIsReportedOnceWithTheNewPath)
{
    TempFolder first("orvproc"), second("orvproc");
    std::string oldPath = copySleeper(first, "orvtest_moved.exe");
    std::string newPath = copySleeper(second, "orvtest_moved.exe");
    writeFile(newPath, readFile(newPath) + "other content");
    TestProcess process(oldPath);
    recordSnapshot();
    process.start(newPath);

    ProcessRun run;
    run.run();
    std::vector<Problem*> problems = run.about("orvtest_moved.exe");
    // Another path with another content: the move says it all.
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_PROCESS_MOVED);
    EXPECT_STREQ(problems[0]->m_item, formatted(7, "orvtest_moved.exe", oldPath).c_str());
    EXPECT_STREQ(problems[0]->m_description, formatted(8, newPath).c_str());
    EXPECT_TRUE(run.apply(problems[0], ACTION_CONFIRM));
    EXPECT_EQ(snapshotText("orvtest_moved.exe", "exePath"), newPath);
    EXPECT_EQ(snapshotText("orvtest_moved.exe", "hashcode"), digestOf(newPath));

    ProcessRun again;
    again.run();
    EXPECT_TRUE(again.about("orvtest_moved.exe").empty()) << describe(again.main.m_problems);
    process.end();
}

// ---- Two executables under one name, and Remove

TEST(ProcessScanner, SameNameFromAnotherFolderAndRemoveEndsThatInstanceOnly)
{
    TempFolder accepted("orvproc"), other("orvproc");
    std::string acceptedPath = copySleeper(accepted, "orvtest_twice.exe");
    std::string otherPath = copySleeper(other, "orvtest_twice.exe");
    TestProcess first(acceptedPath);
    recordSnapshot();
    // The other one is listed first: the instance of the accepted path is
    // still the one named by the item.
    first.end();
    TestProcess second(otherPath);
    first.start(acceptedPath);

    ProcessRun run;
    run.run();
    std::vector<Problem*> problems = run.about("orvtest_twice.exe");
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    Problem* problem = problems[0];
    EXPECT_EQ(problem->m_kind, (unsigned)KIND_PROCESS_TWO_PATHS);
    EXPECT_EQ(problem->m_helpTopic, HELP_PROCESS_TWO_PATHS);
    EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE));
    EXPECT_STREQ(problem->m_item, formatted(7, "orvtest_twice.exe", acceptedPath).c_str());
    EXPECT_STREQ(problem->m_description, formatted(10, otherPath).c_str());
    EXPECT_FALSE(problem->setAction(ACTION_CONFIRM));

    // Remove asks its warning first (the review asks it), and then ends the
    // process of the other path alone.
    ASSERT_TRUE(problem->setAction(ACTION_REMOVE));
    const char* question = run.scanner.actionQuestion(*problem);
    ASSERT_NE(question, nullptr);
    EXPECT_NE(std::string(question).find("CAUTION"), std::string::npos) << question;
    EXPECT_TRUE(run.apply(problem, ACTION_REMOVE));
    EXPECT_TRUE(second.waitEnded(5000));
    EXPECT_TRUE(first.isRunning());
}

TEST(ProcessScanner, RemoveRefusesAProcessThatIsNoLongerTheOneReported)
{
    recordSnapshot();
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_gone.exe");
    TestProcess process(path);
    ProcessRun run;
    run.run();
    std::vector<Problem*> problems = run.about("orvtest_gone.exe");
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    process.end();

    EXPECT_FALSE(run.apply(problems[0], ACTION_REMOVE));
}

// ---- Paths that cannot be obtained or read

TEST(ProcessScanner, PathOutOfReachFollowsTheDebugPrivilege)
{
    TempFolder folder("orvproc");
    TestProcess process(copySleeper(folder, "orvtest_hidden.exe"));
    recordSnapshot();

    struct Case {
        bool debugPrivilege;
        bool reported;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        ProcessRun run(false, c.debugPrivilege);
        run.scanner.m_paths["orvtest_hidden.exe"] = {"", false};
        run.run();
        std::vector<Problem*> problems = run.about("orvtest_hidden.exe");
        if (!c.reported) {
            EXPECT_EQ(run.scanner.find("orvtest_hidden.exe"), nullptr);
            EXPECT_TRUE(problems.empty()) << describe(problems);
            continue;
        }
        const ProcessInfo* info = run.scanner.find("orvtest_hidden.exe");
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->m_pathKnown);
        EXPECT_STREQ(info->m_path1, msg(130));
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        EXPECT_EQ(problems[0]->m_helpTopic, HELP_PROCESS_NO_PATH);
        EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_PROCESS_NO_PATH);
        EXPECT_EQ(problems[0]->m_flags, (unsigned)PROBLEM_CAN_REMOVE);
        EXPECT_STREQ(problems[0]->m_item, formatted(6, "orvtest_hidden.exe").c_str());
        EXPECT_STREQ(problems[0]->m_description, msg(18));
        EXPECT_TRUE(run.apply(problems[0], ACTION_CONFIRM));
        EXPECT_EQ(snapshotInt("orvtest_hidden.exe", "flags"), PROCESS_ACCEPT_NO_PATH);

        ProcessRun again(false, true);
        again.scanner.m_paths["orvtest_hidden.exe"] = {"", false};
        again.run();
        EXPECT_TRUE(again.about("orvtest_hidden.exe").empty()) << describe(again.main.m_problems);
    }
}

TEST(ProcessScanner, ProcessThatEndsBeforeItsPathIsReadIsSkipped)
{
    recordSnapshot();
    TempFolder folder("orvproc");
    TestProcess process(copySleeper(folder, "orvtest_brief.exe"));
    ProcessRun run(false, true);
    run.scanner.m_paths["orvtest_brief.exe"] = {"", true};
    run.run();
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(run.scanner.find("orvtest_brief.exe"), nullptr);
    EXPECT_TRUE(run.about("orvtest_brief.exe").empty()) << describe(run.main.m_problems);
}

TEST(ProcessScanner, UnreadableExecutable)
{
    recordSnapshot();
    TempFolder folder("orvproc");
    TestProcess process(copySleeper(folder, "orvtest_locked.exe"));
    const std::string missing = folder.file("missing\\orvtest_locked.exe");

    ProcessRun run;
    run.scanner.m_paths["orvtest_locked.exe"] = {missing, false};
    run.run();
    std::vector<Problem*> problems = run.about("orvtest_locked.exe");
    // Known by name only: it is new, and its file cannot be read.
    ASSERT_EQ(problems.size(), 2u) << describe(run.main.m_problems);
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_PROCESS_UNREADABLE);
    EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_PROCESS_UNREADABLE);
    EXPECT_STREQ(problems[0]->m_item, formatted(7, "orvtest_locked.exe", missing).c_str());
    EXPECT_STREQ(problems[0]->m_description, msg(5));
    EXPECT_EQ(problems[1]->m_helpTopic, HELP_PROCESS_NEW);
    EXPECT_STREQ(problems[1]->m_texts[PROCESS_TEXT_DIGEST], "");
    for (Problem* problem : problems)
        EXPECT_TRUE(run.apply(problem, ACTION_CONFIRM));
    EXPECT_EQ(snapshotInt("orvtest_locked.exe", "flags"), PROCESS_ACCEPT_UNREADABLE);
    EXPECT_EQ(snapshotText("orvtest_locked.exe", "exePath"), missing);
    EXPECT_EQ(snapshotText("orvtest_locked.exe", "hashcode"), "");

    ProcessRun again;
    again.scanner.m_paths["orvtest_locked.exe"] = {missing, false};
    again.run();
    EXPECT_TRUE(again.about("orvtest_locked.exe").empty()) << describe(again.main.m_problems);
}

TEST(ProcessScanner, NativePathsAreNormalised)
{
    std::string windows = WU_getWindowsDirectory();
    std::string services = longPath(windows + "\\system32\\services.exe");
    struct Case {
        std::string path;
        std::string expected; // compared without regard to case
        const char* expectedName;
    } cases[] = {
        {"\\??\\" + windows + "\\system32\\services.exe", services, "services.exe"},
        {"\\SystemRoot\\system32\\services.exe", services, "services.exe"},
        {"\\systemroot\\System32\\services.exe", services, "services.exe"},
        {windows + "\\system32\\services.exe", services, "services.exe"},
        {"\\??\\C:\\orvane\\missing\\tool.exe", "C:\\orvane\\missing\\tool.exe", "tool.exe"},
        {"\\SystemRoot\\orvane\\missing.exe", windows + "\\orvane\\missing.exe", "missing.exe"},
        {"C:\\orvane\\missing\\SystemRoot\\x.exe", "C:\\orvane\\missing\\SystemRoot\\x.exe", "x.exe"},
    };
    for (const Case& c : cases) {
        tstr path(c.path.c_str()), name(tsplitPath(c.path.c_str()));
        TestScanner::normalize(path, name);
        EXPECT_EQ(lstrcmpiA(path, c.expected.c_str()), 0) << c.path << " gave " << path.c_str();
        EXPECT_EQ(lstrcmpiA(name, c.expectedName), 0) << c.path << " gave " << name.c_str();
    }
}

// ---- Instance counts at logon time

TEST(ProcessScanner, LogonRunsRecordThenCompareTheInstanceCounts)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_logon.exe");
    TestProcess one(path);
    recordSnapshot();
    // A recording outside logon time leaves the counts to the next logon run.
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 0);

    // The first logon run records the counts, silently.
    {
        ProcessRun run(true);
        run.run();
        EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_LOGON_PROCESSES});
        EXPECT_TRUE(run.scanner.singleSession());
        EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
    }
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 1);
    EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 1);

    // More instances later: reported, and accepted by Confirm.
    TestProcess two(path), three(path);
    {
        ProcessRun run(true);
        run.run();
        std::vector<Problem*> problems = run.about("orvtest_logon.exe");
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_PROCESS_MORE_INSTANCES);
        EXPECT_EQ(problems[0]->m_helpTopic, HELP_PROCESS_MORE_INSTANCES);
        EXPECT_EQ(problems[0]->m_flags, 0u);
        EXPECT_EQ(problems[0]->m_area, MSG_AREA_LOGON_PROCESSES);
        EXPECT_STREQ(problems[0]->m_item, formatted(7, "orvtest_logon.exe", path).c_str());
        EXPECT_STREQ(problems[0]->m_description,
                     "Number of running instances during logon time changed: 3 instead of 1");
        EXPECT_TRUE(run.apply(problems[0], ACTION_CONFIRM));
        EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 3);
    }

    // Fewer instances are normal; runs outside logon time count nothing.
    two.end();
    three.end();
    for (bool logon : {true, false}) {
        ProcessRun run(logon);
        run.run();
        EXPECT_EQ(run.main.m_started,
                  std::vector<int>{logon ? MSG_AREA_LOGON_PROCESSES : MSG_AREA_PROCESSES});
        EXPECT_TRUE(run.about("orvtest_logon.exe").empty()) << describe(run.main.m_problems);
        EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 3);
    }

    // ResetProcessCountersAtNextLogon: the next logon run records again.
    resetProcessCounters();
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 0);
    {
        ProcessRun run(true);
        run.run();
        EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
    }
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 1);
    EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 1);
}

TEST(ProcessScanner, ResetCountersSettingIsReadAtLogon)
{
    setSnapshotInt(nullptr, "logonTimeSnapshotDone", 1);
    {
        tProfile settings(PF_INI, nullptr, nullptr);
        settings.setInt("ResetProcessCountersAtNextLogon", 1);
    }
    TestMain main(true);
    {
        // The first-run notice and the warning about the settings digest.
        DialogAnswerer answerer({IDOK, IDOK}, 3000);
        main._loadSettings();
        answerer.finish();
    }
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 0);
    tProfile settings(PF_INI, nullptr, nullptr);
    EXPECT_FALSE(settings.hasValue("ResetProcessCountersAtNextLogon"));
}

TEST(ProcessScanner, FirstLogonRunOnAnEmptySnapshotRecordsEverything)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_logon.exe");
    TestProcess one(path), two(path);
    clearSnapshot();
    ProcessRun run(true);
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_LOGON_PROCESSES});
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
    EXPECT_EQ(snapshotText("orvtest_logon.exe", "exePath"), path);
    EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 2);
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 1);
}

// Counts cleared by a run that does not record them again (a recording of
// the area outside logon time, or a cancelled logon run) are recorded at the
// next logon run, rather than compared as counts of 0.
TEST(ProcessScanner, ClearedCountsAreRecordedAgainAtTheNextLogonRun)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_logon.exe");
    TestProcess one(path), two(path);
    struct Case {
        const char* what;
        bool logon;
        bool cancel;
    } cases[] = {{"recording outside logon time", false, false}, {"cancelled logon run", true, true}};
    for (const Case& c : cases) {
        recordSnapshot();
        setSnapshotInt(nullptr, "logonTimeSnapshotDone", c.cancel ? 0 : 1);
        setSnapshotInt("orvtest_logon.exe", "nbProcess", 2);
        if (!c.cancel) {
            tProfile area(PF_INI, "progSnapshot", nullptr);
            area.deleteValue("snapshotDate");
        }
        {
            ProcessRun run(c.logon);
            run.main.m_abortInArea = c.cancel ? MSG_AREA_LOGON_PROCESSES : 0;
            run.run();
            EXPECT_EQ(run.main.m_aborted, c.cancel) << c.what;
        }
        EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 0) << c.what;

        ProcessRun logon(true);
        logon.run();
        EXPECT_TRUE(logon.about("orvtest_logon.exe").empty()) << c.what << describe(logon.main.m_problems);
        EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 2) << c.what;
        EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 1) << c.what;
    }
}

// Recording the counts accepts counts only: an executable changed since the
// last run is still reported.
TEST(ProcessScanner, LogonCountRecordingStillReportsChangedExecutables)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_logon.exe");
    std::string newPath = copySleeper(folder, "orvtest_logonnew.exe");
    TestProcess process(path);
    recordSnapshot();
    std::string moved = path + ".old";
    ASSERT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
    ASSERT_TRUE(writeFile(path, readFile(moved) + "changed"));
    TestProcess newcomer(newPath), newcomer2(newPath);

    ProcessRun run(true);
    run.run();
    std::vector<Problem*> changed = run.about("orvtest_logon.exe");
    ASSERT_EQ(changed.size(), 1u) << describe(run.main.m_problems);
    EXPECT_EQ(changed[0]->m_helpTopic, HELP_PROCESS_MODIFIED);
    std::vector<Problem*> added = run.about("orvtest_logonnew.exe");
    ASSERT_EQ(added.size(), 1u) << describe(run.main.m_problems);
    EXPECT_EQ(added[0]->m_helpTopic, HELP_PROCESS_NEW);
    EXPECT_STREQ(added[0]->m_description, "Process detected for the first time (2 instances)");
    EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 1);
    EXPECT_EQ(snapshotInt(nullptr, "logonTimeSnapshotDone"), 1);
    // Confirming a new process at logon accepts its count too.
    EXPECT_TRUE(run.apply(added[0], ACTION_CONFIRM));
    EXPECT_EQ(snapshotInt("orvtest_logonnew.exe", "nbProcess"), 2);
    EXPECT_EQ(snapshotText("orvtest_logonnew.exe", "exePath"), newPath);
    process.end();
}

TEST(ProcessScanner, TwoSessionsCheckNoInstanceCounts)
{
    // Two sessions' worth of csrss.exe and winlogon.exe (copies of ours).
    TempFolder system("orvproc"), own("orvproc");
    std::string path = copySleeper(own, "orvtest_logon.exe");
    std::string csrss = copySleeper(system, "csrss.exe");
    std::string winlogon = copySleeper(system, "winlogon.exe");
    std::vector<std::unique_ptr<TestProcess>> sessions;
    for (int session = 0; session < 2; session++) {
        sessions.emplace_back(new TestProcess(csrss));
        sessions.emplace_back(new TestProcess(winlogon));
    }
    TestProcess one(path);
    recordSnapshot();

    // Not recorded, and the logon-time snapshot is not marked as taken.
    {
        ProcessRun run(true);
        run.run();
        EXPECT_FALSE(run.scanner.singleSession());
        EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), -1);
        EXPECT_NE(snapshotInt(nullptr, "logonTimeSnapshotDone", 0), 1);
    }
    // Not compared.
    setSnapshotInt(nullptr, "logonTimeSnapshotDone", 1);
    setSnapshotInt("orvtest_logon.exe", "nbProcess", 1);
    TestProcess two(path);
    ProcessRun run(true);
    run.run();
    EXPECT_TRUE(run.about("orvtest_logon.exe").empty()) << describe(run.main.m_problems);
    sessions.clear();
}

// Fewer or more sessions are known before the area is chosen: a logon run
// with several sessions neither logs a recording of the counts nor clears them.
TEST(ProcessScanner, SeveralSessionsAtLogonLogNoRecordingAndKeepTheCounts)
{
    TempFolder system("orvproc"), own("orvproc");
    std::string path = copySleeper(own, "orvtest_logon.exe");
    std::string csrss = copySleeper(system, "csrss.exe");
    std::string winlogon = copySleeper(system, "winlogon.exe");
    std::vector<std::unique_ptr<TestProcess>> sessions;
    for (int session = 0; session < 2; session++) {
        sessions.emplace_back(new TestProcess(csrss));
        sessions.emplace_back(new TestProcess(winlogon));
    }
    TestProcess one(path);
    recordSnapshot();
    setSnapshotInt("orvtest_logon.exe", "nbProcess", 1);
    setSnapshotInt(nullptr, "logonTimeSnapshotDone", 0);
    std::string recording = formatted(MSG_AREA_SNAPSHOT_CREATION, msg(MSG_AREA_LOGON_PROCESSES));
    size_t before = readFile(tAssert::mainLogPath()).size();

    ProcessRun run(true);
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_PROCESSES});
    EXPECT_EQ(snapshotInt("orvtest_logon.exe", "nbProcess"), 1);
    std::string log = readFile(tAssert::mainLogPath());
    EXPECT_EQ(log.find(recording, before), std::string::npos) << log.substr(before);
    sessions.clear();
}

// ---- 64-bit processes

// A snapshot made before the paths were read by image names has none for
// the 64-bit processes (the 32-bit program could not read them): they are
// taken in silently, as a new area is, once.
TEST(ProcessScanner, OnWindows64ASnapshotWithoutImagePathsTakesIn64BitProcessesSilently)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows runs no 64-bit process";
    recordSnapshot(nullptr, true);
    ASSERT_NE(snapshotText("services.exe", "exePath"), "");
    EXPECT_EQ(snapshotInt(nullptr, "imagePaths"), 1);
    {
        tProfile section(PF_INI, "progSnapshot\\services.exe", nullptr);
        section.deleteValue("exePath");
        section.deleteValue("hashcode");
        section.setInt("flags", PROCESS_ACCEPT_NO_PATH);
        tProfile root(PF_INI, "progSnapshot", nullptr);
        root.deleteValue("imagePaths");
    }
    {
        ProcessRun run(false, true);
        run.run();
        const ProcessInfo* services = run.scanner.find("services.exe");
        ASSERT_NE(services, nullptr);
        EXPECT_TRUE(WU_is64BitProcess(services->m_pid1));
        EXPECT_TRUE(run.about("services.exe").empty()) << describe(run.main.m_problems);
    }
    EXPECT_EQ(snapshotText("services.exe", "exePath").empty(), false);
    EXPECT_EQ(snapshotText("services.exe", "hashcode").size(), 40u);
    EXPECT_EQ(snapshotInt(nullptr, "imagePaths"), 1);
}

// ---- Migration from the registry

TEST(ProcessScanner, UpgradeCopiesTheRegistrySnapshotWithDigests)
{
    TempFolder folder("orvproc");
    std::string path = copySleeper(folder, "orvtest_old.exe");
    struct Case {
        const char* version;
        bool migrated;
    } cases[] = {{"1.10", true}, {"1.200", true}, {"1.500", false}, {"1.501", false}};
    for (const Case& c : cases) {
        clearSnapshot();
        {
            tProfile old(0, "progSnapshot\\orvtest_old.exe", nullptr);
            old.setString("exePath", path.c_str());
            old.setString("crc", "1a2b3c4d");
            old.setInt("flags", PROCESS_ACCEPT_UNREADABLE);
        }
        EXPECT_TRUE(ProcessScanner::upgradeSnapshot(c.version));
        {
            tProfile registry(0, nullptr, nullptr);
            registry.deleteKey("progSnapshot", true);
        }
        if (!c.migrated) {
            EXPECT_EQ(snapshotText("orvtest_old.exe", "exePath"), "") << c.version;
            continue;
        }
        EXPECT_EQ(snapshotText("orvtest_old.exe", "exePath"), path) << c.version;
        EXPECT_EQ(snapshotText("orvtest_old.exe", "hashcode"), digestOf(path)) << c.version;
        EXPECT_EQ(snapshotText("orvtest_old.exe", "crc"), "") << c.version;
        EXPECT_EQ(snapshotInt("orvtest_old.exe", "flags"), PROCESS_ACCEPT_UNREADABLE) << c.version;
    }
}

// ---- The whole run

TEST(CheckRun, ScannersRunInTheirFixedOrder)
{
    TestMain main;
    std::vector<Scanner*> scanners;
    createScanners(main, scanners);
    ASSERT_EQ(scanners.size(), 10u);
    EXPECT_NE(dynamic_cast<ProcessScanner*>(scanners[0]), nullptr);
    EXPECT_NE(dynamic_cast<RegistryScanner*>(scanners[1]), nullptr);
    EXPECT_NE(dynamic_cast<ActiveSetupScanner*>(scanners[2]), nullptr);
    EXPECT_NE(dynamic_cast<IniScanner*>(scanners[3]), nullptr);
    EXPECT_NE(dynamic_cast<FileScanner*>(scanners[4]), nullptr);
    EXPECT_NE(dynamic_cast<ShortcutScanner*>(scanners[5]), nullptr);
    EXPECT_NE(dynamic_cast<TaskScanner*>(scanners[6]), nullptr);
    EXPECT_NE(dynamic_cast<TaskFileScanner*>(scanners[7]), nullptr);
    EXPECT_NE(dynamic_cast<WmiScanner*>(scanners[8]), nullptr);
    EXPECT_NE(dynamic_cast<BitsScanner*>(scanners[9]), nullptr);
    for (Scanner* scanner : scanners)
        delete scanner;
}

// The scanners of a run, run as Main::run runs them, start their areas in
// the fixed order of the scanners: processes, registry (with the Active
// Setup versions), ini entries, files, shortcuts, scheduled tasks (with their
// definitions on disk), WMI event subscriptions, BITS jobs.
TEST(CheckRun, AreasStartInTheOrderOfTheScanners)
{
    std::map<int, int> rank = {
        {MSG_AREA_PROCESSES, 0},
        {MSG_AREA_LOGON_PROCESSES, 0},
        {MSG_AREA_STARTUP_KEYS, 1},
        {MSG_AREA_SERVICES_KEYS, 1},
        {MSG_AREA_OTHER_KEYS, 1},
        {MSG_AREA_CUSTOM_KEYS, 1},
        {MSG_AREA_INI_ENTRIES, 2},
        {MSG_AREA_STARTUP_FOLDERS, 3},
        {MSG_AREA_QUICK_FILE_SCAN, 3},
        {MSG_AREA_DEEP_FILE_SCAN, 3},
        {MSG_AREA_SHORTCUTS, 4},
        {MSG_AREA_SCHEDULED_TASKS, 5},
        {MSG_AREA_WMI, 6},
        {MSG_AREA_BITS, 7},
    };
    TestMain main;
    std::vector<Scanner*> scanners;
    createScanners(main, scanners);
    for (Scanner* scanner : scanners)
        scanner->run();
    std::vector<int> ranks;
    for (int area : main.m_started) {
        ASSERT_EQ(rank.count(area), 1u) << "area " << area;
        ranks.push_back(rank[area]);
    }
    ASSERT_FALSE(ranks.empty());
    EXPECT_EQ(ranks.front(), 0);
    EXPECT_EQ(ranks.back(), 7);
    EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end())) << testing::PrintToString(main.m_started);
    for (int scanner = 1; scanner <= 6; scanner++)
        EXPECT_NE(std::find(ranks.begin(), ranks.end(), scanner), ranks.end())
            << "scanner " << scanner << " ran";
    for (Scanner* scanner : scanners)
        delete scanner;
}

TEST(CheckRun, CancelDuringTheProcessChecksStopsTheRun)
{
    recordSnapshot();
    {
        tProfile settings(PF_INI, nullptr, nullptr);
        settings.setInt("TotalNbFiles", 4321);
        tProfile registrySnapshot(PF_INI, "regSnapshot", nullptr);
        registrySnapshot.setInt("TotalNbEntries", 1234);
    }
    std::string log = readFile(tAssert::mainLogPath());

    TestMain main;
    main.m_abortInArea = MSG_AREA_PROCESSES;
    main.run();
    EXPECT_TRUE(main.m_aborted);
    EXPECT_EQ(main.m_started, std::vector<int>{MSG_AREA_PROCESSES});

    std::string added = readFile(tAssert::mainLogPath()).substr(log.size());
    EXPECT_NE(added.find(msg(118)), std::string::npos) << added;
    EXPECT_EQ(added.find("All checks performed"), std::string::npos) << added;
    tProfile registry(PF_READONLY, nullptr, nullptr);
    EXPECT_FALSE(registry.hasValue("checksPending"));
    EXPECT_EQ(snapshotInt(nullptr, "TotalNbFiles"), -1); // not under progSnapshot
    tProfile settings(PF_INI, nullptr, nullptr);
    int total = 0;
    settings.getInt("TotalNbFiles", &total, 0);
    EXPECT_EQ(total, 4321);
    tProfile registrySnapshot(PF_INI, "regSnapshot", nullptr);
    registrySnapshot.getInt("TotalNbEntries", &total, 0);
    EXPECT_EQ(total, 1234);
}
