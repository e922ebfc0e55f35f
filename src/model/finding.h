// Findings as they leave the machine: the problems of a run, in the one form
// that the Event Log, the exported list and the report mode share. A finding
// is a problem seen with the run around it (when, on which computer, for
// which user), its kind, and its texts in UTF-8.
//
// Its fields are named once, in FINDING_FIELDS: the CSV columns and the JSON
// keys come from there, in that order, so a new field is one more line of
// that table. The actions offered follow the fields, as a list.
//
//     FindingRun run;
//     currentFindingRun(run);
//     std::string text;
//     writeFindings(problems, run, FINDINGS_JSON, text);
//     writeFindingsFile(path, text);
#pragma once

#include "model/problem.h"

#include <time.h>

#include <string>
#include <vector>

// What a finding is about. Each kind has its event id (model/eventMessages.mc).
enum FindingKind {
    FINDING_CREATED,  // a new item
    FINDING_CHANGED,  // an item changed (or can no longer be read)
    FINDING_DELETED,  // an item went
    FINDING_DISABLED, // an item found in its disabled form
    FINDING_PROCESS,  // a running process: first seen, moved, modified, ...
    FINDING_WARNING,  // a general warning of the program (and its notices)
    FINDING_LISTED,   // an unchanged item, listed by the startup review
    FINDING_KIND_COUNT
};

FindingKind findingKind(const Problem& problem);
// "created", "changed", "deleted", "disabled", "process", "warning", "listed".
const char* findingKindName(FindingKind kind);

// The run around the findings, its texts in UTF-8.
struct FindingRun {
    time_t time = 0;      // when the run started
    std::string computer; // the computer's name
    std::string user;     // the user's name
    bool complete = true; // every area was checked
};
// `run` for the computer and the user of this process, at `started`.
void currentFindingRun(time_t started, FindingRun& run);

// A field of a finding: its name (CSV column title, JSON key) and its text,
// either made by `text` or, without one, a text of the problem (`member`)
// in UTF-8: a text the problem carries becomes a field in one line of
// FINDING_FIELDS, as {"signer", nullptr, &Problem::m_signer}.
struct FindingField {
    const char* name;
    void (*text)(const Problem& problem, const FindingRun& run, std::string& utf8);
    tstr Problem::*member;
};
extern const FindingField FINDING_FIELDS[];
extern const int FINDING_FIELD_COUNT;
// The actions the review offers on the problem, by stable name: "confirm",
// "disable", "enable", "remove", "volatile".
void findingActions(const Problem& problem, std::vector<std::string>& actions);

// The version of the JSON form (its "version" field); raised when a field
// changes its meaning or goes, not when one is added.
enum { FINDINGS_JSON_VERSION = 1 };

enum FindingFormat { FINDINGS_CSV, FINDINGS_JSON };
// JSON for a path ending in ".json" (any case), CSV otherwise.
FindingFormat findingFormatOf(const char* path);
// The findings of `problems` in `format`: CSV in UTF-8 with a byte-order
// mark and a header row; JSON as the help page "Watching many computers"
// describes it.
void writeFindings(const std::vector<const Problem*>& problems, const FindingRun& run, FindingFormat format,
                   std::string& out);
// Writes `text` to `path` whole, replacing the file only once the new one
// is complete; "-" writes to the standard output. False when it could not.
bool writeFindingsFile(const char* path, const std::string& text);

// The UTF-8 form of a text of the ANSI code page.
void ansiToUtf8(const char* text, std::string& utf8);
// ISO 8601 in UTC: "2026-03-05T14:07:00Z".
void utcTimeText(time_t time, std::string& text);
