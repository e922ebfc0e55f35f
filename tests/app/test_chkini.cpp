// The ini-entry scanner against the Windows folder's win.ini and system.ini
// of the test prefix: the recording and comparing runs, new, changed and
// vanished entries, the startup review, and the actions on the live files.
//
// Each test puts the fixtures of tests/data/ini_entries in place of the two
// files and puts the originals back afterwards. Orvane.ini is deleted before
// each test.
#include "scan/chkIni.h"

#include "scanner_test_support.h"
#include "small_run.h"

#include "t_ini.h"

#include "assert_capture.h"
#include "temp_folder.h"

#include "win32/wutil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace scantest;

namespace {

// Drives the ini-entry scanner through recording and comparing runs against fixture copies of
// win.ini and system.ini, then checks the reported problems, the snapshot values and the file
// bytes after each action. The fixture's constructor saves the live files and writes the fixtures,
// and its destructor puts them back, so every test starts from the same two files and no settings.
// record() comes first in each test: it scans with no snapshot and expects no problems, which
// makes each later check() a comparing run. check() returns the run so the problems it reported
// can be acted on through its scanner.
const std::string g_appData = makeAppData("orvane_chkini");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Snapshot area the scanner's values are read from; keys join file, section and entry name, so
// load in [windows] of win.ini becomes win.ini-windows-load.
const char* const AREA = "iniEntries";

typedef ScannerRun<IniScanner> IniRun;

// Builds the path inside the Windows folder of the test prefix, for example win.ini becomes that
// folder, a backslash, then win.ini.
std::string windowsFile(const char* name)
{
    return std::string(WU_getWindowsDirectory()) + "\\" + name;
}

std::string fixture(const char* name)
{
    return readFile(std::string(ORVANE_TEST_DATA) + "/ini_entries/" + name);
}

class IniScannerTest : public testing::Test {
protected:
    // The initializers run in the order the fields are declared, not the order written here;
    // m_savedWinIni reads m_winIni, so the path fields must stay declared before the saved texts.
    IniScannerTest()
        : m_winIni(windowsFile("win.ini")), m_systemIni(windowsFile("system.ini")),
          m_savedWinIni(readFile(m_winIni)), m_savedSystemIni(readFile(m_systemIni)),
          m_hadWinIni(fileExists(m_winIni)), m_hadSystemIni(fileExists(m_systemIni))
    {
        // Settings go before the fixtures are written, so no snapshot from an earlier test makes
        // the first scan a comparing one.
        deleteSettings();
        EXPECT_TRUE(writeFile(m_winIni, fixture("win.ini")));
        EXPECT_TRUE(writeFile(m_systemIni, fixture("system.ini")));
    }
    ~IniScannerTest() override
    {
        restore(m_winIni, m_hadWinIni, m_savedWinIni);
        restore(m_systemIni, m_hadSystemIni, m_savedSystemIni);
        deleteSettings();
    }

    // A file that was not there before the test is deleted rather than written back empty.
    static void restore(const std::string& path, bool existed, const std::string& content)
    {
        if (existed)
            EXPECT_TRUE(writeFile(path, content)) << path;
        else
            DeleteFileA(path.c_str());
        // Any file named like the ini with .new appended is removed too, whether or not it exists,
        // so none is left for the next test.
        DeleteFileA((path + ".new").c_str());
    }
    // Replaces `from` by `to` in an ini file of the Windows folder.
    static void edit(const std::string& path, const std::string& from, const std::string& to)
    {
        std::string text = readFile(path);
        size_t at = text.find(from);
        // ASSERT inside a void helper returns only from edit; the calling test goes on with the
        // file unchanged and fails at its own checks.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        ASSERT_TRUE(writeFile(path, text));
    }

    // A first run on a fresh store must find nothing to report; the items text lists any problems
    // so a failure shows them.
    void record()
    {
        m_main.clearProblems();
        IniRun run(m_main);
        std::string items;
        for (const Problem* problem : m_main.m_problems)
            items += std::string(problem->m_item.c_str()) + ": " + problem->m_description.c_str() + "\n";
        EXPECT_TRUE(m_main.m_problems.empty()) << items;
        // Cleared again so the next check() reports only what changed after recording.
        m_main.clearProblems();
    }
    // The tests read m_problems as soon as the run is built, so building the run performs the
    // scan; the returned pointer keeps it alive for apply and applyAction, and ending a block
    // drops it.
    std::unique_ptr<IniRun> check()
    {
        m_main.clearProblems();
        return std::unique_ptr<IniRun>(new IniRun(m_main));
    }

