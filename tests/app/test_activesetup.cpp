// The per-user Active Setup rule: a component whose user version is lower
// than the machine's (so that Windows runs its command again at the next
// logon) is reported once; other changes of the two versions are not.
#include "scan/activeSetup.h"

#include "win32/wwow64.h"

#include "scanner_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_activesetup");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const char* const COMPONENTS = "Software\\Microsoft\\Active Setup\\Installed Components";

typedef ScannerRun<ActiveSetupScanner> SetupRun;

} // namespace

TEST(ActiveSetupVersion, ComparesPartByPartAsNumbers)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"1,0,0,1", "1,0,0,1", 0}, {"1,0", "1,0,0,0", 0}, {"1,9", "1,10", -1}, {"2", "1,99", 1},
                 {"1.2.3", "1,2,4", -1},    {"", "0", 0},          {"", "1", -1},       {"10,0", "9,9", 1},
                 {" 1, 2", "1,2", 0},       {"1,2", "1,2,0,1", -1}};
    for (const auto& c : cases) {
        int result = compareSetupVersions(c.a, c.b);
        EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.sign) << c.a << " / " << c.b;
    }
}

TEST(ActiveSetup, AUserVersionBelowTheMachinesIsReportedOnce)
{
    deleteSettings();
    TestMain main;
    // The machine's component in the view the system reads first.
    const REGSAM view = WU_is64BitWindows() ? KEY_WOW64_64KEY : 0;
    const std::string component = "{" + uniqueName("Setup") + "}";
    TestKey machine(HKEY_LOCAL_MACHINE, std::string(COMPONENTS) + "\\" + component, view);
    machine.setString("StubPath", "C:\\x\\stub.exe /user");
    machine.setString("Version", "2,0,0,1");
    TestKey user(HKEY_CURRENT_USER, std::string(COMPONENTS) + "\\" + component);
    user.setString("Version", "2,0,0,1");
    {
        SetupRun run(main);
        EXPECT_TRUE(main.m_problems.empty());
    }
    // A version raised or equal is what Windows writes itself.
    machine.setString("Version", "2,0,0,2");
    user.setString("Version", "2,0,0,2");
    {
        SetupRun run(main);
        EXPECT_TRUE(main.m_problems.empty());
    }
    user.setString("Version", "1,0");
    {
        SetupRun run(main);
        ASSERT_EQ(main.m_problems.size(), 1u);
        Problem* problem = main.m_problems[0];
        EXPECT_EQ(asString(problem->m_item), "Registry entry \"HKEY_CURRENT_USER\\" +
                                                 std::string(COMPONENTS) + "\\" + component + "\\Version\"");
        EXPECT_EQ(
            asString(problem->m_description),
            "Windows will run <C:\\x\\stub.exe /user> again at the next logon: the user's version 1,0 of "
            "this component is lower than the machine's 2,0,0,2");
        EXPECT_EQ(problem->m_flags, 0u);
        EXPECT_TRUE(run.apply(problem, ACTION_CONFIRM));
        main.clearProblems();
    }
    {
        SetupRun run(main);
        EXPECT_TRUE(main.m_problems.empty());
    }
    // Lowered again to another version: told again.
    user.setString("Version", "0,9");
    {
        SetupRun run(main);
        EXPECT_EQ(main.m_problems.size(), 1u);
        main.clearProblems();
    }
    // A component switched off runs nothing.
    machine.setDword("IsInstalled", 0);
    {
        SetupRun run(main);
        EXPECT_TRUE(main.m_problems.empty());
    }
    deleteSettings();
}
