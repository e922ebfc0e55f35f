// The scheduled-task scanner: the snapshot of the tasks, new tasks, changed
// programs and parameters, vanished tasks, the startup review, and a
// scheduler that cannot be reached; the tasks of the Task Scheduler 2.0 in
// every folder, the first run after a snapshot of the 1.0 tasks only, and
// Disable, Enable and Remove on the 2.0 tasks.
//
// The 1.0 tasks are created through ITaskScheduler by the tests themselves
// and deleted afterwards; the Task Scheduler service must run (the test
// script starts it, and the tests start it with "net start schedule" when
// they find it stopped). The 2.0 tasks are registered from XML definitions
// through ITaskService: the system's own where it keeps and lists such a
// task with its actions, otherwise (Wine lists no task and drops actions) a
// scheduler of this test's own that keeps the definitions in memory. The
// program's AppData is a temporary folder of its own, so Orvane.ini is this
// test's own.
#include "scan/chkTask.h"
#include "main.h"
#include "scan/taskCache.h"
#include "model/messages.h"
#include "model/problem.h"
#include "scan/taskService.h"

#include "t_central.h"
#include "t_count.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include "app_data.h"
#include "fake_task_service.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <initguid.h>
#include <mstask.h>
#include <objbase.h>

#include <stdio.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_chktask");
// Initialised at static initialisation after g_appData, in declaration order, so the ini is
// written into the folder just chosen before the environment's SetUp or any test runs; the comma
// expression only gives the call a place to run, and the bool itself is not read below.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The error of CoCreateInstance when the Task Scheduler service is stopped.
const HRESULT SERVICE_NOT_RUNNING = (HRESULT)0x80041315;

// Runs once around all tests: SetUp installs the messages, initialises the library and then COM;
// TearDown undoes them in reverse order and checks in between that no counted Problem object
// outlived its test.
class TaskEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
        // Every ITaskScheduler, ITaskService and registry-free COM call below depends on this
        // single initialisation on the thread that runs the tests.
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        // Taken after COM is released and before VORN_Term, while the TCOUNT counters are still
        // available; a nonzero TC_PROBLEM count means some problem of some TaskRun was not freed.
        EXPECT_EQ(TCOUNT::typeCount(TC_PROBLEM), 0);
        VORN_Term();
    }
};

// gtest owns the environment object; the pointer is kept only so that the registration happens at
// static initialisation, before main runs the tests.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TaskEnvironment);

// Widens char by char, each char becoming one wchar_t, so only ASCII text converts as intended;
// every name, path and XML fragment passed through it in these tests is ASCII.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Runs a command line and waits for its end, `timeoutMs` at most.
bool runCommand(const char* commandLine, DWORD timeoutMs)
{
    // CreateProcessA may write into its command-line buffer, so the constant text is copied into a
    // modifiable string first and &line[0] is passed.
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return false;
    // On timeout the process is terminated and false returned; both handles from CreateProcessA
    // are closed in either case, so nothing leaks per call.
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
    // Creation is tried up to four times in all: once, then after each of three attempts to start
    // the service, each given 30 s and followed by a 0.5 s pause. A final failure is only a
    // non-fatal expectation, so every test checks isValid before going on.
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
        // Iterates a copy because remove erases the name from m_created while the loop is running.
        std::set<std::string> created = m_created;
        for (const std::string& name : created)
            remove(name);
        if (m_scheduler != nullptr)
            m_scheduler->Release();
    }

    bool isValid() const { return m_scheduler != nullptr; }

    bool add(const std::string& name, const char* program, const char* parameters)
    {
        // Deletes any task left under the same name first, so NewWorkItem starts a fresh job
        // instead of meeting an existing one.
        remove(name);
        ITask* task = nullptr;
        if (FAILED(m_scheduler->NewWorkItem(wide(name).c_str(), CLSID_CTask, IID_ITask, (IUnknown**)&task)))
            return false;
        // Recorded before saving, so the destructor deletes the job even when saving or the wait
        // for it fails.
        m_created.insert(name);
        bool saved = _set(task, program, parameters);
        task->Release();
        // Success needs both the save and the read-back: add("x", PROGRAM, "/a") returns true only
        // once activating x yields the parameters "/a", so the scanner never sees a half-written
        // job.
        return saved && _waitFor(name, parameters);
    }

    // Only for an existing job: Activate fails otherwise and false is returned without creating
    // anything; the name is not added to m_created, since add already recorded it.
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
        // Forgotten first, so a job that cannot be deleted here is not tried again by the
        // destructor.
        m_created.erase(name);
        // Each pass tries Delete; when that fails but the job still activates, it sleeps 50 ms and
        // tries again until 2000 ms have passed. The unsigned difference of tick counts stays
        // right across a wrap of GetTickCount.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50)) {
            if (SUCCEEDED(m_scheduler->Delete(wide(name).c_str())))
                return true;
            IUnknown* task = nullptr;
            // A failing Activate is taken to mean the job is already gone, which ends the loop at
            // once.
            if (FAILED(m_scheduler->Activate(wide(name).c_str(), IID_ITask, &task)))
                return false; // there is none
            task->Release();
        }
        return false;
    }

private:
    // Writes straight into m_scheduler; CoCreateInstance sets the out pointer to null on failure,
    // which isValid then reports.
    HRESULT _create()
    {
        return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                (void**)&m_scheduler);
    }

    // Until the saved task reads back with its parameters (the service
    // takes the file in its own time), 2 s at most.
    bool _waitFor(const std::string& name, const char* parameters)
    {
        // Polls every 50 ms until 2000 ms have passed; a failing Activate just skips to the next
        // pass. Expected empty parameters match both an empty text and a null one.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50)) {
            ITask* task = nullptr;
            if (FAILED(m_scheduler->Activate(wide(name).c_str(), IID_ITask, (IUnknown**)&task)))
                continue;
            wchar_t* text = nullptr;
            HRESULT result = task->GetParameters(&text);
            task->Release();
            bool same = SUCCEEDED(result) && wide(parameters) == (text ? text : L"");
            // CoTaskMemFree accepts null, so this line is right also when GetParameters failed and
            // left text null.
            CoTaskMemFree(text);
            if (same)
                return true;
        }
        return false;
    }

    // Sets program and parameters on the work item, then saves it through IPersistFile to its own
    // file (null name, TRUE to keep it current); nothing reaches the scheduler service before
    // Save.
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

    // Null when creation failed; every method except isValid and the destructor dereferences it,
    // so tests stop on !isValid() before calling anything else.
    ITaskScheduler* m_scheduler;
    // Names made by add and not yet removed; the destructor deletes each of them.
    std::set<std::string> m_created;
};

// A name of this test program's own, so that tasks of other programs (and
// of earlier runs) do not count.
std::string taskName(const char* base)
{
    // The process id keeps concurrent and leftover runs apart: base "new" in process 1234 gives
    // "OrvaneTest_1234_new".
    return std::string("OrvaneTest_") + std::to_string(GetCurrentProcessId()) + "_" + base;
}

std::string jobName(const char* base)
{
    // The name under which the scanner reports a 1.0 job and names its snapshot section: taskName
    // plus ".job".
    return taskName(base) + ".job";
}

// Program of the task that systemKeepsTasks registers, lists and deletes again; this code never
// starts that task.
const char* const PROBE_PROGRAM = "C:\\OrvaneTest\\probe.exe";

// One action of a task definition: an executable with its arguments, or a
// COM handler with its data.
struct Action2 {
    // True for an <Exec> action, where first is the Command and second the Arguments; false for a
    // <ComHandler>, where first is the ClassId and second the Data.
    bool exec;
    std::string first;
    std::string second;
};

Action2 exec(const std::string& command, const std::string& arguments)
{
    return {true, command, arguments};
}

Action2 comHandler(const std::string& classId, const std::string& data)
{
    return {false, classId, data};
}

// The parts of a definition besides its actions, as XML: the <Triggers>
// and <Principals> blocks ("" for none) and the settings.
struct Extra {
    // Inserted verbatim before <Settings>, inside the Task element and so in its namespace; it
    // must already be well-formed XML, since taskXml escapes nothing.
    std::string triggers;
    std::string principal;
    // Combined with taskXml's own hidden argument: the task is hidden when either of the two is
    // set.
    bool hidden = false;
    // Written as <Enabled>; false registers the task disabled, which
    // DisabledAndReenabledTasksAreTold uses for its recorded state.
    bool enabled = true;
};

