// The registry scanner against the real registry of the test prefix: the
// recording run and the comparing run, new, changed and vanished values, the
// services filter, class identifiers, the actions on the live values, the
// values disabled for good, the startup review, malformed key
// specifications, snapshot round trips through Orvane.ini and the migration
// of a registry-backed snapshot.
//
// Each test puts its values under the real watched keys with names of this
// run, and removes them again. Orvane.ini is deleted before each test, so
// each test starts with a recording run.
#include "scan/chkRegistry.h"
#include "win32/wwow64.h"
#include "model/util.h"
#include "t_handle.h"

#include "scanner_test_support.h"

#include "assert_capture.h"
#include "dialog_answerer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace scantest;

namespace {

// Runs the registry scanner through ScannerRun against live keys of the test machine, then checks
// both the problems it reports and the snapshot it leaves in the settings file. record() runs the
// scanner while no snapshot exists, so it captures every area. check() runs it again, and the
// differences land in m_main.m_problems, where tests find them by a part of their item. Tests
// plant values with TestKey, SavedValue or plantValue, apply actions through the run or through
// applyAction, and then read back both the live value and the snapshot text. The 64-bit and
// code-page tests skip themselves where the platform gives them nothing to test.
const std::string g_appData = makeAppData("orvane_chkregistry");
// Registered during static initialisation, so the library environment is in place before any test
// of this file runs; gtest takes ownership of the object passed to AddGlobalTestEnvironment.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Opened under HKEY_CURRENT_USER in this spelling, while reported items spell the same key as
// USER_RUN_ITEM does; the scanner reports by its specification, not by the path the test used.
const char* const USER_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const SERVICES = "System\\CurrentControlSet\\Services";
// How the items name the user's Run key: as its specification writes it.
const char* const USER_RUN_ITEM = "HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\Run\\";
// Snapshot subkey of the user's Run key: the area "startup" and the key's snapshot name
// "user-Run", the form a "|name" suffix gives in a specification.
const char* const USER_RUN_SNAPSHOT = "regSnapshot\\startup\\user-Run";
// Snapshot subkey of the services key; each backslash of the key path appears as a dash, and a
// service's own keys go below it by name.
const char* const SERVICES_SNAPSHOT = "regSnapshot\\services\\machine-System-CurrentControlSet-Services";

// Constructing a ScannerRun performs one scanner pass on the given TestMain; the object is kept
// alive so its apply() and scanner() can be used on what that pass reported.
typedef ScannerRun<RegistryScanner> RegistryRun;

class RegistryScannerTest : public testing::Test {
protected:
    // Clearing the settings on both construction and destruction keeps snapshots from leaking
    // between tests, so the first scanner run of each test records rather than compares.
    RegistryScannerTest() { deleteSettings(); }
    ~RegistryScannerTest() override { deleteSettings(); }

    // A recording run of every area, which must leave no problem.
    void record()
    {
        // With no snapshot this pass records; any problem it leaves fails the expectation below,
        // with the first item shown.
        RegistryRun run(m_main);
        EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
        // Discards whatever the recording pass left, so the test's next run starts from an empty
        // list.
        m_main.clearProblems();
    }
    // A comparing run; the problems stay in m_main for the test.
    std::unique_ptr<RegistryRun> check()
    {
        // Clearing first keeps problems of an earlier run out of the counts and lookups the test
        // makes afterwards.
        m_main.clearProblems();
        // Returned on the heap so the caller holds the run while it applies actions; the reported
        // problems stay in m_main, not in the run.
        return std::unique_ptr<RegistryRun>(new RegistryRun(m_main));
    }
    std::string allItems() const
    {
        // Builds one indented line per problem item, used only as a failure message.
        std::string items;
        for (Problem* problem : m_main.m_problems)
            items += std::string("\n  ") + problem->m_item.c_str();
        return items;
    }
    std::string firstItem() const
    {
        // Gives an empty text when nothing was reported, so it can be streamed into an expectation
        // that the list is empty.
        return m_main.m_problems.empty() ? "" : m_main.m_problems[0]->m_item.c_str();
    }

    // Shared by every run of a test: options such as review, the incomplete and aborted flags and
    // the problem list persist between record() and check().
    TestMain m_main;
};

// ---- Recording and comparing

TEST_F(RegistryScannerTest, AFirstRunRecordsEveryAreaSilentlyAndASecondRunReportsNothing)
{
    {
        // A recording run may still report, but only items flagged unchanged, never-normal or
        // notice; any other problem here would be a real difference.
        RegistryRun run(m_main);
        for (Problem* problem : m_main.m_problems)
            EXPECT_NE(problem->m_flags & (PROBLEM_UNCHANGED | PROBLEM_NEVER_NORMAL | PROBLEM_NOTICE), 0u)
                << problem->m_item.c_str();
        EXPECT_GT(run.scanner().count(), 0u);
    }
    // Each of the four areas writes its own snapshotDate when recorded.
    for (const char* area : {"startup", "services", "others", "custom"})
        EXPECT_TRUE(snapshotHas(std::string("regSnapshot\\") + area, "snapshotDate")) << area;
    // TotalNbEntries sits at the regSnapshot root; the comparing run below must read back the same
    // number through total().
    tProfile snapshot(PF_INI | PF_READONLY, "regSnapshot", nullptr);
    int total = 0;
    EXPECT_TRUE(snapshot.getInt("TotalNbEntries", &total, 0));
    EXPECT_GT(total, 0);

    // check() clears as well; the recording run's notices are dropped here before the comparing
    // run starts.
    m_main.clearProblems();
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    EXPECT_EQ(run->scanner().total(), total);
}

TEST_F(RegistryScannerTest, NewAndChangedValuesAreReportedCaseOnlyChangesAndVanishedValuesAreNot)
{
    // The values below go into the real Run key under names of this run, so they cannot collide
    // with the machine's own values.
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string changed = uniqueName("Changed"), lettered = uniqueName("Case"),
                vanished = uniqueName("Vanished"), added = uniqueName("Added");
    runKey.setString(changed, "C:\\tools\\a.exe");
    runKey.setString(lettered, "C:\\tools\\b.exe /min");
    runKey.setString(vanished, "C:\\tools\\c.exe");
    record();
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, changed), "C:\\tools\\a.exe");

    // Four kinds of difference from the recording: a new text, a change of letter case only, a
    // deleted value and a new value. Only the first and the last should become problems.
    runKey.setString(changed, "C:\\tools\\a2.exe");
    runKey.setString(lettered, "C:\\TOOLS\\B.EXE /MIN");
    runKey.deleteValue(vanished);
    runKey.setString(added, "C:\\tools\\d.exe");
    auto run = check();
    // Two problems: the case-only change and the deleted value add none.
    EXPECT_EQ(m_main.m_problems.size(), 2u) << firstItem();

    Problem* created = m_main.problemAbout(added);
    ASSERT_TRUE(created != nullptr);
    // A new value's item quotes the watched key as its specification spells it, then the value
    // name, and ends with "(created)" because the snapshot has no record of it.
    EXPECT_EQ(asString(created->m_item),
              "Registry entry \"" + std::string(USER_RUN_ITEM) + added + "\" (created)");
    EXPECT_STREQ(created->m_description.c_str(), "New entry was set to <C:\\tools\\d.exe>");
    EXPECT_EQ(created->m_helpTopic, 10);
    EXPECT_EQ(created->m_kind, (unsigned)KIND_REGISTRY_VALUE);
    EXPECT_EQ(created->m_area, MSG_AREA_STARTUP_KEYS);
    // A new string value offers disabling, removal and the volatile mark, and no restore, since
    // nothing was recorded to restore.
    EXPECT_EQ(created->m_flags,
              (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    // The root handle travels as an integer in m_numbers and is cast back to compare it with the
    // predefined key.
    EXPECT_TRUE((HKEY)(LONG_PTR)created->m_numbers[REG_NUMBER_ROOT] == HKEY_CURRENT_USER);
    // REG_NUMBER_RESOLVED stays 0 because the text is a path; the class identifier test below
    // expects 1 once the text names a class.
    EXPECT_EQ(created->m_numbers[REG_NUMBER_RESOLVED], 0);
    EXPECT_STREQ(created->m_texts[REG_TEXT_KEY_PATH].c_str(), "software\\microsoft\\windows\\currentVersion\\Run");
    EXPECT_EQ(asString(created->m_texts[REG_TEXT_NAME]), added);
    // The snapshot name and key tell an action where to write the record, here the value name
    // below the user-Run subkey.
    EXPECT_EQ(asString(created->m_texts[REG_TEXT_SNAPSHOT_NAME]), added);
    EXPECT_STREQ(created->m_texts[REG_TEXT_SNAPSHOT_KEY].c_str(), USER_RUN_SNAPSHOT);

    Problem* modified = m_main.problemAbout(changed);
    ASSERT_TRUE(modified != nullptr);
    EXPECT_EQ(asString(modified->m_item),
              "Registry entry \"" + std::string(USER_RUN_ITEM) + changed + "\" (C:\\tools\\a.exe)");
    EXPECT_STREQ(modified->m_description.c_str(), "Entry was changed to <C:\\tools\\a2.exe>");
    EXPECT_EQ(modified->m_helpTopic, 11);

    // Letter case alone: stored silently. Gone: pruned, without a problem.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, lettered), "C:\\TOOLS\\B.EXE /MIN");
    EXPECT_FALSE(snapshotHas(USER_RUN_SNAPSHOT, vanished));
    // Nothing is confirmed outside a recording run.
    EXPECT_FALSE(snapshotHas(USER_RUN_SNAPSHOT, added));
    // The changed value's record still holds its first text, because no confirm action was
    // applied.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, changed), "C:\\tools\\a.exe");
}

TEST_F(RegistryScannerTest, ADeletedRunKeyTakesItsSnapshotSubkeyWithIt)
{
    // RunServices is a watched key with its own snapshot subkey, separate from the Run key's.
    const std::string snapshotKey = "regSnapshot\\startup\\user-RunServices";
    {
        // This TestKey lives only in the block; the test expects the key gone once the block ends,
        // before the comparing run.
        TestKey runServices(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices");
        runServices.setString(uniqueName("Service"), "C:\\tools\\service.exe");
        record();
        EXPECT_TRUE(snapshotHasKey(snapshotKey));
    }
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    // The comparing run finds the key missing and drops its whole subkey from the snapshot,
    // without a report.
    EXPECT_FALSE(snapshotHasKey(snapshotKey));
}

TEST_F(RegistryScannerTest, AVolatileValueIsNeverReportedAgain)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string name = uniqueName("Volatile");
    runKey.setString(name, "C:\\tools\\v1.exe");
    record();
    runKey.setString(name, "C:\\tools\\v2.exe");
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(name);
        ASSERT_TRUE(problem != nullptr);
        // The volatile action replaces the recorded text with a marker, so later texts of this
        // value are no longer compared.
        EXPECT_TRUE(run->apply(problem, ACTION_VOLATILE));
    }
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, name), "orvane_volatile");
    // A third text differs from both earlier ones, yet the volatile record keeps the name out of
    // every report.
    runKey.setString(name, "C:\\tools\\v3.exe");
    auto run = check();
    EXPECT_TRUE(m_main.problemsAbout(name).empty());
}

// ---- The services filter

