// The signers of the programs a problem names: found in its texts, verified
// once per file version, remembered with the snapshot, compared when a
// watched program changes (an update by the same publisher taken in without
// asking, any other change of signer said in the description), and the
// startup review's rule for hiding entries of trusted publishers.
//
// The programs are signed at test time (tests/signing/make_signed_files.sh);
// the test root is trusted for the whole program, before its first
// verification (the system reads the Root store once per process), and taken
// out again at its end.
#include "main.h"
#include "model/messages.h"
#include "model/namedPrograms.h"
#include "model/problemSigners.h"
#include "model/signerBook.h"
#include "scan/chkFile.h"
#include "scan/chkProcess.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include "app_data.h"
#include "temp_folder.h"
#include "trusted_root.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// This program's own AppData, with a vorn.ini that keeps the logs there.
const std::string g_appData = useOwnAppData("orvane_signers");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// Builds a path to one of the sample files signed at test time, inside the folder given by
// ORVANE_SIGNED_DIR; for example, signedFile("root.der") gives that folder followed by
// "\root.der".
std::string signedFile(const char* name)
{
    return std::string(ORVANE_SIGNED_DIR) + "\\" + name;
}

// The environment owns this object. It is created in SetUp before any test runs and deleted in
// TearDown after the last one, and WatchedPrograms::SetUp refuses to run unless it is set and
// trusted.
TrustedRoot* g_root = nullptr;

// Registered once for the whole program. This lets the test root be installed a single time,
// before the first signature verification of any test.
class SignerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The messages are installed before the library starts. COM is started before the root is
        // installed, and TearDown undoes the three steps in the reverse order.
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
        CoInitialize(nullptr);
        // Trusts the test root for every later verification. Deleting the object in TearDown takes
        // the root out again.
        g_root = new TrustedRoot(signedFile("root.der").c_str());
    }
    void TearDown() override
    {
        delete g_root;
        CoUninitialize();
        VORN_Term();
    }
};
// Initialising a constant at namespace scope registers the environment before the tests start;
// gtest then owns the object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new SignerEnvironment);

// A plain substring search on a copy of the text, so an empty part is always found.
bool contains(const char* text, const std::string& part)
{
    return std::string(text).find(part) != std::string::npos;
}

// ---- Programs named in a text

std::string upper(std::string text)
{
    // Upper-cases the copy in place through its buffer. The caller's string is untouched because
    // the text is passed by value.
    CharUpperBuffA(&text[0], (DWORD)text.size());
    return text;
}

