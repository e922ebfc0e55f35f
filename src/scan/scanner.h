// The base of the scanners: each watches a group of areas of the system,
// compares the live items with the area's snapshot, reports the differences
// to the run's reporter and carries out the user's actions on its items.
#pragma once

#include "model/problem.h"
#include "model/runContext.h"

class Scanner : public ProblemActions {
public:
    // `run` is the run the scanner checks for; it outlives the scanner.
    explicit Scanner(RunContext& run) : m_run(run), m_reporter(&run.reporter()), m_total(0), m_count(0) {}
    virtual ~Scanner() {}
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Checks all areas of the scanner (or builds their snapshots).
    virtual void run() = 0;

    // One step of progress over an item (its key path or file path): moves
    // the progress (where a cancel is noticed) and paces the scan.
    void progress(const char* text);

    int total() const { return m_total; }
    unsigned count() const { return m_count; }

protected:
    RunContext& m_run;      // not owned
    Reporter* m_reporter;   // the run's reporter; not owned
    int m_total;            // items visited by the previous complete run (gauge range)
    unsigned m_count;       // items visited so far in this run
};
