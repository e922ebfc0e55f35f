// The BITS jobs with a notify command: reported when new or changed, quiet
// after Confirm or Volatile, cancelled by Remove; jobs without a command
// and BITS 1.0 jobs left out; the user's own jobs when every user's cannot
// be listed, without forgetting the others'; a system without BITS (Wine)
// quiet. BITS is a manager of the test's own (fake_bits_manager.h); the
// system's is only asked to show that it leaves the run quiet.
#include "scan/chkBits.h"

#include "fake_bits_manager.h"
#include "scanner_test_support.h"
#include "small_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_chkbits");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const wchar_t* const OTHER_USER = L"S-1-5-21-1-2-3-1001";

// The scanner over the test's manager, or over the system's when it has
// none; `failure` stands for what creating the manager answers.
class TestBitsScanner : public BitsScanner {
public:
    TestBitsScanner(RunContext& run, std::shared_ptr<FakeBitsStore> store, HRESULT failure)
        : BitsScanner(run), m_store(std::move(store)), m_failure(failure)
    {
    }

protected:
    HRESULT _createManager(IBackgroundCopyManager** manager) override
    {
        *manager = nullptr;
        if (FAILED(m_failure))
            return m_failure;
        if (!m_store)
            return BitsScanner::_createManager(manager);
        *manager = new FakeBitsManager(m_store);
        return S_OK;
    }

private:
    std::shared_ptr<FakeBitsStore> m_store;
    HRESULT m_failure;
};

// The account of this process's user, "DOMAIN\\name", from its token.
std::string ownAccount()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "";
    BYTE buffer[512];
    DWORD size = sizeof buffer;
    bool read = GetTokenInformation(token, TokenUser, buffer, size, &size) != 0;
    CloseHandle(token);
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!read || !LookupAccountSidA(nullptr, ((TOKEN_USER*)buffer)->User.Sid, name, &nameSize, domain,
                                    &domainSize, &use))
        return "";
    return std::string(domain) + "\\" + name;
}

std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class BitsTest : public testing::Test {
protected:
    BitsTest() : m_store(std::make_shared<FakeBitsStore>()), m_self(currentUserSid())
    {
        m_store->caller = wide(m_self);
        deleteSettings();
    }
    ~BitsTest() override
    {
        m_scanner.reset();
        deleteSettings();
    }

    const std::vector<Problem*>& scan(HRESULT failure = S_OK, bool system = false, bool review = false)
    {
        m_scanner.reset();
        m_run.reset(new SmallRun());
        m_run->runOptions.review = review;
        tProfile settings(PF_INI, nullptr, nullptr); // held as the run holds it
        m_scanner.reset(new TestBitsScanner(*m_run, system ? nullptr : m_store, failure));
        m_scanner->run();
        return m_run->problems;
    }
    bool apply(Problem* problem, int action)
    {
        return problem->setAction(action) && m_scanner->applyAction(problem);
    }
    std::string listed() const
    {
        std::string text;
        for (const Problem* problem : m_run->problems)
            text += "\n  " + asString(problem->m_item) + ": " + asString(problem->m_description);
        return text;
    }
    std::string section(const FakeBitsJobData& job) const
    {
        wchar_t id[64];
        StringFromGUID2(job.id, id, 64);
        std::string text;
        for (const wchar_t* p = id; *p; ++p)
            text += (char)*p;
        return "bitsSnapshot\\" + text;
    }

    std::shared_ptr<FakeBitsStore> m_store;
    std::string m_self;
    std::unique_ptr<SmallRun> m_run;
    std::unique_ptr<TestBitsScanner> m_scanner;
};

} // namespace