TEST_F(RegistryScannerTest, ServiceValuesPassTheFilterByKeywordOrExtension)
{
    // Recording before the service exists makes each of its values new in the comparing run.
    record();
    std::string service = uniqueName("Service");
    TestKey key(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + service);
    key.setString("ImagePath", "service_binary", REG_EXPAND_SZ); // keyword "path"
    // Start has no keyword in its name and no extension in its text, so it fails the filter and is
    // never reported or stored.
    key.setString("Start", "2");
    key.setString("Comment", "C:\\x\\y.exe /a"); // extension ".exe"
    key.setString("Other", "C:\\x\\y.exe1");     // four characters: no extension
    // A DWORD value is not among the three expected problems.
    key.setDword("Type", 16);
    // Values in subkeys of a service pass through the same filter, here by the "dll" extension of
    // ServiceDll.
    TestKey parameters(HKEY_LOCAL_MACHINE, key.path() + "\\Parameters");
    parameters.setString("ServiceDll", "C:\\x\\service.dll");
    {
        auto run = check();
        std::vector<Problem*> found = m_main.problemsAbout(service);
        // Three problems: ImagePath, Comment and Parameters\ServiceDll; Start, Other and Type are
        // filtered out.
        ASSERT_EQ(found.size(), 3u) << firstItem();
        // A new service is disabled through its start type (its ImagePath).
        const struct {
            const char* name;
            unsigned flags;
        } expected[] = {{"\\ImagePath\"", PROBLEM_CAN_DISABLE | PROBLEM_CAN_BE_VOLATILE},
                        {"\\Comment\"", PROBLEM_CAN_BE_VOLATILE},
                        {"\\Parameters\\ServiceDll\"", PROBLEM_CAN_BE_VOLATILE}};
        // Each name ends with the closing quote of the item, so a match picks exactly one problem;
        // confirming it writes its text into the services snapshot.
        for (const auto& c : expected) {
            const char* name = c.name;
            std::vector<Problem*> matching = m_main.problemsAbout(service + name);
            ASSERT_EQ(matching.size(), 1u) << name;
            EXPECT_EQ(matching[0]->m_flags, c.flags) << name;
            EXPECT_EQ(matching[0]->m_area, MSG_AREA_SERVICES_KEYS);
            EXPECT_TRUE(run->apply(matching[0], ACTION_CONFIRM)) << name;
        }
    }
    // The service's records sit below the services snapshot key under the service name, and
    // Parameters under that.
    std::string snapshotKey = std::string(SERVICES_SNAPSHOT) + "\\" + service;
    EXPECT_EQ(snapshotText(snapshotKey, "ImagePath"), "service_binary");
    EXPECT_EQ(snapshotText(snapshotKey + "\\Parameters", "ServiceDll"), "C:\\x\\service.dll");
    // A value the filter rejects never enters the snapshot, even when its siblings are confirmed.
    EXPECT_FALSE(snapshotHas(snapshotKey, "Start"));
    {
        auto run = check();
        EXPECT_TRUE(m_main.problemsAbout(service).empty()) << firstItem();
    }
    // The subkey goes before its parent; the vanished service then leaves no report, and its
    // snapshot subkey goes with it.
    parameters.remove();
    key.remove();
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    EXPECT_FALSE(snapshotHasKey(snapshotKey));
}

// ---- Class identifiers

TEST_F(RegistryScannerTest, AClassIdentifierIsComparedByItsNameAndServers)
{
    // The process id makes the identifier differ from one test process to the next, so the class
    // key does not meet an existing registration.
    std::string identifier =
        "{5EC0A1B2-1111-4000-8000-" + std::to_string(100000000000 + GetCurrentProcessId()) + "}";
    TestKey classKey(HKEY_CLASSES_ROOT, "CLSID\\" + identifier);
    // The class key's default value holds its name, and the InprocServer32 default value holds its
    // server.
    classKey.setString("", "Orvane Test Class");
    TestKey server(HKEY_CLASSES_ROOT, classKey.path() + "\\InprocServer32");
    server.setString("", "C:\\x\\a.dll");
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string name = uniqueName("Class");
    // A Run value whose whole text is the identifier; the scanner resolves it through
    // HKEY_CLASSES_ROOT\CLSID.
    runKey.setString(name, identifier);
    record();
    // The recorded text is the resolved form: the class name, each server in parentheses, then "-
    // CLSID=" and the identifier.
    const std::string before = "Orvane Test Class (InprocServer32=C:\\x\\a.dll) - CLSID=" + identifier;
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, name), before);

    // The value stays, the class's server changes.
    server.setString("", "C:\\x\\b.dll");
    // Only the resolved text differs, so the change is seen through the class's server, not
    // through the Run value itself.
    const std::string after = "Orvane Test Class (InprocServer32=C:\\x\\b.dll) - CLSID=" + identifier;
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(name);
        ASSERT_TRUE(problem != nullptr);
        EXPECT_EQ(problem->m_helpTopic, 11);
        EXPECT_EQ(asString(problem->m_description), "Entry was changed to <" + after + ">");
        EXPECT_EQ(asString(problem->m_item),
                  "Registry entry \"" + std::string(USER_RUN_ITEM) + name + "\" (" + before + ")");
        // REG_NUMBER_RESOLVED is 1 because the compared text came from the class and not from the
        // value.
        EXPECT_EQ(problem->m_numbers[REG_NUMBER_RESOLVED], 1);
        EXPECT_TRUE(run->apply(problem, ACTION_CONFIRM));
    }
    // Confirming stores the resolved text with the new server, so the next run compares against
    // it.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, name), after);
    auto run = check();
    EXPECT_TRUE(m_main.problemsAbout(name).empty());
}

// ---- Actions

TEST_F(RegistryScannerTest, ActionsChangeTheLiveValuesAndTheSnapshot)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    record();
    // One planted Run value per action, with the live text and the snapshot text expected after
    // that action.
    struct Case {
        std::string name;
        const char* text;
        DWORD type;
        int action;
        const char* live;     // afterwards; null: removed
        const char* snapshot; // afterwards; null: none
    };
    // Six cases: each action once, plus Disable on a REG_EXPAND_SZ value to show that the type is
    // kept.
    std::vector<Case> cases = {
        {uniqueName("Disable"), "C:\\tools\\p.exe", REG_SZ, ACTION_DISABLE,
         "orvane_disabled.C:\\tools\\p.exe", "orvane_disabled.C:\\tools\\p.exe"},
        {uniqueName("Enable"), "orvane_disabled.C:\\tools\\q.exe", REG_SZ, ACTION_ENABLE, "C:\\tools\\q.exe",
         "C:\\tools\\q.exe"},
        {uniqueName("Remove"), "C:\\tools\\r.exe", REG_SZ, ACTION_REMOVE, nullptr, nullptr},
        {uniqueName("Confirm"), "C:\\tools\\s.exe", REG_SZ, ACTION_CONFIRM, "C:\\tools\\s.exe",
         "C:\\tools\\s.exe"},
        {uniqueName("Volatile"), "C:\\tools\\t.exe", REG_SZ, ACTION_VOLATILE, "C:\\tools\\t.exe",
         "orvane_volatile"},
        {uniqueName("Expand"), "%SystemRoot%\\u.exe", REG_EXPAND_SZ, ACTION_DISABLE,
         "orvane_disabled.%SystemRoot%\\u.exe", "orvane_disabled.%SystemRoot%\\u.exe"},
    };
    // All values are set before a single comparing run, so every case is a new value with a
    // problem of its own.
    for (const Case& c : cases)
        runKey.setString(c.name, c.text, c.type);
    {
        auto run = check();
        for (const Case& c : cases) {
            Problem* problem = m_main.problemAbout(c.name);
            ASSERT_TRUE(problem != nullptr) << c.name;
            // Only the Enable case's text starts with the disabled prefix, so only that problem
            // arrives flagged PROBLEM_DISABLED.
            EXPECT_EQ((problem->m_flags & PROBLEM_DISABLED) != 0, c.action == ACTION_ENABLE) << c.name;
            // Each action is checked at once, on both the live value and the snapshot, while the
            // run is still open.
            EXPECT_TRUE(run->apply(problem, c.action)) << c.name;
            EXPECT_EQ(runKey.hasValue(c.name), c.live != nullptr) << c.name;
            if (c.live != nullptr) {
                EXPECT_EQ(runKey.getString(c.name), c.live) << c.name;
            }
            EXPECT_EQ(snapshotHas(USER_RUN_SNAPSHOT, c.name), c.snapshot != nullptr) << c.name;
            if (c.snapshot != nullptr) {
                EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, c.name), c.snapshot) << c.name;
            }
        }
    }
    // Disabling keeps an expandable value expandable, and so does enabling.
    DWORD type = REG_NONE;
    // cases[5] is the expandable case; getString reports the value's type through the pointer.
    runKey.getString(cases[5].name, &type);
    EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);

    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    // Puts the expandable value back to its enabled text and type.
    runKey.setString(cases[5].name, "%SystemRoot%\\u.exe", REG_EXPAND_SZ);
}

TEST_F(RegistryScannerTest, AnEnabledExpandableValueStaysExpandable)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string name = uniqueName("Expand");
    // Stored already disabled and expandable, so the recording run takes this text as the record.
    runKey.setString(name, "orvane_disabled.%SystemRoot%\\u.exe", REG_EXPAND_SZ);
    record();
    tProfile live(HKEY_CURRENT_USER, USER_RUN, PF_READONLY);
    tProfile settings(PF_INI, nullptr, nullptr);
    tProfile snapshot(PF_INI, USER_RUN_SNAPSHOT, nullptr);
    // The scanner is built without a run and given a hand-made problem carrying what applyAction
    // needs: root, key path, value name, snapshot key and snapshot name.
    RegistryScanner scanner(m_main);
    Problem problem(&scanner, KIND_REGISTRY_VALUE, 11, "", "", PROBLEM_CAN_DISABLE | PROBLEM_DISABLED);
    problem.m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)HKEY_CURRENT_USER;
    problem.m_texts[REG_TEXT_KEY_PATH].assign(USER_RUN);
    problem.m_texts[REG_TEXT_NAME].assign(name.c_str());
    problem.m_texts[REG_TEXT_SNAPSHOT_NAME].assign(name.c_str());
    problem.m_texts[REG_TEXT_SNAPSHOT_KEY].assign(USER_RUN_SNAPSHOT);
    // setAction accepts Enable here because the flags mark the value as disabled and offer
    // disabling.
    ASSERT_TRUE(problem.setAction(ACTION_ENABLE));
    EXPECT_TRUE(scanner.applyAction(&problem));
    DWORD type = REG_NONE;
    // Enable strips the prefix and writes the text back as REG_EXPAND_SZ, not as a plain string.
    EXPECT_EQ(runKey.getString(name, &type), "%SystemRoot%\\u.exe");
    EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
}

TEST_F(RegistryScannerTest, AnActionOnAKeyThatCannotBeChangedShowsTheMessageAndChangesNothing)
{
    // A key path below the user's Software key that this test never creates.
    std::string missing = "Software\\Pellmark\\" + uniqueName("Missing");
    tProfile settings(PF_INI, nullptr, nullptr);
    RegistryScanner scanner(m_main);
    for (int action : {ACTION_DISABLE, ACTION_REMOVE}) {
        // A fresh problem for each action, pointing at a value in the missing key.
        Problem problem(&scanner, KIND_REGISTRY_VALUE, 10, "", "", PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE);
        problem.m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)HKEY_CURRENT_USER;
        problem.m_texts[REG_TEXT_KEY_PATH].assign(missing.c_str());
        problem.m_texts[REG_TEXT_NAME].assign("tool");
        problem.m_texts[REG_TEXT_SNAPSHOT_NAME].assign("tool");
        problem.m_texts[REG_TEXT_SNAPSHOT_KEY].assign(USER_RUN_SNAPSHOT);
        ASSERT_TRUE(problem.setAction(action));
        // The answerer holds one answer, IDOK, for the message shown by the failed action;
        // answered() then counts the messages it met.
        DialogAnswerer answerer({IDOK});
        EXPECT_FALSE(scanner.applyAction(&problem));
        answerer.finish();
        ASSERT_EQ(answerer.answered(), 1);
        // The message names the whole key, root name included.
        EXPECT_NE(answerer.texts()[0].find("HKEY_CURRENT_USER\\" + missing), std::string::npos)
            << answerer.texts()[0];
        // A failed action leaves no record in the snapshot.
        EXPECT_FALSE(snapshotHas(USER_RUN_SNAPSHOT, "tool"));
    }
    HKEY key;
    // Neither action created the missing key along the way.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(RegistryScannerTest, AValueDisabledForGoodIsDisabledAgainAfterAnotherProgramEnabledIt)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string name = uniqueName("Always");
    runKey.setString(name, "C:\\tools\\w.exe");
    record();
    // Runs a comparing pass, expects the value reported with exactly extraFlags of
    // PROBLEM_REENABLED, and disables it.
    auto disable = [&](unsigned extraFlags) {
        auto run = check();
        Problem* problem = m_main.problemAbout(name);
        ASSERT_TRUE(problem != nullptr);
        EXPECT_EQ(problem->m_flags & PROBLEM_REENABLED, extraFlags);
        EXPECT_TRUE(run->apply(problem, ACTION_DISABLE));
    };
    // The first run recorded the value; a change shows it.
    runKey.setString(name, "C:\\tools\\w2.exe");
    // First disable: the live value gets the plain disabled prefix.
    disable(0);
    EXPECT_EQ(runKey.getString(name), "orvane_disabled.C:\\tools\\w2.exe");

    // Another program enables it: reported as disabled earlier; disabled
    // again, it is disabled for good.
    runKey.setString(name, "C:\\tools\\w2.exe");
    // Re-enabled by another writer after a disable, the value comes back flagged REENABLED;
    // disabling it again switches to the disable-always prefix in both the live value and the
    // snapshot.
    disable(PROBLEM_REENABLED);
    EXPECT_EQ(runKey.getString(name), "orvane_disable_always.C:\\tools\\w2.exe");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, name), "orvane_disable_always.C:\\tools\\w2.exe");

    // Enabled again by another program: the startup review only lists it...
    runKey.setString(name, "C:\\tools\\w2.exe");
    // In review mode the value is listed but not touched, so its live text stays enabled.
    m_main.m_options.review = true;
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(name);
        ASSERT_TRUE(problem != nullptr);
        EXPECT_EQ(problem->m_flags & PROBLEM_REENABLED, (unsigned)PROBLEM_REENABLED);
        EXPECT_EQ(runKey.getString(name), "C:\\tools\\w2.exe");
    }
    // ...a check run disables it again without asking.
    m_main.m_options.review = false;
    // A normal run meets the disable-always record and rewrites the live value itself, reporting
    // nothing about it.
    auto run = check();
    EXPECT_TRUE(m_main.problemsAbout(name).empty());
    EXPECT_EQ(runKey.getString(name), "orvane_disable_always.C:\\tools\\w2.exe");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, name), "orvane_disable_always.C:\\tools\\w2.exe");
}