// Builds a version 1.2 definition: the triggers and principals of extra, Settings with Enabled and
// Hidden, then one action element per entry, in the given order. Commands, arguments and data are
// pasted in as they are, so they must hold no XML markup characters such as < or &.
std::wstring taskXml(const std::vector<Action2>& actions, bool hidden, const Extra& extra = Extra())
{
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n";
    xml += wide(extra.triggers) + wide(extra.principal);
    xml += L"  <Settings>\n    <Enabled>";
    xml += extra.enabled ? L"true" : L"false";
    xml += L"</Enabled>\n    <Hidden>";
    // For example hidden=false with extra.hidden=true writes <Hidden>true</Hidden>; both false
    // write false.
    xml += hidden || extra.hidden ? L"true" : L"false";
    // The actions run in the context of the principal id "Author", the id that AS_TESTER and
    // principalAs declare.
    xml += L"</Hidden>\n  </Settings>\n  <Actions Context=\"Author\">\n";
    for (const Action2& action : actions) {
        if (action.exec)
            xml += L"    <Exec><Command>" + wide(action.first) + L"</Command><Arguments>" +
                   wide(action.second) + L"</Arguments></Exec>\n";
        else
            xml += L"    <ComHandler><ClassId>" + wide(action.first) + L"</ClassId><Data>" +
                   wide(action.second) + L"</Data></ComHandler>\n";
    }
    return xml + L"  </Actions>\n</Task>\n";
}

// A BSTR that frees itself.
class Bstr {
public:
    // Owns the BSTR allocated from the wide text and frees it on destruction; a temporary passed
    // to a COM call lives to the end of the full expression, which outlasts the call.
    explicit Bstr(const std::wstring& text) : m_text(SysAllocString(text.c_str())) {}
    ~Bstr() { SysFreeString(m_text); }
    // Converts implicitly, so a Bstr can be passed wherever a BSTR parameter is expected.
    operator BSTR() const { return m_text; }

private:
    // Copy operations are declared and never defined, so no two objects can free the same string.
    Bstr(const Bstr&);
    Bstr& operator=(const Bstr&);
    BSTR m_text;
};

// Returns a VT_EMPTY variant; it fills every optional VARIANT argument of the 2.0 calls, such as
// server, user, password and folder security.
VARIANT noVariant()
{
    VARIANT variant;
    VariantInit(&variant);
    return variant;
}

// The Task Scheduler 2.0 that the tests register their tasks with: the
// system's own where it keeps a task's actions and lists it, otherwise the
// test's own. Every task and folder made through it is deleted when the
// object goes, also after a failed test.
class Service2 {
public:
    // Decides per object: the system's service when systemKeepsTasks says it keeps and lists a
    // task with its action, otherwise a FakeTaskService over a new FakeStore. m_service stays null
    // when connecting to the system's service fails.
    Service2() : m_service(nullptr)
    {
        if (systemKeepsTasks()) {
            m_service = connectSystemService();
        } else {
            m_store = std::make_shared<FakeStore>();
            // The store is shared with the service, so makeUnreadable and hideDefinition change
            // what the service reports from then on.
            m_service = new FakeTaskService(m_store);
        }
    }
    ~Service2()
    {
        // Copied because remove erases each path from m_tasks while the loop runs.
        std::vector<std::string> tasks(m_tasks.begin(), m_tasks.end());
        for (const std::string& path : tasks)
            remove(path);
        // Deepest first: a folder is deleted when it is empty.
        for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder)
            _deleteFolder(*folder);
        if (m_service != nullptr)
            m_service->Release();
    }

    bool isValid() const { return m_service != nullptr; }
    // True exactly when the system's scheduler is used, since m_store is set only for the test's
    // own.
    bool isSystems() const { return m_store == nullptr; }
    ITaskService* service() const { return m_service; }

    // Registers the task `path` ("\\folder\\name") from its XML definition,
    // making its folders when they are missing.
    bool add(const std::string& path, const std::vector<Action2>& actions, bool hidden = false,
             const Extra& extra = Extra())
    {
        // The folder part of the path: "\A\b" gives "\A", and a root task "\b" gives "", which
        // _folder takes as the root.
        ITaskFolder* folder = _folder(path.substr(0, path.rfind('\\')), true);
        if (folder == nullptr)
            return false;
        IRegisteredTask* task = nullptr;
        // TASK_CREATE_OR_UPDATE replaces a task of the same name, which the tests use to change
        // actions or a definition in place; the interactive-token logon needs no user or password.
        HRESULT result =
            folder->RegisterTask(Bstr(wide(path.substr(path.rfind('\\') + 1))),
                                 Bstr(taskXml(actions, hidden, extra)), TASK_CREATE_OR_UPDATE, noVariant(),
                                 noVariant(), TASK_LOGON_INTERACTIVE_TOKEN, noVariant(), &task);
        folder->Release();
        if (FAILED(result) || task == nullptr)
            return false;
        task->Release();
        // Recorded only after a successful registration, so the destructor tries to remove only
        // tasks that were registered here.
        m_tasks.insert(path);
        return true;
    }

    bool remove(const std::string& path)
    {
        // Forgotten first, so the destructor does not try again; a missing folder or a failing
        // DeleteTask gives false.
        m_tasks.erase(path);
        ITaskFolder* folder = _folder(path.substr(0, path.rfind('\\')), false);
        if (folder == nullptr)
            return false;
        bool removed = SUCCEEDED(folder->DeleteTask(Bstr(wide(path.substr(path.rfind('\\') + 1))), 0));
        folder->Release();
        return removed;
    }

    // The task's enabled state; false when it cannot be read.
    bool state(const std::string& path, bool* enabled)
    {
        // Opens the folder without making it, then the task by name; any failure along the way
        // gives false.
        ITaskFolder* folder = _folder(path.substr(0, path.rfind('\\')), false);
        if (folder == nullptr)
            return false;
        IRegisteredTask* task = nullptr;
        HRESULT result = folder->GetTask(Bstr(wide(path.substr(path.rfind('\\') + 1))), &task);
        folder->Release();
        if (FAILED(result) || task == nullptr)
            return false;
        VARIANT_BOOL value = VARIANT_FALSE;
        result = task->get_Enabled(&value);
        task->Release();
        *enabled = value != VARIANT_FALSE;
        return SUCCEEDED(result);
    }

    bool exists(const std::string& path)
    {
        bool enabled = false;
        // A task exists when its enabled state can be read, whichever state that is.
        return state(path, &enabled);
    }

    // The test's own scheduler only: the tasks of `folder` cannot be listed.
    void makeUnreadable(const std::string& folder) { m_store->unreadable.insert(wide(folder)); }
    // The test's own scheduler only: the definition of the task `path`
    // cannot be read.
    void hideDefinition(const std::string& path) { m_store->tasks[wide(path)].unreadable = true; }

private:
    // Connects to the local service with all four arguments empty, that is as the current user on
    // this computer; on any failure the half-made object is released and null returned.
    static ITaskService* connectSystemService()
    {
        ITaskService* service = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskService, nullptr, CLSCTX_INPROC_SERVER, IID_TaskService,
                                    (void**)&service)))
            return nullptr;
        if (FAILED(service->Connect(noVariant(), noVariant(), noVariant(), noVariant()))) {
            service->Release();
            return nullptr;
        }
        return service;
    }

    // Whether the system's Task Scheduler 2.0 registers a task from XML and
    // lists it with its action (asked once).
    static bool systemKeepsTasks()
    {
        // A function-local static, so the probe runs at most once per process, on the first
        // construction of a Service2; later objects reuse the answer.
        static const int answer = [] {
            ITaskService* service = connectSystemService();
            if (service == nullptr)
                return 0;
            bool kept = false;
            ITaskFolder* root = nullptr;
            std::wstring name = wide(taskName("probe"));
            if (SUCCEEDED(service->GetFolder(Bstr(L"\\"), &root)) && root != nullptr) {
                IRegisteredTask* task = nullptr;
                // Registers a hidden exec task in the root, checks the listing, then deletes it
                // again, so the probe leaves nothing behind once registration succeeded.
                if (SUCCEEDED(root->RegisterTask(Bstr(name), Bstr(taskXml({exec(PROBE_PROGRAM, "")}, true)),
                                                 TASK_CREATE_OR_UPDATE, noVariant(), noVariant(),
                                                 TASK_LOGON_INTERACTIVE_TOKEN, noVariant(), &task)) &&
                    task != nullptr) {
                    task->Release();
                    kept = listsWithAction(root, name);
                    root->DeleteTask(Bstr(name), 0);
                }
                root->Release();
            }
            service->Release();
            // Also 0 when connecting, opening the root or registering fails, in which case every
            // Service2 uses the test's own scheduler.
            return kept ? 1 : 0;
        }();
        return answer == 1;
    }

    // Walks the root's tasks, hidden ones included, and is true only when the task called name is
    // listed and its definition has exactly one action; every interface taken in a pass is
    // released before the next.
    static bool listsWithAction(ITaskFolder* root, const std::wstring& name)
    {
        IRegisteredTaskCollection* tasks = nullptr;
        if (FAILED(root->GetTasks(TASK_ENUM_HIDDEN, &tasks)) || tasks == nullptr)
            return false;
        bool found = false;
        LONG count = 0;
        tasks->get_Count(&count);
        // Stops at the first match; a failing get_Count leaves count at 0, so nothing is walked
        // and the answer is false.
        for (LONG index = 1; index <= count && !found; index++) {
            VARIANT item = noVariant();
            // A VT_I4 item selects by 1-based position rather than by name, which is why index
            // starts at 1 and ends at count.
            item.vt = VT_I4;
            item.lVal = index;
            IRegisteredTask* task = nullptr;
            if (FAILED(tasks->get_Item(item, &task)) || task == nullptr)
                continue;
            BSTR listedName = nullptr;
            ITaskDefinition* definition = nullptr;
            IActionCollection* actions = nullptr;
            LONG actionCount = 0;
            if (SUCCEEDED(task->get_Name(&listedName)) && listedName != nullptr && name == listedName &&
                SUCCEEDED(task->get_Definition(&definition)) && definition != nullptr &&
                SUCCEEDED(definition->get_Actions(&actions)) && actions != nullptr)
                found = SUCCEEDED(actions->get_Count(&actionCount)) && actionCount == 1;
            if (actions != nullptr)
                actions->Release();
            if (definition != nullptr)
                definition->Release();
            SysFreeString(listedName);
            task->Release();
        }
        tasks->Release();
        return found;
    }

    // The folder of a path ("" for the root), made when `make` is set.
    ITaskFolder* _folder(const std::string& path, bool make)
    {
        ITaskFolder* folder = nullptr;
        if (SUCCEEDED(m_service->GetFolder(Bstr(wide(path.empty() ? "\\" : path)), &folder)) &&
            folder != nullptr)
            return folder;
        // An empty path is the root, which GetFolder already failed to open, so there is nothing
        // to make.
        if (!make || path.empty())
            return nullptr;
        size_t slash = path.rfind('\\');
        // For a top folder "\A" the parent part is "", so the recursion ends at the root.
        ITaskFolder* parent = _folder(path.substr(0, slash), true);
        if (parent == nullptr)
            return nullptr;
        folder = nullptr;
        HRESULT result = parent->CreateFolder(Bstr(wide(path.substr(slash + 1))), noVariant(), &folder);
        parent->Release();
        if (FAILED(result) || folder == nullptr)
            return nullptr;
        m_folders.push_back(path);
        return folder;
    }

    // Deletes one folder by its name inside its parent; the result of DeleteFolder is not checked.
    void _deleteFolder(const std::string& path)
    {
        size_t slash = path.rfind('\\');
        ITaskFolder* parent = _folder(path.substr(0, slash), false);
        if (parent == nullptr)
            return;
        parent->DeleteFolder(Bstr(wide(path.substr(slash + 1))), 0);
        parent->Release();
    }

    // Released in the destructor; null when connecting to the system's service failed.
    ITaskService* m_service;
    std::shared_ptr<FakeStore> m_store; // null when the system's scheduler is used
    // Paths registered through add and not yet removed; the destructor removes each one.
    std::set<std::string> m_tasks;
    std::vector<std::string> m_folders; // in the order made
};

