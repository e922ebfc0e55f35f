// Tests of problems, the reporter in its recording mode, and the pacing.
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "scan/scanner.h"

#include "t_central.h"
#include "t_count.h"
#include "tprofile.h"

#include "app_data.h"
#include "assert_capture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// This program's own AppData, with a vorn.ini that logs reports instead of
// showing boxes.
const std::string g_appData = useOwnAppData("orvane_problem");
// The comma expression makes `writeVornIni` run during static initialisation, and the flag only
// exists to hold that call. It is defined after `g_appData` in the same file, so the folder name
// is already set when the ini is written.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The library is up for the whole test program: the reporter's profiles
// need the ini cache, and its texts the catalogue.
class LibraryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The default message catalogue is installed before `VORN_Init`, so it is in place when
        // the library starts.
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
    }
    // Runs once, after the last test of the program.
    void TearDown() override { VORN_Term(); }
};

// Registering at namespace scope adds the environment before any test runs. Google Test owns and
// deletes the object.
testing::Environment* const g_library = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

std::string mainLog()
{
    // Returns the whole log as text. Tests only search it for a line, so text written by earlier
    // tests in the same run is still present.
    return readFile(g_appData + "\\Orvane.log");
}

// A scanner that applies what it is asked to, or refuses.
class TestScanner : public Scanner {
public:
    explicit TestScanner(RunContext& run, bool succeed = true) : Scanner(run), m_succeed(succeed) {}
    void run() override {}
    // The action is recorded before the configured result is returned, so a test can check what
    // the reporter asked for even when the apply is refused.
    bool applyAction(Problem* problem) override
    {
        m_applied.push_back(problem->m_action);
        return m_succeed;
    }
    bool m_succeed;
    std::vector<int> m_applied;
};

Problem* newProblem(Scanner* owner, unsigned flags, const char* item = "item", const char* description = "what")
{
    // The problem is registered with the `TC_PROBLEM` counter, so a test can compare
    // `TCOUNT::typeCount` before and after a report to see whether the reporter destroyed it.
    return TCOUNT::count(TC_PROBLEM, new Problem(owner, 2, 43, item, description, flags), __FILE__, __LINE__);
}

}  // namespace

// ---- Problem

TEST(Problem, ConstructionDefaults)
{
    Problem problem(nullptr, 4, 50, "the item", "the description", PROBLEM_CAN_REMOVE);
    EXPECT_EQ(problem.m_action, ACTION_NONE);
    EXPECT_EQ(problem.m_area, 0);
    EXPECT_STREQ(problem.m_maker, "");
    EXPECT_STREQ(problem.m_item, "the item");
    EXPECT_STREQ(problem.m_description, "the description");
    // All five number and text slots start at zero and the empty string.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(problem.m_numbers[i], 0);
        EXPECT_STREQ(problem.m_texts[i], "");
    }
}

