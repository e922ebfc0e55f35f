// The WMI event subscriptions: consumers that run a command line or a
// script, with the filters that start them, reported when new or changed,
// quiet after Confirm or Volatile, removed with their bindings and unshared
// filters; a system without WMI or without root\subscription (Wine) quiet,
// and a namespace that cannot be read leaving the snapshot alone. WMI is a
// namespace of the test's own (fake_wmi_service.h); the system's is only
// asked to show that it leaves the run quiet.
#include "scan/chkWmi.h"

#include "fake_wmi_service.h"
#include "scanner_test_support.h"
#include "small_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_chkwmi");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const wchar_t* const QUERY =
    L"SELECT * FROM __InstanceModificationEvent WITHIN 60 WHERE TargetInstance ISA 'Win32_LocalTime'";
const char* const QUERY_TEXT =
    "SELECT * FROM __InstanceModificationEvent WITHIN 60 WHERE TargetInstance ISA 'Win32_LocalTime'";

// The scanner over the test's namespace, or over the system's when it has
// none; `failure` stands for what connecting answers.
class TestWmiScanner : public WmiScanner {
public:
    TestWmiScanner(RunContext& run, std::shared_ptr<FakeWmiStore> store, HRESULT failure)
        : WmiScanner(run), m_store(std::move(store)), m_failure(failure)
    {
    }

protected:
    HRESULT _connect(IWbemServices** services) override
    {
        *services = nullptr;
        if (FAILED(m_failure))
            return m_failure;
        if (!m_store)
            return WmiScanner::_connect(services);
        *services = new FakeWmiServices(m_store);
        return S_OK;
    }

private:
    std::shared_ptr<FakeWmiStore> m_store;
    HRESULT m_failure;
};

class WmiTest : public testing::Test {
protected:
    WmiTest() : m_store(std::make_shared<FakeWmiStore>()) { deleteSettings(); }
    ~WmiTest() override
    {
        m_scanner.reset();
        deleteSettings();
    }

    // One check run over the test's namespace (or, with `system`, the
    // system's); its problems stay until the next.
    const std::vector<Problem*>& scan(HRESULT failure = S_OK, bool system = false, bool review = false)
    {
        m_scanner.reset();
        m_run.reset(new SmallRun());
        m_run->runOptions.review = review;
        tProfile settings(PF_INI, nullptr, nullptr); // held as the run holds it
        m_scanner.reset(new TestWmiScanner(*m_run, system ? nullptr : m_store, failure));
        m_scanner->run();
        return m_run->problems;
    }
    bool apply(Problem* problem, int action)
    {
        return problem->setAction(action) && m_scanner->applyAction(problem);
    }
    Problem* about(const char* name) const
    {
        Problem* found = nullptr;
        for (Problem* problem : m_run->problems)
            if (asString(problem->m_item).find(std::string("\"") + name + "\"") != std::string::npos) {
                EXPECT_EQ(found, nullptr) << "two problems about " << name;
                found = problem;
            }
        return found;
    }
    std::string listed() const
    {
        std::string text;
        for (const Problem* problem : m_run->problems)
            text += "\n  " + asString(problem->m_item) + ": " + asString(problem->m_description);
        return text;
    }
    // A subscription: a filter, a consumer that runs a command line, the binding.
    void plantCommandLine()
    {
        m_store->addFilter(L"OrvFilter", QUERY);
        m_store->addCommandLine(L"OrvCommand", L"", L"C:\\Windows\\System32\\cmd.exe /c C:\\x\\evil.cmd");
        m_store->bind(L"OrvFilter", L"CommandLineEventConsumer", L"OrvCommand");
    }

    std::shared_ptr<FakeWmiStore> m_store;
    std::unique_ptr<SmallRun> m_run;
    std::unique_ptr<TestWmiScanner> m_scanner;
};

const unsigned NEW_FLAGS = PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;

} // namespace

