// The definitions of the scheduled tasks as the Task Scheduler keeps them on
// disk: every file of the folder Tasks of the system folder, at every level,
// with the programs that its Exec actions start read from its XML (UTF-16 or
// UTF-8). Where the service does not list a task (Wine lists none of its
// folder), its definition still shows what it would run. A folder that
// cannot be read (it needs an administrator on Windows) is skipped and
// keeps its snapshot.
//
// Snapshot: the section "taskFiles" of Orvane.ini, one subsection per
// definition, named by its path below the folder with "/" for "\"
// ("/Vendor/Updater"), with "program" and "parameters" as in "taskSnapshot".
// A definition that goes is forgotten without a word.
#pragma once

#include "scan/scanner.h"

#include <string>
#include <vector>

class tProfile;

// The program and arguments of one Exec action; a COM handler action gives
// its class identifier as program.
struct TaskAction {
    std::string program;
    std::string parameters;
};

// The actions of a task definition's XML (raw bytes: UTF-16 with or without
// its mark, big- or little-endian, or UTF-8), in the code page, entities
// decoded; false when the text has no <Task> element.
bool readTaskDefinition(const std::string& bytes, std::vector<TaskAction>& actions);

// The slots of a task definition problem's data (m_texts).
enum TaskFileProblemSlot {
    TASK_FILE_TEXT_NAME = 0,       // the definition's name in the snapshot
    TASK_FILE_TEXT_PROGRAM = 1,    // the program of its first action
    TASK_FILE_TEXT_PARAMETERS = 2, // its parameters, then "; program parameters" of each further action
    TASK_FILE_TEXT_PATH = 3        // the definition's file
};

class TaskFileScanner : public Scanner {
public:
    // `folder`: the task folder to read; null for the system's.
    explicit TaskFileScanner(RunContext& run, const char* folder = nullptr);

    void run() override;
    // Confirm only: the definition's program and parameters go into the snapshot.
    bool applyAction(Problem* problem) override;

private:
    // Walks `folder`; false when it cannot be listed.
    bool _walk(tProfile& area, const std::string& folder, const std::string& name,
               std::vector<std::string>& seen);
    void _check(tProfile& area, const std::string& path, const std::string& name);
    void _prune(tProfile& area, const std::vector<std::string>& seen);

    std::string m_folder;      // the task folder as this process reaches it
    std::string m_shownFolder; // as the system names it
};
