// The run as a scanner sees it: the options and lists of this run, whether
// the user cancelled, progress and pacing per item, whether the current area
// is being recorded, the files the run could not read, the reporter that
// takes the problems, and a message or question to the user. Main is the
// program's implementation; a test may hand a scanner a small one of its own.
#pragma once

#include "t_string.h"

#include <time.h>

class Reporter;

// The options and lists of one run, read from the command line and the
// settings before the scanners start.
struct RunOptions {
    bool logon = false;                // a logon-time run
    bool review = false;               // the startup review: every item is listed, nothing recorded
    bool quick = true;                 // files compared by their times rather than by their content
    bool monitorDeletedFiles = false;  // setting MonitorDeletedFiles
    bool debugPrivilege = false;       // the debug privilege could be enabled
    time_t started = 0;                // when the checks started
    xstr_array volatileFiles;          // setting VolatileFiles
    xstr_array ignoredFiles;           // setting IgnoredFiles
    xstr_array regMonitoredExtensions; // setting RegMonitoredExtensions
    xstr_array regIgnoredEntries;      // setting RegIgnoredEntries
    xstr_array regMonitoredKeywords;   // setting RegMonitoredKeywords
    bool takeInSameSigner = true;      // setting TakeInSameSignerUpdates
    xstr_array trustedPublishers;      // setting TrustedPublishers
};

class RunContext {
public:
    virtual ~RunContext() {}

    virtual const RunOptions& options() const = 0;
    // Takes the problems, areas and warnings of the scanners.
    virtual Reporter& reporter() = 0;

    // True once the user has cancelled: the scanners stop at their next item
    // or area.
    virtual bool cancelled() const = 0;
    // True when the run cannot be taken as complete (cancelled, or stopped
    // before its end); the version record is then not written.
    virtual bool incomplete() const = 0;

    // One step over an item: `position` of `range`, `text` naming it. Moves
    // the progress shown to the user (where a cancel is noticed) and paces
    // the scan by the checking speed.
    virtual void progress(int position, int range, const char* text) = 0;
    // Pacing alone, for a step that shows no progress.
    virtual void pace() = 0;

    // True while the current area is being recorded: what the scanner finds
    // is taken into the snapshot instead of being reported.
    virtual bool recording() const = 0;
    virtual void setRecording(bool on) = 0;

    // Tells the user, once per run and file, that a file the run needs
    // cannot be read.
    virtual void warnUnreadableFile(const char* path) = 0;

    // A message box to the user (while an action is carried out, say); the
    // button pressed, or 0 when no user interface is there to answer.
    virtual int ask(const char* text, unsigned style) = 0;

    // A file has been taken into the snapshot: the run may remember the
    // signer of the program it is with it. Nothing by default.
    virtual void programTakenIn(const char* path) { (void)path; }
};

// While an active scope lives, the run records what the scanner finds as it
// does while an area is recorded: for a part of an area seen for the first
// time (the other registry view, the real system folder, processes that
// could not be reached before) in an area that has its snapshot.
class RecordingScope {
public:
    RecordingScope(RunContext& run, bool active);
    ~RecordingScope();
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

private:
    RunContext& m_run;
    bool m_active;
    bool m_was; // the run's recording state before
};
