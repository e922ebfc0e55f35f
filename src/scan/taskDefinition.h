// The definition of a task of the Task Scheduler 2.0 in the form the task
// scanner compares: what runs (the actions), when (the triggers), as whom
// (the principal and its run level), and whether it shows and runs at all
// (hidden, enabled). Read from an ITaskDefinition into plain values, kept in
// the snapshot as one line of text, and compared into a list of changes
// described in words ("trigger added: at logon of any user", "now hidden").
//
// The text form: "v1", then items separated by "|", each "name=fields" with
// its fields separated by ",", every field percent-encoded where it holds
// "%", "|", "," or a control character:
//   exec=program,parameters      com=class,data        (one per action)
//   trigger=type,start,delay,user,subscription,days,repetition,enabled
//   user=account  group=account  logon=type  run=level  hidden=0|1  enabled=0|1
// Items of another name are skipped, so that a later version may add some.
#pragma once

#include <string>
#include <vector>

struct ITaskDefinition;

// One action that starts code: an executable and its arguments, or a COM
// handler's class identifier and data.
struct TaskDefAction {
    bool exec = true;
    std::string program;
    std::string parameters;
};

// One trigger: its kind (TASK_TRIGGER_TYPE2) and what decides when it fires.
struct TaskDefTrigger {
    int type = 0;
    std::string start;        // start boundary (time, daily, weekly, monthly)
    std::string delay;        // delay after the event (logon, boot, event)
    std::string user;         // the user whose logon fires it; "" for any user
    std::string subscription; // the event query of an event trigger
    int days = 0;             // the days between two runs of a daily trigger
    std::string repetition;   // the repetition interval; "" for none
    bool enabled = true;
};

struct TaskDef {
    std::vector<TaskDefAction> actions;
    std::vector<TaskDefTrigger> triggers;
    std::string user;  // the principal's account ("SYSTEM" for the local system's names)
    std::string group; // the principal's group
    int logonType = 0; // TASK_LOGON_TYPE
    int runLevel = 0;  // TASK_RUNLEVEL_TYPE: 0 least privilege, 1 highest
    bool hidden = false;
    bool enabled = true;
};

// What changed, and in which part of the definition.
struct TaskDefChange {
    enum Part { ACTIONS, TRIGGERS, PRINCIPAL, SETTINGS } part;
    std::string text;
};

// Reads a definition; false when its actions cannot be read (the other parts
// that cannot be read keep their defaults). The COM handler and trigger
// interfaces are those of scan/taskService.h.
bool readTaskDef(ITaskDefinition* definition, TaskDef& out);

// The text form above, and back: false (out left empty) when `text` is not
// of that form.
std::string taskDefText(const TaskDef& definition);
bool parseTaskDefText(const char* text, TaskDef& out);

// The changes from `before` to `after`, in the order of the definition
// (actions, triggers, principal, settings); empty when they are the same.
// Programs, parameters, accounts and trigger texts are compared without
// regard to case.
std::vector<TaskDefChange> diffTaskDefs(const TaskDef& before, const TaskDef& after);

// A trigger in words, as the changes name it ("at logon of any user after
// PT30S").
std::string describeTrigger(const TaskDefTrigger& trigger);

// The account's canonical name: the local system's names and SID give
// "SYSTEM", the local and network service's theirs; any other as it is.
std::string canonicalAccount(const std::string& account);