TEST_F(WmiTest, ConsumersAreReportedWithTheirCommandOrScriptAndQuietAfterConfirm)
{
    ASSERT_TRUE(scan().empty()) << listed();
    EXPECT_EQ(m_run->areas, std::vector<int>{MSG_AREA_WMI});
    EXPECT_TRUE(snapshotHas("wmiSnapshot", "read"));

    plantCommandLine();
    m_store->addScript(L"OrvScript", L"VBScript",
                       L"Set s = CreateObject(\"WScript.Shell\")\r\ns.Run \"C:\\x\\e.exe\"", L"");
    m_store->addScript(L"OrvScriptFile", L"JScript", L"", L"C:\\x\\evil.js");
    m_store->bind(L"OrvFilter", L"ActiveScriptEventConsumer", L"OrvScriptFile");
    ASSERT_EQ(scan().size(), 3u) << listed();
    const struct {
        const char* name;
        const char* item;
        std::string description;
    } expected[] = {
        {"OrvCommand", "WMI event consumer \"OrvCommand\" (CommandLineEventConsumer) (created)",
         std::string(
             "New WMI event consumer: <C:\\Windows\\System32\\cmd.exe /c C:\\x\\evil.cmd>; started by the "
             "event filter \"OrvFilter\": ") +
             QUERY_TEXT},
        {"OrvScript", "WMI event consumer \"OrvScript\" (ActiveScriptEventConsumer) (created)",
         "New WMI event consumer: <[VBScript] Set s = CreateObject(\"WScript.Shell\")  s.Run "
         "\"C:\\x\\e.exe\">; bound to no event filter"},
        {"OrvScriptFile", "WMI event consumer \"OrvScriptFile\" (ActiveScriptEventConsumer) (created)",
         std::string("New WMI event consumer: <[JScript] C:\\x\\evil.js>; started by the event filter "
                     "\"OrvFilter\": ") +
             QUERY_TEXT},
    };
    for (const auto& c : expected) {
        Problem* problem = about(c.name);
        ASSERT_NE(problem, nullptr) << c.name << listed();
        EXPECT_EQ(asString(problem->m_item), c.item);
        EXPECT_EQ(asString(problem->m_description), c.description);
        EXPECT_EQ(problem->m_kind, (unsigned)KIND_WMI);
        EXPECT_EQ(problem->m_helpTopic, HELP_WMI_NEW);
        EXPECT_EQ(problem->m_flags, NEW_FLAGS);
        EXPECT_FALSE(snapshotHasKey(std::string("wmiSnapshot\\") + asString(problem->m_texts[WMI_TEXT_KEY])))
            << "nothing is written before Confirm";
        EXPECT_TRUE(apply(problem, ACTION_CONFIRM));
    }
    // The snapshot keeps them in words of no language: another language
    // file changes nothing.
    const std::string command = "wmiSnapshot\\CommandLineEventConsumer.Name=\"OrvCommand\"";
    EXPECT_EQ(snapshotText(command, "filters"), std::string("\"OrvFilter\": ") + QUERY_TEXT);
    EXPECT_EQ(snapshotText("wmiSnapshot\\ActiveScriptEventConsumer.Name=\"OrvScript\"", "filters"), "");
    EXPECT_EQ(snapshotText("wmiSnapshot\\ActiveScriptEventConsumer.Name=\"OrvScriptFile\"", "command"),
              "[JScript] C:\\x\\evil.js");
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_TRUE(scan().empty()) << "a second unchanged run" << listed();
}

// A change of what a consumer runs, of its filter's query or of its
// bindings is a change of the consumer; each is quiet once confirmed.
TEST_F(WmiTest, ChangesOfTheCommandTheQueryOrTheBindingsAreReported)
{
    plantCommandLine();
    ASSERT_TRUE(scan().empty()) << "recorded" << listed();
    FakeWmiStore& store = *m_store;
    const struct {
        const char* what;
        std::function<void()> change;
        std::string description;
    } cases[] = {
        {"command",
         [&] {
             store.find(L"CommandLineEventConsumer", L"OrvCommand")->properties[L"CommandLineTemplate"] =
                 L"powershell -enc AAAA";
         },
         std::string("WMI event consumer was changed to <powershell -enc AAAA>; started by the event filter "
                     "\"OrvFilter\": ") +
             QUERY_TEXT},
        {"query",
         [&] { store.find(L"__EventFilter", L"OrvFilter")->properties[L"Query"] = L"SELECT * FROM x"; },
         "WMI event consumer was changed to <powershell -enc AAAA>; started by the event filter "
         "\"OrvFilter\": "
         "SELECT * FROM x"},
        {"second binding",
         [&] {
             store.addFilter(L"OrvLogon", L"SELECT * FROM logon");
             store.bind(L"OrvLogon", L"CommandLineEventConsumer", L"OrvCommand");
         },
         "WMI event consumer was changed to <powershell -enc AAAA>; started by the event filter "
         "\"OrvFilter\": "
         "SELECT * FROM x; started by the event filter \"OrvLogon\": SELECT * FROM logon"},
        {"filter gone, binding left",
         [&] {
             for (size_t i = 0; i < store.instances.size(); i++)
                 if (store.instances[i].relPath() == FakeWmiStore::pathOf(L"__EventFilter", L"OrvLogon"))
                     store.instances.erase(store.instances.begin() + i);
         },
         "WMI event consumer was changed to <powershell -enc AAAA>; started by the event filter "
         "\"OrvFilter\": "
         "SELECT * FROM x; started by the event filter \"OrvLogon\": "},
    };
    std::string previous = "C:\\Windows\\System32\\cmd.exe /c C:\\x\\evil.cmd";
    for (const auto& c : cases) {
        c.change();
        ASSERT_EQ(scan().size(), 1u) << c.what << listed();
        Problem* problem = m_run->problems[0];
        EXPECT_EQ(problem->m_helpTopic, HELP_WMI_CHANGED) << c.what;
        EXPECT_EQ(asString(problem->m_description), c.description) << c.what;
        EXPECT_EQ(asString(problem->m_item),
                  "WMI event consumer \"OrvCommand\" (CommandLineEventConsumer) (" + previous + ")")
            << c.what;
        EXPECT_TRUE(apply(problem, ACTION_CONFIRM));
        EXPECT_TRUE(scan().empty()) << c.what << listed();
        previous = "powershell -enc AAAA";
    }
}