    std::string m_winIni, m_systemIni;
    std::string m_savedWinIni, m_savedSystemIni;
    bool m_hadWinIni, m_hadSystemIni;
    TestMain m_main;
};

TEST_F(IniScannerTest, AFirstRunStoresTheEntriesThatExistAndASecondRunReportsNothing)
{
    record();
    EXPECT_TRUE(snapshotHas(AREA, "snapshotDate"));
    EXPECT_TRUE(snapshotHas(AREA, "win.ini-windows-load"));
    // An entry present with empty text is stored as an empty value, while scrnsave.exe, absent
    // from the fixture, gets no key at all.
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-load"), "");
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-run"), "C:\\tools\\run.exe");
    EXPECT_EQ(snapshotText(AREA, "system.ini-boot-shell"), "Explorer.exe");
    EXPECT_FALSE(snapshotHas(AREA, "system.ini-boot-scrnsave.exe"));
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty());
}

TEST_F(IniScannerTest, NewAndChangedEntriesAreReportedAndVanishedOnesDropped)
{
    record();
    // Three edits make one changed, one vanished and one new entry; the shell edit changes only
    // letter case.
    edit(m_winIni, "run=C:\\tools\\run.exe", "run=C:\\tools\\run.exe C:\\tools\\more.exe");
    edit(m_winIni, "load=\r\n", "");
    edit(m_systemIni, "shell=Explorer.exe", "shell=explorer.exe\r\nscrnsave.exe=C:\\x\\saver.scr");
    auto run = check();
    // Three problems, not four: the removed load line is not reported, only dropped from the
    // snapshot.
    ASSERT_EQ(m_main.m_problems.size(), 3u);

    struct Expected {
        const char* item;
        const char* description;
        int helpTopic;
        int index;
        const std::string* path;
        unsigned flags;
    };
    const unsigned DISABLE_REMOVE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
    const Expected expected[] = {
        {"Ini file entry win.ini-[windows]-run (C:\\tools\\run.exe)",
         "Entry was changed to <C:\\tools\\run.exe C:\\tools\\more.exe>", 21, 1, &m_winIni,
         DISABLE_REMOVE | PROBLEM_CAN_RESTORE},
        // The comparison is exact: letter case counts. The shell is never
        // disabled nor removed: only written back.
        {"Ini file entry system.ini-[boot]-shell (Explorer.exe)", "Entry was changed to <explorer.exe>", 21,
         2, &m_systemIni, PROBLEM_CAN_RESTORE},
        {"Ini file entry system.ini-[boot]-scrnsave.exe (created)", "New entry was set to <C:\\x\\saver.scr>",
         20, 3, &m_systemIni, DISABLE_REMOVE},
    };
    for (int i = 0; i < 3; ++i) {
        Problem* problem = m_main.m_problems[i];
        EXPECT_STREQ(problem->m_item.c_str(), expected[i].item);
        EXPECT_STREQ(problem->m_description.c_str(), expected[i].description);
        EXPECT_EQ(problem->m_helpTopic, expected[i].helpTopic);
        EXPECT_EQ(problem->m_flags, expected[i].flags);
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_INI_ENTRY);
        EXPECT_EQ(problem->m_area, MSG_AREA_INI_ENTRIES);
        // The entry number runs 1, 2, 3 in report order, win.ini entries before system.ini.
        EXPECT_EQ(problem->m_numbers[INI_NUMBER_ENTRY], expected[i].index);
        EXPECT_TRUE(TINI_sameName(problem->m_texts[INI_TEXT_FILE], expected[i].path->c_str()))
            << problem->m_texts[INI_TEXT_FILE].c_str();
    }
    EXPECT_FALSE(snapshotHas(AREA, "win.ini-windows-load"));
    // The run entry keeps its recorded text because reporting a change does not confirm it.
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-run"), "C:\\tools\\run.exe");

    // Restore writes the confirmed text back into the entry's own line.
    for (int i : {0, 1}) {
        Problem* problem = m_main.m_problems[i];
        ASSERT_TRUE(problem->setAction(ACTION_RESTORE));
        EXPECT_TRUE(run->scanner().applyAction(problem)) << problem->m_item.c_str();
    }
    EXPECT_NE(readFile(m_winIni).find("run=C:\\tools\\run.exe\r\n"), std::string::npos) << readFile(m_winIni);
    EXPECT_NE(readFile(m_systemIni).find("shell=Explorer.exe\r\n"), std::string::npos)
        << readFile(m_systemIni);
}