// ---- The snapshot

void clearSnapshot()
{
    // Deletes the whole taskSnapshot area with its sections and markers, so the next scan finds no
    // snapshot and, as recordSnapshot expects, reports nothing.
    tProfile settings(PF_INI, nullptr, nullptr);
    settings.deleteKey("taskSnapshot", true);
}

// Reads one value of the section taskSnapshot\<section>; missing comes back when the value is
// absent, and the default "(missing)" differs from an empty stored value.
std::string snapshotText(const std::string& section, const char* value, const char* missing = "(missing)")
{
    tProfile profile(PF_INI, ("taskSnapshot\\" + section).c_str(), nullptr);
    tstr text;
    profile.getString(value, text, missing);
    return text.c_str();
}

// The layout marker of the task area: 1 once the Task Scheduler 2.0 has been
// read, -1 without it.
int scheduler2Marker()
{
    tProfile profile(PF_INI, "taskSnapshot", nullptr);
    int marker = -1;
    // -1 is also the default when the value is absent, so a snapshot never read through the 2.0
    // interface reads as -1.
    profile.getInt("scheduler2", &marker, -1);
    return marker;
}

// Whether the snapshot holds a section for a task, such as jobName("new") or sectionOf(path);
// tests use it to see that nothing is written before Confirm and that vanished tasks are pruned.
bool hasSection(const std::string& section)
{
    tProfile profile(PF_INI, "taskSnapshot", nullptr);
    return profile.hasSubkey(section.c_str());
}

// ---- The reporter and the scanner

class TestMain : public Main {
public:
    // Sets m_checkingSpeed to 100 for every run; _sleep below is overridden so no pause of the
    // base class delays a test.
    TestMain() { m_checkingSpeed = 100; }

    bool startSnapshot(tProfile& profile, int area, bool force) override
    {
        // Only areas whose snapshot actually started are recorded, so a cancelled run leaves
        // m_started empty.
        bool started = Main::startSnapshot(profile, area, force);
        if (started)
            m_started.push_back(area);
        return started;
    }
    void endSnapshot() override
    {
        Main::endSnapshot();
        // Counts each end, so a test can see that a run went through the area even when the
        // scheduler failed.
        m_ended++;
    }

    std::vector<int> m_started;
    int m_ended = 0;

protected:
    // Any delay the base class asks for returns at once.
    void _sleep(DWORD) override {}
};

// A scheduler whose tasks cannot be listed: the real one, except Enum.
class UnlistableScheduler final : public ITaskScheduler {
public:
    // Starts with one reference, which the scanner receives; it holds the reference to real that
    // was handed in and releases it when its own count reaches zero.
    explicit UnlistableScheduler(ITaskScheduler* real) : m_real(real), m_references(1) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Answers only IUnknown and ITaskScheduler itself, so a query for any other interface of
        // the real object fails with E_NOINTERFACE.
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
    // The one changed method: listing fails with access denied and hands back no enumerator, while
    // every other call reaches the real scheduler.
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
    HRESULT m_failure = S_OK;  // the error of both schedulers' creation, S_OK for none
    HRESULT m_failure10 = S_OK; // the error of the 1.0 scheduler's creation only
    bool m_unlistable = false; // the scheduler's Enum fails
    ITaskService* m_service = nullptr; // the Task Scheduler 2.0 given, null for the system's
    bool m_noService = false;          // there is no Task Scheduler 2.0 (Windows XP)
    bool m_everyTask = true;           // the 2.0 interface lists every task (an administrator runs it)

protected:
    bool _listsEveryTask() override { return m_everyTask; }
    // Checks in order: a general failure, then the missing service, then the given one; with
    // neither set, the base class creates the system's. A given service is AddRef'd because the
    // caller releases what it receives while Service2 keeps its own reference.
    HRESULT _createTaskService(ITaskService** service) override
    {
        *service = nullptr;
        if (FAILED(m_failure))
            return m_failure;
        if (m_noService)
            return REGDB_E_CLASSNOTREG;
        if (m_service == nullptr)
            return TaskScanner::_createTaskService(service);
        m_service->AddRef();
        *service = m_service;
        return S_OK;
    }
    // m_failure wins when both are set; m_failure10 fails only this 1.0 creation, so the 2.0
    // interface can carry the run alone.
    HRESULT _createScheduler(ITaskScheduler** scheduler) override
    {
        if (FAILED(m_failure) || FAILED(m_failure10)) {
            *scheduler = nullptr;
            return FAILED(m_failure) ? m_failure : m_failure10;
        }
        HRESULT result = TaskScanner::_createScheduler(scheduler);
        // The wrapper takes over the reference the base class returned, so releasing the wrapper
        // releases the real scheduler too.
        if (SUCCEEDED(result) && m_unlistable)
            *scheduler = new UnlistableScheduler(*scheduler);
        return result;
    }
};

// One check of the tasks; reporter and scanner live as long as the object.
struct TaskRun {
    // Without a Task Scheduler 2.0 given, the scanner reads the 1.0
    // interface alone (as on Windows XP), whatever the system has.
    explicit TaskRun(bool review = false, ITaskService* service = nullptr) : scanner(main)
    {
        // Review makes the run report every task, ours and others, as unchanged; see
        // ReviewListsEveryTask.
        main.m_options.review = review;
        scanner.m_service = service;
        // Without a given service the scanner is told there is none, so it never falls back to the
        // system's 2.0 service and the 1.0 tests see job files only.
        scanner.m_noService = service == nullptr;
    }

    void run() { scanner.run(); }

    // The problems of the run about the task `job` (the name with ".job").
    std::vector<Problem*> about(const std::string& job) const
    {
        // Matches the name text exactly: "<name>.job" for a 1.0 job, sectionOf(path) such as
        // "/…_folder/x" for a 2.0 task, and cacheSection(path) for a task-cache finding.
        std::vector<Problem*> found;
        for (Problem* problem : main.m_problems)
            if (problem->m_texts[TASK_TEXT_NAME].c_str() == job)
                found.push_back(problem);
        return found;
    }

    // The problems about this program's own tasks (of either interface).
    std::vector<Problem*> ours() const
    {
        // The prefix alone, with an empty base; 1.0 names start with it, 2.0 names with "/" before
        // it and cache findings with "cache:/" before it. Tasks of other programs are left out.
        std::string prefix = taskName("");
        std::string servicePrefix = "/" + prefix, cachePrefix = "cache:/" + prefix;
        std::vector<Problem*> found;
        for (Problem* problem : main.m_problems) {
            std::string name = problem->m_texts[TASK_TEXT_NAME].c_str();
            if (name.compare(0, prefix.size(), prefix) == 0 ||
                name.compare(0, servicePrefix.size(), servicePrefix) == 0 ||
                name.compare(0, cachePrefix.size(), cachePrefix) == 0)
                found.push_back(problem);
        }
        return found;
    }

