// Findings as they leave the machine: the kind of each scanner's problems,
// the CSV and JSON forms read back by readers of the tests, the file they go
// to, and the insertion strings and ids of their events.
#include "model/finding.h"
#include "model/findingEvents.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/product.h"
#include "scan/chkFile.h"
#include "scan/chkIni.h"
#include "scan/chkProcess.h"
#include "scan/chkRegistry.h"
#include "scan/chkBits.h"
#include "scan/chkTask.h"
#include "scan/chkWmi.h"

#include "t_central.h"

#include "app_data.h"
#include "record_readers.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Namespace-scope initializers in one file run in order before main, so g_appData is set before
// g_vornIni below writes the ini into that folder.
const std::string g_appData = useOwnAppData("orvane_finding");
// The comma operator runs writeVornIni for its effect during static initialization and then yields
// true, so the ini is written before the global environment's SetUp calls VORN_Init.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// Brings the library up once for the whole test program rather than per test. Messages are
// installed before VORN_Init, and VORN_Term runs after the last test.
class LibraryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
    }
    void TearDown() override { VORN_Term(); }
};

// Registering from a namespace-scope initializer adds the environment before RUN_ALL_TESTS starts.
// Google Test takes ownership of the new object.
testing::Environment* const g_library = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// An owner that refuses every action, so problems built here can have an owner while applyAction
// changes nothing.
class NoActions : public ProblemActions {
public:
    bool applyAction(Problem*) override { return false; }
};
NoActions g_actions;

// Defaults fit a scanner's finding, with g_actions as owner. General warnings pass nullptr and
// KIND_GENERAL_WARNING instead. The unique_ptr frees the problem when the full expression that
// dereferences it ends.
std::unique_ptr<Problem> problem(int topic, unsigned flags, const char* item = "item",
                                 const char* description = "what", ProblemActions* actions = &g_actions,
                                 unsigned kind = 4096)
{
    return std::unique_ptr<Problem>(new Problem(actions, kind, topic, item, description, flags));
}

// The code page's form of a UTF-8 text, as a scanner would have read it.
std::string ansi(const char* utf8)
{
    // Goes through UTF-16 and then to the ANSI code page. The -1 lengths make both calls carry the
    // terminating null, so out ends in one after a successful conversion.
    wchar_t wide[256];
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
    char out[512];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

// An item a scanner could report: a comma, quotes, a line break and a
// letter of the code page beyond ASCII.
const char TRICKY_UTF8[] =
    "Registry entry \"HKEY_CURRENT_USER\\Run\\Caf\xC3\xA9, \"tool\"\r\nline two\" (created)";

// One run description is shared by the CSV, JSON and default-run checks. complete keeps its
// default, which the empty-list JSON check expects to read back as true.
FindingRun testRun()
{
    FindingRun run;
    run.time = 1772719620; // 2026-03-05 14:07:00 UTC
    run.computer = "DESK-07";
    run.user = "J\xC3\xBCrgen";
    return run;
}

} // namespace

