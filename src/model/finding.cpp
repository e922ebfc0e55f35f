/*
 * Turns the problems of a run into findings records and writes them as CSV or JSON, to a file or
 * to the standard output. findingKind classifies each problem by its actions, kind, flags and help
 * topic. fieldTexts then fills one UTF-8 text per entry of FINDING_FIELDS, either through that
 * entry's field function or by converting a Problem member from the ANSI code page. writeCsv and
 * writeJson lay out these texts and the actions from findingActions. The FindingRun supplies the
 * time, computer and user shared by every record.
 */
#include "model/finding.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/product.h"

#include "t_csv.h"
#include "t_file.h"
#include "t_handle.h"
#include "t_json.h"

#include <windows.h>

#include <string.h>

namespace {

// The help topics of the scanners' problems (the anchors of warnings.html,
// one per kind of problem) that tell what happened to the item. Processes
// have the topics 40 to 49; the startup review's topics come with flag
// PROBLEM_UNCHANGED.
struct TopicKind {
    int topic;
    FindingKind kind;
};
// A help topic missing here, such as 12, falls through findingKind to FINDING_CHANGED.
const TopicKind TOPIC_KINDS[] = {
    {10, FINDING_CREATED}, {11, FINDING_CHANGED}, {13, FINDING_DELETED}, // registry values
    {20, FINDING_CREATED}, {21, FINDING_CHANGED},                        // ini-file entries
    {30, FINDING_CREATED}, {31, FINDING_CHANGED}, {32, FINDING_CHANGED},
    {34, FINDING_DELETED}, {35, FINDING_CREATED}, {36, FINDING_DELETED}, // files and directories
    {50, FINDING_CREATED}, {51, FINDING_CHANGED},                        // scheduled tasks
    {70, FINDING_CREATED}, {71, FINDING_CHANGED},                        // WMI event consumers
    {73, FINDING_CREATED}, {74, FINDING_CHANGED},                        // BITS jobs
};
// Both ends count: topics 40 and 49 are processes.
const int PROCESS_TOPICS_FIRST = 40, PROCESS_TOPICS_LAST = 49;

// findingKindName indexes this array by the kind, so its order must follow the values of
// FindingKind.
const char* const KIND_NAMES[FINDING_KIND_COUNT] = {"created", "changed", "deleted", "disabled",
                                                    "process", "warning", "listed"};

// The UTF-8 byte order mark; writeCsv puts it at the very start of the text.
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

void wideToUtf8(const wchar_t* wide, std::string& utf8)
{
    utf8.clear();
    // The size counts the terminating null, so 1 means an empty name; both that and a failure (0)
    // leave `utf8` empty.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return;
    utf8.resize((size_t)size);
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
    // Drops the null that the conversion wrote into the buffer's last byte.
    utf8.resize((size_t)size - 1);
}

// ---- The fields

void timeField(const Problem&, const FindingRun& run, std::string& out)
{
    // Every record carries the time the run started, not a time of its own.
    utcTimeText(run.time, out);
}

void computerField(const Problem&, const FindingRun& run, std::string& out)
{
    out = run.computer;
}

void userField(const Problem&, const FindingRun& run, std::string& out)
{
    out = run.user;
}

void kindField(const Problem& problem, const FindingRun&, std::string& out)
{
    out = findingKindName(findingKind(problem));
}

void areaField(const Problem& problem, const FindingRun&, std::string& out)
{
    // A problem with area 0 is shown under the general warnings area's name.
    ansiToUtf8(msg(problem.m_area != 0 ? problem.m_area : MSG_AREA_GENERAL_WARNINGS), out);
}

void statusField(const Problem& problem, const FindingRun&, std::string& out)
{
    out = (problem.m_flags & PROBLEM_DISABLED) ? "disabled" : "";
}

void fieldTexts(const Problem& problem, const FindingRun& run, std::vector<std::string>& texts)
{
    // Resizing also trims the "actions" text that writeCsv appended for the previous record, so
    // the shared vector starts each record with exactly the field texts.
    texts.resize((size_t)FINDING_FIELD_COUNT);
    for (int i = 0; i < FINDING_FIELD_COUNT; ++i) {
        const FindingField& field = FINDING_FIELDS[i];
        // Each field has either a text function or a member pointer; when the function is null,
        // the member is used.
        if (field.text != nullptr)
            field.text(problem, run, texts[(size_t)i]);
        else
            ansiToUtf8(problem.*field.member, texts[(size_t)i]);
    }
}

void writeCsv(const std::vector<const Problem*>& problems, const FindingRun& run, std::string& out)
{
    // Replaces `out` rather than appending to it.
    out = BYTE_ORDER_MARK;
    std::vector<std::string> fields;
    for (int i = 0; i < FINDING_FIELD_COUNT; ++i)
        fields.push_back(FINDING_FIELDS[i].name);
    fields.push_back("actions");
    tcsvAppendRecord(out, fields);
    for (const Problem* problem : problems) {
        fieldTexts(*problem, run, fields);
        std::vector<std::string> actions;
        findingActions(*problem, actions);
        std::string joined;
        for (const std::string& action : actions)
            joined += (joined.empty() ? "" : " ") + action;
        fields.push_back(joined);
        tcsvAppendRecord(out, fields);
    }
}

void writeJson(const std::vector<const Problem*>& problems, const FindingRun& run, std::string& out)
{
    tJsonWriter json;
    json.beginObject();
    json.key("schema");
    json.string("orvane-findings");
    json.key("version");
    json.number(FINDINGS_JSON_VERSION);
    json.key("program");
    json.string(std::string(PRODUCT_NAME) + " " + ORVANE_VERSION);
    std::string time;
    utcTimeText(run.time, time);
    json.key("time");
    json.string(time);
    json.key("computer");
    json.string(run.computer);
    json.key("user");
    json.string(run.user);
    json.key("complete");
    // Only the JSON output tells whether the run was complete; the CSV has no such field.
    json.boolean(run.complete);
    json.key("findings");
    json.beginArray();
    std::vector<std::string> texts;
    for (const Problem* problem : problems) {
        fieldTexts(*problem, run, texts);
        json.beginObject();
        for (int i = 0; i < FINDING_FIELD_COUNT; ++i) {
            json.key(FINDING_FIELDS[i].name);
            json.string(texts[(size_t)i]);
        }
        std::vector<std::string> actions;
        findingActions(*problem, actions);
        json.key("actions");
        json.beginArray();
        for (const std::string& action : actions)
            json.string(action);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    out = json.text();
}

bool writeAll(HANDLE file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        // Writes in chunks of at most 0x100000 bytes so that each length fits a DWORD. A write
        // that reports 0 bytes counts as a failure rather than looping forever.
        DWORD chunk = (DWORD)(text.size() - done > 0x100000 ? 0x100000 : text.size() - done);
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

// One line per field; "actions" follows them.
const FindingField FINDING_FIELDS[] = {
    {"time", timeField, nullptr},
    {"computer", computerField, nullptr},
    {"user", userField, nullptr},
    {"kind", kindField, nullptr},
    {"area", areaField, nullptr},
    {"item", nullptr, &Problem::m_item},
    {"description", nullptr, &Problem::m_description},
    {"maker", nullptr, &Problem::m_maker},
    {"signer", nullptr, &Problem::m_signer},
    {"status", statusField, nullptr},
};
const int FINDING_FIELD_COUNT = (int)(sizeof FINDING_FIELDS / sizeof FINDING_FIELDS[0]);

FindingKind findingKind(const Problem& problem)
{
    // Checked first, so a problem without actions is a warning whatever its flags.
    if (problem.m_actions == nullptr || problem.m_kind == KIND_GENERAL_WARNING)
        return FINDING_WARNING;
    // The order decides ties: a problem that is both unchanged and disabled is "listed".
    if (problem.m_flags & PROBLEM_UNCHANGED)
        return FINDING_LISTED;
    if (problem.m_flags & PROBLEM_DISABLED)
        return FINDING_DISABLED;
    if (problem.m_helpTopic >= PROCESS_TOPICS_FIRST && problem.m_helpTopic <= PROCESS_TOPICS_LAST)
        return FINDING_PROCESS;
    for (const TopicKind& entry : TOPIC_KINDS)
        if (entry.topic == problem.m_helpTopic)
            return entry.kind;
    // A topic that is neither a process topic nor in TOPIC_KINDS is taken as a change.
    return FINDING_CHANGED;
}

const char* findingKindName(FindingKind kind)
{
    // An out-of-range kind yields "" rather than reading past the array.
    return kind >= 0 && kind < FINDING_KIND_COUNT ? KIND_NAMES[kind] : "";
}

void currentFindingRun(time_t started, FindingRun& run)
{
    // When a name cannot be read, run.computer or run.user keeps its earlier value; run.complete
    // is not set here.
    run.time = started;
    wchar_t name[256];
    DWORD size = (DWORD)(sizeof name / sizeof name[0]);
    if (GetComputerNameW(name, &size))
        wideToUtf8(name, run.computer);
    // GetComputerNameW changed `size` to the name's length, so it is reset to the buffer's
    // capacity before the second call.
    size = (DWORD)(sizeof name / sizeof name[0]);
    if (GetUserNameW(name, &size))
        wideToUtf8(name, run.user);
}

void findingActions(const Problem& problem, std::vector<std::string>& actions)
{
    actions.clear();
    unsigned flags = problem.m_flags;
    // The actions keep a fixed order. For example, flags CAN_DISABLE, DISABLED and NEVER_NORMAL
    // give just "enable".
    if (flags & PROBLEM_CAN_RESTORE)
        actions.push_back("restore");
    if (!(flags & PROBLEM_NEVER_NORMAL))
        actions.push_back("confirm");
    if (flags & PROBLEM_CAN_DISABLE)
        actions.push_back((flags & PROBLEM_DISABLED) ? "enable" : "disable");
    if (flags & PROBLEM_CAN_REMOVE)
        actions.push_back("remove");
    if (flags & PROBLEM_CAN_BE_VOLATILE)
        actions.push_back("volatile");
}

FindingFormat findingFormatOf(const char* path)
{
    size_t length = path ? strlen(path) : 0;
    // The test ignores case, so "out.JSON" gives JSON; a null path, "x.csv" or "json" give CSV.
    return length >= 5 && lstrcmpiA(path + length - 5, ".json") == 0 ? FINDINGS_JSON : FINDINGS_CSV;
}

void writeFindings(const std::vector<const Problem*>& problems, const FindingRun& run, FindingFormat format,
                   std::string& out)
{
    if (format == FINDINGS_JSON)
        writeJson(problems, run, out);
    else
        writeCsv(problems, run, out);
}

bool writeFindingsFile(const char* path, const std::string& text)
{
    if (path == nullptr || path[0] == 0)
        return false;
    // "-" stands for the standard output, which is written directly without a temporary file.
    if (strcmp(path, "-") == 0) {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        return output != nullptr && output != INVALID_HANDLE_VALUE && writeAll(output, text);
    }
    tstr temporary;
    tFileHandle file;
    // The text goes to a temporary file, and `path` is replaced only after that file was written,
    // flushed and closed. On any failure the temporary file is deleted and false is returned.
    if (!tfileCreateReplacement(path, temporary, file.put(), false))
        return false;
    bool written = writeAll(file.get(), text) && FlushFileBuffers(file.get());
    // close() runs even when writing failed, so the handle is released before DeleteFileA or the
    // move.
    written = file.close() && written; // closed before the move
    if (!written || !treplaceFile(temporary, path)) {
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

void ansiToUtf8(const char* text, std::string& utf8)
{
    utf8.clear();
    if (text == nullptr || text[0] == 0)
        return;
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // An empty or failed conversion leaves `utf8` empty.
    if (size <= 1)
        return;
    std::wstring wide((size_t)size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    wideToUtf8(wide.c_str(), utf8);
}

void utcTimeText(time_t time, std::string& text)
{
    text.clear();
    // gmtime returns null for a time it cannot convert, and the text then stays empty. For
    // example, time 0 gives "1970-01-01T00:00:00Z".
    struct tm* utc = gmtime(&time);
    if (utc == nullptr)
        return;
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", utc);
    text = buffer;
}