    bool confirm(Problem* problem)
    {
        // Both steps are needed: setAction must accept Confirm for this problem, and only then
        // does applyAction run, which writes the snapshot entry that the tests read back.
        return problem->setAction(ACTION_CONFIRM) && scanner.applyAction(problem);
    }

    // main is declared before scanner, so it is constructed first and already exists when
    // scanner(main) runs; destruction goes in reverse order.
    TestMain main;
    TestScanner scanner;
};

// Formats problems for failure messages, one indented line each: "[help topic] item :
// description".
std::string describe(const std::vector<Problem*>& problems)
{
    std::ostringstream text;
    for (const Problem* problem : problems)
        text << "\n  [" << problem->m_helpTopic << "] " << problem->m_item.c_str() << " : "
             << problem->m_description.c_str();
    return text.str();
}

// Records a fresh snapshot of the tasks there are now; nothing is reported.
void recordSnapshot(ITaskService* service = nullptr)
{
    // Clears the area and runs once with the given 2.0 service, expecting only the task area to
    // start and nothing to be reported; afterwards the tasks there are now are in the snapshot.
    clearSnapshot();
    TaskRun run(false, service);
    run.run();
    EXPECT_EQ(run.main.m_started, std::vector<int>{MSG_AREA_SCHEDULED_TASKS});
    EXPECT_TRUE(run.main.m_problems.empty()) << describe(run.main.m_problems);
}

// The tests expect these exact texts back in reports and in the snapshot.
const char* const PROGRAM = "C:\\OrvaneTest\\tool.exe";
const char* const OTHER_PROGRAM = "C:\\OrvaneTest\\other.exe";

} // namespace

// A job with arguments and one with empty parameters are recorded as they are, the empty one as an
// empty value rather than a missing one; a run straight after reports nothing at all.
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

// For each parameter set: snapshot, add a job, expect one HELP_TASK_NEW problem carrying program
// and parameters, confirm and expect a quiet rerun. The job is removed at the end of each pass so
// it is new again in the next.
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
        // Taken while the job does not exist, so the run that follows sees it as new.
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
        EXPECT_STREQ(problem->m_texts[TASK_TEXT_PROGRAM], PROGRAM);
        EXPECT_STREQ(problem->m_texts[TASK_TEXT_PARAMETERS], c.parameters);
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

// Each case starts from a recorded job with PROGRAM "/quiet /all" and changes it. A new program
// gives "was changed to <program parameters>", the same program with new parameters gives the
// parameters-only text, and a change of letter case alone, or none, is not reported.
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
        // add removes and recreates the job, resetting it to the recorded state before every case.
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
        // The item names the recorded command, while the description and the texts carry the new
        // one.
        EXPECT_EQ(std::string(problem->m_item),
                  "Scheduled task \"" + jobName("changed") + "\" (" + PROGRAM + " /quiet /all)");
        EXPECT_STREQ(problem->m_description, c.description);
        EXPECT_STREQ(problem->m_texts[TASK_TEXT_PROGRAM], c.program);
        EXPECT_STREQ(problem->m_texts[TASK_TEXT_PARAMETERS], c.parameters);

        EXPECT_TRUE(run.confirm(problem));
        EXPECT_EQ(snapshotText(jobName("changed"), "targetApp"), c.program);
        EXPECT_EQ(snapshotText(jobName("changed"), "parameters"), c.parameters);
        TaskRun again;
        again.run();
        EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
    }
}

// A job saved with the 8.3 short path of a real file is reported with the long path that
// GetLongPathNameA gives; names with spaces make the two forms differ, which is checked before
// going on.
TEST(TaskScanner, ProgramIsKeptInItsLongForm)
{
    TempFolder folder("orvane task with a long name");
    std::string program = folder.file("a program with a long name.exe");
    // GetShortPathNameA and GetLongPathNameA work only for a file that exists, so one is written
    // first.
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
    EXPECT_STREQ(problems[0]->m_texts[TASK_TEXT_PROGRAM], longPath);
}

// Jobs removed after the snapshot lose their sections without any report, while the remaining job
// keeps its recorded parameters.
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

// With review on, each of our jobs is reported once as HELP_TASK_REVIEW with PROBLEM_UNCHANGED;
// the description is program, a blank and parameters, so "two" with empty parameters ends in a
// blank.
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

// With m_failure both creations fail as with a stopped service; the area still starts and ends,
// exactly one general warning is raised with the scanner as its actions, and nothing is pruned.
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
    // The warning's actions are the scanner itself, so any action taken on it goes back to the
    // scanner.
    EXPECT_EQ(warning->m_actions, (ProblemActions*)&run.scanner);
    EXPECT_EQ(warning->m_kind, (unsigned)KIND_GENERAL_WARNING);
    EXPECT_EQ(warning->m_helpTopic, HELP_GENERAL_WARNING);
    EXPECT_EQ(warning->m_flags, (unsigned)WARNING_FLAGS);
    EXPECT_STREQ(warning->m_description, "System problem");
    EXPECT_STREQ(warning->m_item, "General warning");
    EXPECT_EQ(warning->m_area, MSG_AREA_SCHEDULED_TASKS);
    // Nothing is pruned from what the scheduler could not tell.
    EXPECT_TRUE(hasSection(jobName("kept")));
}

// A failing Enum must not count as an empty listing: the removed job's section stays, no problem
// is raised, and the next run that can list prunes the section.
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

// With m_aborted set before run, the area never starts and nothing is reported, although a new job
// is there.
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

// ---- The Task Scheduler 2.0

namespace {

// A task path of this test program's own: in the root folder, or in a
// folder of its own ("sub\\name").
std::string rootTask(const char* base)
{
    // A task directly in the root folder: "\" followed by taskName(base).
    return "\\" + taskName(base);
}

// Every folder task lies in one folder named after taskName("folder"); relative may hold more
// levels, such as "deep\sub", which Service2::add creates.
std::string folderTask(const char* relative)
{
    return "\\" + taskName("folder") + "\\" + relative;
}

// The snapshot name of a task path.
std::string sectionOf(const std::string& path)
{
    // "\A\b" becomes "/A/b"; snapshotText joins "taskSnapshot\" with the section, so a backslash
    // would split it into nested keys. about() matches this text for 2.0 tasks.
    std::string name = path;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// Used as the class of COM handler actions; the tests expect it back as the program text.
const char* const HANDLER_CLASS = "{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}";
// The flags of every report about a 2.0 task: it can be disabled and removed through the
// scheduler, unlike a job seen only through 1.0, which has 0.
const unsigned SERVICE_TASK_FLAGS = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;

} // namespace

// Five tasks, in the root, in nested folders, hidden, with two actions and with a COM handler, are
// each reported once as new with their path. Two actions give the first command as program and
// "first arguments; second command second arguments" as parameters; a handler gives its class id
// and data.
TEST(TaskScheduler2, TaskFromAnXmlDefinitionIsReportedWithItsActionsAndConfirmed)
{
    struct Case {
        std::string path;
        bool hidden;
        std::vector<Action2> actions;
        std::string program;
        std::string parameters;
    } cases[] = {
        {rootTask("xml"), false, {exec(PROGRAM, "/a /b")}, PROGRAM, "/a /b"},
        {folderTask("deep\\sub"), false, {exec(OTHER_PROGRAM, "")}, OTHER_PROGRAM, ""},
        {folderTask("hidden"), true, {exec(PROGRAM, "/h")}, PROGRAM, "/h"},
        {folderTask("two"),
         false,
         {exec(PROGRAM, "/1"), exec(OTHER_PROGRAM, "/2")},
         PROGRAM,
         std::string("/1; ") + OTHER_PROGRAM + " /2"},
        {folderTask("handler"), false, {comHandler(HANDLER_CLASS, "start")}, HANDLER_CLASS, "start"},
    };
    Service2 service;
    ASSERT_TRUE(service.isValid());
    // The snapshot is taken with the same service before any case is registered, so every case is
    // new.
    recordSnapshot(service.service());
    for (const Case& c : cases)
        ASSERT_TRUE(service.add(c.path, c.actions, c.hidden)) << c.path;

    TaskRun run(false, service.service());
    run.run();
    // Exactly as many of our reports as cases: no task is reported twice.
    EXPECT_EQ(run.ours().size(), sizeof cases / sizeof cases[0]) << describe(run.main.m_problems);
    for (const Case& c : cases) {
        std::vector<Problem*> problems = run.about(sectionOf(c.path));
        ASSERT_EQ(problems.size(), 1u) << c.path << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_TASK);
        EXPECT_EQ(problem->m_helpTopic, HELP_TASK_NEW);
        EXPECT_EQ(problem->m_flags, SERVICE_TASK_FLAGS);
        EXPECT_EQ(problem->m_area, MSG_AREA_SCHEDULED_TASKS);
        EXPECT_EQ(std::string(problem->m_item), "Scheduled task \"" + c.path + "\" (created)");
        EXPECT_EQ(std::string(problem->m_description),
                  "New scheduled task: <" + c.program + " " + c.parameters + ">");
        EXPECT_EQ(std::string(problem->m_texts[TASK_TEXT_PROGRAM]), c.program);
        EXPECT_EQ(std::string(problem->m_texts[TASK_TEXT_PARAMETERS]), c.parameters);
        EXPECT_EQ(std::string(problem->m_texts[TASK_TEXT_PATH]), c.path);
        EXPECT_FALSE(hasSection(sectionOf(c.path))) << "nothing is written before Confirm";
        EXPECT_TRUE(run.confirm(problem));
        EXPECT_EQ(snapshotText(sectionOf(c.path), "targetApp"), c.program);
        EXPECT_EQ(snapshotText(sectionOf(c.path), "parameters"), c.parameters);
    }

