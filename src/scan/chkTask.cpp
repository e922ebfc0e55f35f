// The scheduled-task scanner over the Task Scheduler 1.0 COM interfaces
// ITaskScheduler, IEnumWorkItems and ITask, and the Task Scheduler 2.0
// interfaces ITaskService, ITaskFolder and IRegisteredTask.
#include "scan/chkTask.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/util.h"
#include "scan/taskCache.h"
#include "scan/taskDefinition.h"
#include "scan/taskService.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_string.h"
#include "tprofile.h"
#include "win32/wcom.h"
#include "win32/wutil.h"

#include <mstask.h>
#include <objbase.h>
#include <oleauto.h>

#include <string.h>

#include <algorithm>
#include <string>

const CLSID CLSID_TaskService = {
    0x0F87369F, 0xA4E5, 0x4CFC, {0xBD, 0x3E, 0x73, 0xE6, 0x15, 0x45, 0x72, 0xDD}};
const IID IID_TaskService = {0x2FABA4C7, 0x4DA9, 0x4013, {0x96, 0x97, 0x20, 0xCC, 0x3F, 0xD4, 0x0F, 0x85}};
const IID IID_TaskExecAction = {0x4C3D624D, 0xFD6B, 0x49A3, {0xB9, 0xB7, 0x09, 0xCB, 0x3C, 0xD3, 0xF0, 0x47}};
const IID IID_TaskComHandlerAction = {
    0x6D2FD252, 0x75C5, 0x4F66, {0x90, 0xBA, 0x2A, 0x7D, 0x8C, 0xC3, 0x03, 0x9F}};