TEST_F(IniScannerTest, MissingFilesAndEntriesThatAreNoTextCountAsAbsent)
{
    record();
    DeleteFileA(m_systemIni.c_str());
    // A run value of 5 counts as no text, so run is treated as gone and its snapshot key removed
    // without a report, like the shell of the deleted system.ini.
    edit(m_winIni, "run=C:\\tools\\run.exe", "run=5");
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty());
    EXPECT_FALSE(snapshotHas(AREA, "system.ini-boot-shell"));
    EXPECT_FALSE(snapshotHas(AREA, "win.ini-windows-run"));
    EXPECT_TRUE(snapshotHas(AREA, "win.ini-windows-load"));
}

TEST_F(IniScannerTest, TheStartupReviewListsEveryEntryAndConfirmsNothing)
{
    record();
    // The load text now carries the disable marker, so it differs from the recorded empty text and
    // is reported as changed.
    edit(m_winIni, "load=", "load=orvane_disabled.C:\\tools\\load.exe");
    m_main.m_options.review = true;
    auto run = check();
    // Review lists load as a change plus each unchanged entry that has text; load itself appears
    // once, not twice.
    ASSERT_EQ(m_main.m_problems.size(), 3u);
    Problem* load = m_main.m_problems[0];
    EXPECT_STREQ(load->m_item.c_str(), "Ini file entry win.ini-[windows]-load ()");
    // Changed since the snapshot: not a review item.
    EXPECT_EQ(load->m_helpTopic, 21);
    // The shell of system.ini is never disabled nor removed.
    const unsigned reviewFlags[] = {0, PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED,
                                    PROBLEM_UNCHANGED};
    for (int i = 1; i < 3; ++i) {
        Problem* problem = m_main.m_problems[i];
        EXPECT_EQ(problem->m_helpTopic, 22) << problem->m_item.c_str();
        EXPECT_EQ(problem->m_flags, reviewFlags[i]) << problem->m_item.c_str();
    }
    EXPECT_STREQ(m_main.m_problems[1]->m_item.c_str(), "Ini file entry win.ini-[windows]-run");
    EXPECT_STREQ(m_main.m_problems[1]->m_description.c_str(), "C:\\tools\\run.exe");
    EXPECT_STREQ(m_main.m_problems[2]->m_item.c_str(), "Ini file entry system.ini-[boot]-shell");
    // Review left the recorded empty load text in place.
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-load"), "");
}