    TaskRun again(false, service.service());
    again.run();
    EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
}

// Each case restores PROGRAM "/quiet", snapshots and overwrites the actions. A new first program
// gives the "changed to" text; the same program gives the parameters text, where a second action
// adds "; program" and empty arguments add nothing; a handler shows class id and a blank; case
// alone is silent.
TEST(TaskScheduler2, ChangedActionsAreReportedAndADeletedTaskIsPruned)
{
    struct Case {
        std::vector<Action2> actions;
        const char* description; // null: nothing reported
    } cases[] = {
        {{exec(OTHER_PROGRAM, "/quiet")}, "Scheduled task was changed to <C:\\OrvaneTest\\other.exe /quiet>"},
        {{exec(PROGRAM, "/loud")}, "Scheduled task parameters were changed to </loud>"},
        {{exec(PROGRAM, "/quiet"), exec(OTHER_PROGRAM, "")},
         "Scheduled task parameters were changed to </quiet; C:\\OrvaneTest\\other.exe>"},
        {{comHandler(HANDLER_CLASS, "")},
         "Scheduled task was changed to <{0F87369F-A4E5-4CFC-BD3E-73E6154572DD} >"},
        {{exec("c:\\orvanetest\\TOOL.EXE", "/QUIET")}, nullptr}, // case only
    };
    Service2 service;
    ASSERT_TRUE(service.isValid());
    const std::string path = folderTask("changed");
    for (const Case& c : cases) {
        ASSERT_TRUE(service.add(path, {exec(PROGRAM, "/quiet")}));
        recordSnapshot(service.service());
        // TASK_CREATE_OR_UPDATE replaces the definition of the recorded task in place, as an edit
        // would.
        ASSERT_TRUE(service.add(path, c.actions));

        TaskRun run(false, service.service());
        run.run();
        std::vector<Problem*> problems = run.about(sectionOf(path));
        if (c.description == nullptr) {
            EXPECT_TRUE(problems.empty()) << describe(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_helpTopic, HELP_TASK_CHANGED);
        EXPECT_EQ(problem->m_flags, SERVICE_TASK_FLAGS);
        EXPECT_EQ(std::string(problem->m_item), "Scheduled task \"" + path + "\" (" + PROGRAM + " /quiet)");
        EXPECT_STREQ(problem->m_description, c.description);
        EXPECT_TRUE(run.confirm(problem));
        TaskRun again(false, service.service());
        again.run();
        EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
    }

    // After the cases the section is there, so its absence after removal proves the prune.
    ASSERT_TRUE(hasSection(sectionOf(path)));
    ASSERT_TRUE(service.remove(path));
    TaskRun pruned(false, service.service());
    pruned.run();
    EXPECT_TRUE(pruned.ours().empty()) << describe(pruned.main.m_problems);
    EXPECT_FALSE(hasSection(sectionOf(path)));
}

// From a snapshot that read only the 1.0 interface, marker -1, with one confirmed change, the
// first run with 2.0 reports none of ours, sets the marker to 1, keeps the 1.0 entries as
// confirmed, adds no second entry for a job seen through both interfaces and takes in the other
// tasks.
TEST(TaskScheduler2, AnUpgradeFromASnapshotOfThe10TasksReportsNothing)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    Service2 service;
    ASSERT_TRUE(service.isValid());
    ASSERT_TRUE(scheduler.add(taskName("job"), PROGRAM, "/job"));
    ASSERT_TRUE(scheduler.add(taskName("confirmed"), PROGRAM, "/old"));
    const std::string inFolder = folderTask("upgrade"), hidden = folderTask("upgradeHidden"),
                      inRoot = rootTask("upgradeRoot");
    ASSERT_TRUE(service.add(inFolder, {exec(PROGRAM, "/folder")}));
    ASSERT_TRUE(service.add(hidden, {exec(OTHER_PROGRAM, "/hidden")}, true));
    ASSERT_TRUE(service.add(inRoot, {comHandler(HANDLER_CLASS, "")}));
    // The system's scheduler shows a job of the root folder through both
    // interfaces; the test's own gets such a task here.
    if (!service.isSystems()) {
        ASSERT_TRUE(service.add(rootTask("job"), {exec(PROGRAM, "/job")}));
    }

    // The snapshot of a scanner that read the 1.0 interface only, with a
    // change the user confirmed since.
    clearSnapshot();
    {
        // A TaskRun without a service reads the 1.0 interface alone, as the older scanner did.
        TaskRun before;
        before.run();
        EXPECT_TRUE(before.main.m_problems.empty()) << describe(before.main.m_problems);
    }
    ASSERT_TRUE(scheduler.change(taskName("confirmed"), OTHER_PROGRAM, "/new"));
    {
        TaskRun changed;
        changed.run();
        std::vector<Problem*> problems = changed.about(jobName("confirmed"));
        ASSERT_EQ(problems.size(), 1u) << describe(changed.main.m_problems);
        EXPECT_TRUE(changed.confirm(problems[0]));
    }
    // Before the upgrade neither a 2.0 section nor the marker exists.
    ASSERT_FALSE(hasSection(sectionOf(inFolder)));
    ASSERT_EQ(scheduler2Marker(), -1);

    TaskRun upgrade(false, service.service());
    upgrade.run();
    EXPECT_TRUE(upgrade.ours().empty()) << describe(upgrade.main.m_problems);
    EXPECT_EQ(scheduler2Marker(), 1);
    // What the 1.0 interface showed keeps its entries.
    EXPECT_EQ(snapshotText(jobName("job"), "parameters"), "/job");
    EXPECT_EQ(snapshotText(jobName("confirmed"), "targetApp"), OTHER_PROGRAM);
    EXPECT_EQ(snapshotText(jobName("confirmed"), "parameters"), "/new");
    EXPECT_FALSE(hasSection(sectionOf(rootTask("job")))) << "one task, one entry";
    // The others are taken in.
    EXPECT_EQ(snapshotText(sectionOf(inFolder), "parameters"), "/folder");
    EXPECT_EQ(snapshotText(sectionOf(hidden), "targetApp"), OTHER_PROGRAM);
    EXPECT_EQ(snapshotText(sectionOf(inRoot), "targetApp"), HANDLER_CLASS);

    // From now on a task of the 2.0 interface is new, and changes are seen.
    ASSERT_TRUE(service.add(folderTask("afterUpgrade"), {exec(PROGRAM, "")}));
    ASSERT_TRUE(service.add(inFolder, {exec(PROGRAM, "/changed")}));
    TaskRun after(false, service.service());
    after.run();
    // Exactly two: the added task and the changed one, nothing for the tasks taken in at the
    // upgrade.
    ASSERT_EQ(after.ours().size(), 2u) << describe(after.main.m_problems);
    ASSERT_EQ(after.about(sectionOf(folderTask("afterUpgrade"))).size(), 1u);
    EXPECT_EQ(after.about(sectionOf(folderTask("afterUpgrade")))[0]->m_helpTopic, HELP_TASK_NEW);
    ASSERT_EQ(after.about(sectionOf(inFolder)).size(), 1u);
    EXPECT_EQ(after.about(sectionOf(inFolder))[0]->m_helpTopic, HELP_TASK_CHANGED);
}