namespace {

const char* const SNAPSHOT_KEY = "taskSnapshot";
const char* const KEY_TARGET_APP = "targetApp";
const char* const KEY_PARAMETERS = "parameters";
// Set once the 2.0 interface has been read in full: a snapshot without it
// knows only the tasks of the 1.0 interface.
const char* const KEY_SCHEDULER2 = "scheduler2";
const char* const KEY_DEFINITION = "definition";
// A finding of the registry's task cache: its section and values.
const char* const CACHE_PREFIX = "cache:";
const char* const KEY_STATE = "state";
const char* const KEY_ID = "id";
const char* const STATE_NO_SD = "noSD";
const char* const STATE_CACHE_ONLY = "cacheOnly";

// The identifiers of the Task Scheduler 1.0, written here so that no import
// library is needed for them.
const CLSID CLSID_TaskSchedulerObject = {
    0x148BD52A, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID IID_TaskScheduler = {0x148BD527, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID IID_Task = {0x148BD524, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};

// The task of a work item's name. The enumeration gives names with ".job";
// Windows activates them so, Wine only without the extension: that is tried
// next. Null when neither works.
ITask* activateTask(ITaskScheduler* scheduler, const wchar_t* name)
{
    IUnknown* task = nullptr;
    if (SUCCEEDED(scheduler->Activate(name, IID_Task, &task)) && task != nullptr)
        return (ITask*)task;
    size_t length = wcslen(name);
    if (length <= 4 || _wcsicmp(name + length - 4, L".job") != 0)
        return nullptr;
    std::wstring stem(name, length - 4);
    task = nullptr;
    if (SUCCEEDED(scheduler->Activate(stem.c_str(), IID_Task, &task)) && task != nullptr)
        return (ITask*)task;
    return nullptr;
}

// A text of the task (its owner frees it with CoTaskMemFree) in the program's
// character set; false when the call fails.
bool taskText(HRESULT result, wchar_t* text, tstr& out)
{
    out = "";
    if (FAILED(result))
        return false;
    if (text != nullptr) {
        out.assign(text);
        CoTaskMemFree(text);
    }
    return true;
}

// "program parameters": the form in which the task is shown (with the blank
// also when there are no parameters).
void commandOf(const char* program, const char* parameters, tstr& out)
{
    out.format("%s %s", program, parameters);
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

// A BSTR result in the program's character set; the BSTR is freed.
std::string takeText(HRESULT result, BSTR text)
{
    tBstr owned(text);
    tstr out;
    if (SUCCEEDED(result) && owned)
        out.assign(owned.get());
    return out.c_str();
}

// The snapshot name of a task or folder path of the 2.0 interface: the path
// with slashes ("\Vendor\Updater" gives "/Vendor/Updater"), which the
// profile store keeps as one name and which no job file name can be.
std::string snapshotNameOf(const std::string& path)
{
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool isServiceName(const char* name)
{
    return name[0] == '/';
}

bool isCacheName(const char* name)
{
    return strncmp(name, CACHE_PREFIX, strlen(CACHE_PREFIX)) == 0;
}

// `name` is `folder` or lies below it (snapshot names).
bool isWithin(const std::string& name, const std::string& folder)
{
    if (folder == "/")
        return true;
    return name.compare(0, folder.size(), folder) == 0 &&
           (name.size() == folder.size() || name[folder.size()] == '/');
}

// An item of a collection of the 2.0 interface, by its 1-based index.
VARIANT indexVariant(LONG index)
{
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = VT_I4;
    variant.lVal = index;
    return variant;
}

// Appends one action, "program parameters", to the program and parameters
// of a task: the first action gives them, each further one goes after the
// parameters as "; program parameters".
void addAction(const std::string& program, const std::string& parameters, std::string& taskProgram,
               std::string& taskParameters, bool first)
{
    if (first) {
        taskProgram = program;
        taskParameters = parameters;
        return;
    }
    taskParameters += "; " + program;
    if (!parameters.empty())
        taskParameters += " " + parameters;
}

// The program and parameters of an action that starts code: an executable
// (its long path and arguments) or a COM handler (its class identifier and
// data). False for the other actions (mail, message box), which start none.
bool actionCommand(IAction* action, std::string& program, std::string& parameters)
{
    tComPtr<IExecAction> exec;
    if (SUCCEEDED(action->QueryInterface(IID_TaskExecAction, exec.putVoid())) && exec) {
        BSTR text = nullptr;
        HRESULT result = exec->get_Path(&text);
        tstr path;
        path.assign(takeText(result, text).c_str());
        if (path[0] != 0)
            WU_getLongPathName(path, path);
        program = path.c_str();
        text = nullptr;
        result = exec->get_Arguments(&text);
        parameters = takeText(result, text);
        return true;
    }
    tComPtr<TaskComHandlerAction> handler;
    if (SUCCEEDED(action->QueryInterface(IID_TaskComHandlerAction, handler.putVoid())) && handler) {
        BSTR text = nullptr;
        HRESULT result = handler->get_ClassId(&text);
        program = takeText(result, text);
        text = nullptr;
        result = handler->get_Data(&text);
        parameters = takeText(result, text);
        return true;
    }
    return false;
}

// The program and parameters of a registered task, from its actions, and
// the text form of its whole definition; false when its definition cannot
// be read (a task of another user or of the system that the user may list
// but not read).
bool taskCommand(IRegisteredTask* task, std::string& program, std::string& parameters,
                 std::string& definitionText)
{
    program.clear();
    parameters.clear();
    definitionText.clear();
    tComPtr<ITaskDefinition> definition;
    if (FAILED(task->get_Definition(definition.put())) || !definition)
        return false;
    TaskDef whole;
    if (readTaskDef(definition.get(), whole))
        definitionText = taskDefText(whole);
    tComPtr<IActionCollection> actions;
    bool read = SUCCEEDED(definition->get_Actions(actions.put())) && actions;
    if (read) {
        LONG count = 0;
        if (FAILED(actions->get_Count(&count)))
            count = 0;
        bool first = true;
        for (LONG index = 1; index <= count; index++) {
            tComPtr<IAction> action;
            if (FAILED(actions->get_Item(index, action.put())) || !action)
                continue;
            std::string actionProgram, actionParameters;
            if (actionCommand(action.get(), actionProgram, actionParameters)) {
                addAction(actionProgram, actionParameters, program, parameters, first);
                first = false;
            }
        }
    }
    return read;
}

// The folder of a task path and the task's name in it.
void splitTaskPath(const std::string& path, std::string& folder, std::string& name)
{
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        folder = "\\";
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("\\") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

BSTR bstrOf(const std::string& text)
{
    wchar_t* wide = tmbstowcsdup(text.c_str());
    BSTR result = SysAllocString(wide != nullptr ? wide : L"");
    twcsfree(wide);
    return result;
}

} // namespace

TaskScanner::TaskScanner(RunContext& run) : Scanner(run)
{
}

void TaskScanner::run()
{
    tAssert::trace(TL_CALLS, "+TaskScanner::run()");
    tProfile profile(PF_INI, SNAPSHOT_KEY, nullptr);
    if (m_reporter->startSnapshot(profile, MSG_AREA_SCHEDULED_TASKS, false)) {
        _checkTasks(profile);
        m_reporter->endSnapshot();
    }
    tAssert::trace(TL_CALLS, "-TaskScanner::run");
}

HRESULT TaskScanner::_createScheduler(ITaskScheduler** scheduler)
{
    *scheduler = nullptr;
    return CoCreateInstance(CLSID_TaskSchedulerObject, nullptr, CLSCTX_INPROC_SERVER, IID_TaskScheduler,
                            (void**)scheduler);
}

bool TaskScanner::_listsEveryTask()
{
    return hasAdministratorRights();
}

HRESULT TaskScanner::_createTaskService(ITaskService** service)
{
    *service = nullptr;
    tComPtr<ITaskService> created;
    HRESULT result = CoCreateInstance(CLSID_TaskService, nullptr, CLSCTX_INPROC_SERVER, IID_TaskService,
                                      created.putVoid());
    if (FAILED(result) || !created)
        return FAILED(result) ? result : E_NOINTERFACE;
    VARIANT none;
    VariantInit(&none);
    result = created->Connect(none, none, none, none);
    if (SUCCEEDED(result))
        *service = created.release(); // the caller's now
    return result;
}

void TaskScanner::_checkTasks(tProfile& profile)
{
    // The main thread has COM already; this only balances the count. It ends
    // last, after every pointer below.
    tComInit com;
    if (!com.ok())
        return;
    m_jobNames.clear();
    m_rootTasks.clear();
    tComPtr<ITaskService> service;
    HRESULT connected = _createTaskService(service.put());
    if (FAILED(connected) || !service) {
        tAssert::trace(TL_CALLS, " TaskScanner::_checkTasks: no Task Scheduler 2.0 (%x)",
                       (unsigned)connected);
        service.release(); // whatever the failed call left there is no service
    } else {
        _listRootTasks(service.get());
    }
    tComPtr<ITaskScheduler> scheduler;
    HRESULT created = _createScheduler(scheduler.put());
    bool reached = SUCCEEDED(created) && scheduler;
    if (!reached) {
        tAssert::trace(TL_ERR, " TaskScanner::_checkTasks: no scheduler (%x)", (unsigned)created);
    } else {
        tComPtr<IEnumWorkItems> workItems;
        if (SUCCEEDED(scheduler->Enum(workItems.put())) && workItems) {
            LPWSTR* names = nullptr;
            ULONG fetched = 0;
            while (workItems->Next(1, &names, &fetched) == S_OK && fetched == 1) {
                _checkWorkItem(profile, scheduler.get(), names[0]);
                CoTaskMemFree(names[0]);
                CoTaskMemFree(names);
                names = nullptr;
            }
            workItems.reset();
            // A scheduler that cannot list its tasks says nothing about which
            // of them vanished: the snapshot is pruned only after a listing.
            _pruneTasks(profile, scheduler.get());
        } else {
            tAssert::trace(TL_ERR, " TaskScanner::_checkTasks: the tasks cannot be listed");
        }
        scheduler.reset();
    }
    // The 2.0 interface after the 1.0 one: it leaves out the tasks that the
    // 1.0 interface has shown under their job names.
    m_listedPaths.clear();
    bool listedInFull = false;
    if (service) {
        _checkService(profile, service.get());
        listedInFull = m_unreadFolders.empty();
        service.reset();
    } else if (!reached) {
        // No task scheduler service.
        m_reporter->reportWarning(this, nullptr, nullptr, WARNING_FLAGS);
    }
    if (!m_run.cancelled())
        _checkTaskCache(profile, listedInFull);
}

// One work item of the enumeration: its program and parameters, checked.
void TaskScanner::_checkWorkItem(tProfile& profile, ITaskScheduler* scheduler, const wchar_t* workItem)
{
    tComPtr<ITask> task(activateTask(scheduler, workItem));
    if (!task)
        return;
    tstr name, program, parameters;
    name.assign(workItem);
    m_jobNames.insert(lowerCase(name.c_str()));
    wchar_t* text = nullptr;
    HRESULT result = task->GetApplicationName(&text);
    VORN_ASSERT(FAILED(result) || text != nullptr);
    if (taskText(result, text, program))
        WU_getLongPathName(program, program);
    text = nullptr;
    result = task->GetParameters(&text);
    taskText(result, text, parameters);
    task.reset();
    _checkTask(profile, name, program, parameters);
}

// A task of the 1.0 interface.
void TaskScanner::_checkTask(tProfile& profile, const char* name, const char* program, const char* parameters)
{
    Found task;
    task.name = name;
    task.shown = name;
    task.program = program;
    task.parameters = parameters;
    // Where the 2.0 interface shows the same task in its root folder
    // (Windows Vista and later), the actions go through it.
    std::string stem = lowerCase(name);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".job") == 0)
        stem.resize(stem.size() - 4);
    auto rootTask = m_rootTasks.find(stem);
    if (rootTask != m_rootTasks.end()) {
        task.path = "\\" + rootTask->second.name;
        task.disabled = rootTask->second.disabled;
        task.definition = rootTask->second.definition;
    }
    _compare(profile, task);
}

void TaskScanner::_compare(tProfile& profile, const Found& task)
{
    // Read-only: a task seen for the first time leaves no empty section.
    tProfile section(profile, task.name.c_str(), PF_READONLY);
    tstr targetApp, oldParameters, oldDefinition;
    bool known = section.getString(KEY_TARGET_APP, targetApp, "");
    section.getString(KEY_PARAMETERS, oldParameters, "");
    bool hasDefinition = section.getString(KEY_DEFINITION, oldDefinition, "") && oldDefinition[0] != 0;

    const char* program = task.program.c_str();
    const char* parameters = task.parameters.c_str();
    unsigned flags = 0;
    if (!task.path.empty()) {
        flags = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
        if (task.disabled)
            flags |= PROBLEM_DISABLED;
    }
    tstr item, description, command;
    commandOf(program, parameters, command);
    item.format(msg(MSG_TASK_ITEM), task.shown.c_str());
    if (!known) {
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_TASK_NEW), command.c_str());
        _report(HELP_TASK_NEW, item, description, flags, task);
        return;
    }
    // What else of the definition changed: the actions are told by the
    // program and parameters.
    std::vector<TaskDefChange> changes;
    TaskDef before, after;
    bool comparable = hasDefinition && !task.definition.empty() && parseTaskDefText(oldDefinition, before) &&
                      parseTaskDefText(task.definition.c_str(), after);
    if (hasDefinition && !comparable && !task.definition.empty())
        tAssert::trace(TL_ERR,
                       " TaskScanner::_compare: the definition of %s in the snapshot cannot be read: %s",
                       task.name.c_str(), oldDefinition.c_str());
    if (comparable)
        changes = diffTaskDefs(before, after);
    bool sameProgram = lstrcmpiA(program, targetApp) == 0;
    bool sameParameters = lstrcmpiA(parameters, oldParameters) == 0;
    if (sameProgram && sameParameters) {
        if (!changes.empty()) {
            _reportDefinitionChange(task, changes);
            return;
        }
        if (!hasDefinition && !task.definition.empty() && !m_run.options().review)
            _takeInDefinition(profile, task);
        if (m_run.options().review)
            _report(HELP_TASK_REVIEW, item, command, flags | PROBLEM_UNCHANGED, task);
        return;
    }
    tstr oldCommand;
    commandOf(targetApp, oldParameters, oldCommand);
    item.appendFormat(" (%s)", oldCommand.c_str());
    if (sameProgram)
        description.format(msg(MSG_TASK_PARAMETERS_CHANGED), parameters);
    else
        description.format(msg(MSG_TASK_CHANGED), command.c_str());
    for (const TaskDefChange& change : changes)
        if (change.part != TaskDefChange::ACTIONS)
            description.appendFormat("; %s", change.text.c_str());
    _report(HELP_TASK_CHANGED, item, description, flags, task);
}

// The triggers, account, run level or state of a task changed while its
// programs stayed: one problem listing every change.
void TaskScanner::_reportDefinitionChange(const Found& task, const std::vector<TaskDefChange>& changes)
{
    std::string listed;
    for (const TaskDefChange& change : changes)
        listed += (listed.empty() ? "" : "; ") + change.text;
    unsigned flags = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
    if (task.disabled)
        flags |= PROBLEM_DISABLED;
    tstr item, description;
    item.format(msg(MSG_TASK_ITEM), task.shown.c_str());
    description.format(msg(MSG_TASK_DEFINITION_CHANGED), listed.c_str());
    _report(HELP_TASK_DEFINITION_CHANGED, item, description, flags, task);
}

// A task known from a snapshot made before definitions were compared takes
// its definition in without a word, this once.
void TaskScanner::_takeInDefinition(tProfile& profile, const Found& task)
{
    tProfile section(profile, task.name.c_str(), 0);
    if (!section.setString(KEY_DEFINITION, task.definition.c_str()))
        tAssert::trace(TL_ERR, " TaskScanner::_takeInDefinition: %s cannot be written", task.name.c_str());
}

void TaskScanner::_report(int helpTopic, const char* item, const char* description, unsigned flags,
                          const Found& task)
{
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_TASK, helpTopic, item, description, flags), __FILE__, __LINE__);
    problem->m_texts[TASK_TEXT_NAME] = task.name.c_str();
    problem->m_texts[TASK_TEXT_PROGRAM] = task.program.c_str();
    problem->m_texts[TASK_TEXT_PARAMETERS] = task.parameters.c_str();
    problem->m_texts[TASK_TEXT_PATH] = task.path.c_str();
    problem->m_texts[TASK_TEXT_DEFINITION] = task.definition.c_str();
    m_reporter->report(problem);
}