// Each scanner's help topics, by their names, give the kind its event id
// stands for; the flags come first.
TEST(Finding, TheKindFollowsTheScannersTopicsAndTheFlags)
{
    // Each row pairs a scanner's topic and flags with the kind findingKind must return. With
    // PROBLEM_DISABLED set, a new registry entry becomes FINDING_DISABLED rather than
    // FINDING_CREATED.
    struct Case {
        int topic;
        unsigned flags;
        FindingKind kind;
    };
    const Case CASES[] = {
        {HELP_REGISTRY_NEW, 0, FINDING_CREATED},
        {HELP_REGISTRY_CHANGED, 0, FINDING_CHANGED},
        {HELP_REGISTRY_REVIEW, PROBLEM_UNCHANGED, FINDING_LISTED},
        {HELP_REGISTRY_DELETED, PROBLEM_CAN_RESTORE, FINDING_DELETED},
        {HELP_REGISTRY_NEW, PROBLEM_DISABLED | PROBLEM_CAN_DISABLE, FINDING_DISABLED},
        {HELP_INI_NEW, 0, FINDING_CREATED},
        {HELP_INI_CHANGED, 0, FINDING_CHANGED},
        {HELP_FILE_CREATED, 0, FINDING_CREATED},
        {HELP_FILE_UNREADABLE, 0, FINDING_CHANGED},
        {HELP_FILE_MODIFIED, 0, FINDING_CHANGED},
        {HELP_FILE_DELETED, 0, FINDING_DELETED},
        {HELP_DIRECTORY_CREATED, 0, FINDING_CREATED},
        {HELP_DIRECTORY_DELETED, 0, FINDING_DELETED},
        {HELP_FILE_REVIEW, PROBLEM_UNCHANGED, FINDING_LISTED},
        {HELP_PROCESS_NO_PATH, 0, FINDING_PROCESS},
        {HELP_PROCESS_TWO_PATHS, 0, FINDING_PROCESS},
        {HELP_PROCESS_NEW, 0, FINDING_PROCESS},
        {HELP_PROCESS_MODIFIED, 0, FINDING_PROCESS},
        {HELP_PROCESS_MORE_INSTANCES, 0, FINDING_PROCESS},
        {HELP_TASK_NEW, 0, FINDING_CREATED},
        {HELP_TASK_CHANGED, 0, FINDING_CHANGED},
        {HELP_WMI_NEW, 0, FINDING_CREATED},
        {HELP_WMI_CHANGED, 0, FINDING_CHANGED},
        {HELP_WMI_REVIEW, PROBLEM_UNCHANGED, FINDING_LISTED},
        {HELP_BITS_NEW, 0, FINDING_CREATED},
        {HELP_BITS_CHANGED, 0, FINDING_CHANGED},
        {HELP_BITS_REVIEW, PROBLEM_UNCHANGED, FINDING_LISTED},
    };
    // The kinds repeat across rows, so the topic in the failure message is what identifies the
    // failing row.
    for (const Case& c : CASES)
        EXPECT_EQ(findingKind(*problem(c.topic, c.flags)), c.kind) << "topic " << c.topic;
    // General warnings, notices among them, have no owner.
    EXPECT_EQ(findingKind(*problem(HELP_GENERAL_WARNING, WARNING_FLAGS, "General warning", "x", nullptr,
                                   KIND_GENERAL_WARNING)),
              FINDING_WARNING);
    // NOTICE_FLAGS yields the same kind as WARNING_FLAGS. Only the event type tells the two apart,
    // as the FindingEvents test checks.
    EXPECT_EQ(findingKind(*problem(HELP_GENERAL_WARNING, NOTICE_FLAGS, "General warning", "x", nullptr,
                                   KIND_GENERAL_WARNING)),
              FINDING_WARNING);
}

TEST(Finding, TheActionsOfferedFollowTheFlags)
{
    struct Case {
        unsigned flags;
        std::vector<std::string> actions;
    };
    // Lists are in the order findingActions writes them: restore first when offered, then confirm,
    // disable, remove, volatile. PROBLEM_NEVER_NORMAL drops confirm, and a disabled entry offers
    // enable in place of disable. For example, CAN_DISABLE|DISABLED|NEVER_NORMAL gives just
    // {"enable"}.
    const Case CASES[] = {
        {0, {"confirm"}},
        {PROBLEM_NEVER_NORMAL, {}},
        {PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE,
         {"confirm", "disable", "remove", "volatile"}},
        {PROBLEM_CAN_DISABLE | PROBLEM_DISABLED | PROBLEM_NEVER_NORMAL, {"enable"}},
        // A changed value whose former text the snapshot holds.
        {PROBLEM_CAN_RESTORE | PROBLEM_CAN_BE_VOLATILE, {"restore", "confirm", "volatile"}},
    };
    for (const Case& c : CASES) {
        std::vector<std::string> actions;
        // The topic is fixed, so only the flags vary between rows.
        findingActions(*problem(HELP_REGISTRY_NEW, c.flags), actions);
        EXPECT_EQ(actions, c.actions) << c.flags;
    }
}

