// The base of the scanners: each watches a group of areas of the system,
// compares the live items with the area's snapshot, reports the differences
// to the reporter and carries out the user's actions on its items.
#pragma once

class Problem;
class Reporter;

class Scanner {
public:
    explicit Scanner(Reporter* reporter) : m_reporter(reporter), m_total(0), m_count(0) {}
    virtual ~Scanner() {}

    // Checks all areas of the scanner (or builds their snapshots).
    virtual void run() = 0;
    // Carries out the problem's action on the live item and the snapshot;
    // true when done. An action the scanner does not support is an assertion.
    virtual bool applyAction(Problem* problem) = 0;

    // One step of progress over an item (its key path or file path): moves
    // the gauge (where a cancel is noticed) and paces the scan.
    void progress(const char* text);

    int total() const { return m_total; }
    unsigned count() const { return m_count; }

protected:
    Reporter* m_reporter;   // Main; not owned
    int m_total;            // items visited by the previous complete run (gauge range)
    unsigned m_count;       // items visited so far in this run

private:
    Scanner(const Scanner&);
    Scanner& operator=(const Scanner&);
};

// While an active scope lives, the reporter takes in what the scanner finds
// as it does while an area is recorded: for a part of an area seen for the
// first time (the other registry view, the real system folder, processes
// that could not be reached before) in an area that has its snapshot.
class RecordingScope {
public:
    explicit RecordingScope(bool active);
    ~RecordingScope();

private:
    RecordingScope(const RecordingScope&);
    RecordingScope& operator=(const RecordingScope&);
    bool m_active;
    bool m_was; // the reporter's recording state before
};