// Drops the sections of the tasks of the 1.0 interface that no longer
// exist. A deleted section moves the next one into its index.
void TaskScanner::_pruneTasks(tProfile& profile, ITaskScheduler* scheduler)
{
    tstr name;
    for (int index = 0; profile.enumSubkey(index, name);) {
        if (isServiceName(name) || isCacheName(name)) {
            index++;
            continue;
        }
        wchar_t* wide = tmbstowcsdup(name);
        tComPtr<ITask> task(wide != nullptr ? activateTask(scheduler, wide) : nullptr);
        twcsfree(wide);
        if (task) {
            task.reset();
            index++;
        } else {
            tAssert::trace(TL_CALLS, " TaskScanner::_pruneTasks: %s is gone", name.c_str());
            if (!profile.deleteKey(name, true))
                index++;
        }
    }
}

// ---- The Task Scheduler 2.0

// The tasks of the root folder, which the 1.0 interface may list too.
void TaskScanner::_listRootTasks(ITaskService* service)
{
    tComPtr<ITaskFolder> root;
    tBstr rootPath(SysAllocString(L"\\"));
    HRESULT result = service->GetFolder(rootPath.get(), root.put());
    rootPath.reset();
    if (FAILED(result) || !root)
        return;
    tComPtr<IRegisteredTaskCollection> tasks;
    if (SUCCEEDED(root->GetTasks(TASK_ENUM_HIDDEN, tasks.put())) && tasks) {
        LONG count = 0;
        if (FAILED(tasks->get_Count(&count)))
            count = 0;
        for (LONG index = 1; index <= count; index++) {
            tComPtr<IRegisteredTask> task;
            if (FAILED(tasks->get_Item(indexVariant(index), task.put())) || !task)
                continue;
            BSTR text = nullptr;
            HRESULT named = task->get_Name(&text);
            RootTask found;
            found.name = takeText(named, text);
            VARIANT_BOOL enabled = VARIANT_TRUE;
            found.disabled = SUCCEEDED(task->get_Enabled(&enabled)) && enabled == VARIANT_FALSE;
            std::string program, parameters;
            taskCommand(task.get(), program, parameters, found.definition);
            if (!found.name.empty())
                m_rootTasks[lowerCase(found.name)] = found;
        }
    }
}