// ---- The startup review

TEST_F(RegistryScannerTest, TheStartupReviewListsEveryStartupValueAndConfirmsNothing)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string disabled = uniqueName("Disabled"), plain = uniqueName("Plain"), added = uniqueName("Added");
    runKey.setString(disabled, "orvane_disabled.C:\\tools\\e1.exe");
    runKey.setString(plain, "C:\\tools\\e2.exe");
    record();
    // The snapshot total before the review, to show afterwards that the review leaves it
    // unchanged.
    int total = 0;
    {
        tProfile snapshot(PF_INI | PF_READONLY, "regSnapshot", nullptr);
        snapshot.getInt("TotalNbEntries", &total, 0);
    }
    runKey.setString(added, "C:\\tools\\e3.exe");
    std::string service = uniqueName("Service");
    // A new service outside the startup area, which the review must leave out.
    TestKey serviceKey(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + service);
    serviceKey.setString("ImagePath", "C:\\x\\service.exe");

    m_main.m_options.review = true;
    {
        auto run = check();
        // Each listed problem comes from the startup keys, whatever else changed.
        for (Problem* problem : m_main.m_problems)
            EXPECT_EQ(problem->m_area, MSG_AREA_STARTUP_KEYS) << problem->m_item.c_str();
        EXPECT_TRUE(m_main.problemsAbout(service).empty());

        Problem* first = m_main.problemAbout(disabled);
        ASSERT_TRUE(first != nullptr);
        // An unchanged value in the review has no parenthesised suffix, and its description is its
        // text without the disabled prefix.
        EXPECT_EQ(asString(first->m_item),
                  "Registry entry \"" + std::string(USER_RUN_ITEM) + disabled + "\"");
        EXPECT_STREQ(first->m_description.c_str(), "C:\\tools\\e1.exe");
        EXPECT_EQ(first->m_helpTopic, 12);
        // Listed unchanged and already disabled, so Enable is offered along with Disable and
        // Remove.
        EXPECT_EQ(first->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED |
                                             PROBLEM_DISABLED));
        Problem* second = m_main.problemAbout(plain);
        ASSERT_TRUE(second != nullptr);
        EXPECT_EQ(second->m_helpTopic, 12);
        Problem* third = m_main.problemAbout(added);
        ASSERT_TRUE(third != nullptr);
        // A value new since the recording keeps the created help topic, not the review's.
        EXPECT_EQ(third->m_helpTopic, 10);

        // Every string value of the watched startup keys is listed.
        tProfile live(HKEY_CURRENT_USER, USER_RUN, PF_READONLY);
        tstr name;
        // Every string value of the live Run key, the machine's own included, must be listed
        // exactly once.
        for (int i = 0; live.enumValue(i, name); ++i) {
            if (live.getType(name) == VT_STRING) {
                EXPECT_EQ(m_main.problemsAbout(std::string(USER_RUN_ITEM) + name.c_str() + "\"").size(), 1u)
                    << name.c_str();
            }
        }
    }
    // The review confirms nothing: the new value stays out of the snapshot and the total keeps its
    // recorded number.
    EXPECT_FALSE(snapshotHas(USER_RUN_SNAPSHOT, added));
    tProfile snapshot(PF_INI | PF_READONLY, "regSnapshot", nullptr);
    int after = 0;
    snapshot.getInt("TotalNbEntries", &after, 0);
    EXPECT_EQ(after, total);

    // The end of a review writes no version record.
    m_main.clearProblems();
    // _saveState is called directly, as at the end of a run; with review set, no version value
    // appears at the settings root.
    m_main._saveState();
    EXPECT_FALSE(snapshotHas("", "version"));
}

// ---- Key specifications

struct SpecCase {
    const char* spec;
    const char* rootName;
    const char* keyPath;
    const char* valueName;
    // The expected KS_* flags; 0 stands for all values of one key, neither recursive nor filtered.
    unsigned mode;
    const char* snapshotName;
};

TEST(KeySpec, ParsesRootKeyPathLastPartAndSnapshotName)
{
    // Grammar shown by the cases: a last part "*" takes every value, "**" adds KS_RECURSIVE, a
    // trailing "%" adds KS_FILTERED, and any other last part is one value name (KS_SINGLE), empty
    // after a trailing backslash. Without "|name", the snapshot name is the root name and key path
    // joined by dashes: "HKEY_USERS\.Default\Run\*%" gives "HKEY_USERS-.Default-Run". With one,
    // its backslashes become dashes: "x\y" gives "x-y".
    const SpecCase cases[] = {
        {"HKEY_CURRENT_USER\\software\\Run\\*|user-Run", "HKEY_CURRENT_USER", "software\\Run", "", 0,
         "user-Run"},
        {"HKEY_LOCAL_MACHINE\\System\\Services\\**%", "HKEY_LOCAL_MACHINE", "System\\Services", "",
         KS_RECURSIVE | KS_FILTERED, "HKEY_LOCAL_MACHINE-System-Services"},
        {"HKEY_USERS\\.Default\\Run\\*%", "HKEY_USERS", ".Default\\Run", "", KS_FILTERED,
         "HKEY_USERS-.Default-Run"},
        {"HKEY_USERS\\.Default\\Run\\**", "HKEY_USERS", ".Default\\Run", "", KS_RECURSIVE,
         "HKEY_USERS-.Default-Run"},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop\\SCRNSAVE.EXE", "HKEY_CURRENT_USER",
         "Control Panel\\Desktop", "SCRNSAVE.EXE", KS_SINGLE,
         "HKEY_CURRENT_USER-Control Panel-Desktop-SCRNSAVE.EXE"},
        {"HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command\\|classes-exefile", "HKEY_CLASSES_ROOT",
         "exefile\\shell\\open\\command", "", KS_SINGLE, "classes-exefile"},
        {"HKEY_CURRENT_USER\\a\\b*|x\\y", "HKEY_CURRENT_USER", "a", "b*", KS_SINGLE, "x-y"},
    };
    for (const SpecCase& c : cases) {
        MonitoredKeySpec parsed;
        ASSERT_TRUE(parseKeySpec(c.spec, parsed)) << c.spec;
        EXPECT_STREQ(parsed.rootName.c_str(), c.rootName) << c.spec;
        // The parsed root handle must be the one TREG_rootFromName gives for the same name.
        EXPECT_TRUE(parsed.root == TREG_rootFromName(c.rootName)) << c.spec;
        EXPECT_STREQ(parsed.keyPath.c_str(), c.keyPath) << c.spec;
        // The value name is only defined for single-value specifications, so only those are
        // compared.
        if (c.mode & KS_SINGLE) {
            EXPECT_STREQ(parsed.valueName.c_str(), c.valueName) << c.spec;
        }
        EXPECT_EQ(parsed.mode, c.mode) << c.spec;
        EXPECT_STREQ(parsed.snapshotName.c_str(), c.snapshotName) << c.spec;
    }
}

TEST(KeySpec, RejectsMalformedSpecifications)
{
    // Each is rejected: no key level under the root, an unknown or lower-case root, text other
    // than one "%" after the stars, "|" with no name, or an empty string.
    const char* const malformed[] = {
        "HKEY_CURRENT_USER\\*", // a root alone
        "HKEY_CURRENT_USER\\**%|name",
        "HKEY_NOWHERE\\Software\\*",       // an unknown root
        "hkey_current_user\\Software\\*",  // roots are written in capitals
        "HKEY_CURRENT_USER\\Software\\*x", // text after "*"
        "HKEY_CURRENT_USER\\Software\\**%%",
        "HKEY_CURRENT_USER\\Software\\*|", // an empty snapshot name
        "HKEY_CURRENT_USER",
        "HKEY_CURRENT_USER\\value", // no key below the root
        "",
    };
    for (const char* spec : malformed) {
        MonitoredKeySpec parsed;
        EXPECT_FALSE(parseKeySpec(spec, parsed)) << spec;
    }
}

TEST_F(RegistryScannerTest, MalformedCustomSpecificationsAreWarningsAndTheOthersAreWatched)
{
    std::string custom = "Software\\Pellmark\\" + uniqueName("Custom");
    TestKey key(HKEY_CURRENT_USER, custom);
    key.setString("tool", "C:\\tools\\custom.exe");
    const char* const malformed[] = {
        "HKEY_CURRENT_USER\\*",
        "HKEY_NOWHERE\\Software\\*",
        "HKEY_CURRENT_USER\\Software\\*x",
    };
    {
        // Four entries of the MonitoredRegistryKeys section with the valid one third, so the
        // warnings must keep the entries' order and skip it.
        tProfile settings(PF_INI, "MonitoredRegistryKeys", nullptr);
        settings.setString("0001", malformed[0]);
        settings.setString("0002", malformed[1]);
        settings.setString("0003", ("HKEY_CURRENT_USER\\" + custom + "\\*").c_str());
        settings.setString("0004", malformed[2]);
    }
    // Both passes repeat exactly the three warnings: the first records the valid specification,
    // the second compares against it, and a warning is never taken into the snapshot.
    for (int pass = 0; pass < 2; ++pass) {
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 3u) << firstItem();
        for (int i = 0; i < 3; ++i) {
            Problem* warning = m_main.m_problems[i];
            EXPECT_STREQ(warning->m_item.c_str(), malformed[i]);
            EXPECT_STREQ(warning->m_description.c_str(), "Invalid configuration parameter");
            // The warnings are flagged never-normal and carry the specification text as their
            // item.
            EXPECT_EQ(warning->m_flags, (unsigned)PROBLEM_NEVER_NORMAL);
            EXPECT_EQ(warning->m_kind, (unsigned)KIND_GENERAL_WARNING);
            EXPECT_EQ(warning->m_area, MSG_AREA_CUSTOM_KEYS);
        }
    }
    std::string snapshotKey = "regSnapshot\\custom\\HKEY_CURRENT_USER-" + custom;
    for (size_t i = snapshotKey.find('-'); i < snapshotKey.size(); ++i)
        if (snapshotKey[i] == '\\')
            snapshotKey[i] = '-';
    EXPECT_EQ(snapshotText(snapshotKey, "tool"), "C:\\tools\\custom.exe");
}

