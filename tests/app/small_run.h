// A run context of a test's own, without Main: the options a test sets, the
// problems and warnings the scanner reports kept in a list, every message
// box the scanner would show recorded and answered with `answer`, and no
// pacing. An area is recorded when its snapshot has no date, or when the
// test says so.
#pragma once

#include "model/problem.h"
#include "model/runContext.h"

#include "t_count.h"
#include "tprofile.h"

#include <windows.h>

#include <string>
#include <vector>

class SmallRun : public RunContext, public Reporter {
public:
    SmallRun() = default;
    ~SmallRun() override
    {
        for (Problem* problem : problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
    }
    SmallRun(const SmallRun&) = delete;
    SmallRun& operator=(const SmallRun&) = delete;

    // RunContext.
    const RunOptions& options() const override { return runOptions; }
    Reporter& reporter() override { return *this; }
    bool cancelled() const override { return cancel; }
    bool incomplete() const override { return cancel; }
    void progress(int, int, const char* text) override { steps.push_back(text ? text : ""); }
    void pace() override {}
    bool recording() const override { return recordingArea; }
    void setRecording(bool on) override { recordingArea = on; }
    // Once per file, as the contract says.
    void warnUnreadableFile(const char* path) override
    {
        std::string file = path ? path : "";
        for (const std::string& told : unreadable)
            if (lstrcmpiA(told.c_str(), file.c_str()) == 0)
                return;
        unreadable.push_back(file);
    }
    int ask(const char* text, unsigned) override
    {
        asked.push_back(text ? text : "");
        return answer;
    }

    // Reporter: a recorded area takes what it finds through the problem's
    // own actions, as the program's reporter does.
    bool startSnapshot(tProfile& profile, int area, bool force) override
    {
        areas.push_back(area);
        recordingArea = force || recordAll || !profile.hasValue("snapshotDate");
        if (recordingArea)
            profile.setString("snapshotDate", "2026/12/17");
        return !cancel;
    }
    void endSnapshot() override { recordingArea = false; }
    void report(Problem* problem) override
    {
        if (recordingArea && problem->m_actions != nullptr && problem->setAction(ACTION_CONFIRM) &&
            problem->m_actions->applyAction(problem)) {
            delete TCOUNT::uncount(TC_PROBLEM, problem);
            return;
        }
        problems.push_back(problem);
    }
    void reportWarning(ProblemActions* actions, const char* description, const char* item,
                       unsigned flags) override
    {
        report(TCOUNT::count(
            TC_PROBLEM, new Problem(actions, 1, 61, item ? item : "", description ? description : "", flags),
            __FILE__, __LINE__));
    }

    RunOptions runOptions;
    bool cancel = false;
    bool recordAll = false; // every area is recorded, as on a first run
    bool recordingArea = false;
    int answer = IDOK;              // what every message box answers
    std::vector<int> areas;         // the areas started, in order
    std::vector<Problem*> problems; // owned
    std::vector<std::string> steps, unreadable, asked;
};