TEST(Problem, SetActionFollowsTheFlags)
{
    // Each row gives the flags, the action tried, and whether it is accepted. Disable needs
    // `CAN_DISABLE` without `DISABLED`, and Enable needs both. Never-normal refuses Confirm but
    // still allows Remove. `0xFF` allows Volatile but not Restore.
    struct Case {
        unsigned flags;
        int action;
        bool accepted;
    } cases[] = {
        {0, ACTION_CONFIRM, true},
        {PROBLEM_NEVER_NORMAL, ACTION_CONFIRM, false},
        {PROBLEM_UNCHANGED, ACTION_CONFIRM, true},
        {NOTICE_FLAGS, ACTION_CONFIRM, true},
        {PROBLEM_CAN_DISABLE, ACTION_DISABLE, true},
        {PROBLEM_CAN_DISABLE | PROBLEM_DISABLED, ACTION_DISABLE, false},
        {0, ACTION_DISABLE, false},
        {PROBLEM_CAN_DISABLE | PROBLEM_DISABLED, ACTION_ENABLE, true},
        {PROBLEM_CAN_DISABLE, ACTION_ENABLE, false},
        {PROBLEM_DISABLED, ACTION_ENABLE, false},
        {PROBLEM_CAN_REMOVE, ACTION_REMOVE, true},
        {PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE, ACTION_REMOVE, true},
        {PROBLEM_CAN_DISABLE, ACTION_REMOVE, false},
        {PROBLEM_CAN_BE_VOLATILE, ACTION_VOLATILE, true},
        {PROBLEM_CAN_REMOVE, ACTION_VOLATILE, false},
        {0xFF, ACTION_VOLATILE, true},
        {PROBLEM_CAN_RESTORE, ACTION_RESTORE, true},
        {0xFF, ACTION_RESTORE, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh problem, so an action accepted in one row cannot carry into the
        // next.
        Problem problem(nullptr, 2, 43, "i", "d", c.flags);
        EXPECT_EQ(problem.setAction(c.action), c.accepted) << c.flags << " " << c.action;
        // A refused action leaves `m_action` at `ACTION_NONE`.
        EXPECT_EQ(problem.m_action, c.accepted ? c.action : ACTION_NONE);
    }
}

TEST(Problem, UnknownActionIsAnAssertion)
{
    // Counts the assertion failures raised while it lives. Both 0 and `ACTION_RESTORE + 1` lie
    // just outside the valid actions, so the count is 2.
    AssertCapture failures;
    Problem problem(nullptr, 2, 43, "i", "d", 0xFF);
    EXPECT_FALSE(problem.setAction(0));
    EXPECT_FALSE(problem.setAction(ACTION_RESTORE + 1));
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(problem.m_action, ACTION_NONE);
}

TEST(Problem, ComputeMaker)
{
    // The maker is the folder after "Program Files\" or the key after
    // "CurrentControlSet\Services\", matched in any case. A services name wins over a program
    // folder, and the item is searched before the description. A match with nothing after it still
    // returns true, with an empty maker.
    struct Case {
        const char* item;
        const char* description;
        const char* maker;
        bool found;
    } cases[] = {
        {"Process <c:\\program files\\Acme\\tool.exe>", "", "Acme", true},
        {"HKLM\\System\\CurrentControlSet\\Services\\Foo", "", "Foo", true},
        {"HKLM\\System\\currentcontrolset\\services\\Bar\\ImagePath", "", "Bar", true},
        {"Registry entry x", "New entry was set to <C:\\Program Files\\Vendor Name\\a.exe>", "Vendor Name", true},
        {"C:\\Program Files\\Item", "C:\\Program Files\\Desc\\x", "Item", true},        // the item first
        {"Services key", "CurrentControlSet\\Services\\Svc", "Svc", true},
        {"C:\\Program Files\\X\\y", "CurrentControlSet\\Services\\Svc\\z", "Svc", true},  // services first
        {"C:\\Windows\\notepad.exe", "File was created", "", false},
        {"C:\\Program Files\\", "", "", true},  // found, with nothing after it
    };
    for (const Case& c : cases) {
        Problem problem(nullptr, 2, 43, c.item, c.description, 0);
        EXPECT_EQ(problem.computeMaker(), c.found) << c.item;
        EXPECT_STREQ(problem.m_maker, c.maker) << c.item;
    }
}

TEST(Problem, ComputeMakerExpandsShortNames)
{
    // A folder whose short name differs from its long one.
    TempFolder folder("orvane_maker");
    std::string programFiles = folder.file("Program Files");
    std::string vendor = programFiles + "\\Long Vendor Name";
    CreateDirectoryA(programFiles.c_str(), nullptr);
    CreateDirectoryA(vendor.c_str(), nullptr);
    // The file must exist, because only an existing path is expanded to its long form.
    writeFile(vendor + "\\tool.exe", "");  // a path is expanded only when it exists
    char shortPath[MAX_PATH] = "";
    GetShortPathNameA(vendor.c_str(), shortPath, sizeof shortPath);
    // A short path without '~' means the file system gives no 8.3 names, so there is nothing to
    // expand.
    if (strchr(shortPath, '~') == nullptr)
        GTEST_SKIP() << "no short names on this file system";
    // Uses the same "Process <path>" form as the first `ComputeMaker` case, but with the short
    // path.
    std::string item = std::string("Process <") + shortPath + "\\tool.exe>";
    Problem problem(nullptr, 2, 43, item.c_str(), "", 0);
    EXPECT_TRUE(problem.computeMaker());
    EXPECT_STREQ(problem.m_maker, "Long Vendor Name");
}

// ---- The reporter

namespace {

// A snapshot area in the test's settings file, emptied first.
class Area {
public:
    // The section is cleared first because the ini file persists between tests and runs, and a
    // leftover `snapshotDate` would switch the area to comparing.
    explicit Area(const char* name) : m_profile(PF_INI, name, nullptr) { m_profile.clear(); }
    tProfile& profile() { return m_profile; }

private:
    tProfile m_profile;
};

}  // namespace

TEST(Reporter, AnAreaWithoutDateIsRecorded)
{
    Main main;
    Area area("testArea");
    ASSERT_TRUE(main.startSnapshot(area.profile(), MSG_AREA_STARTUP_KEYS, false));
    EXPECT_TRUE(main.m_creatingSnapshot);
    EXPECT_EQ(main.m_currentArea, MSG_AREA_STARTUP_KEYS);
    char date[32] = "";
    ASSERT_TRUE(area.profile().getString("snapshotDate", date, sizeof date, ""));
    // The date has the shape YYYY/MM/DD, for example "2006/03/05": 10 characters, with slashes at
    // 4 and 7.
    EXPECT_TRUE(strlen(date) == 10 && date[4] == '/' && date[7] == '/') << date;
    // Ending the area sets `m_currentArea` back to 0, and after that the area's lines can be found
    // in the log.
    main.endSnapshot();
    EXPECT_EQ(main.m_currentArea, 0);
    // The area's log lines are in the file once it ends.
    EXPECT_NE(mainLog().find("-- Creation of the snapshot for the area: \"Startup keys in registry\""),
              std::string::npos);

    // Dated now: compared, not recorded, unless forced or reset.
    EXPECT_TRUE(main.startSnapshot(area.profile(), MSG_AREA_STARTUP_KEYS, false));
    // The date just written makes the same area compared rather than recorded.
    EXPECT_FALSE(main.m_creatingSnapshot);
    // The third argument forces recording even though a date is present.
    EXPECT_TRUE(main.startSnapshot(area.profile(), MSG_AREA_STARTUP_KEYS, true));
    EXPECT_TRUE(main.m_creatingSnapshot);
}

TEST(Reporter, ResetClearsTheArea)
{
    Main main;
    Area area("testReset");
    area.profile().setString("snapshotDate", "2006/03/05");
    area.profile().setString("old item", "x");
    // With `m_reset` set, a dated area is recorded again and its old values are erased.
    main.m_reset = true;
    ASSERT_TRUE(main.startSnapshot(area.profile(), MSG_AREA_SERVICES_KEYS, false));
    EXPECT_TRUE(main.m_creatingSnapshot);
    EXPECT_FALSE(area.profile().hasValue("old item"));
}

TEST(Reporter, AbortedRunRefusesAreasAndTouchesNothing)
{
    Main main;
    Area area("testAborted");
    main.m_aborted = true;
    // When aborted, `startSnapshot` returns false before writing a date or setting the current
    // area.
    EXPECT_FALSE(main.startSnapshot(area.profile(), MSG_AREA_OTHER_KEYS, false));
    EXPECT_FALSE(area.profile().hasValue("snapshotDate"));
    EXPECT_EQ(main.m_currentArea, 0);
}

TEST(Reporter, RecordingConfirmsWhatMayBeConfirmed)
{
    struct Case {
        unsigned flags;
        bool ownerSucceeds;
        // `kept` is true when the flags forbid Confirm or when the owner refuses the apply.
        // Otherwise the reporter confirms the problem and destroys it.
        bool kept;
    } cases[] = {
        {0, true, false},
        {PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE, true, false},
        {0, false, true},                       // a failed apply keeps it
        {PROBLEM_UNCHANGED, true, true},
        {PROBLEM_NEVER_NORMAL, true, true},
        {PROBLEM_NOTICE, true, true},
    };
    for (const Case& c : cases) {
        Main main;
        TestScanner scanner(main, c.ownerSucceeds);
        Area area("testRecording");
        main.startSnapshot(area.profile(), MSG_AREA_CUSTOM_KEYS, false);
        // Taken before the report, so a destroyed problem brings the count back to this value.
        int before = TCOUNT::typeCount(TC_PROBLEM);
        main.report(newProblem(&scanner, c.flags, "the item", "the description"));
        main.endSnapshot();
        EXPECT_EQ(main.m_problems.size(), c.kept ? 1u : 0u) << c.flags;
        // The reporter asks the owner to confirm unless `UNCHANGED`, `NEVER_NORMAL` or `NOTICE` is
        // set.
        bool applyAsked = !(c.flags & (PROBLEM_UNCHANGED | PROBLEM_NEVER_NORMAL | PROBLEM_NOTICE));
        EXPECT_EQ(scanner.m_applied.size(), applyAsked ? 1u : 0u) << c.flags;
        if (applyAsked) {
            EXPECT_EQ(scanner.m_applied[0], ACTION_CONFIRM);
            EXPECT_NE(mainLog().find("the item : the description"), std::string::npos);
        }
        if (c.kept) {
            EXPECT_EQ(main.m_problems[0]->m_area, MSG_AREA_CUSTOM_KEYS);
        } else {
            // A problem that is not kept has been deleted by the reporter.
            EXPECT_EQ(TCOUNT::typeCount(TC_PROBLEM), before);  // destroyed
        }
    }
}

TEST(Reporter, MigrationConfirmsWithItsOwnLogLine)
{
    Main main;
    TestScanner scanner(main);
    // In upgrade mode a problem is confirmed with no area open and logged with the "Orvane upgrade
    // - " prefix.
    main.m_upgradeMode = true;
    main.report(newProblem(&scanner, 0, "migrated item", "migrated description"));
    EXPECT_TRUE(main.m_problems.empty());
    EXPECT_NE(mainLog().find("Orvane upgrade - migrated item : migrated description"), std::string::npos);
}

TEST(Reporter, ComparingKeepsEveryProblem)
{
    Main main;
    TestScanner scanner(main);
    Area area("testComparing");
    area.profile().setString("snapshotDate", "2006/03/05");
    main.startSnapshot(area.profile(), MSG_AREA_INI_ENTRIES, false);
    main.report(newProblem(&scanner, 0));
    main.report(newProblem(&scanner, PROBLEM_CAN_REMOVE));
    main.endSnapshot();
    // This report comes after `endSnapshot`, so its area is 0. Comparing never calls
    // `applyAction`.
    main.report(newProblem(&scanner, 0));
    ASSERT_EQ(main.m_problems.size(), 3u);
    EXPECT_EQ(main.m_problems[0]->m_area, MSG_AREA_INI_ENTRIES);
    EXPECT_EQ(main.m_problems[2]->m_area, 0);
    EXPECT_TRUE(scanner.m_applied.empty());
}

TEST(Reporter, GeneralWarnings)
{
    Main main;
    main.m_creatingSnapshot = true;
    // With null arguments, the warning takes the item "General warning", the description "System
    // problem", kind 1 and help topic 61, and has no actions.
    main.reportWarning(nullptr, nullptr, nullptr, WARNING_FLAGS);
    main.reportWarning(nullptr, "Invalid configuration parameter", "HKLM\\*", WARNING_FLAGS);
    main.reportWarning(nullptr, msg(150), nullptr, NOTICE_FLAGS);
    ASSERT_EQ(main.m_problems.size(), 3u);
    const Problem& first = *main.m_problems[0];
    EXPECT_EQ(first.m_kind, 1u);
    EXPECT_EQ(first.m_helpTopic, 61);
    EXPECT_STREQ(first.m_description, "System problem");
    EXPECT_STREQ(first.m_item, "General warning");
    EXPECT_EQ(first.m_actions, nullptr);
    EXPECT_STREQ(main.m_problems[1]->m_item, "HKLM\\*");
    EXPECT_EQ(main.m_problems[2]->m_flags, 0x84u);
    // Confirm only takes a notice off the list; it has no owner to call.
    EXPECT_TRUE(main.m_problems[2]->setAction(ACTION_CONFIRM));
    // A problem with `WARNING_FLAGS` refuses Confirm.
    EXPECT_FALSE(main.m_problems[0]->setAction(ACTION_CONFIRM));
}

// ---- Pacing

namespace {

// A Main whose clock advances only by the work and the sleeps of the test.
class PacedMain : public Main {
public:
    // The clock starts at 1000 and moves only when the test adds work or when `_sleep` runs.
    DWORD m_now = 1000;
    std::vector<DWORD> m_sleeps;

protected:
    DWORD _tickCount() override { return m_now; }
    void _sleep(DWORD milliseconds) override
    {
        m_sleeps.push_back(milliseconds);
        // Sleeping advances the clock, so a pause counts as elapsed time at the next `pace`.
        m_now += milliseconds;
    }
};

}  // namespace

TEST(Pacing, SpeedSetsTheShareOfWork)
{
    struct Case {
        int speed;
        DWORD work;       // milliseconds of work before the step
        // The expected pauses fit this rule: the larger of (100 − speed) / 2 and work × (100 −
        // speed) / speed, at most 500. For speed 50 and 10 ms of work, max(25, 10) gives 25. For
        // speed 1 and 1 ms, max(49, 99) gives 99. Speed 100 never pauses.
        DWORD sleep;      // expected pause; none at all for 0
    } cases[] = {
        {100, 0, 0}, {100, 37, 0},
        {50, 0, 25}, {50, 10, 25}, {50, 40, 40}, {50, 700, 500},
        {1, 0, 49}, {1, 1, 99}, {1, 10, 500},
    };
    for (const Case& c : cases) {
        PacedMain main;
        main.m_checkingSpeed = c.speed;
        // Resets the pacing start to the current clock, so only the work added next is counted.
        main.resetPace();
        main.m_now += c.work;
        main.pace();
        ASSERT_EQ(main.m_sleeps.size(), c.sleep > 0 ? 1u : 0u) << c.speed << " " << c.work;
        if (c.sleep > 0) {
            EXPECT_EQ(main.m_sleeps[0], c.sleep) << c.speed << " " << c.work;
        }
    }
}

TEST(Pacing, NoSleepLeavesTheClockAlone)
{
    PacedMain main;
    main.m_checkingSpeed = 100;
    main.resetPace();
    DWORD start = main.m_lastTick;
    main.m_now += 20;
    main.pace();
    // Without a sleep, `m_lastTick` stays put, so work keeps accumulating from the same start.
    EXPECT_EQ(main.m_lastTick, start);
    main.m_checkingSpeed = 50;
    // At speed 50, the 20 ms since the last tick give max(25, 20) = 25. The sleep then moves
    // `m_lastTick` to the new time.
    main.pace();  // 20 ms worked since the clock last moved: at least the floor of 25
    EXPECT_EQ(main.m_sleeps.back(), 25u);
    EXPECT_EQ(main.m_lastTick, main.m_now);
}

TEST(Pacing, ScannerProgressCountsAndPaces)
{
    PacedMain main;
    main.m_checkingSpeed = 1;
    TestScanner scanner(main);
    main.resetPace();
    scanner.progress("a");
    scanner.progress("b");
    EXPECT_EQ(scanner.count(), 2u);
    // Each `progress` call adds to the count and paces. At speed 1 even zero work pauses for 49
    // ms, so both calls sleep.
    EXPECT_EQ(main.m_sleeps.size(), 2u);
}
