// The scheduled-task scanner: the snapshot of the tasks, new tasks, changed
// programs and parameters, vanished tasks, the startup review, and a
// scheduler that cannot be reached.
//
// The tasks are created through ITaskScheduler by the tests themselves and
// deleted afterwards; the Task Scheduler service must run (the test script
// starts it, and the tests start it with "net start schedule" when they
// find it stopped). The program's AppData is a temporary folder of its own,
// so Orvane.ini is this test's own.
#include "chkTask.h"
#include "main.h"
#include "messages.h"
#include "problem.h"

#include "t_central.h"
#include "t_count.h"
#include "tprofile.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <initguid.h>
#include <mstask.h>
#include <objbase.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_chktask");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The error of CoCreateInstance when the Task Scheduler service is stopped.
const HRESULT SERVICE_NOT_RUNNING = (HRESULT)0x80041315;

class TaskEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        EXPECT_EQ(TCOUNT::typeCount(TC_PROBLEM), 0);
        VORN_Term();
    }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TaskEnvironment);

std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Runs a command line and waits for its end, `timeoutMs` at most.
bool runCommand(const char* commandLine, DWORD timeoutMs)
{
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return false;
    bool ended = WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return ended;
}

// The scheduler as the tests use it: tasks created here are deleted when
// the object goes. Names are given without ".job"; the scanner sees them
// with it.
class Scheduler {
public:
    Scheduler() : m_scheduler(nullptr)
    {
        HRESULT result = _create();
        // Right after the prefix starts the service may not run yet.
        for (int attempt = 0; FAILED(result) && attempt < 3; attempt++) {
            runCommand("net start schedule", 30000);
            Sleep(500);
            result = _create();
        }
        EXPECT_HRESULT_SUCCEEDED(result) << "the Task Scheduler cannot be reached";
    }
    ~Scheduler()
    {
        std::set<std::string> created = m_created;
        for (const std::string& name : created)
            remove(name);
        if (m_scheduler != nullptr)
            m_scheduler->Release();
    }

    bool isValid() const { return m_scheduler != nullptr; }

    bool add(const std::string& name, const char* program, const char* parameters)
    {
        remove(name);
        ITask* task = nullptr;
        if (FAILED(m_scheduler->NewWorkItem(wide(name).c_str(), CLSID_CTask, IID_ITask, (IUnknown**)&task)))
            return false;
        m_created.insert(name);
        bool saved = _set(task, program, parameters);
        task->Release();
        return saved && _waitFor(name, parameters);
    }

    bool change(const std::string& name, const char* program, const char* parameters)
    {
        ITask* task = nullptr;
        if (FAILED(m_scheduler->Activate(wide(name).c_str(), IID_ITask, (IUnknown**)&task)))
            return false;
        bool saved = _set(task, program, parameters);
        task->Release();
        return saved && _waitFor(name, parameters);
    }

    // The scheduler service reads a job file again after each change, and
    // meanwhile the file cannot be deleted: a few attempts, 2 s at most.
    bool remove(const std::string& name)
    {
        m_created.erase(name);
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50)) {
            if (SUCCEEDED(m_scheduler->Delete(wide(name).c_str())))
                return true;
            IUnknown* task = nullptr;
            if (FAILED(m_scheduler->Activate(wide(name).c_str(), IID_ITask, &task)))
                return false; // there is none
            task->Release();
        }
        return false;
    }

