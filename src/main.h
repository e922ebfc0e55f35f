// Main: the one application object. It reads the command line and the
// settings, recognises the first run and upgrades, runs the scanners in their
// fixed order as their run context, collects their problems as their
// reporter, and ends the run with the exit code. It talks to the user
// through the user port it is given.
#pragma once

#include "model/problem.h"
#include "model/runContext.h"
#include "model/sessionEnd.h"
#include "model/product.h"
#include "model/signerBook.h"

#include "t_string.h"

#include <windows.h>

#include <time.h>

#include <string>
#include <vector>

class Scanner;
class UserPort;

// Exit codes.
enum : unsigned {
    EXIT_CHECKS_RUN = 0,
    EXIT_NO_CHECKS = 0x10000000,       // a command was handled or the command line was wrong
    EXIT_NO_DISPLAY = 0x20000000,      // the checks were run and saved; no window could show what they found
    EXIT_ANOTHER_INSTANCE = 0xFFFFFFFF // -1
};

// Exit codes of the report mode (/report=FILE), for the scripts that run it.
enum : unsigned {
    EXIT_REPORT_NOTHING_FOUND = 0, // the checks ran and found nothing
    EXIT_REPORT_FINDINGS = 1,      // the checks ran; the findings are in the file
    EXIT_REPORT_CANNOT_RUN = 2     // no snapshot of this version, Orvane.ini unreadable, another
                                   // instance running, or the file could not be written
};

// True when the command line asks for the report mode: the entry function
// must know before Main reads it (another instance then gets no message box).
bool isReportCommandLine(const char* commandLine);

extern const char TC_MAIN[];  // "Main", for the resource counters

class Main : public RunContext, public Reporter, public SessionEndSaver {
public:
    // `port` is the user interface of the run (not owned; it outlives Main);
    // without one the run shows nothing and asks nothing.
    explicit Main(UserPort* port = nullptr);
    virtual ~Main();
    // Hands the run another user interface (null: none).
    void setUserPort(UserPort* port) { m_port = port; }

    // Reads the command line (program path included) and the settings;
    // true when the checks are to be run.
    bool _init(HINSTANCE instance, const char* commandLine);
    // One check run: the scanners in their fixed order, then the review.
    void run();
    // The orderly end; returns the exit code.
    unsigned _term();

    // Version record, first run and upgrade, settings. True when both stores
    // were empty (the snapshot is built from nothing).
    bool _loadSettings();
    // Stores (save) or checks the digest of the settings file.
    bool _configControl(bool save);
    // Writes the snapshot of the run, the version record and the settings
    // digest at the end. When Orvane.ini cannot be written, the old file
    // stays as it was, neither the version record nor the digest is
    // written, and the user is told (message box and log); false then.
    // Without a check run (a command) nothing is written, not even the
    // digest.
    bool _saveState();
    // SessionEndSaver: Windows ends the session while the review is open.
    // Writes Orvane.ini as the run holds it (the user's decisions so far, the
    // version record) and its digest, asking nothing.
    bool saveAtSessionEnd() override;

    // Reporter.
    bool startSnapshot(tProfile& profile, int area, bool force) override;
    void endSnapshot() override;
    void report(Problem* problem) override;
    void reportWarning(ProblemActions* actions, const char* description, const char* item,
                       unsigned flags) override;

    // RunContext.
    const RunOptions& options() const override { return m_options; }
    Reporter& reporter() override { return *this; }
    bool cancelled() const override { return m_aborted; }
    bool incomplete() const override { return m_incomplete; }
    void progress(int position, int range, const char* text) override;
    // Pacing of the scans by checkingSpeed: the clock restarts per area.
    void pace() override;
    bool recording() const override { return m_creatingSnapshot; }
    void setRecording(bool on) override { m_creatingSnapshot = on; }
    // A general warning with the file as its item (Orvane.ini, an ini file,
    // a language file), once per run and file.
    void warnUnreadableFile(const char* path) override;
    int ask(const char* text, unsigned style) override;
    // Remembers the signer of the program taken in with the snapshot.
    void programTakenIn(const char* path) override;