TEST_F(WmiTest, AVolatileConsumerIsNotReportedAgain)
{
    ASSERT_TRUE(scan().empty());
    plantCommandLine();
    ASSERT_EQ(scan().size(), 1u) << listed();
    EXPECT_TRUE(apply(m_run->problems[0], ACTION_VOLATILE));
    EXPECT_TRUE(scan().empty()) << listed();
    m_store->find(L"CommandLineEventConsumer", L"OrvCommand")->properties[L"CommandLineTemplate"] =
        L"other.exe";
    EXPECT_TRUE(scan().empty()) << listed();
}

// Remove deletes the consumer's bindings, the consumer, and the filters
// that no other binding uses; a deletion WMI refuses is told to the user.
TEST_F(WmiTest, RemoveDeletesTheBindingsTheConsumerAndItsUnsharedFilters)
{
    ASSERT_TRUE(scan().empty());
    plantCommandLine();
    m_store->addFilter(L"OrvOnly", L"SELECT * FROM only");
    m_store->bind(L"OrvOnly", L"CommandLineEventConsumer", L"OrvCommand");
    m_store->addScript(L"OrvScript", L"VBScript", L"x", L"");
    m_store->bind(L"OrvFilter", L"ActiveScriptEventConsumer", L"OrvScript");
    ASSERT_EQ(scan().size(), 2u) << listed();
    ASSERT_TRUE(apply(about("OrvScript"), ACTION_CONFIRM));

    EXPECT_TRUE(apply(about("OrvCommand"), ACTION_REMOVE));
    EXPECT_FALSE(m_store->has(L"CommandLineEventConsumer", L"OrvCommand"));
    EXPECT_FALSE(m_store->has(L"__EventFilter", L"OrvOnly"));
    EXPECT_TRUE(m_store->has(L"__EventFilter", L"OrvFilter")) << "the script's binding still uses it";
    EXPECT_EQ(m_store->count(L"__FilterToConsumerBinding"), 1u);
    ASSERT_EQ(m_store->deleted.size(), 4u);
    EXPECT_EQ(m_store->deleted[2], L"CommandLineEventConsumer.Name=\"OrvCommand\"") << "bindings go first";
    EXPECT_EQ(m_store->deleted[3], L"__EventFilter.Name=\"OrvOnly\"");
    EXPECT_TRUE(m_run->asked.empty());
    EXPECT_TRUE(scan().empty()) << listed();

    // Removing the last consumer of the filter takes the filter too.
    m_store->find(L"ActiveScriptEventConsumer", L"OrvScript")->properties[L"ScriptText"] = L"y";
    ASSERT_EQ(scan().size(), 1u) << listed();
    m_store->deleteFailure = WBEM_E_ACCESS_DENIED;
    EXPECT_FALSE(apply(m_run->problems[0], ACTION_REMOVE));
    ASSERT_EQ(m_run->asked.size(), 1u);
    EXPECT_NE(m_run->asked[0].find("ActiveScriptEventConsumer.Name=\"OrvScript\""), std::string::npos)
        << m_run->asked[0];
    EXPECT_TRUE(m_store->has(L"ActiveScriptEventConsumer", L"OrvScript"));
    m_store->deleteFailure = S_OK;
    EXPECT_TRUE(apply(m_run->problems[0], ACTION_REMOVE));
    EXPECT_TRUE(m_store->instances.empty());
    EXPECT_FALSE(snapshotHasKey("wmiSnapshot\\ActiveScriptEventConsumer.Name=\"OrvScript\""));
}