private:
    HRESULT _create()
    {
        return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                (void**)&m_scheduler);
    }

    // Until the saved task reads back with its parameters (the service
    // takes the file in its own time), 2 s at most.
    bool _waitFor(const std::string& name, const char* parameters)
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50)) {
            ITask* task = nullptr;
            if (FAILED(m_scheduler->Activate(wide(name).c_str(), IID_ITask, (IUnknown**)&task)))
                continue;
            wchar_t* text = nullptr;
            HRESULT result = task->GetParameters(&text);
            task->Release();
            bool same = SUCCEEDED(result) && wide(parameters) == (text ? text : L"");
            CoTaskMemFree(text);
            if (same)
                return true;
        }
        return false;
    }

    static bool _set(ITask* task, const char* program, const char* parameters)
    {
        if (FAILED(task->SetApplicationName(wide(program).c_str())) ||
            FAILED(task->SetParameters(wide(parameters).c_str())))
            return false;
        IPersistFile* file = nullptr;
        if (FAILED(task->QueryInterface(IID_IPersistFile, (void**)&file)))
            return false;
        bool saved = SUCCEEDED(file->Save(nullptr, TRUE));
        file->Release();
        return saved;
    }

    ITaskScheduler* m_scheduler;
    std::set<std::string> m_created;
};

// A name of this test program's own, so that tasks of other programs (and
// of earlier runs) do not count.
std::string taskName(const char* base)
{
    return std::string("OrvaneTest_") + std::to_string(GetCurrentProcessId()) + "_" + base;
}

std::string jobName(const char* base)
{
    return taskName(base) + ".job";
}

// ---- The snapshot

void clearSnapshot()
{
    tProfile settings(PF_INI, nullptr, nullptr);
    settings.deleteKey("taskSnapshot", true);
}

std::string snapshotText(const std::string& section, const char* value, const char* missing = "(missing)")
{
    tProfile profile(PF_INI, ("taskSnapshot\\" + section).c_str(), nullptr);
    tstr text;
    profile.getString(value, text, missing);
    return text.c_str();
}

bool hasSection(const std::string& section)
{
    tProfile profile(PF_INI, "taskSnapshot", nullptr);
    return profile.hasSubkey(section.c_str());
}

// ---- The reporter and the scanner

class TestMain : public Main {
public:
    TestMain() { m_checkingSpeed = 100; }

    bool startSnapshot(tProfile& profile, int area, bool force) override
    {
        bool started = Main::startSnapshot(profile, area, force);
        if (started)
            m_started.push_back(area);
        return started;
    }
    void endSnapshot() override
    {
        Main::endSnapshot();
        m_ended++;
    }

    std::vector<int> m_started;
    int m_ended = 0;

protected:
    void _sleep(DWORD) override {}
};

// A scheduler whose tasks cannot be listed: the real one, except Enum.
class UnlistableScheduler final : public ITaskScheduler {
public:
    explicit UnlistableScheduler(ITaskScheduler* real) : m_real(real), m_references(1) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITaskScheduler)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_references;
        if (left == 0) {
            m_real->Release();
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetTargetComputer(LPCWSTR computer) override
    {
        return m_real->SetTargetComputer(computer);
    }
    HRESULT STDMETHODCALLTYPE GetTargetComputer(LPWSTR* computer) override
    {
        return m_real->GetTargetComputer(computer);
    }
    HRESULT STDMETHODCALLTYPE Enum(IEnumWorkItems** items) override
    {
        *items = nullptr;
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR name, REFIID iid, IUnknown** unknown) override
    {
        return m_real->Activate(name, iid, unknown);
    }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR name) override { return m_real->Delete(name); }
    HRESULT STDMETHODCALLTYPE NewWorkItem(LPCWSTR name, REFCLSID clsid, REFIID iid,
                                          IUnknown** unknown) override
    {
        return m_real->NewWorkItem(name, clsid, iid, unknown);
    }
    HRESULT STDMETHODCALLTYPE AddWorkItem(LPCWSTR name, IScheduledWorkItem* item) override
    {
        return m_real->AddWorkItem(name, item);
    }
    HRESULT STDMETHODCALLTYPE IsOfType(LPCWSTR name, REFIID iid) override
    {
        return m_real->IsOfType(name, iid);
    }

private:
    ITaskScheduler* m_real;
    ULONG m_references;
};