TEST(Finding, CsvHasABomAHeaderAndEveryTextWhole)
{
    // The item enters as code-page text, as a scanner reads it, but the CSV record must hold
    // TRICKY_UTF8 itself. The writer therefore both converts the text to UTF-8 and quotes it.
    std::string item = ansi(TRICKY_UTF8);
    auto created = problem(HELP_REGISTRY_NEW, PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE, item.c_str(),
                           "New entry was set to <c:\\Program Files\\Acme\\tool.exe>");
    created->m_area = MSG_AREA_STARTUP_KEYS;
    created->m_maker = "Acme";
    created->m_signer = "signed by Acme";
    auto warning = problem(HELP_GENERAL_WARNING, WARNING_FLAGS, "General warning",
                           "Previous checks were never completed", nullptr, KIND_GENERAL_WARNING);
    std::string text;
    writeFindings({created.get(), warning.get()}, testRun(), FINDINGS_CSV, text);

    // The UTF-8 byte order mark is checked on the raw text before any parsing.
    ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(readCsv(text, records, error)) << error;
    // One header plus one record for each of the two problems gives 3.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"time", "computer", "user", "kind", "area", "item",
                                                    "description", "maker", "signer", "status", "actions"}));
    // The time is written in ISO form with Z. The status is empty when PROBLEM_DISABLED is clear,
    // and the actions are joined with single spaces.
    EXPECT_EQ(records[1],
              (std::vector<std::string>{"2026-03-05T14:07:00Z", "DESK-07", "J\xC3\xBCrgen", "created",
                                        "Startup keys in registry", TRICKY_UTF8,
                                        "New entry was set to <c:\\Program Files\\Acme\\tool.exe>", "Acme",
                                        "signed by Acme", "", "confirm disable remove"}));
    // Fields 3, 4 and 10 of the warning are its kind, area and actions. A warning without an owner
    // gets an empty actions field.
    EXPECT_EQ(records[2][3], "warning");
    EXPECT_EQ(records[2][4], "General warnings");
    EXPECT_EQ(records[2][10], "");
}

TEST(Finding, JsonIsTheDocumentedSchema)
{
    std::string item = ansi(TRICKY_UTF8);
    auto disabled = problem(HELP_REGISTRY_NEW, PROBLEM_CAN_DISABLE | PROBLEM_DISABLED, item.c_str(), "desc");
    disabled->m_area = MSG_AREA_STARTUP_KEYS;
    FindingRun run = testRun();
    // The incomplete run must appear as a JSON boolean false, which is why its type is checked as
    // well as its value.
    run.complete = false;
    std::string text;
    writeFindings({disabled.get()}, run, FINDINGS_JSON, text);

    JsonValue root;
    std::string error;
    ASSERT_TRUE(readJson(text, root, error)) << error << "\n" << text;
    // The keys are compared as an ordered vector, so their order in the output is part of the
    // schema.
    EXPECT_EQ(root.keys(), (std::vector<std::string>{"schema", "version", "program", "time", "computer",
                                                     "user", "complete", "findings"}));
    EXPECT_EQ(root["schema"].string, "orvane-findings");
    EXPECT_EQ(root["version"].number, FINDINGS_JSON_VERSION);
    EXPECT_EQ(root["program"].string, std::string("Orvane ") + ORVANE_VERSION);
    EXPECT_EQ(root["time"].string, "2026-03-05T14:07:00Z");
    EXPECT_EQ(root["user"].string, "J\xC3\xBCrgen");
    EXPECT_EQ(root["complete"].type, JsonValue::BOOLEAN);
    EXPECT_FALSE(root["complete"].boolean);
    ASSERT_EQ(root["findings"].items.size(), 1u);
    const JsonValue& finding = root["findings"].items[0];
    std::vector<std::string> keys;
    // The finding's keys follow the FINDING_FIELDS table in order, with actions appended last. A
    // field added to the table is therefore expected here automatically.
    for (int i = 0; i < FINDING_FIELD_COUNT; ++i)
        keys.push_back(FINDING_FIELDS[i].name);
    keys.push_back("actions");
    EXPECT_EQ(finding.keys(), keys);
    EXPECT_EQ(finding["item"].string, TRICKY_UTF8);
    EXPECT_EQ(finding["kind"].string, "disabled");
    // CAN_DISABLE|DISABLED without NEVER_NORMAL offers confirm and then enable. Compare the
    // NEVER_NORMAL row above, which leaves enable alone.
    EXPECT_EQ(finding["status"].string, "disabled");
    ASSERT_EQ(finding["actions"].items.size(), 2u);
    EXPECT_EQ(finding["actions"].items[0].string, "confirm");
    EXPECT_EQ(finding["actions"].items[1].string, "enable");

    // No finding: an empty list, still the whole schema.
    writeFindings({}, testRun(), FINDINGS_JSON, text);
    ASSERT_TRUE(readJson(text, root, error)) << error;
    EXPECT_EQ(root["findings"].type, JsonValue::ARRAY);
    EXPECT_TRUE(root["findings"].items.empty());
    // testRun leaves complete at its default, which reads back as true.
    EXPECT_TRUE(root["complete"].boolean);
}

