// The BITS jobs that start a program: a job of the Background Intelligent
// Transfer Service may name a command that the service runs when the job
// completes or fails (its notify command line), and the service keeps such
// a job, retrying, across restarts. Each job with a notify command is
// reported when it is new or its command changed; a job that goes is
// forgotten without a word. Remove cancels the job.
//
// The jobs of every user are listed where the user may (an administrator),
// otherwise the user's own; only those listed are judged, and only the
// records of the listed owners are pruned. Where there is no BITS (Wine,
// old Windows) there is nothing to report: that counts as a reading with no
// job. Where the service is there but cannot be asked now, the snapshot is
// left as it is.
//
// Snapshot: the section "bitsSnapshot" of Orvane.ini, with "snapshotDate",
// the value "read" = 1 once the jobs have been read (or BITS found absent),
// and one subsection per job, named by its identifier ("{...}"):
//   program     the notify program ("orvane_volatile" for a volatile job)
//   parameters  its parameters
//   owner       the job's owner (a SID as text)
#pragma once

#include "scan/scanner.h"

#include <windows.h>

#include <string>
#include <vector>

struct IBackgroundCopyManager;
class tProfile;

// The identifiers of BITS the scanner uses, written here so that no import
// library is needed for them.
extern const CLSID CLSID_BackgroundCopyManagerObject; // {4991D34B-80A1-4291-83B6-3328366B9097}
extern const IID IID_BackgroundCopyManager;           // IBackgroundCopyManager
extern const IID IID_BackgroundCopyJob;               // IBackgroundCopyJob
extern const IID IID_BackgroundCopyJob2;              // IBackgroundCopyJob2 (BITS 1.5)
extern const IID IID_EnumBackgroundCopyJobs;          // IEnumBackgroundCopyJobs

// The kind of every BITS problem.
enum { KIND_BITS = 0x8000000 };

// Help topics of the BITS problems.
enum BitsHelpTopic { HELP_BITS_NEW = 73, HELP_BITS_CHANGED = 74, HELP_BITS_REVIEW = 75 };

// The slots of a BITS problem's data (m_texts).
enum BitsProblemSlot {
    BITS_TEXT_ID = 0,         // the job's identifier, its subsection in the snapshot
    BITS_TEXT_PROGRAM = 1,    // the notify program
    BITS_TEXT_PARAMETERS = 2, // its parameters
    BITS_TEXT_OWNER = 3,      // the job's owner
    BITS_TEXT_NAME = 4        // the job's display name
};

// A job with a notify command, as read.
struct BitsJob {
    std::string id; // "{...}"
    std::string name;
    std::string owner;
    std::string program;
    std::string parameters;
};

// The current user's SID as text ("S-1-5-21-..."); "" when it cannot be read.
std::string currentUserSid();

class BitsScanner : public Scanner {
public:
    explicit BitsScanner(RunContext& run);

    // Checks the jobs (area MSG_AREA_BITS); in a startup review lists them all.
    void run() override;
    // Confirm and Volatile (the snapshot), Remove (the job is cancelled).
    bool applyAction(Problem* problem) override;

protected:
    // Creates the BITS manager (S_OK and an interface the caller releases).
    // Tests replace it with a manager of their own.
    virtual HRESULT _createManager(IBackgroundCopyManager** manager);

private:
    void _check(tProfile& area, const BitsJob& job);
    void _report(int helpTopic, const char* item, const char* description, unsigned flags,
                 const BitsJob& job);
    void _prune(tProfile& area, const std::vector<std::string>& seen, bool allUsers);
    bool _cancel(const char* id);
};

// The jobs of the manager that have a notify command: every user's when
// the caller may list them (`allUsers` true), else the caller's own. False
// when the jobs cannot be listed.
bool readBitsJobs(IBackgroundCopyManager* manager, std::vector<BitsJob>& jobs, bool& allUsers);