// The scanner, with a scheduler that can be made unavailable or unable to
// list its tasks.
class TestScanner : public TaskScanner {
public:
    using TaskScanner::TaskScanner;
    HRESULT m_failure = S_OK;  // the error of the scheduler's creation, S_OK for none
    bool m_unlistable = false; // the scheduler's Enum fails

protected:
    HRESULT _createScheduler(ITaskScheduler** scheduler) override
    {
        if (FAILED(m_failure)) {
            *scheduler = nullptr;
            return m_failure;
        }
        HRESULT result = TaskScanner::_createScheduler(scheduler);
        if (SUCCEEDED(result) && m_unlistable)
            *scheduler = new UnlistableScheduler(*scheduler);
        return result;
    }
};

// One check of the tasks; reporter and scanner live as long as the object.
struct TaskRun {
    explicit TaskRun(bool review = false) : scanner(&main) { main.m_review = review; }

    void run() { scanner.run(); }

    // The problems of the run about the task `job` (the name with ".job").
    std::vector<Problem*> about(const std::string& job) const
    {
        std::vector<Problem*> found;
        for (Problem* problem : main.m_problems)
            if (problem->m_texts[0].c_str() == job)
                found.push_back(problem);
        return found;
    }

    // The problems about this program's own tasks.
    std::vector<Problem*> ours() const
    {
        std::string prefix = taskName("");
        std::vector<Problem*> found;
        for (Problem* problem : main.m_problems)
            if (std::string(problem->m_texts[0].c_str()).compare(0, prefix.size(), prefix) == 0)
                found.push_back(problem);
        return found;
    }

    bool confirm(Problem* problem)
    {
        return problem->setAction(ACTION_CONFIRM) && scanner.applyAction(problem);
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

// Records a fresh snapshot of the tasks there are now; nothing is reported.
void recordSnapshot()
{
    clearSnapshot();
    TaskRun run;
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_SCHEDULED_TASKS});
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
}

const char* const PROGRAM = "C:\\OrvaneTest\\tool.exe";
const char* const OTHER_PROGRAM = "C:\\OrvaneTest\\other.exe";

} // namespace

TEST(TaskScanner, FirstRunRecordsEveryTaskSilentlyAndSecondRunReportsNothing)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    ASSERT_TRUE(scheduler.add(taskName("first"), PROGRAM, "/quiet /all"));
    ASSERT_TRUE(scheduler.add(taskName("bare"), PROGRAM, ""));
    recordSnapshot();
    EXPECT_EQ(snapshotText(jobName("first"), "targetApp"), PROGRAM);
    EXPECT_EQ(snapshotText(jobName("first"), "parameters"), "/quiet /all");
    EXPECT_EQ(snapshotText(jobName("bare"), "parameters"), "");

    TaskRun second;
    second.run();
    EXPECT_TRUE(second.main.m_problems.empty()) << describe(second.main.m_problems);
}

TEST(TaskScanner, NewTaskIsReportedAndConfirmed)
{
    struct Case {
        const char* parameters;
        const char* description; // after the program
    } cases[] = {
        {"/quiet /all", " /quiet /all>"}, {"", " >"}, // the blank stays
    };
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    for (const Case& c : cases) {
        recordSnapshot();
        ASSERT_TRUE(scheduler.add(taskName("new"), PROGRAM, c.parameters));

        TaskRun run;
        run.run();
        std::vector<Problem*> problems = run.about(jobName("new"));
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_TASK);
        EXPECT_EQ(problem->m_helpTopic, HELP_TASK_NEW);
        EXPECT_EQ(problem->m_flags, 0u);
        EXPECT_EQ(problem->m_area, MSG_AREA_SCHEDULED_TASKS);
        EXPECT_EQ(std::string(problem->m_item), "Scheduled task \"" + jobName("new") + "\" (created)");
        EXPECT_EQ(std::string(problem->m_description),
                  std::string("New scheduled task: <") + PROGRAM + c.description);
        EXPECT_STREQ(problem->m_texts[1], PROGRAM);
        EXPECT_STREQ(problem->m_texts[2], c.parameters);
        EXPECT_FALSE(hasSection(jobName("new"))) << "nothing is written before Confirm";

        EXPECT_TRUE(run.confirm(problem));
        EXPECT_EQ(snapshotText(jobName("new"), "targetApp"), PROGRAM);
        EXPECT_EQ(snapshotText(jobName("new"), "parameters"), c.parameters);
        TaskRun again;
        again.run();
        EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
        ASSERT_TRUE(scheduler.remove(taskName("new")));
    }
}