void TaskScanner::_checkService(tProfile& profile, ITaskService* service)
{
    // A snapshot made before the 2.0 interface was read knows only the
    // tasks of the 1.0 interface: the others are taken in silently this once.
    bool firstTime = !m_run.recording() && !profile.hasValue(KEY_SCHEDULER2);
    m_serviceNames.clear();
    m_unreadFolders.clear();
    tComPtr<ITaskFolder> root;
    tBstr rootPath(SysAllocString(L"\\"));
    HRESULT result = service->GetFolder(rootPath.get(), root.put());
    rootPath.reset();
    if (SUCCEEDED(result) && root) {
        RecordingScope recording(m_run, firstTime);
        _checkFolder(profile, root.get(), true);
        root.reset();
    } else {
        tAssert::trace(TL_ERR, " TaskScanner::_checkService: no root folder (%x)", (unsigned)result);
        m_unreadFolders.push_back("/");
    }
    if (m_run.cancelled())
        return;
    _pruneServiceTasks(profile);
    if (m_unreadFolders.empty() && !profile.hasValue(KEY_SCHEDULER2))
        profile.setInt(KEY_SCHEDULER2, 1);
}

// The tasks of a folder, hidden ones included, then its subfolders.
void TaskScanner::_checkFolder(tProfile& profile, ITaskFolder* folder, bool root)
{
    BSTR text = nullptr;
    HRESULT result = folder->get_Path(&text);
    std::string folderName = snapshotNameOf(takeText(result, text));
    if (folderName.empty())
        folderName = "/";
    tComPtr<IRegisteredTaskCollection> tasks;
    result = folder->GetTasks(TASK_ENUM_HIDDEN, tasks.put());
    if (SUCCEEDED(result) && tasks) {
        LONG count = 0;
        if (FAILED(tasks->get_Count(&count)))
            count = 0;
        for (LONG index = 1; index <= count && !m_run.cancelled(); index++) {
            tComPtr<IRegisteredTask> task;
            bool checked = SUCCEEDED(tasks->get_Item(indexVariant(index), task.put())) && task &&
                           _checkRegisteredTask(profile, task.get(), root);
            task.reset();
            // A task that cannot be named keeps whatever of the folder's
            // tasks is in the snapshot.
            if (!checked)
                m_unreadFolders.push_back(folderName);
            m_run.pace();
        }
        tasks.reset();
    } else {
        // A folder the user may not read: what it held stays in the snapshot.
        tAssert::trace(TL_ERR, " TaskScanner::_checkFolder: %s cannot be listed (%x)", folderName.c_str(),
                       (unsigned)result);
        m_unreadFolders.push_back(folderName);
    }
    tComPtr<ITaskFolderCollection> folders;
    result = folder->GetFolders(0, folders.put());
    if (SUCCEEDED(result) && folders) {
        LONG count = 0;
        if (FAILED(folders->get_Count(&count)))
            count = 0;
        for (LONG index = 1; index <= count && !m_run.cancelled(); index++) {
            tComPtr<ITaskFolder> subfolder;
            if (SUCCEEDED(folders->get_Item(indexVariant(index), subfolder.put())) && subfolder) {
                _checkFolder(profile, subfolder.get(), false);
            } else {
                m_unreadFolders.push_back(folderName);
            }
        }
        folders.reset();
    } else {
        tAssert::trace(TL_ERR, " TaskScanner::_checkFolder: the folders of %s cannot be listed (%x)",
                       folderName.c_str(), (unsigned)result);
        m_unreadFolders.push_back(folderName);
    }
}