TEST_F(IniScannerTest, DisableEnableRemoveAndConfirmChangeTheFilesAndTheSnapshot)
{
    record();
    edit(m_winIni, "load=", "load=C:\\tools\\load.exe");
    edit(m_systemIni, "shell=Explorer.exe", "shell=C:\\tools\\shell.exe");
    edit(m_winIni, "run=C:\\tools\\run.exe", "run=C:\\tools\\other.exe");
    {
        auto run = check();
        // Problems come in file order: load and run of win.ini, then the shell of system.ini.
        ASSERT_EQ(m_main.m_problems.size(), 3u);
        // Disable the load entry: the marker goes in front of its text.
        EXPECT_TRUE(run->apply(m_main.m_problems[0], ACTION_DISABLE));
        EXPECT_NE(readFile(m_winIni).find("orvane_disabled.C:\\tools\\load.exe"), std::string::npos);
        EXPECT_EQ(snapshotText(AREA, "win.ini-windows-load"), "orvane_disabled.C:\\tools\\load.exe");
        // Remove the run entry.
        EXPECT_TRUE(run->apply(m_main.m_problems[1], ACTION_REMOVE));
        EXPECT_EQ(readFile(m_winIni).find("other.exe"), std::string::npos);
        // Confirm the shell.
        EXPECT_TRUE(run->apply(m_main.m_problems[2], ACTION_CONFIRM));
        EXPECT_EQ(snapshotText(AREA, "system.ini-boot-shell"), "C:\\tools\\shell.exe");
        // Ini entries cannot be volatile.
        AssertCapture capture;
        m_main.m_problems[2]->m_action = ACTION_VOLATILE;
        EXPECT_FALSE(run->scanner().applyAction(m_main.m_problems[2]));
        EXPECT_EQ(capture.count(), 1);
    }
    // The disabled text is the snapshot's: nothing to report.
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty());
        // Removing the run line also dropped its snapshot key, so the vanished entry is not
        // reported.
        EXPECT_FALSE(snapshotHas(AREA, "win.ini-windows-run"));
    }
    // The review lists the disabled entry for Enable.
    m_main.m_options.review = true;
    {
        auto run = check();
        Problem* load = m_main.problemAbout("win.ini-[windows]-load");
        ASSERT_TRUE(load != nullptr);
        // PROBLEM_DISABLED marks an entry whose text begins with the marker, which offers it for
        // Enable.
        EXPECT_EQ(load->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED |
                                            PROBLEM_DISABLED));
        EXPECT_TRUE(run->apply(load, ACTION_ENABLE));
    }
    EXPECT_EQ(readFile(m_winIni).find("orvane_disabled"), std::string::npos);
    EXPECT_NE(readFile(m_winIni).find("C:\\tools\\load.exe"), std::string::npos);
    // Enable strips the marker from the file and stores the plain text as confirmed, so the last
    // check finds nothing.
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-load"), "C:\\tools\\load.exe");
    m_main.m_options.review = false;
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty());
}

// The text as a UTF-16 file: the mark, then the units (ASCII text only).
std::string utf16(const std::string& text)
{
    // The two bytes are the little-endian byte order mark; each ASCII character then becomes its
    // byte followed by a zero byte.
    std::string bytes("\xff\xfe", 2);
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    // A missing pattern fails the test but still returns the text unchanged, so the caller can go
    // on.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// win.ini belongs to other programs as well: Disable, Enable and Remove
// change the line of their entry and nothing else, whatever the rest holds
// and whatever its encoding.
TEST_F(IniScannerTest, ActionsChangeOnlyTheLineOfTheirEntry)
{
    const std::string original = fixture("foreign_win.ini");
    ASSERT_FALSE(original.empty());
    // The three expected files differ from the original only in the load line, so comparing whole
    // bytes proves nothing else moved.
    const std::string loaded = replaced(original, "load=\r\n", "load=C:\\tools\\load.exe\r\n");
    const std::string disabled =
        replaced(original, "load=\r\n", "load=orvane_disabled.C:\\tools\\load.exe\r\n");
    const std::string removed = replaced(original, "load=\r\n", "");
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        auto encode = [wide](const std::string& text) { return wide ? utf16(text) : text; };
        // Each encoding pass starts with no settings, so record() acts as a first run again.
        deleteSettings();
        ASSERT_TRUE(writeFile(m_winIni, encode(original)));
        record();
        ASSERT_TRUE(writeFile(m_winIni, encode(loaded)));
        {
            auto run = check();
            Problem* load = m_main.problemAbout("win.ini-[windows]-load");
            ASSERT_TRUE(load != nullptr);
            EXPECT_TRUE(run->apply(load, ACTION_DISABLE));
        }
        EXPECT_EQ(encode(disabled), readFile(m_winIni));
        EXPECT_EQ(snapshotText(AREA, "win.ini-windows-load"), "orvane_disabled.C:\\tools\\load.exe");
        // Review stays on through Enable and Remove, because the entry now matches its snapshot
        // and would otherwise not be listed.
        m_main.m_options.review = true;
        {
            auto run = check();
            Problem* load = m_main.problemAbout("win.ini-[windows]-load");
            ASSERT_TRUE(load != nullptr);
            EXPECT_TRUE(run->apply(load, ACTION_ENABLE));
        }
        EXPECT_EQ(encode(loaded), readFile(m_winIni));
        {
            auto run = check();
            Problem* load = m_main.problemAbout("win.ini-[windows]-load");
            ASSERT_TRUE(load != nullptr);
            EXPECT_TRUE(run->apply(load, ACTION_REMOVE));
        }
        m_main.m_options.review = false;
        EXPECT_EQ(encode(removed), readFile(m_winIni));
    }
}