    void resetPace();

    // The scanners of a check run, in their fixed order; the caller owns them.
    virtual void _createScanners(std::vector<Scanner*>& scanners);

    RunOptions m_options;          // options logon, review and deep, the settings' lists
    bool m_reset;                  // command reset, confirmed
    bool m_creatingSnapshot;       // the current area is being recorded
    bool m_upgradeMode;            // the snapshot is being migrated from an older version
    bool m_migrated;               // a migration took place in this run
    int m_currentArea;             // message number of the area being checked; 0 when none
    bool m_aborted;                // the user cancelled the gauge
    bool m_incomplete;             // the version record is not to be written
    bool m_quietStart;             // option vc: no about box, no gauge
    int m_logonDelay;              // setting DelayBeforeLogonChecks, seconds
    bool m_showGauge;              // show the progress gauge
    int m_checkingSpeed;           // 1..100, 100 = fastest
    DWORD m_lastTick;              // tick of the last pause
    std::vector<Problem*> m_problems;     // the problems of this run, owned
    SignerBook m_signers;                 // the signers verified in this run
    unsigned m_status;                    // the exit code
    bool m_reporting;                     // option report: the findings go to m_reportPath, nothing is kept
    tstr m_reportPath;                    // where the report goes; "-" for the standard output
    bool m_eventLog;                      // setting EventLog: findings go to the Windows Event Log

protected:
    // The clock of the pacing and its sleep; tests replace them.
    virtual DWORD _tickCount();
    virtual void _sleep(DWORD milliseconds);

private:
    Main(const Main&);
    Main& operator=(const Main&);

    void _readFlags(class tCmdLine& commandLine);
    void _registerUser();
    bool _handleCommand(class tCmdLine& commandLine);
    void _waitLogonDelay();
    void _enableDebugPrivilege();
    // False when the snapshot kept by an older version could not be moved
    // into Orvane.ini: the old one is kept then, with its version record.
    bool _upgrade(const char* oldVersion);
    void _migrateCommonFolder(const char* oldVersion);
    void _readLists(class tProfile& settings);
    void _readNumbers(class tProfile& settings);
    void _reportTooLargeFiles();
    void _reportSaveFailure();
    // Writes the version record into the run's settings, unless the run
    // must not (incomplete, startup review, an old snapshot kept).
    void _recordVersion(class tProfile& settings);
    // Moves the progress shown to the user; a cancel there makes the run
    // aborted and incomplete.
    void _showProgress(int position, int range, const char* text, const char* caption);
    void _notice(const char* text);
    // A changed program (a watched file, a process's executable): taken in
    // when it verifies with the signer the
    // snapshot remembers (true: the problem is done and gone); otherwise
    // its description says what became of its signer.
    bool _takeInSignedUpdate(Problem* problem);
    const char* _areaName() const;
    // Ends the hold on the main log that startSnapshot took.
    void _releaseLog();
    // Report mode (/report=FILE): checks as on demand, without any window,
    // and changes neither the snapshot nor the program's control values.
    void _readReportOption(class tCmdLine& commandLine);
    bool _initReport();
    bool _canReport();
    void _writeReport();
    // The findings and the summary of the run in the Windows Event Log.
    void _writeEvents();

    // Orvane.ini as the run held it, kept from the end of run() to
    // _saveState so that the snapshot and the version record are written
    // in one save; owned, null when no run took place.
    class tProfile* m_runSettings;
    // The files warnUnreadableFile told the user about.
    std::vector<std::string> m_unreadableFiles;
    // startSnapshot holds the main log until endSnapshot (tAssert::holdMainLog).
    bool m_holdsLog;
    // The snapshot of an older version could not be moved into Orvane.ini:
    // no version record is written, so the next run migrates again.
    bool m_keepOldSnapshot;
    UserPort* m_port; // the user interface; not owned, may be null
    time_t m_started; // when the checks started
    std::vector<int> m_areasChecked; // the areas started, in order
};
