/*
 * Turns problems into Windows Event Log entries. writeFindingEvents opens the event source, maps
 * each problem to an event id through its finding kind and skips kinds whose id is 0. It builds
 * each event's insertion strings with findingEventStrings, then reports one summary event whose
 * strings come from summaryEventStrings and which counts only the findings actually reported.
 * Every text is converted to UTF-8 before it reaches the log.
 */
#include "model/findingEvents.h"

#include "model/messages.h"
#include "model/problem.h"
#include "eventMessages.h" // made by the build from model/eventMessages.mc

#include "t_assert.h"
#include "win32/weventLog.h"

const char EVENT_SOURCE[] = "Orvane";

namespace {

// Indexed by FindingKind, so the order must follow the enum's; a 0 marks a kind that writes no
// event.
const DWORD EVENT_IDS[FINDING_KIND_COUNT] = {
    EVENT_FINDING_CREATED,
    EVENT_FINDING_CHANGED,
    EVENT_FINDING_DELETED,
    EVENT_FINDING_DISABLED,
    EVENT_FINDING_PROCESS,
    EVENT_GENERAL_WARNING,
    0, // listed: no event
};

} // namespace

DWORD findingEventId(FindingKind kind)
{
    // A kind outside the enum's range also yields 0, so callers treat it as having no event.
    return kind >= 0 && kind < FINDING_KIND_COUNT ? EVENT_IDS[kind] : 0;
}

WORD findingEventType(const Problem& problem)
{
    return (problem.m_flags & PROBLEM_NOTICE) ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_WARNING_TYPE;
}

void findingEventStrings(const Problem& problem, std::vector<std::string>& strings)
{
    // Always five strings in the message table's insertion order. assign also clears what the
    // previous problem left, since the caller reuses one vector.
    strings.assign(5, std::string());
    ansiToUtf8(problem.m_item, strings[0]);
    ansiToUtf8(problem.m_description, strings[1]);
    // A problem with area 0 is reported under the general-warnings area.
    ansiToUtf8(msg(problem.m_area != 0 ? problem.m_area : MSG_AREA_GENERAL_WARNINGS), strings[2]);
    ansiToUtf8(problem.m_maker, strings[3]);
    std::vector<std::string> actions;
    findingActions(problem, actions);
    // Actions are joined by single spaces: "confirm" and "disable" give "confirm disable".
    for (const std::string& action : actions)
        strings[4] += (strings[4].empty() ? "" : " ") + action;
}

void summaryEventStrings(const RunSummary& summary, int findings, std::vector<std::string>& strings)
{
    strings.assign(4, std::string());
    strings[0] = std::to_string(findings);
    strings[1] = std::to_string(summary.seconds);
    ansiToUtf8(msg(summary.complete ? MSG_EVENT_RUN_COMPLETE : MSG_EVENT_RUN_INCOMPLETE), strings[2]);
    for (const std::pair<int, int>& area : summary.areas) {
        std::string name;
        ansiToUtf8(msg(area.first), name);
        // With the default texts, area 33 with 2 findings adds the line "Running processes: 2"
        // followed by CRLF.
        strings[3] += name + ": " + std::to_string(area.second) + "\r\n";
    }
}

bool writeFindingEvents(const std::vector<Problem*>& problems, const RunSummary& summary)
{
    tEventSource events(EVENT_SOURCE);
    // Starts true only if the source opened. Because `&& written` comes after each report call,
    // every event is still attempted after a failure.
    bool written = events.isOpen();
    std::vector<std::string> strings;
    int findings = 0;
    for (const Problem* problem : problems) {
        DWORD id = findingEventId(findingKind(*problem));
        if (id == 0)
            continue;
        ++findings;
        findingEventStrings(*problem, strings);
        written = events.report(findingEventType(*problem), id, strings) && written;
    }
    // Problems skipped for having id 0 are not in this count.
    summaryEventStrings(summary, findings, strings);
    written = events.report(EVENTLOG_INFORMATION_TYPE, EVENT_RUN_SUMMARY, strings) && written;
    if (!written)
        tAssert::trace(TL_ERR, " writeFindingEvents: the Event Log refused some events (%d)",
                       (int)GetLastError());
    return written;
}