// ---- Round trips through Orvane.ini

TEST_F(RegistryScannerTest, MultiStringsAndUnusualNamesSurviveTheSnapshotFile)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    std::string multi = uniqueName("Multi");
    // Names with "=", a leading ";", brackets and outer blanks, characters that carry meaning in a
    // line of an INI file.
    std::vector<std::string> names = {multi, uniqueName("a=b"), ";" + uniqueName("Semi"),
                                      "[" + uniqueName("B") + "]", " " + uniqueName("Blank") + " "};
    // A multi-string of two strings, written through TestKey's multi-string setter.
    runKey.setMulti(multi, {"C:\\tools\\m.exe", "/x"});
    for (size_t i = 1; i < names.size(); ++i)
        runKey.setString(names[i], "C:\\tools\\odd.exe");
    record();
    // Recorded, written to the file and read again from it.
    std::string file = readFile(settingsPath());
    EXPECT_NE(file.find("C:\\tools\\m.exe\t/x"), std::string::npos);
    // Two comparing passes, so the names and texts read back equal even after the first pass has
    // rewritten the file.
    for (int pass = 0; pass < 2; ++pass) {
        auto run = check();
        for (const std::string& name : names)
            EXPECT_TRUE(m_main.problemsAbout(name).empty()) << name;
    }

    // A new multi-string value can be removed, not disabled.
    std::string added = uniqueName("Multi");
    runKey.setMulti(added, {"C:\\tools\\n.exe", "/y"});
    auto run = check();
    Problem* problem = m_main.problemAbout(added);
    ASSERT_TRUE(problem != nullptr);
    // A new multi-string offers removal and the volatile mark but not disabling.
    EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    // The description joins the strings of a multi-string with semicolons.
    EXPECT_NE(std::string(problem->m_description.c_str()).find("C:\\tools\\n.exe;/y"), std::string::npos)
        << problem->m_description.c_str();
}

// ---- Totals and cancel

TEST_F(RegistryScannerTest, TheTotalIsStoredOnlyAfterACompleteRun)
{
    record();
    tProfile settings(PF_INI, "regSnapshot", nullptr);
    // A made-up total written after recording; with m_incomplete set, the run reads it but must
    // leave it stored as it is.
    settings.setInt("TotalNbEntries", 12345);
    m_main.m_incomplete = true;
    {
        auto run = check();
        // total() reports the stored number, not a fresh count of this run.
        EXPECT_EQ(run->scanner().total(), 12345);
    }
    int total = 0;
    settings.getInt("TotalNbEntries", &total, 0);
    EXPECT_EQ(total, 12345);
    m_main.m_incomplete = false;
    // An aborted run counts nothing and reports nothing.
    m_main.m_aborted = true;
    auto run = check();
    EXPECT_EQ(run->scanner().count(), 0u);
    EXPECT_TRUE(m_main.m_problems.empty());
    m_main.m_aborted = false;
}

// ---- Migration

// Imports a .reg file of the fixtures into the registry with reg.exe.
bool importRegFile(const char* name)
{
    // The fixture path comes from ORVANE_TEST_DATA; its forward slashes become backslashes for
    // reg.exe.
    std::string path = std::string(ORVANE_TEST_DATA) + "/registry/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // The path is quoted so a folder with blanks reaches reg.exe as one argument.
    std::string command = "reg.exe import \"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The command line is passed as a writable buffer, since CreateProcess may write into it.
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Waits up to 60 seconds; on a timeout the process is terminated and exitCode stays 1, so the
    // import counts as failed.
    DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 1;
    if (waited == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 1);
    // Both handles from CreateProcessA are closed whatever the outcome.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

class UpgradeTest : public RegistryScannerTest {
protected:
    // Each upgrade test starts with the fixture's registry-backed snapshot imported; the
    // destructor deletes the imported tree before the base class clears the settings.
    UpgradeTest() { EXPECT_TRUE(importRegFile("regSnapshot_1_40.reg")); }
    ~UpgradeTest() override
    {
        TestKey::deleteTree(HKEY_CURRENT_USER, "Software\\Pellmark\\Orvane\\regSnapshot");
    }
};

TEST_F(UpgradeTest, ARegistrySnapshotOfAnOldVersionMovesToTheSettingsFile)
{
    {
        // A settings profile is open only across the upgrade call and closed before the results
        // are read.
        tProfile settings(PF_INI, nullptr, nullptr);
        EXPECT_TRUE(RegistryScanner::upgradeSnapshot("1.40"));
    }
    // The migrated snapshotDate belongs to the startup area, not to the regSnapshot root.
    EXPECT_FALSE(snapshotHas("regSnapshot", "snapshotDate"));
    EXPECT_EQ(snapshotText("regSnapshot\\startup", "snapshotDate"), "2004/05/06");
    EXPECT_EQ(snapshotText("regSnapshot\\startup", "machine-nt-winlogon-Shell"), "Explorer.exe");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, "OrvaneUpgradeTool"), "C:\\Program Files\\Acme\\tool.exe /min");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, "OrvaneUpgradeExpand"), "%SystemRoot%\\acme.exe");
    // A migrated multi-string keeps tab separators, trailing empty strings included.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, "OrvaneUpgradeMulti"), "C:\\acme\\m.exe\t/x\t\t");
    // An "=" in a value name survives the move into the file.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, "OrvaneUpgrade=Equals"), "C:\\acme\\eq.exe");
    EXPECT_EQ(snapshotText(std::string(SERVICES_SNAPSHOT) + "\\OrvaneUpgradeAcme", "ImagePath"),
              "C:\\acme\\acme.sys");
    tProfile snapshot(PF_INI | PF_READONLY, "regSnapshot", nullptr);
    int total = 0;
    EXPECT_TRUE(snapshot.getInt("TotalNbEntries", &total, 0));
    // The total is carried over from the fixture.
    EXPECT_EQ(total, 3000);
}

TEST_F(UpgradeTest, TheMigratedValuesCompareEqualToTheLiveOnes)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    // Live values set to the same texts and types as the fixture's records, so after the migration
    // they all compare equal.
    runKey.setString("OrvaneUpgradeTool", "C:\\Program Files\\Acme\\tool.exe /min");
    runKey.setString("OrvaneUpgradeExpand", "%SystemRoot%\\acme.exe", REG_EXPAND_SZ);
    runKey.setMulti("OrvaneUpgradeMulti", {"C:\\acme\\m.exe", "/x"});
    runKey.setString("OrvaneUpgrade=Equals", "C:\\acme\\eq.exe");
    {
        tProfile settings(PF_INI, nullptr, nullptr);
        ASSERT_TRUE(RegistryScanner::upgradeSnapshot("1.40"));
    }
    auto run = check();
    // Every name in the fixture starts with "OrvaneUpgrade", so an empty match means no migrated
    // value differed.
    EXPECT_TRUE(m_main.problemsAbout("OrvaneUpgrade").empty()) << firstItem();
}

TEST_F(UpgradeTest, VersionsFrom1500OnAreNotMigrated)
{
    for (const char* version : {"1.500", "1.501"}) {
        tProfile settings(PF_INI, nullptr, nullptr);
        // These versions return true, yet no regSnapshot subkey appears in the settings.
        EXPECT_TRUE(RegistryScanner::upgradeSnapshot(version)) << version;
        EXPECT_FALSE(settings.hasSubkey("regSnapshot")) << version;
    }
}

} // namespace

// ---- 64-bit Windows: both views of HKEY_LOCAL_MACHINE\Software

namespace {

// Same path as USER_RUN, opened here under HKEY_LOCAL_MACHINE in each registry view.
const char* const MACHINE_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The 64-bit view as the specification names the key, the 32-bit view where
// the 64-bit registry editor shows it.
const char* const MACHINE_RUN_ITEM_64 =
    "HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Run\\";
const char* const MACHINE_RUN_ITEM_32 =
    "HKEY_LOCAL_MACHINE\\software\\Wow6432Node\\microsoft\\windows\\currentVersion\\Run\\";
// The 32-bit view keeps the area's usual subkey, and the 64-bit view's records go below a separate
// view64 branch.
const char* const MACHINE_RUN_SNAPSHOT_32 = "regSnapshot\\startup\\machine-Run";
const char* const MACHINE_RUN_SNAPSHOT_64 = "regSnapshot\\view64\\startup\\machine-Run";

} // namespace

TEST_F(RegistryScannerTest, OnWindows64EachViewOfTheMachineRunKeyIsWatchedAndActedOnByItself)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    // The KEY_WOW64 flag picks which view each TestKey opens.
    TestKey run64(HKEY_LOCAL_MACHINE, MACHINE_RUN, KEY_WOW64_64KEY);
    TestKey run32(HKEY_LOCAL_MACHINE, MACHINE_RUN, KEY_WOW64_32KEY);
    record();
    // The recording run wrote snapshots for both views of the startup and others areas.
    EXPECT_TRUE(snapshotHas("regSnapshot\\view64\\startup", "snapshotDate"));
    EXPECT_TRUE(snapshotHas("regSnapshot\\view64\\others", "snapshotDate"));
    // Keys of one view (the services) have no second snapshot.
    EXPECT_FALSE(snapshotHasKey("regSnapshot\\view64\\services"));

    std::string name64 = uniqueName("View64"), name32 = uniqueName("View32");
    run64.setString(name64, "C:\\x64\\a.exe");
    run32.setString(name32, "C:\\x86\\b.exe");
    {
        // Exactly two problems: one value in each view, each reported only in its own.
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 2u) << firstItem();
        Problem* found64 = m_main.problemAbout(name64);
        Problem* found32 = m_main.problemAbout(name32);
        ASSERT_TRUE(found64 != nullptr && found32 != nullptr);
        EXPECT_EQ(asString(found64->m_item),
                  "Registry entry \"" + std::string(MACHINE_RUN_ITEM_64) + name64 + "\" (created)");
        EXPECT_EQ(asString(found32->m_item),
                  "Registry entry \"" + std::string(MACHINE_RUN_ITEM_32) + name32 + "\" (created)");
        // REG_NUMBER_VIEW carries the view, so an action reopens the key in the view the value
        // came from.
        EXPECT_EQ(found64->m_numbers[REG_NUMBER_VIEW], PF_VIEW64);
        EXPECT_EQ(found32->m_numbers[REG_NUMBER_VIEW], PF_VIEW32);
        EXPECT_STREQ(found64->m_texts[REG_TEXT_SNAPSHOT_KEY].c_str(), MACHINE_RUN_SNAPSHOT_64);
        EXPECT_STREQ(found32->m_texts[REG_TEXT_SNAPSHOT_KEY].c_str(), MACHINE_RUN_SNAPSHOT_32);

        // Each action acts on the view its value was found in.
        EXPECT_TRUE(run->apply(found64, ACTION_DISABLE));
        // Disabled in the 64-bit view only; the 32-bit key never held that name.
        EXPECT_EQ(run64.getString(name64), "orvane_disabled.C:\\x64\\a.exe");
        EXPECT_FALSE(run32.hasValue(name64));
        EXPECT_EQ(snapshotText(MACHINE_RUN_SNAPSHOT_64, name64), "orvane_disabled.C:\\x64\\a.exe");
        EXPECT_FALSE(snapshotHas(MACHINE_RUN_SNAPSHOT_32, name64));
        // Confirming the 32-bit value writes only the 32-bit record.
        EXPECT_TRUE(run->apply(found32, ACTION_CONFIRM));
        EXPECT_EQ(snapshotText(MACHINE_RUN_SNAPSHOT_32, name32), "C:\\x86\\b.exe");
        EXPECT_FALSE(snapshotHas(MACHINE_RUN_SNAPSHOT_64, name32));
    }
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
}