TEST_F(BitsTest, AJobWithANotifyCommandIsReportedConfirmedChangedAndRemoved)
{
    ASSERT_FALSE(m_self.empty());
    ASSERT_TRUE(scan().empty()) << listed();
    EXPECT_EQ(m_run->areas, std::vector<int>{MSG_AREA_BITS});
    EXPECT_TRUE(snapshotHas("bitsSnapshot", "read"));

    m_store->add(1, L"OrvUpdate", wide(m_self), L"C:\\x\\evil.exe", L"evil.exe /stay");
    m_store->add(2, L"OrvPlain", wide(m_self), L"", L""); // a transfer alone starts nothing
    m_store->add(3, L"OrvOld", wide(m_self), L"C:\\x\\old.exe", L"").version10 = true; // BITS 1.0: no command
    ASSERT_EQ(scan().size(), 1u) << listed();
    Problem* problem = m_run->problems[0];
    // The owner by its account's name.
    const std::string account = ownAccount();
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(asString(problem->m_item), "BITS job \"OrvUpdate\" of " + account + " (created)");
    EXPECT_EQ(asString(problem->m_description),
              "New BITS job with a command to run: <C:\\x\\evil.exe evil.exe /stay>");
    EXPECT_EQ(problem->m_kind, (unsigned)KIND_BITS);
    EXPECT_EQ(problem->m_helpTopic, HELP_BITS_NEW);
    EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    const std::string key = section(*m_store->find(L"OrvUpdate"));
    EXPECT_FALSE(snapshotHasKey(key)) << "nothing is written before Confirm";
    EXPECT_TRUE(apply(problem, ACTION_CONFIRM));
    EXPECT_EQ(snapshotText(key, "program"), "C:\\x\\evil.exe");
    EXPECT_EQ(snapshotText(key, "owner"), m_self);
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_TRUE(scan().empty()) << "a second unchanged run" << listed();

    m_store->find(L"OrvUpdate")->parameters = L"evil.exe /other";
    ASSERT_EQ(scan().size(), 1u) << listed();
    problem = m_run->problems[0];
    EXPECT_EQ(problem->m_helpTopic, HELP_BITS_CHANGED);
    EXPECT_EQ(asString(problem->m_item),
              "BITS job \"OrvUpdate\" of " + account + " (C:\\x\\evil.exe evil.exe /stay)");
    EXPECT_EQ(asString(problem->m_description),
              "BITS job's command was changed to <C:\\x\\evil.exe evil.exe /other>");

    // Remove cancels the job; a job BITS does not let go stays, and the user is told.
    m_store->cancelFailure = E_ACCESSDENIED;
    EXPECT_FALSE(apply(problem, ACTION_REMOVE));
    EXPECT_EQ(m_run->asked.size(), 1u);
    EXPECT_NE(m_store->find(L"OrvUpdate"), nullptr);
    m_store->cancelFailure = S_OK;
    EXPECT_TRUE(apply(problem, ACTION_REMOVE));
    EXPECT_EQ(m_store->cancelled, std::vector<std::wstring>{L"OrvUpdate"});
    EXPECT_FALSE(snapshotHasKey(key));
    EXPECT_TRUE(scan().empty()) << listed();
}

TEST_F(BitsTest, AVolatileJobIsNotReportedAgain)
{
    ASSERT_TRUE(scan().empty());
    m_store->add(1, L"OrvUpdate", wide(m_self), L"C:\\x\\a.exe", L"");
    ASSERT_EQ(scan().size(), 1u) << listed();
    EXPECT_TRUE(apply(m_run->problems[0], ACTION_VOLATILE));
    m_store->find(L"OrvUpdate")->program = L"C:\\x\\b.exe";
    EXPECT_TRUE(scan().empty()) << listed();
}

