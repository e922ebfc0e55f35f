// The findings of a check run in the Windows Event Log, for the
// administrators who collect it: one event per problem under the source
// "Orvane" of the Application log, with an id per kind of finding, and one
// summary event per run. Findings are warnings; the program's notices
// (first run, upgrade) and the summary are information. The ids and their
// texts are the message table model/eventMessages.mc, compiled into the
// program.
#pragma once

#include "model/finding.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// The source name of the events.
extern const char EVENT_SOURCE[]; // "Orvane"

// What the summary of a run tells.
struct RunSummary {
    std::vector<std::pair<int, int>> areas; // each area checked (its message number) and its findings
    int seconds = 0;                        // how long the checks took
    bool complete = true;                   // every area was checked
};

// The event id of a kind of finding; 0 for the startup review's listing,
// which writes no event.
DWORD findingEventId(FindingKind kind);
// EVENTLOG_WARNING_TYPE, or EVENTLOG_INFORMATION_TYPE for a notice.
WORD findingEventType(const Problem& problem);
// The insertion strings of a finding's event: item, what happened, area,
// maker, the actions offered (UTF-8).
void findingEventStrings(const Problem& problem, std::vector<std::string>& strings);
// The insertion strings of the summary: the number of findings, the
// seconds, complete or not, the findings by area (one line per area).
void summaryEventStrings(const RunSummary& summary, int findings, std::vector<std::string>& strings);

// Writes the events of `problems` and the summary. False when the Event Log
// refused some (the run goes on: the log is the administrator's, not ours).
bool writeFindingEvents(const std::vector<Problem*>& problems, const RunSummary& summary);