// A snapshot of the one-view layout (made by the 32-bit program, which read
// the 32-bit view into the area keys) meets the 64-bit view as a new area.
TEST_F(RegistryScannerTest, OnWindows64AnUpgradeFromTheOneViewSnapshotReportsNothingNew)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    TestKey run64(HKEY_LOCAL_MACHINE, MACHINE_RUN, KEY_WOW64_64KEY);
    TestKey run32(HKEY_LOCAL_MACHINE, MACHINE_RUN, KEY_WOW64_32KEY);
    std::string name64 = uniqueName("Old64"), name32 = uniqueName("Old32");
    run64.setString(name64, "C:\\x64\\old.exe");
    run32.setString(name32, "C:\\x86\\old.exe");
    record();
    {
        tProfile snapshot(PF_INI, "regSnapshot", nullptr);
        // Deleting the view64 branch leaves the snapshot as the one-view layout left it, while the
        // 32-bit records stay.
        ASSERT_TRUE(snapshot.deleteKey(RegistryScanner::VIEW64_KEY, true));
    }
    EXPECT_EQ(snapshotText(MACHINE_RUN_SNAPSHOT_32, name32), "C:\\x86\\old.exe");

    // The comparing run meets the 64-bit view without records and takes it in silently, as a new
    // area.
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    EXPECT_TRUE(snapshotHas("regSnapshot\\view64\\startup", "snapshotDate"));
    EXPECT_EQ(snapshotText(MACHINE_RUN_SNAPSHOT_64, name64), "C:\\x64\\old.exe");
    EXPECT_EQ(snapshotText(MACHINE_RUN_SNAPSHOT_32, name32), "C:\\x86\\old.exe");
}

// A key that 64-bit Windows shares between its two views (the machine's
// Policies\Explorer\Run) is one key, whichever view opens it: a value there
// is reported once, not once per view, and under its own path.
TEST_F(RegistryScannerTest, OnWindows64AKeySharedByBothViewsIsReportedOnce)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    const char* policiesRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run";
    TestKey run64(HKEY_LOCAL_MACHINE, policiesRun, KEY_WOW64_64KEY);
    TestKey run32(HKEY_LOCAL_MACHINE, policiesRun, KEY_WOW64_32KEY);
    // Skipped where the system keeps a key per view, because then reporting in each view would be
    // expected.
    if (!WU_sameKeyInBothViews(HKEY_LOCAL_MACHINE, policiesRun))
        GTEST_SKIP() << "this system keeps the key in each view";
    record();
    std::string name = uniqueName("Shared");
    run64.setString(name, "C:\\tools\\policy.exe");
    // Written through one view and read through the other.
    EXPECT_EQ(run32.getString(name), "C:\\tools\\policy.exe"); // the same key
    auto run = check();
    // One problem for the name, under the path without Wow6432Node.
    ASSERT_EQ(m_main.problemsAbout(name).size(), 1u) << allItems();
    EXPECT_EQ(asString(m_main.problemAbout(name)->m_item),
              "Registry entry \"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Policies\\"
              "Explorer\\Run\\" +
                  name + "\" (created)");
}

// The user's class registrations (HKEY_CURRENT_USER\Software\Classes\CLSID)
// are read in each view where the system keeps one per view, so that a
// server registered for 64-bit programs is seen by the 32-bit program too;
// where both views show one key, each registration is reported once.
TEST_F(RegistryScannerTest, OnWindows64TheUsersClassRegistrationsAreWatchedInBothViews)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    record();
    std::string class64 = "{" + uniqueName("Class64") + "}", class32 = "{" + uniqueName("Class32") + "}";
    const std::string classes = "Software\\Classes\\CLSID\\";
    TestKey key64(HKEY_CURRENT_USER, classes + class64, KEY_WOW64_64KEY);
    TestKey server64(HKEY_CURRENT_USER, classes + class64 + "\\InprocServer32", KEY_WOW64_64KEY);
    server64.setString("", "C:\\x64\\server.dll");
    TestKey key32(HKEY_CURRENT_USER, classes + class32, KEY_WOW64_32KEY);
    TestKey server32(HKEY_CURRENT_USER, classes + class32 + "\\InprocServer32", KEY_WOW64_32KEY);
    server32.setString("", "C:\\x86\\server.dll");
    // Whether the system shares the user's CLSID key decides whether the 32-bit registration is
    // expected below Wow6432Node.
    bool shared = WU_sameKeyInBothViews(HKEY_CURRENT_USER, "Software\\Classes\\CLSID");
    auto run = check();
    std::vector<Problem*> found64 = m_main.problemsAbout(class64), found32 = m_main.problemsAbout(class32);
    ASSERT_EQ(found64.size(), 1u) << allItems();
    ASSERT_EQ(found32.size(), 1u) << allItems();
    // The 64-bit class's item must not point into the 32-bit branch.
    EXPECT_EQ(std::string(found64[0]->m_item.c_str()).find("Wow6432Node"), std::string::npos) << allItems();
    EXPECT_STREQ(found64[0]->m_description.c_str(), "New entry was set to <C:\\x64\\server.dll>");
    if (!shared) {
        EXPECT_NE(std::string(found32[0]->m_item.c_str()).find("Software\\Classes\\Wow6432Node\\CLSID\\"),
                  std::string::npos)
            << allItems();
    }
    // Confirming both lets the next run compare each registration against its own record.
    for (Problem* problem : {found64[0], found32[0]})
        EXPECT_TRUE(run->apply(problem, ACTION_CONFIRM));
    auto next = check();
    EXPECT_TRUE(m_main.problemsAbout(class64).empty() && m_main.problemsAbout(class32).empty()) << allItems();
}

// ---- Names and texts outside the code page

namespace {

// A character that no single-byte code page has.
const wchar_t WIDE_CHARACTER[] = L"\x4E2D";

std::wstring wide(const std::string& text)
{
    // Widens each byte into one wchar_t with no code-page conversion, so it gives the same
    // characters only for ASCII text.
    return std::wstring(text.begin(), text.end());
}

// Characters that a listing by the code page writes as "?" (U+4E2D) or as a
// look-alike letter (U+FF41, full-width "a"; U+0436, Cyrillic "zhe", in
// code pages other than the Cyrillic one).
struct WideCase {
    wchar_t character;
    const char* shown;
};
// `shown` is the form the scanner writes in items for a character the code page lacks.
const WideCase WIDE_CASES[] = {{0x4E2D, "[U+4E2D]"}, {0xFF41, "[U+FF41]"}, {0x0436, "[U+0436]"}};

// True when the code page writes `character` exactly: then its name is an
// ordinary name, and the case tells nothing.
bool codePageWrites(wchar_t character)
{
    BOOL usedDefault = FALSE;
    char bytes[8];
    UINT codePage = GetACP();
    // WC_NO_BEST_FIT_CHARS and the used-default pointer are not allowed with CP_UTF8 or CP_UTF7,
    // so they are passed only for other code pages.
    bool flags = codePage != CP_UTF8 && codePage != CP_UTF7;
    int n = WideCharToMultiByte(CP_ACP, flags ? WC_NO_BEST_FIT_CHARS : 0, &character, 1, bytes, sizeof bytes,
                                nullptr, flags ? &usedDefault : nullptr);
    wchar_t back = 0;
    // The character counts as written only if it converts without a default character and converts
    // back to itself; a best-fit look-alike fails the comparison.
    return n > 0 && !usedDefault && MultiByteToWideChar(CP_ACP, 0, bytes, n, &back, 1) == 1 &&
           back == character;
}

} // namespace

// A value, and a subkey of a "**" key, named with a character the code page
// lacks, beside one named with the letter the code page would list in its
// place: each is its own item, reported under its own characters, kept in
// the snapshot under the stored form of its name ("&#x...;"), and Remove
// deletes that one value and nothing else.
TEST_F(RegistryScannerTest, NamesOutsideTheCodePageAreReportedByTheirOwnCharactersAndRemovedAlone)
{
    const std::string notify = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
    const std::string notifySnapshot = "regSnapshot\\others\\user-nt-winlogon-Notify\\";
    // A character the code page writes exactly is an ordinary name, so its case is skipped.
    for (const WideCase& c : WIDE_CASES) {
        if (codePageWrites(c.character))
            continue;
        SCOPED_TRACE(c.shown);
        // The settings are cleared for each case, so each case starts with a recording run.
        deleteSettings();
        TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
        TestKey notifyKey(HKEY_CURRENT_USER, notify);
        std::string stem = uniqueName("Wide");
        // stored is the escaped form the snapshot keeps for the name: for U+4E2D the stem followed
        // by "&#x4E2D;".
        std::wstring wideName = wide(stem) + c.character;
        char code[16];
        snprintf(code, sizeof code, "&#x%04X;", (unsigned)c.character);
        std::string stored = stem + code;
        // Neighbours named with a plain "a" are recorded first, a Run value and a Notify subkey,
        // so any confusion with them would show up.
        runKey.setString(stem + "a", "C:\\tools\\plain.exe");
        TestKey plainSubkey(HKEY_CURRENT_USER, notify + "\\" + stem + "a");
        plainSubkey.setString("DllName", "C:\\tools\\plain.dll");
        record();

        // Written through the wide API so the name keeps its character rather than a code-page
        // replacement.
        runKey.setStringW(wideName, L"C:\\tools\\hidden.exe");
        std::wstring wideSubkeyPath = wide(notify) + L"\\" + wideName;
        tRegKey wideSubkey;
        // The subkey is made with RegCreateKeyExW for the same reason; tRegKey holds the handle
        // for setDll.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wideSubkeyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, wideSubkey.put(), nullptr),
                  ERROR_SUCCESS);
        // Writes DllName in the wide-named subkey; the byte size includes the terminating null
        // character.
        auto setDll = [&](const wchar_t* text) {
            RegSetValueExW(wideSubkey.get(), L"DllName", 0, REG_SZ, (const BYTE*)text,
                           (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
        };
        setDll(L"C:\\tools\\hidden.dll");
        {
            auto run = check();
            // Two problems: the wide Run value and the DllName in the wide subkey.
            EXPECT_EQ(m_main.m_problems.size(), 2u) << allItems();
            Problem* value = m_main.problemAbout(std::string(USER_RUN_ITEM) + stem + c.shown + "\"");
            Problem* inSubkey = m_main.problemAbout(stem + c.shown + "\\DllName\"");
            ASSERT_TRUE(value != nullptr) << allItems();
            ASSERT_TRUE(inSubkey != nullptr) << allItems();
            EXPECT_EQ(asString(value->m_item),
                      "Registry entry \"" + std::string(USER_RUN_ITEM) + stem + c.shown + "\" (created)");
            EXPECT_STREQ(value->m_description.c_str(), "New entry was set to <C:\\tools\\hidden.exe>");
            EXPECT_EQ(value->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
            EXPECT_STREQ(inSubkey->m_description.c_str(), "New entry was set to <C:\\tools\\hidden.dll>");
            // The plain neighbour is not reported, so the wide names were not mistaken for it.
            EXPECT_TRUE(m_main.problemsAbout(stem + "a\"").empty()) << allItems();
            EXPECT_TRUE(run->apply(value, ACTION_REMOVE));
            EXPECT_TRUE(run->apply(inSubkey, ACTION_CONFIRM));
        }
        // The removed value reads as "(none)", while both plain neighbours keep their texts.
        EXPECT_EQ(runKey.getStringW(wideName), L"(none)");
        EXPECT_EQ(runKey.getString(stem + "a"), "C:\\tools\\plain.exe");
        EXPECT_EQ(plainSubkey.getString("DllName"), "C:\\tools\\plain.dll");
        // The confirmed subkey's record sits under the escaped name.
        EXPECT_EQ(snapshotText(notifySnapshot + stored, "DllName"), "C:\\tools\\hidden.dll");
        EXPECT_EQ(snapshotText(notifySnapshot + stem + "a", "DllName"), "C:\\tools\\plain.dll");
        {
            auto run = check();
            EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
        }
        // The confirmed value is compared from then on.
        setDll(L"C:\\tools\\other.dll");
        {
            auto run = check();
            ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
            // The item quotes the recorded text, which was read back through the escaped name.
            EXPECT_EQ(m_main.m_problems[0]->m_helpTopic, HELP_REGISTRY_CHANGED);
            EXPECT_NE(asString(m_main.m_problems[0]->m_item)
                          .find(stem + c.shown + "\\DllName\" (C:\\tools\\hidden.dll)"),
                      std::string::npos)
                << allItems();
        }
        // The handle is released before its key is deleted.
        wideSubkey.reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, wideSubkeyPath.c_str());
        // The key gone, its record goes too.
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
        EXPECT_FALSE(snapshotHas(notifySnapshot + stored, "DllName"));
    }
}

// A Run value "One" + full-width "D" + "rive" beside the real "OneDrive":
// the code page lists it as "OneDrive". With a short text (kept by the
// listing) it passed as "OneDrive changed", with a long one it was not seen
// at all, and Remove deleted the real value.
TEST_F(RegistryScannerTest, ALookAlikeOfARecordedValueIsReportedUnderItsOwnNameAndRemovedAlone)
{
    if (codePageWrites(0xFF24))
        GTEST_SKIP() << "the code page writes the full-width letter";
    // Two text lengths, 20 and 3000 characters of "x", both of which must be seen under the
    // look-alike's own name.
    for (size_t length : {size_t(20), size_t(3000)}) {
        SCOPED_TRACE(length);
        deleteSettings();
        TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
        // The suffix from uniqueName("") keeps both names specific to this run.
        std::string suffix = uniqueName("");
        std::string real = "OneDrive" + suffix;
        std::wstring lookAlike = std::wstring(L"One\xFF24rive") + wide(suffix);
        runKey.setString(real, "C:\\OneDrive\\OneDrive.exe /background");
        record();
        std::wstring text = L"C:\\evil\\" + std::wstring(length, L'x') + L".exe";
        runKey.setStringW(lookAlike, text);
        {
            auto run = check();
            // One problem only: the new look-alike, not a change of the real value.
            ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
            Problem* problem = m_main.m_problems[0];
            EXPECT_EQ(asString(problem->m_item), "Registry entry \"" + std::string(USER_RUN_ITEM) +
                                                     "One[U+FF24]rive" + suffix + "\" (created)");
            EXPECT_TRUE(run->apply(problem, ACTION_REMOVE));
        }
        // Remove took the look-alike and left the real value as it was.
        EXPECT_EQ(runKey.getString(real), "C:\\OneDrive\\OneDrive.exe /background");
        EXPECT_EQ(runKey.getStringW(lookAlike), L"(none)");
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
}

TEST_F(RegistryScannerTest, DisableAndEnableKeepTheCharactersOutsideTheCodePage)
{
    // On a UTF-8 code page no character lies outside it, so there is nothing to test.
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the code page writes every character";
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    record();
    std::string name = uniqueName("WideText");
    // A text whose middle character the code page lacks.
    std::wstring text = std::wstring(L"C:\\") + WIDE_CHARACTER + L"\\tool.exe";
    runKey.setStringW(wide(name), text);
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(name);
        ASSERT_TRUE(problem != nullptr);
        EXPECT_TRUE(run->apply(problem, ACTION_DISABLE));
        // Disabling prefixes the wide text and keeps its character; a round trip through the code
        // page would replace it.
        EXPECT_TRUE(runKey.getStringW(wide(name)) == L"orvane_disabled." + text);
    }
    // The disabled value compares equal to its snapshot: nothing to report.
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    // Enabled again, as the review would after a later run listed it.
    Problem problem(&run->scanner(), KIND_REGISTRY_VALUE, 11, "", "", PROBLEM_CAN_DISABLE | PROBLEM_DISABLED);
    problem.m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)HKEY_CURRENT_USER;
    problem.m_texts[REG_TEXT_KEY_PATH].assign(USER_RUN);
    problem.m_texts[REG_TEXT_NAME].assign(name.c_str());
    problem.m_texts[REG_TEXT_SNAPSHOT_NAME].assign(name.c_str());
    problem.m_texts[REG_TEXT_SNAPSHOT_KEY].assign(USER_RUN_SNAPSHOT);
    EXPECT_TRUE(run->apply(&problem, ACTION_ENABLE));
    // Enabling gives back the wide text unchanged.
    EXPECT_TRUE(runKey.getStringW(wide(name)) == text);
}

