// The scheduled-task scanner over the Task Scheduler 1.0 COM interfaces
// ITaskScheduler, IEnumWorkItems and ITask.
#include "chkTask.h"

#include "main.h"
#include "messages.h"
#include "problem.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_string.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include <mstask.h>
#include <objbase.h>

#include <string.h>

#include <string>

namespace {

const char* const SNAPSHOT_KEY = "taskSnapshot";
const char* const KEY_TARGET_APP = "targetApp";
const char* const KEY_PARAMETERS = "parameters";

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

} // namespace

TaskScanner::TaskScanner(Reporter* reporter) : Scanner(reporter)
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

void TaskScanner::_checkTasks(tProfile& profile)
{
    // The main thread has COM already; this only balances the count.
    if (FAILED(CoInitialize(nullptr)))
        return;
    ITaskScheduler* scheduler = nullptr;
    HRESULT created = _createScheduler(&scheduler);
    if (FAILED(created) || scheduler == nullptr) {
        // No task scheduler service.
        tAssert::trace(TL_ERR, " TaskScanner::_checkTasks: no scheduler (%x)", (unsigned)created);
        m_reporter->reportWarning(this, nullptr, nullptr, WARNING_FLAGS);
    } else {
        IEnumWorkItems* workItems = nullptr;
        if (SUCCEEDED(scheduler->Enum(&workItems)) && workItems != nullptr) {
            LPWSTR* names = nullptr;
            ULONG fetched = 0;
            while (workItems->Next(1, &names, &fetched) == S_OK && fetched == 1) {
                _checkWorkItem(profile, scheduler, names[0]);
                CoTaskMemFree(names[0]);
                CoTaskMemFree(names);
                names = nullptr;
            }
            workItems->Release();
            // A scheduler that cannot list its tasks says nothing about which
            // of them vanished: the snapshot is pruned only after a listing.
            _pruneTasks(profile, scheduler);
        } else {
            tAssert::trace(TL_ERR, " TaskScanner::_checkTasks: the tasks cannot be listed");
        }
        scheduler->Release();
    }
    CoUninitialize();
}

// One work item of the enumeration: its program and parameters, checked.
void TaskScanner::_checkWorkItem(tProfile& profile, ITaskScheduler* scheduler, const wchar_t* workItem)
{
    ITask* task = activateTask(scheduler, workItem);
    if (task == nullptr)
        return;
    tstr name, program, parameters;
    name.assign(workItem);
    wchar_t* text = nullptr;
    HRESULT result = task->GetApplicationName(&text);
    VORN_ASSERT(FAILED(result) || text != nullptr);
    if (taskText(result, text, program))
        WU_getLongPathName(program, program);
    text = nullptr;
    result = task->GetParameters(&text);
    taskText(result, text, parameters);
    task->Release();
    _checkTask(profile, name, program, parameters);
}

void TaskScanner::_checkTask(tProfile& profile, const char* name, const char* program, const char* parameters)
{
    // Read-only: a task seen for the first time leaves no empty section.
    tProfile section(profile, name, PF_READONLY);
    tstr targetApp, oldParameters;
    bool known = section.getString(KEY_TARGET_APP, targetApp, "");
    section.getString(KEY_PARAMETERS, oldParameters, "");

    tstr item, description, command;
    commandOf(program, parameters, command);
    if (!known) {
        item.format(msg(MSG_TASK_ITEM), name);
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_TASK_NEW), command.c_str());
        _report(HELP_TASK_NEW, item, description, 0, name, program, parameters);
        return;
    }
    bool sameProgram = lstrcmpiA(program, targetApp) == 0;
    bool sameParameters = lstrcmpiA(parameters, oldParameters) == 0;
    if (sameProgram && sameParameters) {
        if (g_main->m_review) {
            item.format(msg(MSG_TASK_ITEM), name);
            _report(HELP_TASK_REVIEW, item, command, PROBLEM_UNCHANGED, name, program, parameters);
        }
        return;
    }
    tstr oldCommand;
    commandOf(targetApp, oldParameters, oldCommand);
    item.format(msg(MSG_TASK_ITEM), name);
    item.appendFormat(" (%s)", oldCommand.c_str());
    if (sameProgram)
        description.format(msg(MSG_TASK_PARAMETERS_CHANGED), parameters);
    else
        description.format(msg(MSG_TASK_CHANGED), command.c_str());
    _report(HELP_TASK_CHANGED, item, description, 0, name, program, parameters);
}

void TaskScanner::_report(int helpTopic, const char* item, const char* description, unsigned flags,
                          const char* name, const char* program, const char* parameters)
{
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_TASK, helpTopic, item, description, flags), __FILE__, __LINE__);
    problem->m_texts[0] = name;
    problem->m_texts[1] = program;
    problem->m_texts[2] = parameters;
    m_reporter->report(problem);
}

// Drops the sections of the tasks that no longer exist. A deleted section
// moves the next one into its index.
void TaskScanner::_pruneTasks(tProfile& profile, ITaskScheduler* scheduler)
{
    tstr name;
    for (int index = 0; profile.enumSubkey(index, name);) {
        wchar_t* wide = tmbstowcsdup(name);
        ITask* task = wide != nullptr ? activateTask(scheduler, wide) : nullptr;
        twcsfree(wide);
        if (task != nullptr) {
            task->Release();
            index++;
        } else {
            tAssert::trace(TL_CALLS, " TaskScanner::_pruneTasks: %s is gone", name.c_str());
            if (!profile.deleteKey(name, true))
                index++;
        }
    }
}

bool TaskScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_owner == this);
    if (problem == nullptr || problem->m_owner != this)
        return false;
    if (problem->m_action != ACTION_CONFIRM) {
        VORN_ASSERT_MSG(false, "TaskScanner::applyAction: only Confirm is supported");
        return false;
    }
    tProfile section(PF_INI, SNAPSHOT_KEY, nullptr);
    if (!section.moveToSubkey(problem->m_texts[0]))
        return false;
    return section.setString(KEY_TARGET_APP, problem->m_texts[1]) &&
           section.setString(KEY_PARAMETERS, problem->m_texts[2]);
}