// One task of the 2.0 interface; false when it cannot be named.
bool TaskScanner::_checkRegisteredTask(tProfile& profile, IRegisteredTask* task, bool root)
{
    Found found;
    BSTR text = nullptr;
    HRESULT result = task->get_Path(&text);
    found.path = takeText(result, text);
    text = nullptr;
    result = task->get_Name(&text);
    std::string name = takeText(result, text);
    if (found.path.empty() || name.empty())
        return false;
    m_listedPaths.insert(lowerCase(found.path));
    // The 1.0 interface lists the tasks of the root folder that it can show
    // as "<name>.job" (Windows) or "<name>": those it has checked already.
    if (root && (m_jobNames.count(lowerCase(name)) != 0 || m_jobNames.count(lowerCase(name + ".job")) != 0))
        return true;
    found.name = snapshotNameOf(found.path);
    found.shown = found.path;
    m_serviceNames.insert(found.name);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    if (SUCCEEDED(task->get_Enabled(&enabled)))
        found.disabled = enabled == VARIANT_FALSE;
    if (!taskCommand(task, found.program, found.parameters, found.definition)) {
        // A known task whose definition cannot be read now (another
        // account's rights) is left as it is; an unknown one is shown.
        tAssert::trace(TL_ERR, " TaskScanner::_checkRegisteredTask: %s cannot be read", found.path.c_str());
        tProfile section(profile, found.name.c_str(), PF_READONLY);
        if (section.hasValue(KEY_TARGET_APP))
            return true;
    }
    _compare(profile, found);
    return true;
}