// Where there is no WMI or no root\subscription (Wine, Windows without
// WMI), nothing is there and nothing is said; that is a reading, so a
// consumer that appears later is new. Where WMI cannot be read now, the
// snapshot stays as it is, and a snapshot that has never read it takes in
// its first reading silently.
TEST_F(WmiTest, WithoutTheNamespaceNothingIsThereAndWhatCannotBeReadIsKept)
{
    const struct {
        HRESULT failure;
        bool absent;
    } cases[] = {
        {REGDB_E_CLASSNOTREG, true},
        {(HRESULT)WBEM_E_INVALID_NAMESPACE, true},
        {(HRESULT)WBEM_E_ACCESS_DENIED, false},
        {RPC_E_DISCONNECTED, false},
    };
    for (const auto& c : cases) {
        deleteSettings();
        m_store->instances.clear();
        // The first run does not reach WMI.
        EXPECT_TRUE(scan(c.failure).empty()) << std::hex << c.failure << listed();
        EXPECT_EQ(snapshotHas("wmiSnapshot", "read"), c.absent) << std::hex << c.failure;
        plantCommandLine();
        scan();
        EXPECT_EQ(m_run->problems.size(), c.absent ? 1u : 0u) << std::hex << c.failure << listed();
        if (!c.absent) {
            // Taken in; a namespace that stops answering keeps it.
            EXPECT_TRUE(scan(c.failure).empty()) << listed();
            m_store->instances.clear();
            EXPECT_TRUE(scan(c.failure).empty()) << listed();
            EXPECT_TRUE(snapshotHasKey("wmiSnapshot\\CommandLineEventConsumer.Name=\"OrvCommand\""));
        }
    }
    // A listing that fails halfway is no reading either.
    deleteSettings();
    plantCommandLine();
    ASSERT_TRUE(scan().empty());
    m_store->listFailure = WBEM_E_ACCESS_DENIED;
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_TRUE(snapshotHasKey("wmiSnapshot\\CommandLineEventConsumer.Name=\"OrvCommand\""));
    // A namespace without ActiveScriptEventConsumer (Windows XP) still shows the others.
    m_store->listFailure = S_OK;
    m_store->missingClasses.insert(L"ActiveScriptEventConsumer");
    m_store->find(L"CommandLineEventConsumer", L"OrvCommand")->properties[L"CommandLineTemplate"] = L"x.exe";
    EXPECT_EQ(scan().size(), 1u) << listed();
}

TEST_F(WmiTest, AnUpgradeTakesInTheSubscriptionsThereAreAndTheReviewListsThem)
{
    // A snapshot of the version before, with the areas it knew.
    {
        tProfile tasks(PF_INI, "taskSnapshot", nullptr);
        tasks.setString("snapshotDate", "2026/12/01");
    }
    plantCommandLine();
    EXPECT_TRUE(scan().empty()) << listed();
    EXPECT_EQ(snapshotText("wmiSnapshot\\CommandLineEventConsumer.Name=\"OrvCommand\"", "command"),
              "C:\\Windows\\System32\\cmd.exe /c C:\\x\\evil.cmd");
    EXPECT_TRUE(scan().empty()) << listed();

    ASSERT_EQ(scan(S_OK, false, true).size(), 1u) << listed();
    EXPECT_EQ(m_run->problems[0]->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED));
    EXPECT_EQ(m_run->problems[0]->m_helpTopic, HELP_WMI_REVIEW);
}

// Wine has no root\subscription: the system's WMI leaves the runs quiet.
TEST_F(WmiTest, TheSystemsWmiUnderWineIsQuiet)
{
    EXPECT_TRUE(scan(S_OK, true).empty()) << listed();
    EXPECT_TRUE(scan(S_OK, true).empty()) << listed();
    EXPECT_TRUE(m_run->asked.empty());
    EXPECT_EQ(m_run->areas, std::vector<int>{MSG_AREA_WMI});
    // What the system answered: read (or found absent), or not read now.
    printf("the system's answer was %s\n", snapshotHas("wmiSnapshot", "read") ? "a reading" : "no reading");
}
