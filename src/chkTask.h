// The scheduled-task scanner: the tasks of the Task Scheduler 1.0 compared
// with the snapshot of tasks. For each task the snapshot remembers the
// program that it starts and its parameters; new tasks and changed programs
// or parameters are reported, vanished tasks are dropped without a word.
//
// Snapshot: the section "taskSnapshot" of Orvane.ini, with one subsection per
// task named by the work item's name (a job file name, "Backup.job"):
//   targetApp    the accepted program (its long path)
//   parameters   the accepted parameters
#pragma once

#include "scanner.h"

#include <windows.h>

struct ITask;
struct ITaskScheduler;
class tProfile;

// The kind of every task problem.
enum { KIND_TASK = 0x1000000 };

// Help topics of the task problems.
enum TaskHelpTopic { HELP_TASK_NEW = 50, HELP_TASK_CHANGED = 51, HELP_TASK_REVIEW = 52 };

class TaskScanner : public Scanner {
public:
    explicit TaskScanner(Reporter* reporter);

    // Checks the tasks (area 93); also in a startup review, where every task
    // is listed.
    void run() override;
    // Confirm only: the task's program and parameters go into the snapshot.
    bool applyAction(Problem* problem) override;

protected:
    // Creates the scheduler object (S_OK and an interface the caller
    // releases). Tests replace it to simulate a stopped service.
    virtual HRESULT _createScheduler(ITaskScheduler** scheduler);

    void _checkTasks(tProfile& profile);
    void _checkTask(tProfile& profile, const char* name, const char* program, const char* parameters);
    void _pruneTasks(tProfile& profile, ITaskScheduler* scheduler);

private:
    void _checkWorkItem(tProfile& profile, ITaskScheduler* scheduler, const wchar_t* workItem);
    void _report(int helpTopic, const char* item, const char* description, unsigned flags, const char* name,
                 const char* program, const char* parameters);
};