// ---- The locations from which software starts itself

namespace {

const char* const NT_CURRENT = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const char* const CONTROL = "System\\CurrentControlSet\\Control";

// One planted value of a watched location. `owned` is the key the test
// makes (removed with everything below it), `key` the key that holds the
// value; both may hold "#" for a name of this run. `shown` is the end of the
// problem's item: the watched key as its specification writes it, the value
// name and the closing quote.
struct Location {
    HKEY root;
    const char* owned;
    const char* key;
    const char* value;
    const char* text;
    DWORD type;
    const char* shown;
    int area;
    unsigned actions; // PROBLEM_CAN_DISABLE, PROBLEM_CAN_REMOVE
};

std::string withName(const char* pattern, const std::string& name)
{
    // A null pattern gives an empty text. Each "#" is replaced by the name, and the search resumes
    // after the inserted name, so a "#" inside the name is never replaced again: "{#}\x" with name
    // n gives "{n}\x".
    std::string text = pattern != nullptr ? pattern : "";
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

const unsigned DISABLE_REMOVE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;

std::vector<Location> locations()
{
    std::string nt = NT_CURRENT, control = CONTROL;
    // Location holds only pointers, so each composed path must outlive this function; at() stores
    // it in the static keep and returns the stored text.
    static std::vector<std::string> keep; // the texts the cases point at
    auto at = [](const std::string& text) {
        keep.push_back(text);
        return keep.back().c_str();
    };
    keep.reserve(64);
    // Each entry gives the root, the key the test owns (null when the key belongs to the system
    // and only a value is planted), the key of the value, the value name, its text and type, the
    // end of the item, the area and the offered actions. An entry with 0 actions offers only the
    // volatile mark, which the test adds to every case.
    return {
        {HKEY_CURRENT_USER, nullptr, at(nt + "\\Winlogon"), "Shell", "C:\\x\\shell.exe", REG_SZ,
         "currentVersion\\Winlogon\\Shell\"", MSG_AREA_STARTUP_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_CURRENT_USER, nullptr, at(nt + "\\Winlogon"), "Userinit", "C:\\x\\init.exe,", REG_SZ,
         "currentVersion\\Winlogon\\Userinit\"", MSG_AREA_STARTUP_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, at("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\#"),
         at("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\#"), "Step", "C:\\x\\step.exe", REG_SZ,
         "currentVersion\\RunOnceEx\\#\\Step\"", MSG_AREA_STARTUP_KEYS, DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr,
         at(nt + "\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"), "#",
         "C:\\x\\ts.exe", REG_SZ, "CurrentVersion\\Run\\#\"", MSG_AREA_STARTUP_KEYS, DISABLE_REMOVE},
        {HKEY_CURRENT_USER, nullptr, "Environment", "UserInitMprLogonScript", "C:\\x\\logon.bat", REG_SZ,
         "HKEY_CURRENT_USER\\Environment\\UserInitMprLogonScript\"", MSG_AREA_STARTUP_KEYS, DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, at(nt + "\\Winlogon\\Notify\\#"), at(nt + "\\Winlogon\\Notify\\#"), "DllName",
         "C:\\x\\notify.dll", REG_SZ, "currentVersion\\Winlogon\\Notify\\#\\DllName\"", MSG_AREA_OTHER_KEYS,
         DISABLE_REMOVE},
        {HKEY_CURRENT_USER, at(nt + "\\Winlogon\\Notify\\#"), at(nt + "\\Winlogon\\Notify\\#"), "DllName",
         "C:\\x\\notify.dll", REG_SZ, "currentVersion\\Winlogon\\Notify\\#\\DllName\"", MSG_AREA_OTHER_KEYS,
         DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, at(nt + "\\Image File Execution Options\\#.exe"),
         at(nt + "\\Image File Execution Options\\#.exe"), "Debugger", "C:\\x\\debugger.exe", REG_SZ,
         "Image File Execution Options\\#.exe\\Debugger\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, at(nt + "\\SilentProcessExit\\#.exe"), at(nt + "\\SilentProcessExit\\#.exe"),
         "MonitorProcess", "C:\\x\\monitor.exe", REG_SZ, "SilentProcessExit\\#.exe\\MonitorProcess\"",
         MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr, at(nt + "\\Windows"), "AppInit_DLLs", "C:\\x\\appinit.dll", REG_SZ,
         "currentVersion\\Windows\\AppInit_DLLs\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr, at(control + "\\Session Manager\\AppCertDlls"), "#",
         "C:\\x\\appcert.dll", REG_SZ, "Session Manager\\AppCertDlls\\#\"", MSG_AREA_OTHER_KEYS,
         PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr, at(control + "\\Lsa"), "Security Packages", "kerberos\tx_ssp",
         REG_MULTI_SZ, "Control\\Lsa\\Security Packages\"", MSG_AREA_OTHER_KEYS, 0},
        {HKEY_CURRENT_USER, at("Software\\Classes\\CLSID\\{#}"),
         at("Software\\Classes\\CLSID\\{#}\\InprocServer32"), "", "C:\\x\\server.dll", REG_SZ,
         "CLSID\\{#}\\InprocServer32\\\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_CURRENT_USER, at("Software\\Classes\\#file"),
         at("Software\\Classes\\#file\\shell\\open\\command"), "", "C:\\x\\open.exe \"%1\"", REG_SZ,
         // Shown below Classes\Wow6432Node where Wine keeps a 32-bit view of the user's classes.
         "#file\\shell\\open\\command\\\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_CURRENT_USER, at("Software\\Microsoft\\Active Setup\\Installed Components\\{#}"),
         at("Software\\Microsoft\\Active Setup\\Installed Components\\{#}"), "StubPath", "C:\\x\\stub.exe",
         REG_SZ, "Installed Components\\{#}\\StubPath\"", MSG_AREA_OTHER_KEYS, DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, at(control + "\\Print\\Monitors\\#"), at(control + "\\Print\\Monitors\\#"),
         "Driver", "x_monitor.dll", REG_SZ, "Print\\Monitors\\#\\Driver\"", MSG_AREA_OTHER_KEYS, 0},
        {HKEY_LOCAL_MACHINE, at(control + "\\Print\\Environments\\#"),
         at(control + "\\Print\\Environments\\#\\Print Processors\\#"), "Driver", "x_processor.dll", REG_SZ,
         "Print Processors\\#\\Driver\"", MSG_AREA_OTHER_KEYS, 0},
        {HKEY_LOCAL_MACHINE, nullptr, "Software\\Microsoft\\NetSh", "#", "x_helper.dll", REG_SZ, "NetSh\\#\"",
         MSG_AREA_OTHER_KEYS, DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, at(nt + "\\AppCompatFlags\\InstalledSDB\\{#}"),
         at(nt + "\\AppCompatFlags\\InstalledSDB\\{#}"), "DatabasePath", "C:\\x\\shim.sdb", REG_SZ,
         "InstalledSDB\\{#}\\DatabasePath\"", MSG_AREA_OTHER_KEYS, 0},
        {HKEY_CURRENT_USER, nullptr, "Software\\Microsoft\\Command Processor", "AutoRun", "C:\\x\\auto.cmd",
         REG_SZ, "Command Processor\\AutoRun\"", MSG_AREA_OTHER_KEYS, DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", "{#}", "x hook", REG_SZ,
         "ShellExecuteHooks\\{#}\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        // The class is the value's name: registered without a description, it still counts.
        {HKEY_LOCAL_MACHINE, nullptr,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", "{#}", "", REG_SZ,
         "SharedTaskScheduler\\{#}\"", MSG_AREA_OTHER_KEYS, PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, nullptr, at(control + "\\BootVerificationProgram"), "ImagePath",
         "C:\\x\\verify.exe", REG_SZ, "BootVerificationProgram\\ImagePath\"", MSG_AREA_OTHER_KEYS, 0},
    };
}

} // namespace

// Sets a value, making its key when missing; the test's SavedValue or owned
// TestKey takes it away again.
void plantValue(HKEY root, const std::string& path, const std::string& name, const char* text, DWORD type)
{
    // For REG_MULTI_SZ each tab becomes a null and one more null is appended; with the +1 below
    // the data ends in two nulls. "kerberos\tx_ssp" is written as kerberos, null, x_ssp, null,
    // null.
    std::string data = text;
    if (type == REG_MULTI_SZ) {
        for (char& c : data)
            if (c == '\t')
                c = '\0';
        data += '\0';
    }
    HKEY key;
    // ASSERT in a void function returns at once, so no value is written when the key could not be
    // made.
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    // The size includes the terminator of c_str(); for a plain string that is its one terminating
    // null.
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, (const BYTE*)data.c_str(), (DWORD)data.size() + 1),
              ERROR_SUCCESS)
        << path << "\\" << name;
    RegCloseKey(key);
}

class LocationsTest : public RegistryScannerTest {
protected:
    // Names each case for this run and puts aside what the system held
    // there, before the snapshot is made.
    void prepare(const std::vector<Location>& cases)
    {
        // Names are pushed in case order, so m_names[i] belongs to cases[i] in plant() and
        // shown().
        for (const Location& c : cases) {
            std::string name = uniqueName("Loc");
            m_names.push_back(name);
            // An owned key is made and later removed by a TestKey; a key the system already has
            // gets only a SavedValue for the one value.
            if (c.owned != nullptr)
                m_owned.emplace_back(new TestKey(c.root, withName(c.owned, name)));
            m_saved.emplace_back(new SavedValue(c.root, withName(c.key, name), withName(c.value, name)));
        }
    }
    // Plants every case's value.
    void plant(const std::vector<Location>& cases)
    {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Location& c = cases[i];
            plantValue(c.root, withName(c.key, m_names[i]), withName(c.value, m_names[i]), c.text, c.type);
        }
    }
    std::string shown(size_t i, const Location& c) const { return withName(c.shown, m_names[i]); }

    // Indexed like the case list passed to prepare().
    std::vector<std::string> m_names;
    // Held by the fixture so they live until the test ends.
    std::vector<std::unique_ptr<SavedValue>> m_saved;
    std::vector<std::unique_ptr<TestKey>> m_owned;
};

TEST_F(LocationsTest, EachLocationReportsAPlantedValueAndNothingOnceConfirmed)
{
    const std::vector<Location> cases = locations();
    // prepare comes before record(), so the snapshot is made while none of the planted values
    // exist.
    prepare(cases);
    record();
    plant(cases);
    {
        auto run = check();
        size_t reported = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Location& c = cases[i];
            std::string where = shown(i, c);
            // A key that 64-bit Windows shares between its registry views is
            // read, and reported, in each view.
            std::vector<Problem*> found = m_main.problemsAbout(where + " (created)");
            ASSERT_GE(found.size(), 1u) << where << "; problems:" << allItems();
            // Two problems at most, only for HKEY_LOCAL_MACHINE keys on 64-bit Windows; one
            // everywhere else.
            ASSERT_LE(found.size(), WU_is64BitWindows() && c.root == HKEY_LOCAL_MACHINE ? 2u : 1u) << where;
            Problem* problem = found[0];
            // A multi-string's tabs appear as semicolons in the description, and only the start of
            // the description is compared.
            std::string text = c.text;
            for (char& ch : text)
                if (ch == '\t')
                    ch = ';';
            // (A multi-string may read with empty strings after its last one.)
            EXPECT_EQ(asString(problem->m_description).find("New entry was set to <" + text), 0u)
                << where << ": " << problem->m_description.c_str();
            EXPECT_EQ(problem->m_helpTopic, HELP_REGISTRY_NEW) << where;
            EXPECT_EQ(problem->m_area, c.area) << where;
            // Each case offers its listed actions plus the volatile mark.
            EXPECT_EQ(problem->m_flags, c.actions | PROBLEM_CAN_BE_VOLATILE) << where;
            for (Problem* each : found)
                EXPECT_TRUE(run->apply(each, ACTION_CONFIRM)) << where;
            reported += found.size();
        }
        // Every problem of the run belongs to some case; nothing else was reported.
        EXPECT_EQ(m_main.m_problems.size(), reported) << allItems();
    }
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
}

// A snapshot written before these locations were watched: what they hold
// now is taken in silently, once, and what the user decided stays.
TEST_F(LocationsTest, AnUpgradeFromTheFormerWatchListReportsNothingAndKeepsTheUsersDecisions)
{
    const std::vector<Location> cases = locations();
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    // Three decisions the user makes before the new locations exist: a confirmed change, a
    // volatile mark and, below, a disable.
    std::string confirmed = uniqueName("Confirmed"), disabled = uniqueName("Disabled"),
                volatileName = uniqueName("Volatile");
    runKey.setString(confirmed, "C:\\tools\\confirmed.exe");
    runKey.setString(disabled, "C:\\tools\\disabled.exe");
    runKey.setString(volatileName, "C:\\tools\\volatile.exe");
    prepare(cases);
    record();
    runKey.setString(confirmed, "C:\\tools\\confirmed2.exe");
    runKey.setString(volatileName, "C:\\tools\\volatile2.exe");
    {
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 2u) << firstItem();
        EXPECT_TRUE(run->apply(m_main.problemAbout(confirmed), ACTION_CONFIRM));
        EXPECT_TRUE(run->apply(m_main.problemAbout(volatileName), ACTION_VOLATILE));
    }
    // Changed after recording, then disabled, so its record carries the disabled prefix.
    runKey.setString(disabled, "C:\\tools\\disabled2.exe");
    {
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 1u) << firstItem();
        EXPECT_TRUE(run->apply(m_main.problemAbout(disabled), ACTION_DISABLE));
    }
    // The values of the new locations were there when the former version
    // made its snapshot; it stored neither them nor a layout level.
    plant(cases);
    {
        // Removing the layout value from each area mimics the earlier snapshot; hasSubkey passes
        // over areas that are absent, such as view64 on 32-bit Windows.
        tProfile root(PF_INI, "regSnapshot", nullptr);
        for (const char* area : {"startup", "services", "others", "view64\\startup", "view64\\others"}) {
            if (root.hasSubkey(area)) {
                tProfile profile(root, area);
                profile.deleteValue("layout");
            }
        }
    }
    // The values of the new locations are taken in silently, and the earlier decisions produce no
    // reports.
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(m_main.problemsAbout(shown(i, cases[i])).empty()) << shown(i, cases[i]);
    // Each decision survives the intake: the confirmed text, the volatile marker and the disabled
    // record and live value.
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, confirmed), "C:\\tools\\confirmed2.exe");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, volatileName), "orvane_volatile");
    EXPECT_EQ(snapshotText(USER_RUN_SNAPSHOT, disabled), "orvane_disabled.C:\\tools\\disabled2.exe");
    EXPECT_EQ(runKey.getString(disabled), "orvane_disabled.C:\\tools\\disabled2.exe");
    int layout = 0;
    tProfile others(PF_INI | PF_READONLY, "regSnapshot\\others", nullptr);
    EXPECT_TRUE(others.getInt("layout", &layout, 0));
    // The intake stores layout 4, so it does not happen again.
    EXPECT_EQ(layout, 4);

    // From then on the new locations are compared.
    plantValue(cases[0].root, withName(cases[0].key, m_names[0]), cases[0].value, "C:\\x\\other.exe", REG_SZ);
    auto next = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << firstItem();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Entry was changed to <C:\\x\\other.exe>");
}

