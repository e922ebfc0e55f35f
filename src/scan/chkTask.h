// The scheduled-task scanner: the tasks of the Task Scheduler compared with
// the snapshot of tasks. For each task the snapshot remembers the program
// that it starts and its parameters; new tasks and changed programs or
// parameters are reported, vanished tasks are dropped without a word.
//
// Two interfaces are read. The Task Scheduler 1.0 (every Windows) lists the
// job files; the Task Scheduler 2.0 (Windows Vista and later) lists every
// task of every folder, hidden ones included. A task that the 1.0 interface
// lists keeps its 1.0 name; the 2.0 interface adds the tasks that only it
// sees, named by their path.
//
// Snapshot: the section "taskSnapshot" of Orvane.ini, with one subsection per
// task, named by the work item's name (a job file name, "Backup.job") for
// the tasks of the 1.0 interface, by the task's path with slashes for the
// others ("/Backup", "/Vendor/Updater"):
//   targetApp    the accepted program (its long path; the class identifier
//                of a COM handler action)
//   parameters   the accepted parameters (followed by the further actions of
//                a task of several actions, each as "; program parameters")
//   definition   for a task the 2.0 interface shows, its whole definition
//                (actions, triggers, principal, hidden, enabled) in the text
//                form of scan/taskDefinition.h; a task known without it
//                takes it in silently at the next run
// and the value "scheduler2" = 1 once the 2.0 interface has been read in full.
// The findings of the registry's task cache that the user confirmed are kept
// as "cache:<path with slashes>" ("cache:/Vendor/Updater"), no task's name,
// with "state" ("noSD" or "cacheOnly") and "id".
#pragma once

#include "scan/scanner.h"

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct ITask;
struct ITaskScheduler;
struct ITaskService;
struct ITaskFolder;
struct IRegisteredTask;
class tProfile;
struct TaskDefChange;

// The kind of every task problem.
enum { KIND_TASK = 0x1000000 };

// Help topics of the task problems.
enum TaskHelpTopic {
    HELP_TASK_NEW = 50,
    HELP_TASK_CHANGED = 51,
    HELP_TASK_REVIEW = 52,
    HELP_TASK_DEFINITION_CHANGED = 53, // triggers, account, run level, hidden or enabled changed
    HELP_TASK_CACHE_ONLY = 54,         // a task of the registry's cache that the scheduler does not list
    HELP_TASK_SD_REMOVED = 55          // a task of the cache without its security descriptor
};

// The slots of a task problem's data, for its actions (m_texts).
enum TaskProblemSlot {
    TASK_TEXT_NAME = 0,       // the task's name, its key in the snapshot
    TASK_TEXT_PROGRAM = 1,    // the program it runs
    TASK_TEXT_PARAMETERS = 2, // and its parameters
    TASK_TEXT_PATH = 3,       // the path of a task of the Task Scheduler 2.0 service; "" for a 1.0 task
    TASK_TEXT_DEFINITION = 4  // its definition's text form; "" when it was not read
};
// A finding of the task cache uses TASK_TEXT_NAME ("cache:..."), TASK_TEXT_PATH
// (the task's path) and these.
enum TaskCacheProblemSlot {
    TASK_CACHE_TEXT_STATE = 1, // "noSD" or "cacheOnly"
    TASK_CACHE_TEXT_ID = 2     // the task's Id
};

class TaskScanner : public Scanner {
public:
    explicit TaskScanner(RunContext& run);

    // Checks the tasks (area 93); also in a startup review, where every task
    // is listed.
    void run() override;
    // Confirm: the task's program and parameters (and definition) go into
    // the snapshot. On a task that the 2.0 interface shows (every task on
    // Windows Vista and later) also Disable and Enable (the task's own
    // enabled state) and Remove (the task is deleted from its folder). On a
    // finding of the task cache Confirm and Remove (its keys are deleted).
    bool applyAction(Problem* problem) override;

protected:
    // Creates the scheduler object (S_OK and an interface the caller
    // releases). Tests replace it to simulate a stopped service.
    virtual HRESULT _createScheduler(ITaskScheduler** scheduler);
    // Creates the Task Scheduler 2.0 service connected to this computer (S_OK
    // and an interface the caller releases); fails where the system has none
    // or its service does not run. Tests replace it.
    virtual HRESULT _createTaskService(ITaskService** service);
    // True when the 2.0 interface lists every task to this process (it runs
    // as an administrator): only then is a task of the registry's cache
    // that it does not list hidden from it. Tests replace it.
    virtual bool _listsEveryTask();

    void _checkTasks(tProfile& profile);
    void _checkTask(tProfile& profile, const char* name, const char* program, const char* parameters);
    void _pruneTasks(tProfile& profile, ITaskScheduler* scheduler);

private:
    // A task as found: its snapshot name, the name shown, its program and
    // parameters, and for a task of the 2.0 interface its path and state.
    struct Found {
        std::string name;
        std::string shown;
        std::string program;
        std::string parameters;
        std::string path; // "\folder\task"; empty for a task of the 1.0 interface
        bool disabled = false;
        std::string definition; // the text form of its definition; "" when not read
    };

    void _checkWorkItem(tProfile& profile, ITaskScheduler* scheduler, const wchar_t* workItem);
    void _compare(tProfile& profile, const Found& task);
    void _report(int helpTopic, const char* item, const char* description, unsigned flags, const Found& task);
    void _reportDefinitionChange(const Found& task, const std::vector<TaskDefChange>& changes);
    void _takeInDefinition(tProfile& profile, const Found& task);

    // The 2.0 interface.
    void _listRootTasks(ITaskService* service);
    void _checkService(tProfile& profile, ITaskService* service);
    void _checkFolder(tProfile& profile, ITaskFolder* folder, bool root);
    bool _checkRegisteredTask(tProfile& profile, IRegisteredTask* task, bool root);
    void _pruneServiceTasks(tProfile& profile);
    bool _applyToServiceTask(Problem* problem);

    // The registry's task cache.
    void _checkTaskCache(tProfile& profile, bool listedInFull);
    bool _applyToCachedTask(Problem* problem);

    // A task of the 2.0 root folder: its name, state and definition.
    struct RootTask {
        std::string name;
        bool disabled;
        std::string definition;
    };
    std::map<std::string, RootTask> m_rootTasks; // by the name in lower case
    std::set<std::string> m_jobNames;            // the 1.0 names listed, lower case
    std::set<std::string> m_serviceNames;     // the snapshot names of the 2.0 tasks seen
    std::vector<std::string> m_unreadFolders; // snapshot names of folders not read in full
    std::set<std::string> m_listedPaths;      // every task path the 2.0 interface listed, lower case
};