// Disable and Enable switch the task's state through the 2.0 service and leave the snapshot alone,
// so the change is reported again, now with PROBLEM_DISABLED; each is refused while the task is
// already in that state. Remove deletes task and section.
TEST(TaskScheduler2, DisableEnableAndRemoveGoThroughTheScheduler)
{
    Service2 service;
    ASSERT_TRUE(service.isValid());
    const std::string path = folderTask("acted");
    ASSERT_TRUE(service.add(path, {exec(PROGRAM, "/run")}));
    recordSnapshot(service.service());
    ASSERT_TRUE(service.add(path, {exec(OTHER_PROGRAM, "/run")}));

    TaskRun run(false, service.service());
    run.run();
    std::vector<Problem*> problems = run.about(sectionOf(path));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    Problem* problem = problems[0];
    ASSERT_EQ(problem->m_flags, SERVICE_TASK_FLAGS);
    EXPECT_FALSE(problem->setAction(ACTION_ENABLE)) << "it is enabled";
    ASSERT_TRUE(problem->setAction(ACTION_DISABLE));
    EXPECT_TRUE(run.scanner.applyAction(problem));
    bool enabled = true;
    ASSERT_TRUE(service.state(path, &enabled));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(snapshotText(sectionOf(path), "targetApp"), PROGRAM) << "the snapshot is left alone";

    // Still not confirmed, and shown as disabled.
    TaskRun disabled(false, service.service());
    disabled.run();
    problems = disabled.about(sectionOf(path));
    ASSERT_EQ(problems.size(), 1u) << describe(disabled.main.m_problems);
    problem = problems[0];
    EXPECT_EQ(problem->m_flags, SERVICE_TASK_FLAGS | PROBLEM_DISABLED);
    EXPECT_FALSE(problem->setAction(ACTION_DISABLE));
    ASSERT_TRUE(problem->setAction(ACTION_ENABLE));
    EXPECT_TRUE(disabled.scanner.applyAction(problem));
    ASSERT_TRUE(service.state(path, &enabled));
    EXPECT_TRUE(enabled);

    // The same problem accepts another action after one was applied.
    ASSERT_TRUE(problem->setAction(ACTION_REMOVE));
    EXPECT_TRUE(disabled.scanner.applyAction(problem));
    EXPECT_FALSE(service.exists(path));
    EXPECT_FALSE(hasSection(sectionOf(path)));
    TaskRun removed(false, service.service());
    removed.run();
    EXPECT_TRUE(removed.ours().empty()) << describe(removed.main.m_problems);
}

// Test's own scheduler only. A folder that cannot be listed keeps its tasks' sections; a task
// really gone is pruned; a recorded task whose definition cannot be read is not reported and keeps
// its values; a new one is still reported as new, our only report.
TEST(TaskScheduler2, WhatCannotBeReadStaysInTheSnapshot)
{
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "folders and tasks that cannot be read are made in the test's own scheduler only";
    const std::string locked = folderTask("locked\\task"), open = folderTask("open"),
                      secret = folderTask("secret"), newSecret = folderTask("newSecret");
    ASSERT_TRUE(service.add(locked, {exec(PROGRAM, "")}));
    ASSERT_TRUE(service.add(open, {exec(PROGRAM, "")}));
    ASSERT_TRUE(service.add(secret, {exec(PROGRAM, "/s")}));
    recordSnapshot(service.service());
    ASSERT_TRUE(hasSection(sectionOf(locked)));
    service.makeUnreadable(folderTask("locked"));
    ASSERT_TRUE(service.remove(open));
    service.hideDefinition(secret);
    ASSERT_TRUE(service.add(newSecret, {exec(PROGRAM, "/n")}));
    service.hideDefinition(newSecret);

    TaskRun run(false, service.service());
    run.run();
    EXPECT_TRUE(hasSection(sectionOf(locked))) << "not pruned without a listing";
    EXPECT_FALSE(hasSection(sectionOf(open)));
    EXPECT_TRUE(run.about(sectionOf(secret)).empty()) << describe(run.main.m_problems);
    EXPECT_EQ(snapshotText(sectionOf(secret), "parameters"), "/s");
    // A task that is there is shown, even when what it starts cannot be read.
    std::vector<Problem*> problems = run.about(sectionOf(newSecret));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_TASK_NEW);
    EXPECT_EQ(run.ours().size(), 1u) << describe(run.main.m_problems);
}

TEST(TaskScheduler2, WithoutThe10InterfaceThe20OneStillChecksTheTasks)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    Service2 service;
    ASSERT_TRUE(service.isValid());
    ASSERT_TRUE(scheduler.add(taskName("kept10"), PROGRAM, "a"));
    recordSnapshot(service.service());
    ASSERT_TRUE(service.add(folderTask("only20"), {exec(PROGRAM, "/b")}));

    TaskRun run(false, service.service());
    run.scanner.m_failure10 = SERVICE_NOT_RUNNING;
    run.run();
    for (Problem* problem : run.main.m_problems)
        EXPECT_NE(problem->m_kind, (unsigned)KIND_GENERAL_WARNING) << "the scheduler was reached";
    EXPECT_EQ(run.about(sectionOf(folderTask("only20"))).size(), 1u) << describe(run.main.m_problems);
    EXPECT_TRUE(hasSection(jobName("kept10"))) << "not pruned without a listing";
}

TEST(TaskScheduler2, AJobThatThe20InterfaceShowsTooIsActedOnThroughIt)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    Service2 service;
    ASSERT_TRUE(service.isValid());
    ASSERT_TRUE(scheduler.add(taskName("shared"), PROGRAM, "/old"));
    // Windows shows a job in the 2.0 root folder by itself; the test's own
    // scheduler is given the task.
    if (!service.isSystems()) {
        ASSERT_TRUE(service.add(rootTask("shared"), {exec(PROGRAM, "/old")}));
    }
    recordSnapshot(service.service());
    ASSERT_TRUE(scheduler.change(taskName("shared"), PROGRAM, "/new"));

    TaskRun run(false, service.service());
    run.run();
    ASSERT_EQ(run.ours().size(), 1u) << describe(run.main.m_problems);
    std::vector<Problem*> problems = run.about(jobName("shared"));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    Problem* problem = problems[0];
    EXPECT_EQ(problem->m_helpTopic, HELP_TASK_CHANGED);
    EXPECT_EQ(problem->m_flags, SERVICE_TASK_FLAGS);
    EXPECT_EQ(std::string(problem->m_texts[TASK_TEXT_PATH]), rootTask("shared"));

    ASSERT_TRUE(problem->setAction(ACTION_DISABLE));
    EXPECT_TRUE(run.scanner.applyAction(problem));
    bool enabled = true;
    ASSERT_TRUE(service.state(rootTask("shared"), &enabled));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(problem->setAction(ACTION_REMOVE));
    EXPECT_TRUE(run.scanner.applyAction(problem));
    EXPECT_FALSE(service.exists(rootTask("shared")));
    EXPECT_FALSE(hasSection(jobName("shared")));
}

// Test's own scheduler only, where a job has no 2.0 counterpart: its report has no flags and an
// empty path, and setAction refuses Disable and Remove.
TEST(TaskScheduler2, AJobAloneStaysConfirmOnly)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "the system's scheduler shows every job through the 2.0 interface";
    recordSnapshot(service.service());
    ASSERT_TRUE(scheduler.add(taskName("alone"), PROGRAM, ""));
    TaskRun run(false, service.service());
    run.run();
    std::vector<Problem*> problems = run.about(jobName("alone"));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    EXPECT_EQ(problems[0]->m_flags, 0u);
    EXPECT_STREQ(problems[0]->m_texts[TASK_TEXT_PATH], "");
    EXPECT_FALSE(problems[0]->setAction(ACTION_DISABLE));
    EXPECT_FALSE(problems[0]->setAction(ACTION_REMOVE));
}

// ---- Whole definitions

namespace {

// A logon trigger without a user, described as "at logon of any user" when removed.
const char* const LOGON_ANY = "<Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\n";
// Declares the principal id "Author" that taskXml's actions refer to; the same as
// principalAs("tester", "InteractiveToken", "LeastPrivilege").
const char* const AS_TESTER = "<Principals><Principal id=\"Author\"><UserId>tester</UserId>"
                              "<LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel>"
                              "</Principal></Principals>\n";

// Builds an Extra in one expression, so the case tables can set triggers, principal, hidden and
// enabled inline.
Extra extra(const std::string& triggers, const std::string& principal, bool hidden = false,
            bool enabled = true)
{
    Extra made;
    made.triggers = triggers;
    made.principal = principal;
    made.hidden = hidden;
    made.enabled = enabled;
    return made;
}

std::string principalAs(const char* user, const char* logonType, const char* runLevel)
{
    return std::string("<Principals><Principal id=\"Author\"><UserId>") + user + "</UserId><LogonType>" +
           logonType + "</LogonType><RunLevel>" + runLevel + "</RunLevel></Principal></Principals>\n";
}

// What a snapshot made before definitions were compared holds: every
// section without its "definition".
void forgetDefinitions()
{
    // Walks every subkey of the area by index and deletes only its "definition" value, leaving
    // targetApp and parameters as they were.
    tProfile area(PF_INI, "taskSnapshot", nullptr);
    tstr name;
    for (int index = 0; area.enumSubkey(index, name); index++) {
        tProfile section(area, name);
        section.deleteValue("definition");
    }
}

} // namespace