TEST_F(LocationsTest, ALogonScriptOfTheUserIsDisabledAndEnabledLikeARunValue)
{
    // Sets aside the user's own logon script before the snapshot is made.
    SavedValue saved(HKEY_CURRENT_USER, "Environment", "UserInitMprLogonScript");
    record();
    plantValue(HKEY_CURRENT_USER, "Environment", "UserInitMprLogonScript", "C:\\x\\logon.bat", REG_SZ);
    // Opened on Environment only to read the value back.
    TestKey environment(HKEY_CURRENT_USER, "Environment");
    const std::string where = "Environment\\UserInitMprLogonScript\"";
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(where);
        ASSERT_TRUE(problem != nullptr) << firstItem();
        EXPECT_TRUE(run->apply(problem, ACTION_DISABLE));
    }
    // Disabled with the same prefix as a Run value.
    EXPECT_EQ(environment.getString("UserInitMprLogonScript"), "orvane_disabled.C:\\x\\logon.bat");
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
    }
    // The startup review lists it as disabled; enabling gives the text back.
    m_main.m_options.review = true;
    {
        auto run = check();
        Problem* problem = m_main.problemAbout(where);
        ASSERT_TRUE(problem != nullptr) << firstItem();
        EXPECT_NE(problem->m_flags & PROBLEM_DISABLED, 0u);
        // The review offers Enable because the value is listed as disabled.
        EXPECT_TRUE(run->apply(problem, ACTION_ENABLE));
    }
    m_main.m_options.review = false;
    EXPECT_EQ(environment.getString("UserInitMprLogonScript"), "C:\\x\\logon.bat");
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << firstItem();
}

TEST_F(LocationsTest, AMovedStartupFolderIsReportedAsAChangeOfItsValue)
{
    const char* const folders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    TestKey key(HKEY_CURRENT_USER, folders);
    DWORD type = REG_NONE;
    // before is what the system already holds, empty when it holds nothing; it decides between the
    // new and changed help topics and whether restore is offered.
    std::string before = key.getString("Startup", &type);
    record();
    {
        // The SavedValue is scoped to this block and set aside before the planted folder value.
        SavedValue saved(HKEY_CURRENT_USER, folders, "Startup");
        plantValue(HKEY_CURRENT_USER, folders, "Startup", "%TEMP%\\OrvaneStartup", REG_EXPAND_SZ);
        auto run = check();
        Problem* problem = m_main.problemAbout("User Shell Folders\\Startup\"");
        ASSERT_TRUE(problem != nullptr) << firstItem();
        EXPECT_EQ(problem->m_helpTopic, before.empty() ? HELP_REGISTRY_NEW : HELP_REGISTRY_CHANGED);
        EXPECT_NE(asString(problem->m_description).find("<%TEMP%\\OrvaneStartup>"), std::string::npos)
            << problem->m_description.c_str();
        // The system needs the value as it is: confirm or restore, never disable.
        EXPECT_EQ(problem->m_flags,
                  (unsigned)PROBLEM_CAN_BE_VOLATILE | (before.empty() ? 0u : (unsigned)PROBLEM_CAN_RESTORE));
    }
    // Once the block has ended, the value must read as before the test.
    EXPECT_EQ(key.getString("Startup"), before);
}

// Keys whose names hold blanks and "*" levels that stand for each subkey.
TEST(KeySpecWalk, AnySubkeyLevelsReachEveryNestedKeyAndForgetTheVanishedOnes)
{
    // A plain TEST without the fixture, so it clears the settings itself at the start and the end.
    deleteSettings();
    TestMain main;
    // With m_creatingSnapshot false, values missing from walkArea are reported as created rather
    // than taken in.
    main.m_creatingSnapshot = false;
    std::string base = "Software\\Pellmark\\" + uniqueName("Walk");
    TestKey root(HKEY_CURRENT_USER, base);
    // Two keys match "*\sub level\*"; the third has "other" in place of "sub level" and must not
    // be reached.
    TestKey first(HKEY_CURRENT_USER, base + "\\one key\\sub level\\a");
    TestKey second(HKEY_CURRENT_USER, base + "\\two\\sub level\\b");
    TestKey other(HKEY_CURRENT_USER, base + "\\two\\other\\c");
    first.setString("Driver", "one.dll");
    second.setString("Driver", "two.dll");
    other.setString("Driver", "other.dll");
    std::string spec = "HKEY_CURRENT_USER\\" + base + "\\*\\sub level\\*\\Driver|walk";
    // The subclass points checkKeySpec at an area of its own, walkArea, so the real snapshot areas
    // stay out of the walk.
    struct Walker : RegistryScanner {
        explicit Walker(RunContext& run) : RegistryScanner(run) {}
        void walk(const std::string& spec, unsigned flags)
        {
            tProfile area(PF_INI, "walkArea", nullptr);
            checkKeySpec(area, spec.c_str(), flags);
        }
    };
    Walker walker(main);
    walker.walk(spec, KS_ANY_SUBKEY | KS_DISABLEABLE);
    ASSERT_EQ(main.m_problems.size(), 2u);
    EXPECT_EQ(main.problemsAbout("\\one key\\sub level\\a\\Driver\" (created)").size(), 1u);
    EXPECT_EQ(main.problemsAbout("\\two\\sub level\\b\\Driver\" (created)").size(), 1u);
    for (Problem* problem : main.m_problems)
        EXPECT_TRUE(problem->setAction(ACTION_CONFIRM) && walker.applyAction(problem));
    // The record's path keeps the "*" levels and drops the fixed one: walk\one key\a, without "sub
    // level".
    EXPECT_EQ(snapshotText("walkArea\\walk\\one key\\a", "Driver"), "one.dll");
    main.clearProblems();
    // A second walk compares against the confirmed records and reports nothing.
    walker.walk(spec, KS_ANY_SUBKEY | KS_DISABLEABLE);
    EXPECT_TRUE(main.m_problems.empty()) << main.m_problems[0]->m_item.c_str();

    // A subkey gone: its record goes, without a report.
    first.remove();
    walker.walk(spec, KS_ANY_SUBKEY | KS_DISABLEABLE);
    EXPECT_TRUE(main.m_problems.empty());
    // The vanished key's record goes, while the other key's record stays.
    EXPECT_FALSE(snapshotHasKey("walkArea\\walk\\one key"));
    EXPECT_EQ(snapshotText("walkArea\\walk\\two\\b", "Driver"), "two.dll");

    // Without the flag, as in the user's own specs, "*" names a key.
    walker.walk(spec, KS_DISABLEABLE);
    EXPECT_TRUE(main.m_problems.empty());
    main.clearProblems();
    deleteSettings();
}