TEST(TaskScanner, ChangedProgramOrParameters)
{
    struct Case {
        const char* program;
        const char* parameters;
        const char* description; // null: nothing reported
    } cases[] = {
        {OTHER_PROGRAM, "/quiet /all",
         "Scheduled task was changed to <C:\\OrvaneTest\\other.exe /quiet /all>"},
        {OTHER_PROGRAM, "/loud", "Scheduled task was changed to <C:\\OrvaneTest\\other.exe /loud>"},
        {PROGRAM, "/loud", "Scheduled task parameters were changed to </loud>"},
        {PROGRAM, "", "Scheduled task parameters were changed to <>"},
        {"c:\\orvanetest\\TOOL.EXE", "/QUIET /All", nullptr}, // case only
        {PROGRAM, "/quiet /all", nullptr},
    };
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    for (const Case& c : cases) {
        ASSERT_TRUE(scheduler.add(taskName("changed"), PROGRAM, "/quiet /all"));
        recordSnapshot();
        ASSERT_TRUE(scheduler.change(taskName("changed"), c.program, c.parameters));

        TaskRun run;
        run.run();
        std::vector<Problem*> problems = run.about(jobName("changed"));
        if (c.description == nullptr) {
            EXPECT_TRUE(problems.empty()) << c.program << " " << c.parameters << describe(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_TASK);
        EXPECT_EQ(problem->m_helpTopic, HELP_TASK_CHANGED);
        EXPECT_EQ(problem->m_flags, 0u);
        EXPECT_EQ(std::string(problem->m_item),
                  "Scheduled task \"" + jobName("changed") + "\" (" + PROGRAM + " /quiet /all)");
        EXPECT_STREQ(problem->m_description, c.description);
        EXPECT_STREQ(problem->m_texts[1], c.program);
        EXPECT_STREQ(problem->m_texts[2], c.parameters);

        EXPECT_TRUE(run.confirm(problem));
        EXPECT_EQ(snapshotText(jobName("changed"), "targetApp"), c.program);
        EXPECT_EQ(snapshotText(jobName("changed"), "parameters"), c.parameters);
        TaskRun again;
        again.run();
        EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
    }
}

TEST(TaskScanner, ProgramIsKeptInItsLongForm)
{
    TempFolder folder("orvane task with a long name");
    std::string program = folder.file("a program with a long name.exe");
    ASSERT_TRUE(writeFile(program, "MZ"));
    char shortPath[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA(program.c_str(), shortPath, sizeof shortPath), 0u);
    char longPath[MAX_PATH] = "";
    ASSERT_NE(GetLongPathNameA(program.c_str(), longPath, sizeof longPath), 0u);
    ASSERT_STRNE(shortPath, longPath);

    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    recordSnapshot();
    ASSERT_TRUE(scheduler.add(taskName("long"), shortPath, "x.txt"));
    TaskRun run;
    run.run();
    std::vector<Problem*> problems = run.about(jobName("long"));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    EXPECT_STREQ(problems[0]->m_texts[1], longPath);
}

TEST(TaskScanner, DeletedTaskIsPrunedSilently)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    ASSERT_TRUE(scheduler.add(taskName("kept"), PROGRAM, "a"));
    ASSERT_TRUE(scheduler.add(taskName("gone"), PROGRAM, "b"));
    ASSERT_TRUE(scheduler.add(taskName("gone2"), PROGRAM, "c"));
    recordSnapshot();
    ASSERT_TRUE(hasSection(jobName("gone")));
    ASSERT_TRUE(scheduler.remove(taskName("gone")));
    ASSERT_TRUE(scheduler.remove(taskName("gone2")));

    TaskRun run;
    run.run();
    EXPECT_TRUE(run.ours().empty()) << describe(run.main.m_problems);
    EXPECT_FALSE(hasSection(jobName("gone")));
    EXPECT_FALSE(hasSection(jobName("gone2")));
    EXPECT_TRUE(hasSection(jobName("kept")));
    EXPECT_EQ(snapshotText(jobName("kept"), "parameters"), "a");
}