// From one recorded definition (PROGRAM /run, logon of any user, as tester), each case changes
// parts and expects one report joining every change with "; ": triggers added or removed, account,
// run level, logon type, hidden. Case-only differences are silent; after Confirm the stored
// definition equals TASK_TEXT_DEFINITION.
TEST(TaskDefinitions, EachChangeIsDescribedInOneReportAndQuietAfterConfirm)
{
    const std::string bootAndLogon =
        "<Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger><BootTrigger><Delay>PT1M</Delay>"
        "</BootTrigger></Triggers>\n";
    struct Case {
        std::vector<Action2> actions;
        Extra now;
        int topic; // 0: nothing reported
        std::string description;
    } cases[] = {
        {{exec(PROGRAM, "/run")},
         extra(bootAndLogon, AS_TESTER),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: trigger added: at system start after PT1M"},
        {{exec(PROGRAM, "/run")},
         extra("<Triggers><LogonTrigger><UserId>alice</UserId><Delay>PT30S</Delay></LogonTrigger></Triggers>",
               AS_TESTER),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: trigger added: at logon of alice after PT30S; "
         "trigger removed: at logon of any user"},
        {{exec(PROGRAM, "/run")},
         extra("<Triggers><CalendarTrigger><StartBoundary>2030-01-01T03:00:00</StartBoundary><Repetition>"
               "<Interval>PT1H</Interval></Repetition><ScheduleByDay><DaysInterval>2</DaysInterval>"
               "</ScheduleByDay></CalendarTrigger></Triggers>",
               AS_TESTER),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: trigger added: every 2 day(s) from 2030-01-01T03:00:00, "
         "repeated every PT1H; trigger removed: at logon of any user"},
        {{exec(PROGRAM, "/run")},
         extra(LOGON_ANY, principalAs("S-1-5-18", "InteractiveToken", "LeastPrivilege")),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: runs as SYSTEM instead of user tester"},
        {{exec(PROGRAM, "/run")},
         extra(LOGON_ANY, principalAs("tester", "InteractiveToken", "HighestAvailable")),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: run level raised to highest"},
        {{exec(PROGRAM, "/run")},
         extra(LOGON_ANY, AS_TESTER, true),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: now hidden"},
        {{exec(PROGRAM, "/run")},
         extra(LOGON_ANY, principalAs("NT AUTHORITY\\SYSTEM", "Password", "LeastPrivilege"), true),
         HELP_TASK_DEFINITION_CHANGED,
         "Scheduled task definition was changed: runs as SYSTEM instead of user tester; logon type Password "
         "instead of InteractiveToken; now hidden"},
        {{exec(OTHER_PROGRAM, "/run")},
         extra(bootAndLogon, AS_TESTER),
         HELP_TASK_CHANGED,
         "Scheduled task was changed to <C:\\OrvaneTest\\other.exe /run>; trigger added: at system start "
         "after PT1M"},
        {{exec("c:\\orvanetest\\TOOL.EXE", "/RUN")},
         extra(LOGON_ANY, principalAs("TESTER", "InteractiveToken", "LeastPrivilege")),
         0,
         ""},
    };
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "the definitions are set through the test's own scheduler";
    const std::string path = folderTask("defined");
    for (const Case& c : cases) {
        // Reset to the base definition in every pass before recording, so each case is measured
        // against the same snapshot.
        ASSERT_TRUE(service.add(path, {exec(PROGRAM, "/run")}, false, extra(LOGON_ANY, AS_TESTER)));
        recordSnapshot(service.service());
        ASSERT_TRUE(service.add(path, c.actions, false, c.now));

        TaskRun run(false, service.service());
        run.run();
        std::vector<Problem*> problems = run.about(sectionOf(path));
        if (c.topic == 0) {
            EXPECT_TRUE(run.ours().empty()) << describe(run.main.m_problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.description << describe(run.main.m_problems);
        EXPECT_EQ(run.ours().size(), 1u) << describe(run.main.m_problems);
        Problem* problem = problems[0];
        EXPECT_EQ(problem->m_helpTopic, c.topic);
        EXPECT_EQ(problem->m_flags, SERVICE_TASK_FLAGS);
        EXPECT_EQ(std::string(problem->m_description), c.description);
        // Only a definition-only change has the bare item; a program change carries the old
        // command in the item, as in the 1.0 tests.
        if (c.topic == HELP_TASK_DEFINITION_CHANGED) {
            EXPECT_EQ(std::string(problem->m_item), "Scheduled task \"" + path + "\"");
        }
        EXPECT_TRUE(run.confirm(problem));
        EXPECT_EQ(snapshotText(sectionOf(path), "definition"),
                  problem->m_texts[TASK_TEXT_DEFINITION].c_str());

        TaskRun again(false, service.service());
        again.run();
        EXPECT_TRUE(again.ours().empty()) << c.description << describe(again.main.m_problems);
    }
}

// Recorded disabled, then registered enabled, giving "now enabled"; Disable through the problem
// restores the recorded state, so the next run is quiet without any Confirm.
TEST(TaskDefinitions, DisabledAndReenabledTasksAreTold)
{
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "the definitions are set through the test's own scheduler";
    const std::string path = folderTask("switched");
    ASSERT_TRUE(service.add(path, {exec(PROGRAM, "")}, false, extra(LOGON_ANY, AS_TESTER, false, false)));
    recordSnapshot(service.service());
    ASSERT_TRUE(service.add(path, {exec(PROGRAM, "")}, false, extra(LOGON_ANY, AS_TESTER)));
    TaskRun run(false, service.service());
    run.run();
    std::vector<Problem*> problems = run.about(sectionOf(path));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    EXPECT_STREQ(problems[0]->m_description, "Scheduled task definition was changed: now enabled");
    // Disable through the review switches it off again: what the snapshot
    // holds, so nothing is left to tell.
    ASSERT_TRUE(problems[0]->setAction(ACTION_DISABLE));
    EXPECT_TRUE(run.scanner.applyAction(problems[0]));
    TaskRun again(false, service.service());
    again.run();
    EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
}

TEST(TaskDefinitions, ASnapshotWithoutDefinitionsTakesThemInSilentlyOnce)
{
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.isValid());
    Service2 service;
    ASSERT_TRUE(service.isValid());
    const std::string inFolder = folderTask("old"), hidden = folderTask("oldHidden");
    ASSERT_TRUE(scheduler.add(taskName("oldJob"), PROGRAM, "/job"));
    ASSERT_TRUE(service.add(inFolder, {exec(PROGRAM, "/a")}, false, extra(LOGON_ANY, AS_TESTER)));
    // The system's scheduler registers a task as SYSTEM for an administrator only.
    std::string asSystem =
        service.isSystems() ? "" : principalAs("SYSTEM", "ServiceAccount", "HighestAvailable");
    ASSERT_TRUE(service.add(hidden, {exec(OTHER_PROGRAM, "")}, true,
                            extra("<Triggers><BootTrigger/></Triggers>", asSystem)));
    if (!service.isSystems()) {
        ASSERT_TRUE(
            service.add(rootTask("oldJob"), {exec(PROGRAM, "/job")}, false, extra(LOGON_ANY, AS_TESTER)));
    }
    // Today's snapshot: programs and parameters, no definition.
    recordSnapshot(service.service());
    forgetDefinitions();
    ASSERT_EQ(snapshotText(sectionOf(inFolder), "definition"), "(missing)");
    ASSERT_EQ(snapshotText(sectionOf(inFolder), "parameters"), "/a");

    // A snapshot with programs and parameters but no definitions gets them filled in by the next
    // run, without reports and without touching the other values; a second run is quiet too.
    TaskRun upgrade(false, service.service());
    upgrade.run();
    EXPECT_TRUE(upgrade.ours().empty()) << describe(upgrade.main.m_problems);
    EXPECT_NE(snapshotText(sectionOf(inFolder), "definition"), "(missing)");
    EXPECT_NE(snapshotText(sectionOf(hidden), "definition"), "(missing)");
    EXPECT_EQ(snapshotText(sectionOf(inFolder), "parameters"), "/a");

    TaskRun second(false, service.service());
    second.run();
    EXPECT_TRUE(second.ours().empty()) << describe(second.main.m_problems);

    // From now on a change of the definition is seen.
    if (service.isSystems())
        return;
    // From here on, changes of the definition are reported, also for the job seen through both
    // interfaces.
    ASSERT_TRUE(service.add(inFolder, {exec(PROGRAM, "/a")}, true, extra(LOGON_ANY, AS_TESTER)));
    ASSERT_TRUE(service.add(rootTask("oldJob"), {exec(PROGRAM, "/job")}, false,
                            extra(LOGON_ANY, principalAs("SYSTEM", "ServiceAccount", "LeastPrivilege"))));
    TaskRun after(false, service.service());
    after.run();
    EXPECT_EQ(after.ours().size(), 2u) << describe(after.main.m_problems);
    std::vector<Problem*> problems = after.about(sectionOf(inFolder));
    ASSERT_EQ(problems.size(), 1u) << describe(after.main.m_problems);
    EXPECT_STREQ(problems[0]->m_description, "Scheduled task definition was changed: now hidden");
    problems = after.about(jobName("oldJob"));
    ASSERT_EQ(problems.size(), 1u) << describe(after.main.m_problems);
    EXPECT_EQ(std::string(problems[0]->m_description),
              "Scheduled task definition was changed: runs as SYSTEM instead of user tester; logon type "
              "ServiceAccount instead of InteractiveToken");
}

// ---- The registry's task cache

namespace {

// The task cache is read in the 64-bit registry view on 64-bit Windows, whatever the bitness of
// the test; 0 adds no view flag.
int cacheView()
{
    return WU_is64BitWindows() ? PF_VIEW64 : 0;
}

// A read-only probe; below is appended to TASK_CACHE_KEY, such as "\Tasks\{id}", or "" for the
// cache key itself.
bool cacheKeyExists(const std::string& below)
{
    tProfile key(HKEY_LOCAL_MACHINE, (std::string(TASK_CACHE_KEY) + below).c_str(),
                 PF_READONLY | cacheView());
    return key.isOpen();
}

// Task keys planted in the registry's task cache as the scheduler writes
// them, in its view; what the test made goes when the object goes (the
// whole cache where there was none, as under Wine).
class PlantedCache {
public:
    // Records before planting whether the Schedule and TaskCache keys existed, which decides how
    // much the destructor deletes.
    PlantedCache()
    {
        tProfile schedule(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule",
                          PF_READONLY | cacheView());
        m_hadSchedule = schedule.isOpen();
        m_hadCache = cacheKeyExists("");
    }
    // Three cases: without Schedule before, Schedule is deleted with everything below; with
    // Schedule but no cache, TaskCache is deleted; with both, only the recorded keys go, each with
    // its subkeys.
    ~PlantedCache()
    {
        tProfile parent(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", cacheView());
        if (!m_hadSchedule) {
            parent.deleteKey("Schedule", true);
            return;
        }
        if (!m_hadCache) {
            tProfile schedule(parent, "Schedule");
            schedule.deleteKey("TaskCache", true);
            return;
        }
        tProfile cache(HKEY_LOCAL_MACHINE, TASK_CACHE_KEY, cacheView());
        for (const std::string& key : m_made)
            cache.deleteKey(key.c_str(), true);
    }

    // A task key for `path` ("\\folder\\name") with its Id, Index and, when
    // `withSecurity`, SD; Tasks\{Id} and Logon\{Id} with it.
    bool plant(const std::string& path, const std::string& id, bool withSecurity)
    {
        // The recorded Tree key is the top folder below Tree: for "\A\b" it is "Tree\A", so
        // deleting it removes every planted task of that folder; searching from index 1 skips the
        // leading backslash.
        std::string tree = "Tree" + path.substr(0, path.find('\\', 1));
        m_made.push_back(tree);
        m_made.push_back("Tasks\\" + id);
        m_made.push_back("Logon\\" + id);
        // Opened writable; the planted keys do not exist beforehand, and plant relies on opening
        // them making them.
        tProfile task(HKEY_LOCAL_MACHINE, (std::string(TASK_CACHE_KEY) + "\\Tree" + path).c_str(),
                      cacheView());
        // A fixed binary SD value; in these cases only its presence or absence matters.
        static const unsigned char SD[] = {1, 0, 4, 0x80, 0, 0, 0, 0};
        bool planted = task.isOpen() && task.setString("Id", id.c_str()) && task.setInt("Index", 3) &&
                       (!withSecurity || task.setBinary("SD", SD, sizeof SD));
        tProfile definition(HKEY_LOCAL_MACHINE, (std::string(TASK_CACHE_KEY) + "\\Tasks\\" + id).c_str(),
                            cacheView());
        tProfile logon(HKEY_LOCAL_MACHINE, (std::string(TASK_CACHE_KEY) + "\\Logon\\" + id).c_str(),
                       cacheView());
        // Tasks\{id} gets the Path back to the tree entry; the Logon\{id} key only has to exist.
        return planted && definition.setString("Path", path.c_str()) && logon.isOpen();
    }

private:
    bool m_hadSchedule = false;
    bool m_hadCache = false;
    std::vector<std::string> m_made;
};

// "\A\b" gives "cache:/A/b", the name that task-cache findings carry and about() matches.
std::string cacheSection(const std::string& path)
{
    return "cache:" + sectionOf(path);
}

} // namespace

// Each case plants a cache key with or without SD, may register the task with the 2.0 service, and
// sets whether every task is listed. A missing SD is reported whatever the listing; a task only in
// the cache only when every task is listed; a listed task with SD is silent.
TEST(TaskCache, HiddenAndCacheOnlyTasksAreReportedOnceAndQuietAfterConfirm)
{
    struct Case {
        const char* name;
        bool withSecurity;
        bool listed;    // the 2.0 interface lists the task
        bool everyTask; // and lists every task (an administrator)
        int topic;      // 0: nothing reported
    } cases[] = {
        {"noSD", false, false, true, HELP_TASK_SD_REMOVED},
        {"noSDListed", false, true, true, HELP_TASK_SD_REMOVED},
        {"noSDNoAdmin", false, false, false, HELP_TASK_SD_REMOVED},
        {"cacheOnly", true, false, true, HELP_TASK_CACHE_ONLY},
        {"cacheOnlyNoAdmin", true, false, false, 0},
        {"listed", true, true, true, 0},
    };
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "the system's scheduler keeps a cache of its own";
    PlantedCache cache;
    int number = 0;
    for (const Case& c : cases) {
        const std::string path = folderTask(c.name);
        char id[64];
        // A distinct id per case: the number is zero-padded to twelve digits to fill the last
        // group, so case 1 ends in "000000000001".
        snprintf(id, sizeof id, "{0A1B2C3D-0000-4000-8000-%012d}", ++number);
        recordSnapshot(service.service());
        ASSERT_TRUE(cache.plant(path, id, c.withSecurity)) << path;
        if (c.listed) {
            ASSERT_TRUE(service.add(path, {exec(PROGRAM, "")}));
        }

        TaskRun run(false, service.service());
        run.scanner.m_everyTask = c.everyTask;
        run.run();
        std::vector<Problem*> problems = run.about(cacheSection(path));
        if (c.topic == 0) {
            EXPECT_TRUE(problems.empty()) << c.name << describe(run.main.m_problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.name << describe(run.main.m_problems);
        Problem* problem = problems[0];
        std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(TASK_CACHE_KEY) + "\\Tree" + path;
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_TASK);
        EXPECT_EQ(problem->m_helpTopic, c.topic);
        EXPECT_EQ(problem->m_flags, (unsigned)PROBLEM_CAN_REMOVE);
        EXPECT_EQ(std::string(problem->m_item), "Scheduled task \"" + path + "\"");
        std::string description =
            c.topic == HELP_TASK_SD_REMOVED
                ? "Security descriptor removed: the task is hidden from the Task Scheduler (\"" + key +
                      "\" has no value SD)"
                : "Task kept only in the registry's task cache, not listed by the Task Scheduler: \"" + key +
                      "\"";
        EXPECT_EQ(std::string(problem->m_description), description);
        EXPECT_TRUE(run.confirm(problem));

        TaskRun again(false, service.service());
        again.scanner.m_everyTask = c.everyTask;
        again.run();
        EXPECT_TRUE(again.about(cacheSection(path)).empty()) << c.name << describe(again.main.m_problems);
    }
}

// Remove deletes the task's Tree entry and its Tasks and Logon keys but leaves the Tree key
// itself; afterwards nothing of ours is reported.
TEST(TaskCache, RemoveDeletesTheTasksKeys)
{
    Service2 service;
    ASSERT_TRUE(service.isValid());
    if (service.isSystems())
        GTEST_SKIP() << "the system's scheduler keeps a cache of its own";
    PlantedCache cache;
    const std::string path = folderTask("removed");
    const std::string id = "{0A1B2C3D-0000-4000-8000-0000000000AA}";
    recordSnapshot(service.service());
    ASSERT_TRUE(cache.plant(path, id, false));
    ASSERT_TRUE(cacheKeyExists("\\Tasks\\" + id));

    TaskRun run(false, service.service());
    run.run();
    std::vector<Problem*> problems = run.about(cacheSection(path));
    ASSERT_EQ(problems.size(), 1u) << describe(run.main.m_problems);
    ASSERT_TRUE(problems[0]->setAction(ACTION_REMOVE));
    EXPECT_TRUE(run.scanner.applyAction(problems[0]));
    EXPECT_FALSE(cacheKeyExists("\\Tree" + path));
    EXPECT_FALSE(cacheKeyExists("\\Tasks\\" + id));
    EXPECT_FALSE(cacheKeyExists("\\Logon\\" + id));
    EXPECT_TRUE(cacheKeyExists("\\Tree")) << "only the task's keys go";

    TaskRun again(false, service.service());
    again.run();
    EXPECT_TRUE(again.ours().empty()) << describe(again.main.m_problems);
}

// A stored definition text the scanner cannot take, either of the two below, is neither reported
// against nor overwritten by a run.
TEST(TaskDefinitions, ADefinitionTheSnapshotCannotReadIsLeftAsItIs)
{
    Service2 service;
    ASSERT_TRUE(service.isValid());
    const std::string path = folderTask("later");
    ASSERT_TRUE(service.add(path, {exec(PROGRAM, "")}, false, extra(LOGON_ANY, "")));
    recordSnapshot(service.service());
    // The form of a later version, or a damaged line.
    for (const char* kept : {"v9|exec=a,b|colour=blue", "v1|exec=a"}) {
        {
            // In its own block, so the profile object is gone before the run reads the ini.
            tProfile section(PF_INI, ("taskSnapshot\\" + sectionOf(path)).c_str(), nullptr);
            ASSERT_TRUE(section.setString("definition", kept));
        }
        TaskRun run(false, service.service());
        run.run();
        EXPECT_TRUE(run.ours().empty()) << kept << describe(run.main.m_problems);
        EXPECT_EQ(snapshotText(sectionOf(path), "definition"), kept);
    }
}