TEST(Finding, TheFormatFollowsTheExtension)
{
    // The extension is matched without regard to case. A bare name "json" with no dot, and an
    // empty path, both fall back to CSV.
    EXPECT_EQ(findingFormatOf("c:\\out\\list.json"), FINDINGS_JSON);
    EXPECT_EQ(findingFormatOf("c:\\out\\LIST.JSON"), FINDINGS_JSON);
    EXPECT_EQ(findingFormatOf("c:\\out\\list.csv"), FINDINGS_CSV);
    EXPECT_EQ(findingFormatOf("c:\\out\\json"), FINDINGS_CSV);
    EXPECT_EQ(findingFormatOf(""), FINDINGS_CSV);
}

TEST(Finding, TheFileIsReplacedWholeOrLeftAsItWas)
{
    TempFolder folder("orvane_finding_file");
    std::string path = folder.file("out.json");
    ASSERT_TRUE(writeFile(path, "old"));
    // An existing file is overwritten whole.
    EXPECT_TRUE(writeFindingsFile(path.c_str(), "new text"));
    EXPECT_EQ(readFile(path), "new text");
    // A read-only file is never replaced.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(writeFindingsFile(path.c_str(), "newer"));
    // The read-only bit is cleared right after the refused write, before the content check, so the
    // file is not left read-only.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(path), "new text");
    // A folder that does not exist.
    EXPECT_FALSE(writeFindingsFile(folder.file("none\\out.csv").c_str(), "x"));
    // An empty path fails like a missing folder.
    EXPECT_FALSE(writeFindingsFile("", "x"));
}

TEST(FindingEvents, EachKindHasItsIdAndNoticesAreInformation)
{
    // Each of the six reported kinds has its own id, from 1001 to 1006. A listed finding gets 0
    // instead.
    EXPECT_EQ(findingEventId(FINDING_CREATED), 1001u);
    EXPECT_EQ(findingEventId(FINDING_CHANGED), 1002u);
    EXPECT_EQ(findingEventId(FINDING_DELETED), 1003u);
    EXPECT_EQ(findingEventId(FINDING_DISABLED), 1004u);
    EXPECT_EQ(findingEventId(FINDING_PROCESS), 1005u);
    EXPECT_EQ(findingEventId(FINDING_WARNING), 1006u);
    EXPECT_EQ(findingEventId(FINDING_LISTED), 0u);
    // An ordinary finding logs as a warning, while a general warning with NOTICE_FLAGS logs as
    // information.
    EXPECT_EQ(findingEventType(*problem(HELP_REGISTRY_NEW, 0)), EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(findingEventType(*problem(HELP_GENERAL_WARNING, NOTICE_FLAGS, "General warning", "x", nullptr,
                                        KIND_GENERAL_WARNING)),
              EVENTLOG_INFORMATION_TYPE);
}

TEST(FindingEvents, TheStringsAreTheFindingsTexts)
{
    std::string item = ansi(TRICKY_UTF8);
    auto created = problem(HELP_REGISTRY_NEW, PROBLEM_CAN_REMOVE, item.c_str(), "New entry was set to <x>");
    created->m_area = MSG_AREA_STARTUP_KEYS;
    created->m_maker = "Acme";
    std::vector<std::string> strings;
    // The strings are item, description, area name, maker and actions. The item is back in UTF-8,
    // and no run or signer text is included.
    findingEventStrings(*created, strings);
    EXPECT_EQ(strings, (std::vector<std::string>{TRICKY_UTF8, "New entry was set to <x>",
                                                 "Startup keys in registry", "Acme", "confirm remove"}));

    RunSummary summary;
    // Areas keep the order given, a zero count included. Each line, the last one too, ends in
    // CRLF.
    summary.areas = {{MSG_AREA_PROCESSES, 0}, {MSG_AREA_STARTUP_KEYS, 2}};
    summary.seconds = 17;
    summary.complete = false;
    // The count 2 and the 17 seconds come back as decimal text. An incomplete run gives the
    // cancelled wording.
    summaryEventStrings(summary, 2, strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"2", "17", "not complete (the checks were cancelled)",
                                                 "Running processes: 0\r\nStartup keys in registry: 2\r\n"}));
}