// Drops the sections of the 2.0 tasks not seen, except below a folder that
// could not be read.
void TaskScanner::_pruneServiceTasks(tProfile& profile)
{
    tstr name;
    for (int index = 0; profile.enumSubkey(index, name);) {
        bool keep = !isServiceName(name) || m_serviceNames.count(name.c_str()) != 0;
        for (const std::string& folder : m_unreadFolders)
            keep = keep || isWithin(name.c_str(), folder);
        if (keep) {
            index++;
            continue;
        }
        tAssert::trace(TL_CALLS, " TaskScanner::_pruneServiceTasks: %s is gone", name.c_str());
        if (!profile.deleteKey(name, true))
            index++;
    }
}

bool TaskScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr || problem->m_actions != this)
        return false;
    if (isCacheName(problem->m_texts[TASK_TEXT_NAME]))
        return _applyToCachedTask(problem);
    if (problem->m_action == ACTION_CONFIRM) {
        tProfile section(PF_INI, SNAPSHOT_KEY, nullptr);
        if (!section.moveToSubkey(problem->m_texts[TASK_TEXT_NAME]))
            return false;
        const char* definition = problem->m_texts[TASK_TEXT_DEFINITION];
        return section.setString(KEY_TARGET_APP, problem->m_texts[TASK_TEXT_PROGRAM]) &&
               section.setString(KEY_PARAMETERS, problem->m_texts[TASK_TEXT_PARAMETERS]) &&
               (definition[0] == 0 || section.setString(KEY_DEFINITION, definition));
    }
    bool serviceTask = problem->m_texts[TASK_TEXT_PATH][0] != 0;
    bool supported = problem->m_action == ACTION_DISABLE || problem->m_action == ACTION_ENABLE ||
                     problem->m_action == ACTION_REMOVE;
    if (!serviceTask || !supported) {
        VORN_ASSERT_MSG(false, "TaskScanner::applyAction: action not supported on this task");
        return false;
    }
    return _applyToServiceTask(problem);
}