// Without the rights to list every user's jobs the user's own are read;
// the records of the other users' jobs stay, those of the user's own that
// went are dropped.
TEST_F(BitsTest, WithoutAnAdministratorTheUsersOwnJobsAreJudged)
{
    m_store->add(1, L"OrvMine", wide(m_self), L"C:\\x\\mine.exe", L"");
    m_store->add(2, L"OrvTheirs", OTHER_USER, L"C:\\x\\theirs.exe", L"");
    ASSERT_TRUE(scan().empty()) << listed();
    const std::string mine = section(*m_store->find(L"OrvMine")),
                      theirs = section(*m_store->find(L"OrvTheirs"));
    ASSERT_TRUE(snapshotHasKey(theirs));

    m_store->allUsersDenied = true;
    m_store->jobs.erase(m_store->jobs.begin()); // the user's own job goes
    m_store->add(3, L"OrvNew", wide(m_self), L"C:\\x\\new.exe", L"");
    ASSERT_EQ(scan().size(), 1u) << listed();
    EXPECT_NE(asString(m_run->problems[0]->m_item).find("OrvNew"), std::string::npos);
    EXPECT_FALSE(snapshotHasKey(mine));
    EXPECT_TRUE(snapshotHasKey(theirs));
}

// No BITS (Wine, old Windows) means no job; a service that cannot be asked
// now leaves the snapshot alone, and one never read takes in its first
// reading silently.
TEST_F(BitsTest, WithoutBitsNothingIsThereAndWhatCannotBeReadIsKept)
{
    const struct {
        HRESULT failure;
        bool absent;
    } cases[] = {
        {REGDB_E_CLASSNOTREG, true},
        {HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST), true},
        {HRESULT_FROM_WIN32(ERROR_SERVICE_DISABLED), false},
        {E_ACCESSDENIED, false},
    };
    for (const auto& c : cases) {
        deleteSettings();
        m_store->jobs.clear();
        EXPECT_TRUE(scan(c.failure).empty()) << std::hex << c.failure << listed();
        EXPECT_EQ(snapshotHas("bitsSnapshot", "read"), c.absent) << std::hex << c.failure;
        m_store->add(1, L"OrvUpdate", wide(m_self), L"C:\\x\\a.exe", L"");
        EXPECT_EQ(scan().size(), c.absent ? 1u : 0u) << std::hex << c.failure << listed();
        if (!c.absent) {
            m_store->jobs.clear();
            EXPECT_TRUE(scan(c.failure).empty()) << listed();
            EXPECT_TRUE(snapshotHas("bitsSnapshot", "read"));
        }
    }
    // Jobs that cannot be listed at all keep their records.
    m_store->add(1, L"OrvUpdate", wide(m_self), L"C:\\x\\a.exe", L"");
    deleteSettings();
    ASSERT_TRUE(scan().empty());
    const std::string key = section(*m_store->find(L"OrvUpdate"));
    m_store->listFailure = E_ACCESSDENIED;
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_TRUE(snapshotHasKey(key));
}

TEST_F(BitsTest, AnUpgradeTakesInTheJobsThereAreAndTheReviewListsThem)
{
    {
        tProfile tasks(PF_INI, "taskSnapshot", nullptr);
        tasks.setString("snapshotDate", "2026/12/01");
    }
    m_store->add(1, L"OrvUpdate", wide(m_self), L"C:\\x\\a.exe", L"/x");
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_TRUE(scan().empty()) << listed();
    ASSERT_EQ(scan(S_OK, false, true).size(), 1u) << listed();
    EXPECT_EQ(m_run->problems[0]->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED));
    EXPECT_EQ(m_run->problems[0]->m_helpTopic, HELP_BITS_REVIEW);
}

// Wine has no BITS service: the system's leaves the runs quiet.
TEST_F(BitsTest, TheSystemsBitsUnderWineIsQuiet)
{
    EXPECT_TRUE(scan(S_OK, true).empty()) << listed();
    EXPECT_TRUE(scan(S_OK, true).empty()) << listed();
    EXPECT_TRUE(m_run->asked.empty());
    EXPECT_EQ(m_run->areas, std::vector<int>{MSG_AREA_BITS});
    // What the system answered: read (or found absent), or not read now.
    printf("the system's answer was %s\n", snapshotHas("bitsSnapshot", "read") ? "a reading" : "no reading");
}
