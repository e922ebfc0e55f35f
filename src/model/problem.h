// Problems: the differences between the system and its snapshot (and the
// program's own general warnings) that the user has to see, and the reporter
// that scanners hand them to.
#pragma once

#include "t_string.h"
#include "win32/wsignature.h"

#include <string>
#include <vector>

class Problem;
class tProfile;

// The actions a user can choose for a problem.
enum ProblemAction {
    ACTION_NONE = 0,
    ACTION_CONFIRM = 1,  // the item is normal: take it into the snapshot
    ACTION_DISABLE = 2,  // rename it so that it no longer starts
    ACTION_ENABLE = 3,   // undo a Disable
    ACTION_REMOVE = 4,   // delete it (files go to the recycle bin)
    ACTION_VOLATILE = 5, // never ask again about this item
    ACTION_RESTORE = 6   // write back the text (and type) the snapshot holds
};

// What may be done with a problem.
enum ProblemFlag {
    PROBLEM_CAN_DISABLE = 0x01,     // can be disabled and enabled again by renaming
    PROBLEM_CAN_REMOVE = 0x02,      // can be removed
    PROBLEM_UNCHANGED = 0x04,       // listed only by the startup review
    PROBLEM_NEVER_NORMAL = 0x08,    // cannot be confirmed
    PROBLEM_DISABLED = 0x10,        // disabled at present: Enable instead of Disable
    PROBLEM_REENABLED = 0x20,       // disabled earlier and enabled again since
    PROBLEM_CAN_BE_VOLATILE = 0x40, // may be declared volatile
    PROBLEM_NOTICE = 0x80,          // the program's notice about itself (first run, upgrade)
    PROBLEM_CAN_RESTORE = 0x100,    // the snapshot holds the former text: Restore writes it back
    PROBLEM_SYSTEM_FILE = 0x200     // a file of the Windows folders: the pane tells how Windows repairs it
};

// Flags of general warnings.
enum {
    WARNING_FLAGS = PROBLEM_NEVER_NORMAL,                // messages 53, 17, 20 ...
    NOTICE_FLAGS = PROBLEM_NOTICE | PROBLEM_UNCHANGED    // first run and upgrade (0x84)
};

// The kind and help topic of general warnings.
enum { KIND_GENERAL_WARNING = 1, HELP_GENERAL_WARNING = 61 };

extern const char TC_PROBLEM[];  // "Problem", for the resource counters

// A program that a problem's item names, with its signature as verified.
struct NamedProgram {
    std::string path;
    tSignature signature;
};

// What can be done to the item of a problem: provided with the problem by
// the scanner that found it (the scanner itself), used by the review and by
// the reporter that takes items into the snapshot.
class ProblemActions {
public:
    virtual ~ProblemActions() {}
    // The question to ask the user before the problem's chosen action (a Yes
    // goes on), or null when the action needs none. Asked by the caller.
    virtual const char* actionQuestion(const Problem& problem) const
    {
        (void)problem;
        return nullptr;
    }
    // Carries out the problem's chosen action on the live item and the
    // snapshot; true when done. A failure has been told to the user. An
    // action the item does not support is an assertion.
    virtual bool applyAction(Problem* problem) = 0;
};

// One difference to show. Created by a scanner with new (counted as
// "Problem"), owned by the reporter from report() on.
class Problem {
public:
    Problem(ProblemActions* actions, unsigned kind, int helpTopic, const char* item, const char* description,
            unsigned flags);

    // Stores `action` when the flags allow it; false (and nothing stored) otherwise.
    bool setAction(int action);
    // Fills m_maker from the item or description: the folder after
    // "Program Files\" or the key after "CurrentControlSet\Services\".
    bool computeMaker();

    ProblemActions* m_actions; // carries out the action; null for general warnings
    int m_action;          // ProblemAction chosen
    unsigned m_kind;       // one bit per kind of difference, the owner's choice
    int m_helpTopic;       // anchor in warnings.html
    int m_area;            // message number of the area's name; 0 for none
    tstr m_maker;          // application or maker concerned, "" when unknown
    tstr m_description;    // what happened
    tstr m_item;           // what it happened to
    unsigned m_flags;      // ProblemFlag bits
    // Values and texts kept by the actions' owner for the action, in slots
    // that each scanner names (FileProblemSlot, RegistryProblemSlot ...).
    int m_numbers[6];
    tstr m_texts[5];
    // The programs the item names and their signatures, filled when the
    // problem is listed for the review (problemSigners.h); m_signer is the
    // Signer column's text (the least trustworthy of them), "" for none.
    std::vector<NamedProgram> m_programs;
    tstr m_signer;

private:
    Problem(const Problem&);
    Problem& operator=(const Problem&);
};

// Receives areas, problems and warnings from the scanners; Main is the one
// implementation.
class Reporter {
public:
    virtual ~Reporter() {}
    // A scanner starts on an area: `profile` is the area's snapshot key,
    // `area` the message number of its name, `force` asks for a fresh
    // recording. False when the area must be skipped (the user cancelled).
    virtual bool startSnapshot(tProfile& profile, int area, bool force) = 0;
    // The scanner has finished the area.
    virtual void endSnapshot() = 0;
    // Takes ownership of `problem`.
    virtual void report(Problem* problem) = 0;
    // Reports a general warning; a null description means message 3 and a
    // null item message 112.
    virtual void reportWarning(ProblemActions* actions, const char* description, const char* item,
                               unsigned flags) = 0;
};