// Disable, Enable or Remove on a task of the 2.0 interface, through the
// scheduler itself: the task keeps its name, and its state is the one the
// scheduler shows.
bool TaskScanner::_applyToServiceTask(Problem* problem)
{
    std::string path = problem->m_texts[TASK_TEXT_PATH].c_str();
    std::string folderPath, name;
    splitTaskPath(path, folderPath, name);
    bool done = false;
    tComPtr<ITaskService> service;
    tComPtr<ITaskFolder> folder;
    if (SUCCEEDED(_createTaskService(service.put())) && service) {
        tBstr folderText(bstrOf(folderPath));
        if (FAILED(service->GetFolder(folderText.get(), folder.put())))
            folder.release(); // whatever the failed call left there is no folder
    }
    if (folder) {
        tBstr nameText(bstrOf(name));
        if (problem->m_action == ACTION_REMOVE) {
            done = SUCCEEDED(folder->DeleteTask(nameText.get(), 0));
        } else {
            VARIANT_BOOL wanted = problem->m_action == ACTION_ENABLE ? VARIANT_TRUE : VARIANT_FALSE;
            tComPtr<IRegisteredTask> task;
            if (SUCCEEDED(folder->GetTask(nameText.get(), task.put())) && task) {
                // Read back: a scheduler may accept the call and keep the state.
                VARIANT_BOOL now = wanted == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
                done = SUCCEEDED(task->put_Enabled(wanted)) && SUCCEEDED(task->get_Enabled(&now)) &&
                       (now != VARIANT_FALSE) == (wanted != VARIANT_FALSE);
            }
        }
        nameText.reset();
        folder.reset();
    }
    service.reset();
    tAssert::trace(TL_CALLS, " TaskScanner::_applyToServiceTask: action %d on %s: %s", problem->m_action,
                   path.c_str(), done ? "done" : "failed");
    if (!done)
        return reportAccessFailure(m_run, path.c_str());
    if (problem->m_action == ACTION_REMOVE) {
        tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
        snapshot.deleteKey(problem->m_texts[TASK_TEXT_NAME], true);
    }
    return true;
}