TEST(TaskScanner, ReviewListsEveryTask)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    ASSERT_TRUE(scheduler.add(taskName("one"), PROGRAM, "/one"));
    ASSERT_TRUE(scheduler.add(taskName("two"), OTHER_PROGRAM, ""));
    recordSnapshot();

    TaskRun run(true);
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_SCHEDULED_TASKS});
    struct Case {
        const char* task;
        std::string description;
    } cases[] = {
        {"one", std::string(PROGRAM) + " /one"},
        {"two", std::string(OTHER_PROGRAM) + " "},
    };
    for (const Case& c : cases) {
        std::vector<Problem*> problems = run.about(jobName(c.task));
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_TASK);
        EXPECT_EQ(problems[0]->m_helpTopic, HELP_TASK_REVIEW);
        EXPECT_EQ(problems[0]->m_flags, (unsigned)PROBLEM_UNCHANGED);
        EXPECT_EQ(std::string(problems[0]->m_item), "Scheduled task \"" + jobName(c.task) + "\"");
        EXPECT_EQ(std::string(problems[0]->m_description), c.description);
    }
    // Every task of the scheduler is listed, ours and any other.
    for (Problem* problem : run.main.m_problems)
        EXPECT_EQ(problem->m_flags & PROBLEM_UNCHANGED, (unsigned)PROBLEM_UNCHANGED) << describe({problem});
}

TEST(TaskScanner, SchedulerUnavailableGivesOneSystemWarning)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    ASSERT_TRUE(scheduler.add(taskName("kept"), PROGRAM, "a"));
    recordSnapshot();

    // The service cannot be stopped under Wine ("net stop schedule" is
    // refused), so the failure of a stopped service is given to the scanner.
    TaskRun run;
    run.scanner.m_failure = SERVICE_NOT_RUNNING;
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_SCHEDULED_TASKS});
    EXPECT_EQ(run.main.m_ended, 1) << "the run goes on";
    ASSERT_EQ(run.main.m_problems.size(), 1u) << describe(run.main.m_problems);
    Problem* warning = run.main.m_problems[0];
    EXPECT_EQ(warning->m_owner, &run.scanner);
    EXPECT_EQ(warning->m_kind, (unsigned)KIND_GENERAL_WARNING);
    EXPECT_EQ(warning->m_helpTopic, HELP_GENERAL_WARNING);
    EXPECT_EQ(warning->m_flags, (unsigned)WARNING_FLAGS);
    EXPECT_STREQ(warning->m_description, "System problem");
    EXPECT_STREQ(warning->m_item, "General warning");
    EXPECT_EQ(warning->m_area, MSG_AREA_SCHEDULED_TASKS);
    // Nothing is pruned from what the scheduler could not tell.
    EXPECT_TRUE(hasSection(jobName("kept")));
}

TEST(TaskScanner, SnapshotIsKeptWhenTheTasksCannotBeListed)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    ASSERT_TRUE(scheduler.add(taskName("kept"), PROGRAM, "a"));
    recordSnapshot();
    ASSERT_TRUE(scheduler.remove(taskName("kept")));

    TaskRun run;
    run.scanner.m_unlistable = true;
    run.run();
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
    EXPECT_TRUE(hasSection(jobName("kept"))) << "not pruned without a listing";

    TaskRun listed;
    listed.run();
    EXPECT_FALSE(hasSection(jobName("kept")));
}

TEST(TaskScanner, CancelledRunSkipsTheArea)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    recordSnapshot();
    ASSERT_TRUE(scheduler.add(taskName("late"), PROGRAM, ""));
    TaskRun run;
    run.main.m_aborted = true;
    run.run();
    EXPECT_TRUE(run.main.m_started.empty());
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
}