TEST(NamedPrograms, FoundInCommandLinesAndPaths)
{
    TempFolder folder("orvane signers");
    std::string program = folder.file("app.exe");
    std::string library = folder.file("lib & co.dll");
    std::string text = folder.file("readme.txt");
    // Both programs only need to exist with an MZ start; readme.txt gets other content and a .txt
    // name.
    ASSERT_TRUE(writeFile(program, "MZ"));
    ASSERT_TRUE(writeFile(library, "MZ"));
    ASSERT_TRUE(writeFile(text, "text"));
    char rundll[MAX_PATH];
    // The texts name rundll32 without a folder, so the expected path is the one the system search
    // finds.
    ASSERT_NE(0u, SearchPathA(nullptr, "rundll32", ".exe", MAX_PATH, rundll, nullptr));
    // Lets the fifth case name the temporary folder through %ORVANE_SIGNER_TEST%.
    SetEnvironmentVariableA("ORVANE_SIGNER_TEST", folder.c_str());

    struct Case {
        std::string text;
        std::vector<std::string> programs;
    };
    const Case cases[] = {
        {"New entry was set to <\"" + program + "\" /background>", {program}},
        {"Entry was changed to <" + program + " -a -b>", {program}},
        {"New entry was set to <rundll32 \"" + library + "\",Entry>", {rundll, library}},
        {"New entry was set to <rundll32.exe " + library + ",Entry>", {rundll, library}},
        {"<%ORVANE_SIGNER_TEST%\\app.exe>", {program}},
        {"\\??\\" + program, {program}},
        {"File " + text, {}},                            // not a program
        {"File " + folder.path() + "\\missing.exe", {}}, // no such file
        {"", {}},
        // Each once, whatever its case.
        {program + " and " + upper(program), {program}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> found;
        programsNamedIn(c.text.c_str(), found);
        // The counts must match before the paths are compared. The paths are compared without
        // regard to case, since a found path may differ in case from the expected one.
        ASSERT_EQ(c.programs.size(), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(0, lstrcmpiA(c.programs[i].c_str(), found[i].c_str())) << found[i];
    }
}

// Interpreters are recognised by file name alone, whatever the folder or case. A name that only
// resembles one, such as rundll.exe or cmdx.exe, or an ordinary program inside a folder called
// cmd, is not an interpreter.
TEST(NamedPrograms, InterpretersAndLoaders)
{
    for (const char* path :
         {"C:\\windows\\system32\\rundll32.exe", "regsvr32.exe", "MSHTA.EXE", "powershell.exe",
          "C:\\pwsh\\pwsh.exe", "cmd.exe", "wscript.exe", "cscript.exe", "msiexec.exe"})
        EXPECT_TRUE(isInterpreter(path)) << path;
    for (const char* path :
         {"C:\\windows\\explorer.exe", "C:\\x\\rundll.exe", "cmdx.exe", "C:\\cmd\\app.exe"})
        EXPECT_FALSE(isInterpreter(path)) << path;
}

// ---- The snapshot's entries

TEST(SignerEntries, ReadBackAndDamagedOnesUnknown)
{
    tSignature signature;
    signature.state = SIGNATURE_VERIFIED;
    signature.signer.assign("Publisher, Inc.");
    tstr text, version;
    // The entry text is the state number, the file version and the signer, joined by commas. The
    // signer may itself hold commas, as "Publisher, Inc." shows, so it is everything after the
    // second comma.
    signerEntryText(signature, "1a-2b-3c", text);
    EXPECT_STREQ("3,1a-2b-3c,Publisher, Inc.", text);
    tSignature back;
    ASSERT_TRUE(parseSignerEntry(text, back, version));
    EXPECT_EQ(SIGNATURE_VERIFIED, back.state);
    EXPECT_STREQ("Publisher, Inc.", back.signer);
    EXPECT_STREQ("1a-2b-3c", version);

    // A name beside a state that is no verified signature, a state out of
    // range, a text without its fields: unknown.
    for (const char* damaged : {"1,1a-2b-3c,Someone", "9,1a,", "0,1a,", "3", "3,1a", "", "x,1a,Name"}) {
        SCOPED_TRACE(damaged);
        // A failed parse still sets the state to unknown, so the caller never keeps the value left
        // over from an earlier parse.
        EXPECT_FALSE(parseSignerEntry(damaged, back, version));
        EXPECT_EQ(SIGNATURE_UNKNOWN, back.state);
    }
    // State 1 with an empty signer reads back as not signed, unlike the named signer beside state
    // 1 above, which is refused.
    ASSERT_TRUE(parseSignerEntry("1,1a-2b-3c,", back, version));
    EXPECT_EQ(SIGNATURE_NONE, back.state);
}

// ---- The watched programs of a folder

class TestMain : public Main {
public:
    // Sets the base Main's checking speed, completeness flag and quick option to fixed values, so
    // that each run scans in the same way.
    TestMain()
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.quick = false;
    }
    // Deletes each problem through TCOUNT::uncount, which balances the count taken when the
    // problem was made with TCOUNT::count. It then empties the list so nothing is deleted twice.
    void clearProblems()
    {
        for (Problem* problem : m_problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
        m_problems.clear();
    }
};

class WatchedPrograms : public testing::Test {
protected:
    // Each test starts without Orvane.ini, which means no snapshot or remembered signer from an
    // earlier test. The temporary folder, with a wildcard, is the only monitored path.
    void SetUp() override
    {
        ASSERT_TRUE(g_root != nullptr && g_root->trusted());
        tstr settings;
        tjoinPath(tdataFolder(0), "Orvane.ini", settings);
        DeleteFileA(settings);
        m_folder.reset(new TempFolder("orvane_signed"));
        m_program = m_folder->file("tool.exe");
        tProfile monitored(PF_INI, "MonitoredFiles", nullptr);
        monitored.clear();
        monitored.setString("0001", (m_folder->path() + "\\*").c_str());
        m_main.reset(new TestMain);
    }
    void TearDown() override
    {
        // The scanner is built from *m_main, so it is destroyed before the Main it refers to; the
        // folder goes last.
        m_scanner.reset();
        m_main.reset();
        m_folder.reset();
    }

    // One deep run of a new scanner with a new Main (a new run).
    const std::vector<Problem*>& scan(bool takeInSameSigner = true)
    {
        // The old scanner goes first for the same reason. A fresh Main for each call means no
        // problems or verification counts carry over from the previous run.
        m_scanner.reset();
        m_main.reset(new TestMain);
        m_main->m_options.takeInSameSigner = takeInSameSigner;
        m_scanner.reset(new FileScanner(*m_main, false));
        m_scanner->run();
        return m_main->m_problems;
    }

    void put(const char* signedName)
    {
        // Overwrites tool.exe, so the replacement is a new version of the file at the same watched
        // path.
        ASSERT_TRUE(CopyFileA(signedFile(signedName).c_str(), m_program.c_str(), FALSE));
    }

    std::string log() const { return readFile(tAssert::mainLogPath()); }

    std::unique_ptr<TempFolder> m_folder;
    std::string m_program;
    std::unique_ptr<TestMain> m_main;
    std::unique_ptr<FileScanner> m_scanner;
};

// The first scan records the program and reports nothing, and remembers its signer together with
// its file version. A second scan of the unchanged file verifies nothing, neither in this run's
// book nor in the process-wide WSIG count, because the remembered entry stands for the
// verification.
TEST_F(WatchedPrograms, RecordingRemembersTheSignerAndAnUnchangedRunVerifiesNothing)
{
    put("signed.exe");
    EXPECT_TRUE(scan().empty());
    tSignature remembered;
    tstr version, live;
    ASSERT_TRUE(SignerBook::remembered(m_program.c_str(), remembered, &version));
    EXPECT_EQ(SIGNATURE_VERIFIED, remembered.state);
    EXPECT_STREQ("Orvane Test Publisher", remembered.signer);
    ASSERT_TRUE(WSIG_fileVersion(m_program.c_str(), live));
    EXPECT_STREQ(live, version);

    // WSIG_verificationCount counts across the whole process, so the test compares it before and
    // after the scan rather than with zero.
    unsigned long before = WSIG_verificationCount();
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(0u, m_main->m_signers.verifications());
    EXPECT_EQ(before, WSIG_verificationCount());
}

// What becomes of a watched signed program replaced by another version.
TEST_F(WatchedPrograms, UpdatesComparedSignerToSigner)
{
    struct Case {
        const char* replacement;
        bool takeIn;        // option TakeInSameSignerUpdates
        bool reported;      // else taken in silently
        const char* said;   // in the description; null: nothing about the signer
        const char* column; // the Signer column
    };
    // Only a replacement by the same publisher with the option on passes silently. Every other
    // replacement is reported as a modified file, and the signer sentence is appended only when
    // the signer changed or no longer verifies.
    const Case cases[] = {
        {"signed-v2.exe", true, false, nullptr, nullptr},
        {"signed-v2.exe", false, true, nullptr, "signed by Orvane Test Publisher"},
        {"other.exe", true, true, " (it was signed by Orvane Test Publisher, now by Other Test Publisher)",
         "signed by Other Test Publisher"},
        {"unsigned.exe", true, true, " (it was signed by Orvane Test Publisher and is no longer signed)",
         "not signed"},
        {"tampered.exe", true, true,
         " (it was signed by Orvane Test Publisher; its signature no longer verifies)",
         "signature does not verify"},
        {"untrusted.exe", true, true,
         " (it was signed by Orvane Test Publisher; its signature no longer verifies)",
         "signature does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        // The cases share one test, so tearing down and setting up again by hand gives each case a
        // fresh settings file and folder.
        TearDown();
        SetUp();
        put("signed.exe");
        ASSERT_TRUE(scan().empty());
        put(c.replacement);
        const std::vector<Problem*>& problems = scan(c.takeIn);
        if (!c.reported) {
            EXPECT_TRUE(problems.empty());
            EXPECT_TRUE(contains(log().c_str(), "Update signed by the same publisher (Orvane Test Publisher) "
                                                "taken into the snapshot"));
            // The snapshot now holds the new version, and remembers its signer with it.
            EXPECT_TRUE(scan().empty());
            tSignature remembered;
            tstr version, live;
            ASSERT_TRUE(SignerBook::remembered(m_program.c_str(), remembered, &version));
            WSIG_fileVersion(m_program.c_str(), live);
            EXPECT_STREQ(live, version);
            continue;
        }
        ASSERT_EQ(1u, problems.size());
        const Problem& problem = *problems[0];
        EXPECT_EQ(HELP_FILE_MODIFIED, problem.m_helpTopic);
        // For other.exe, for example, the expected text is the MSG_FILE_MODIFIED text followed by
        // " (it was signed by Orvane Test Publisher, now by Other Test Publisher)".
        std::string expected = std::string(msg(MSG_FILE_MODIFIED)) + (c.said ? c.said : "");
        EXPECT_STREQ(expected.c_str(), problem.m_description);
        EXPECT_STREQ(c.column, problem.m_signer);
        ASSERT_EQ(1u, problem.m_programs.size());
        // The problem names exactly one program, the watched path, compared without regard to
        // case.
        EXPECT_EQ(0, lstrcmpiA(m_program.c_str(), problem.m_programs[0].path.c_str()));
    }
}

// Even with the option to take in same-signer updates left on, a new program is reported, because
// it has no former signer to compare with.
TEST_F(WatchedPrograms, NewProgramIsReportedWithItsSignerAndNeverTakenIn)
{
    ASSERT_TRUE(scan().empty());
    put("signed.exe");
    const std::vector<Problem*>& problems = scan();
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(HELP_FILE_CREATED, problems[0]->m_helpTopic);
    EXPECT_STREQ("signed by Orvane Test Publisher", problems[0]->m_signer);
    tstr lines;
    // The pane holds one line per program, in the form "Signer of <path>: <column text>", each
    // ending in CR LF.
    signerPaneLines(*problems[0], lines);
    EXPECT_STREQ(("Signer of " + m_program + ": signed by Orvane Test Publisher\r\n").c_str(), lines);
}

// A snapshot of an earlier version has no signers: an update is reported as
// before, and nothing is said about a signer it did not know.
TEST_F(WatchedPrograms, SnapshotWithoutSignersKnowsNoFormerSigner)
{
    put("signed.exe");
    ASSERT_TRUE(scan().empty());
    m_scanner.reset();
    m_main.reset();
    {
        tProfile settings(PF_INI, nullptr, nullptr);
        // Deleting only the signer key keeps the file snapshot but leaves it with no remembered
        // signer.
        ASSERT_TRUE(settings.deleteKey(KEY_SIGNER_SNAPSHOT, true));
    }
    put("signed-v2.exe");
    const std::vector<Problem*>& problems = scan();
    ASSERT_EQ(1u, problems.size());
    EXPECT_STREQ(msg(MSG_FILE_MODIFIED), problems[0]->m_description);
    // With no former signer known, the description carries no signer sentence, though the column
    // still shows the live signature.
    EXPECT_STREQ("signed by Orvane Test Publisher", problems[0]->m_signer);
}

// Within one book, each file version is verified once: two signatureOf calls and a verifiedNow on
// the same version cost a single verification. Replacing the file makes a new version and a second
// verification. A new book takes signatureOf from the remembered entry without verifying, but
// verifiedNow still verifies the file itself.
TEST_F(WatchedPrograms, EachVersionIsVerifiedOncePerRun)
{
    put("other.exe");
    SignerBook book;
    EXPECT_EQ(SIGNATURE_VERIFIED, book.signatureOf(m_program.c_str()).state);
    EXPECT_EQ(SIGNATURE_VERIFIED, book.signatureOf(m_program.c_str()).state);
    EXPECT_EQ(SIGNATURE_VERIFIED, book.verifiedNow(m_program.c_str()).state);
    EXPECT_EQ(1u, book.verifications());
    put("unsigned.exe");
    EXPECT_EQ(SIGNATURE_NONE, book.signatureOf(m_program.c_str()).state);
    EXPECT_EQ(2u, book.verifications());

    // The snapshot's entry of the same version stands for a verification.
    ASSERT_TRUE(book.remember(m_program.c_str()));
    SignerBook next;
    EXPECT_EQ(SIGNATURE_NONE, next.signatureOf(m_program.c_str()).state);
    EXPECT_EQ(0u, next.verifications());
    // Not for a decision about a changed file.
    EXPECT_EQ(SIGNATURE_NONE, next.verifiedNow(m_program.c_str()).state);
    EXPECT_EQ(1u, next.verifications());
}

// A process whose executable changed: the same comparison, through the
// executable its item names.
class RecordedActions : public ProblemActions {
public:
    // Records the action instead of carrying it out, and reports success.
    bool applyAction(Problem* problem) override
    {
        applied.push_back(problem->m_action);
        return true;
    }
    std::vector<int> applied;
};

// Each case records signed.exe as taken in, through a Main that ends before the file is replaced.
// It then reports a changed-process problem whose item names the executable in angle brackets. A
// same-signer update is confirmed through the actions and not kept; any other is kept with the
// signer sentence and no action.
TEST_F(WatchedPrograms, ChangedProcessExecutableComparedSignerToSigner)
{
    const struct {
        const char* replacement;
        bool takenIn;
        const char* said;
    } cases[] = {
        {"signed-v2.exe", true, ""},
        {"other.exe", false, " (it was signed by Orvane Test Publisher, now by Other Test Publisher)"},
        {"unsigned.exe", false, " (it was signed by Orvane Test Publisher and is no longer signed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        // There is no TearDown or SetUp between cases here; each case overwrites the same path and
        // records it again before replacing it.
        put("signed.exe");
        {
            TestMain recording;
            recording.programTakenIn(m_program.c_str());
        }
        put(c.replacement);
        TestMain main;
        RecordedActions actions;
        std::string item = "Process tool.exe <" + m_program + ">";
        Problem* problem = TCOUNT::count(TC_PROBLEM,
                                         new Problem(&actions, KIND_PROCESS_MODIFIED, HELP_PROCESS_MODIFIED,
                                                     item.c_str(), msg(MSG_PROCESS_FILE_MODIFIED), 0x02),
                                         __FILE__, __LINE__);
        // report decides between keeping the problem and confirming it through the RecordedActions
        // object.
        main.report(problem);
        if (c.takenIn) {
            EXPECT_TRUE(main.m_problems.empty());
            EXPECT_EQ(actions.applied, std::vector<int>({ACTION_CONFIRM}));
            continue;
        }
        ASSERT_EQ(1u, main.m_problems.size());
        EXPECT_TRUE(actions.applied.empty());
        EXPECT_EQ(std::string(msg(MSG_PROCESS_FILE_MODIFIED)) + c.said, main.m_problems[0]->m_description.c_str());
    }
}

// ---- Hiding entries of trusted publishers

NamedProgram program(const char* path, tSignatureState state, const char* signer)
{
    // Builds a named program with a given signature, without touching any file.
    NamedProgram named;
    named.path = path;
    named.signature.state = state;
    named.signature.signer.assign(signer);
    return named;
}

// The publisher list ends with a null pointer. An entry is hidden only when it names at least one
// program and every one of them is verified and signed by a listed publisher, compared without
// regard to case. A signed interpreter or loader among them, or an empty or null list, keeps the
// entry shown.
TEST(TrustedPublishers, HideOnlyWhatEveryProgramVouchesFor)
{
    const char* const publishers[] = {"Microsoft Windows", "Orvane Test Publisher", nullptr};
    struct Case {
        std::vector<NamedProgram> programs;
        bool hidden;
    };
    const Case cases[] = {
        {{program("C:\\a\\app.exe", SIGNATURE_VERIFIED, "Orvane Test Publisher")}, true},
        {{program("C:\\a\\app.exe", SIGNATURE_VERIFIED, "orvane test publisher")}, true},
        {{program("C:\\a\\app.exe", SIGNATURE_VERIFIED, "Other Test Publisher")}, false},
        {{program("C:\\a\\app.exe", SIGNATURE_NONE, "")}, false},
        {{program("C:\\a\\app.exe", SIGNATURE_BAD, "")}, false},
        {{program("C:\\a\\app.exe", SIGNATURE_UNKNOWN, "")}, false},
        {{}, false},
        // A signed loader is never enough: its arguments decide what runs.
        {{program("C:\\windows\\system32\\rundll32.exe", SIGNATURE_VERIFIED, "Microsoft Windows"),
          program("C:\\a\\lib.dll", SIGNATURE_VERIFIED, "Orvane Test Publisher")},
         false},
        {{program("C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", SIGNATURE_VERIFIED,
                  "Microsoft Windows")},
         false},
        {{program("C:\\a\\app.exe", SIGNATURE_VERIFIED, "Orvane Test Publisher"),
          program("C:\\a\\lib.dll", SIGNATURE_NONE, "")},
         false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The cases carry no text of their own, so the index identifies a failing case.
        SCOPED_TRACE(i);
        Problem problem(nullptr, 1, 10, "item", "description", 0);
        problem.m_programs = cases[i].programs;
        EXPECT_EQ(cases[i].hidden, hiddenAsTrusted(problem, publishers));
    }
    Problem problem(nullptr, 1, 10, "item", "description", 0);
    problem.m_programs = cases[0].programs;
    // The first case, hidden with the list, stays shown without one.
    EXPECT_FALSE(hiddenAsTrusted(problem, nullptr));
}

// The column shows the least trustworthy program of the item.
TEST(ProblemSigners, ColumnShowsTheWorstProgram)
{
    // describeSigners reads the programs named in the description and gets their signatures
    // through the book. It fills m_programs and puts the least trustworthy one in m_signer, and
    // the pane marks that program's line with "!! ".
    TempFolder folder("orvane_worst");
    std::string app = folder.file("app.exe"), lib = folder.file("lib.dll");
    ASSERT_TRUE(CopyFileA(signedFile("signed.exe").c_str(), app.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(signedFile("unsigned.exe").c_str(), lib.c_str(), FALSE));
    SignerBook book;
    std::string description = "New entry was set to <\"" + app + "\" \"" + lib + "\">";
    Problem problem(nullptr, 1, 10, "Registry entry \"HKEY_CURRENT_USER\\x\\Run\\tool\" (created)",
                    description.c_str(), 0);
    describeSigners(problem, book);
    ASSERT_EQ(2u, problem.m_programs.size());
    EXPECT_STREQ("not signed", problem.m_signer);
    tstr lines;
    signerPaneLines(problem, lines);
    std::string expected =
        "Signer of " + app + ": signed by Orvane Test Publisher\r\n!! Signer of " + lib + ": not signed\r\n";
    EXPECT_STREQ(expected.c_str(), lines);

    // A description that names no program leaves the list empty and the column empty.
    Problem none(nullptr, 1, 10, "Process x.exe", "Process detected for the first time", 0);
    describeSigners(none, book);
    EXPECT_TRUE(none.m_programs.empty());
    EXPECT_STREQ("", none.m_signer);
}

} // namespace