// A win.ini that exists but cannot be read hides its entries: they are not
// taken as gone (their snapshot stays), and the user is told once.
TEST_F(IniScannerTest, UnreadableFileKeepsItsSnapshotAndIsReportedOnce)
{
    record();
    // The explicit length 26 keeps the zero byte and the run line after it: 11 bytes of the
    // header, 7 of load=, 1 zero and 7 of run=x; a C string would stop at the zero.
    ASSERT_TRUE(writeFile(m_winIni, std::string("[windows]\r\nload=\r\n\0run=x\r\n", 26)));
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u);
    Problem* warning = m_main.m_problems[0];
    EXPECT_EQ(warning->m_kind, (unsigned)KIND_GENERAL_WARNING);
    EXPECT_STREQ(warning->m_description.c_str(), "File cannot be read");
    EXPECT_TRUE(TINI_sameName(warning->m_item.c_str(), m_winIni.c_str())) << warning->m_item.c_str();
    // All three snapshot values keep their recorded text, including system.ini's, though the
    // unreadable file hides run and load.
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-run"), "C:\\tools\\run.exe");
    EXPECT_TRUE(snapshotHas(AREA, "win.ini-windows-load"));
    EXPECT_EQ(snapshotText(AREA, "system.ini-boot-shell"), "Explorer.exe");
}

// The scanner needs no Main: on a run context of the test's own it records
// the entries, reports a change, carries out Disable through the actions
// the problem carries, and tells of a file it cannot read.
TEST_F(IniScannerTest, RunsOnASmallRunContextOfItsOwn)
{
    // Holds Orvane.ini open for the whole test, as a full run would, so the scanner's settings
    // reads and writes go through it.
    tProfile settings(PF_INI, nullptr, nullptr); // Orvane.ini held, as a run holds it
    SmallRun first;
    IniScanner(first).run();
    // The small context records each message area the scanner announced; here only the ini-entries
    // area.
    EXPECT_EQ(first.areas, std::vector<int>{MSG_AREA_INI_ENTRIES});
    EXPECT_TRUE(first.problems.empty());
    EXPECT_EQ(snapshotText(AREA, "win.ini-windows-run"), "C:\\tools\\run.exe");

    edit(m_winIni, "run=C:\\tools\\run.exe", "run=C:\\x\\other.exe");
    SmallRun second;
    IniScanner scanner(second);
    scanner.run();
    ASSERT_EQ(second.problems.size(), 1u);
    Problem* changed = second.problems[0];
    // The problem carries the scanner itself as its action handler, so no Main or run object is
    // needed to apply Disable.
    EXPECT_EQ(changed->m_actions, (ProblemActions*)&scanner);
    EXPECT_EQ(changed->m_actions->actionQuestion(*changed), nullptr);
    ASSERT_TRUE(changed->setAction(ACTION_DISABLE));
    EXPECT_TRUE(changed->m_actions->applyAction(changed));
    EXPECT_NE(readFile(m_winIni).find("run=orvane_disabled.C:\\x\\other.exe"), std::string::npos)
        << readFile(m_winIni);
    // No question was asked of the user, matching the null actionQuestion for Disable.
    EXPECT_TRUE(second.asked.empty());

    ASSERT_TRUE(writeFile(m_winIni, std::string("[windows]\r\nload=\r\n\0run=x\r\n", 26)));
    SmallRun third;
    IniScanner(third).run();
    // On its own context the unreadable file is reported through the unreadable list, not as a
    // problem.
    EXPECT_EQ(third.unreadable.size(), 1u);
    EXPECT_TRUE(third.problems.empty());
}

} // namespace