// ---- The registry's task cache

// The tasks of the cache that hide from the scheduler: a task key without
// its security descriptor (always a fault), and, where the interface has
// listed every task (`listedInFull`, as an administrator), a task that it
// did not list. A finding the user confirmed is not shown again while it
// stays the same; one that ends is forgotten.
void TaskScanner::_checkTaskCache(tProfile& profile, bool listedInFull)
{
    std::vector<CachedTask> cached;
    if (!readTaskCache(cached))
        return;
    listedInFull = listedInFull && _listsEveryTask();
    std::set<std::string> findings;
    for (const CachedTask& task : cached) {
        m_run.pace();
        const char* state = nullptr;
        if (!task.hasSecurity)
            state = STATE_NO_SD;
        else if (listedInFull && m_listedPaths.count(lowerCase(task.path)) == 0)
            state = STATE_CACHE_ONLY;
        std::string name = CACHE_PREFIX + snapshotNameOf(task.path);
        if (state == nullptr) {
            // Without a full listing a confirmed task of the cache alone
            // cannot be told from a listed one: it is kept.
            if (!listedInFull)
                findings.insert(name);
            continue;
        }
        findings.insert(name);
        tProfile section(profile, name.c_str(), PF_READONLY);
        tstr known, knownId;
        section.getString(KEY_STATE, known, "");
        section.getString(KEY_ID, knownId, "");
        if (lstrcmpA(known, state) == 0 && lstrcmpiA(knownId, task.id.c_str()) == 0 &&
            !m_run.options().review)
            continue;
        bool noSecurity = state == STATE_NO_SD;
        tstr item, description;
        item.format(msg(MSG_TASK_ITEM), task.path.c_str());
        description.format(msg(noSecurity ? MSG_TASK_SD_REMOVED : MSG_TASK_CACHE_ONLY),
                           cachedTaskKey(task.path).c_str());
        Problem* problem = TCOUNT::count(TC_PROBLEM,
                                         new Problem(this, KIND_TASK,
                                                     noSecurity ? HELP_TASK_SD_REMOVED : HELP_TASK_CACHE_ONLY,
                                                     item, description, PROBLEM_CAN_REMOVE),
                                         __FILE__, __LINE__);
        problem->m_texts[TASK_TEXT_NAME] = name.c_str();
        problem->m_texts[TASK_CACHE_TEXT_STATE] = state;
        problem->m_texts[TASK_CACHE_TEXT_ID] = task.id.c_str();
        problem->m_texts[TASK_TEXT_PATH] = task.path.c_str();
        m_reporter->report(problem);
    }
    // The confirmed findings that ended.
    tstr name;
    for (int index = 0; profile.enumSubkey(index, name);) {
        if (!isCacheName(name) || findings.count(name.c_str()) != 0 || !profile.deleteKey(name, true))
            index++;
    }
}

// Confirm keeps the finding in the snapshot; Remove deletes the task's keys
// from the cache (administrator rights are needed) and forgets it.
bool TaskScanner::_applyToCachedTask(Problem* problem)
{
    tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
    const char* name = problem->m_texts[TASK_TEXT_NAME];
    if (problem->m_action == ACTION_CONFIRM) {
        tProfile section(snapshot, name);
        return section.setString(KEY_STATE, problem->m_texts[TASK_CACHE_TEXT_STATE]) &&
               section.setString(KEY_ID, problem->m_texts[TASK_CACHE_TEXT_ID]);
    }
    if (problem->m_action != ACTION_REMOVE) {
        VORN_ASSERT_MSG(false, "TaskScanner::applyAction: action not supported on a task of the cache");
        return false;
    }
    CachedTask task;
    task.path = problem->m_texts[TASK_TEXT_PATH].c_str();
    task.id = problem->m_texts[TASK_CACHE_TEXT_ID].c_str();
    if (!removeCachedTask(task))
        return reportAccessFailure(m_run, cachedTaskKey(task.path).c_str());
    if (snapshot.hasSubkey(name))
        snapshot.deleteKey(name, true);
    return true;
}