TEST_F(LocationsTest, ADebuggerSetForAProgramIsRemovedNotDisabled)
{
    const std::string options = std::string(NT_CURRENT) + "\\Image File Execution Options";
    const std::string program = uniqueName("Program") + ".exe";
    // The program's key exists empty at recording, so only the Debugger value is new.
    TestKey key(HKEY_LOCAL_MACHINE, options + "\\" + program);
    record();
    key.setString("Debugger", "C:\\x\\debugger.exe");
    {
        auto run = check();
        std::vector<Problem*> found = m_main.problemsAbout(program + "\\Debugger\" (created)");
        ASSERT_FALSE(found.empty()) << allItems();
        // A debugger value offers removal but not disabling.
        EXPECT_EQ(found[0]->m_flags & (PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE),
                  (unsigned)PROBLEM_CAN_REMOVE);
        // (A key that the registry views share was reported in each: one Remove takes it from both.)
        EXPECT_TRUE(run->apply(found[0], ACTION_REMOVE));
    }
    // One Remove deletes the live value.
    EXPECT_FALSE(key.hasValue("Debugger"));
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// ---- Commands recognised by what they are

// A service's failure command runs as the service's account when it fails:
// a script of the command interpreter or a line of PowerShell is a command as
// much as a program is.
TEST_F(RegistryScannerTest, AServiceFailureCommandIsReportedByItsTypeOrItsInterpreterOnce)
{
    record();
    const std::string script = uniqueName("Service"), encoded = uniqueName("Service"),
                      plain = uniqueName("Service");
    TestKey scriptKey(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + script);
    TestKey encodedKey(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + encoded);
    TestKey plainKey(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + plain);
    // Recognised by the script extension of its text.
    scriptKey.setString("FailureCommand", "fail.cmd");
    // Recognised by the interpreter named in the text, not by any extension.
    encodedKey.setString("FailureCommand", "powershell -enc AAAA");
    plainKey.setString("Description", "Runs the backups at night"); // neither
    {
        auto run = check();
        EXPECT_TRUE(m_main.problemsAbout(plain).empty()) << allItems();
        // Only the two command values are expected; the plain description passes neither test.
        const struct {
            std::string service;
            const char* text;
        } expected[] = {{script, "fail.cmd"}, {encoded, "powershell -enc AAAA"}};
        for (const auto& c : expected) {
            std::vector<Problem*> found = m_main.problemsAbout(c.service + "\\FailureCommand\" (created)");
            ASSERT_EQ(found.size(), 1u) << c.service << allItems();
            EXPECT_EQ(asString(found[0]->m_description),
                      std::string("New entry was set to <") + c.text + ">");
            EXPECT_EQ(found[0]->m_area, MSG_AREA_SERVICES_KEYS);
            EXPECT_TRUE(run->apply(found[0], ACTION_CONFIRM));
        }
        // Exactly the two failure commands, nothing else from the three services.
        EXPECT_EQ(m_main.m_problems.size(), 2u) << allItems();
    }
    EXPECT_EQ(snapshotText(std::string(SERVICES_SNAPSHOT) + "\\" + encoded, "FailureCommand"),
              "powershell -enc AAAA");
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    // Changed afterwards, each is reported as a change.
    encodedKey.setString("FailureCommand", "powershell -enc BBBB");
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Entry was changed to <powershell -enc BBBB>");
}

// A snapshot of the version before the command kinds did not hold the values
// that only they let through (it skipped them): the first run takes them in
// silently, still reports what that version would have reported, and the
// next run reports nothing.
TEST_F(RegistryScannerTest, AnUpgradeFromASnapshotBeforeTheCommandKindsReportsOnlyWhatWasReportedBefore)
{
    const std::string service = uniqueName("Service");
    TestKey key(HKEY_LOCAL_MACHINE, std::string(SERVICES) + "\\" + service);
    key.setString("FailureCommand", "cmd /c fail.cmd");
    key.setString("Script", "C:\\x\\logon.ps1");
    TestKey knownDlls(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs");
    const std::string library = uniqueName("Kd");
    knownDlls.setString(library, "orvanekd.dll");
    record();
    // The snapshot as the version before left it: without these two values,
    // without the KnownDLLs key, at layout 3.
    const std::string snapshotKey = std::string(SERVICES_SNAPSHOT) + "\\" + service;
    {
        // Makes the snapshot look as the version before left it: the two command values and the
        // KnownDLLs record are removed, and each area present gets layout 3.
        tProfile root(PF_INI, "regSnapshot", nullptr);
        tProfile stored(PF_INI, snapshotKey.c_str(), nullptr);
        EXPECT_TRUE(stored.deleteValue("FailureCommand"));
        EXPECT_TRUE(stored.deleteValue("Script"));
        tProfile others(root, "others");
        others.deleteKey("machine-system-ccs-Control-Session Manager-KnownDLLs", true);
        for (const char* area : {"startup", "services", "others", "view64\\startup", "view64\\others"})
            if (root.hasSubkey(area)) {
                tProfile profile(root, area);
                profile.setInt("layout", 3);
            }
    }
    // Between the two versions a program set a value the old filter passes.
    key.setString("Comment", "C:\\x\\new.exe");
    {
        auto run = check();
        // Only Comment is reported; the two command values and the library are taken in silently.
        ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
        EXPECT_NE(asString(m_main.m_problems[0]->m_item).find(service + "\\Comment\" (created)"),
                  std::string::npos)
            << allItems();
    }
    // The intake wrote the values that were missing, and the KnownDLLs record.
    EXPECT_EQ(snapshotText(snapshotKey, "FailureCommand"), "cmd /c fail.cmd");
    EXPECT_EQ(snapshotText(snapshotKey, "Script"), "C:\\x\\logon.ps1");
    EXPECT_EQ(snapshotText("regSnapshot\\others\\machine-system-ccs-Control-Session Manager-KnownDLLs", library),
              "orvanekd.dll");
    int layout = 0;
    tProfile services(PF_INI | PF_READONLY, "regSnapshot\\services", nullptr);
    EXPECT_TRUE(services.getInt("layout", &layout, 0));
    // The services area is raised to layout 4, so the intake happens once.
    EXPECT_EQ(layout, 4);
    // The comment was left undecided: told again, and nothing else.
    auto run = check();
    // Comment was not confirmed, so it is reported again, alone.
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    EXPECT_NE(asString(m_main.m_problems[0]->m_item).find(service + "\\Comment\""), std::string::npos);
}

// ---- Deletions that start or hide code

// Without its KnownDLLs entry a library is no longer taken from the system
// folder alone: the deletion is the change. Restore writes the entry back as
// it was; a confirmed deletion is not told again; one left undecided is.
TEST_F(RegistryScannerTest, ARemovedKnownDllIsReportedRestoredOrConfirmed)
{
    const char* const knownDlls = "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs";
    const std::string library = uniqueName("Kd"), directory = uniqueName("KdDir");
    TestKey key(HKEY_LOCAL_MACHINE, knownDlls);
    key.setString(library, "orvanekd.dll");
    // An expandable entry as well, to show that Restore writes the recorded type back.
    key.setString(directory, "%SystemRoot%\\system32", REG_EXPAND_SZ);
    record();
    // The snapshot record of KnownDLLs; its name uses "ccs" for the CurrentControlSet part of the
    // path.
    const std::string snapshotKey =
        "regSnapshot\\others\\machine-system-ccs-Control-Session Manager-KnownDLLs";
    EXPECT_EQ(snapshotText(snapshotKey, library), "orvanekd.dll");

    key.deleteValue(library);
    key.deleteValue(directory);
    {
        auto run = check();
        // Both deletions are reported, one problem each.
        ASSERT_EQ(m_main.m_problems.size(), 2u) << allItems();
        Problem* problem = m_main.problemAbout("KnownDLLs\\" + library + "\"");
        ASSERT_NE(problem, nullptr) << allItems();
        // A deletion's item ends with "(deleted; it was" and the recorded text.
        EXPECT_EQ(asString(problem->m_item),
                  "Registry entry \"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\"
                  "KnownDLLs\\" +
                      library + "\" (deleted; it was orvanekd.dll)");
        EXPECT_EQ(asString(problem->m_description)
                      .find("Entry was deleted; it was <orvanekd.dll>. Windows no longer "),
                  0u)
            << problem->m_description.c_str();
        EXPECT_EQ(problem->m_helpTopic, HELP_REGISTRY_DELETED);
        EXPECT_EQ(problem->m_area, MSG_AREA_OTHER_KEYS);
        // Restore is the only action offered, so setAction refuses the other three below.
        EXPECT_EQ(problem->m_flags, (unsigned)PROBLEM_CAN_RESTORE);
        EXPECT_FALSE(problem->setAction(ACTION_REMOVE));
        EXPECT_FALSE(problem->setAction(ACTION_DISABLE));
        EXPECT_FALSE(problem->setAction(ACTION_VOLATILE));
        EXPECT_TRUE(run->apply(problem, ACTION_RESTORE));
        Problem* other = m_main.problemAbout("KnownDLLs\\" + directory + "\"");
        ASSERT_NE(other, nullptr) << allItems();
        EXPECT_TRUE(run->apply(other, ACTION_RESTORE));
    }
    DWORD type = REG_NONE;
    // Restore wrote the recorded text back with its recorded type.
    EXPECT_EQ(key.getString(library, &type), "orvanekd.dll");
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(key.getString(directory, &type), "%SystemRoot%\\system32");
    EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }

    // Removed again and left undecided: the record stays, and so does the report.
    key.deleteValue(library);
    // Two passes without a decision: the record stays, so the deletion is reported again.
    for (int pass = 0; pass < 2; ++pass) {
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 1u) << pass << allItems();
        EXPECT_TRUE(snapshotHas(snapshotKey, library));
    }
    {
        auto run = check();
        ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
        // Confirming the deletion drops the record and leaves the live value absent.
        EXPECT_TRUE(run->apply(m_main.m_problems[0], ACTION_CONFIRM));
    }
    EXPECT_FALSE(snapshotHas(snapshotKey, library));
    EXPECT_FALSE(key.hasValue(library));
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// Elsewhere a value that goes is an uninstall: dropped without a word.
TEST_F(RegistryScannerTest, AValueDeletedElsewhereIsDroppedSilently)
{
    TestKey runKey(HKEY_CURRENT_USER, USER_RUN);
    const std::string name = uniqueName("Gone");
    runKey.setString(name, "C:\\tools\\gone.exe");
    record();
    runKey.deleteValue(name);
    auto run = check();
    // Outside keys such as KnownDLLs, a deleted value is pruned from the snapshot without a
    // problem.
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    EXPECT_FALSE(snapshotHas(USER_RUN_SNAPSHOT, name));
}
