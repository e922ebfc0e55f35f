// The task definitions on disk: their XML read in each encoding the Task
// Scheduler and other tools write, and the scanner over a folder of the
// test's own and over the system's task folder.
#include "scan/chkTaskFiles.h"

#include "win32/wutil.h"
#include "win32/wwow64.h"

#include "scanner_test_support.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

// Initialised at static start-up, so before any test runs; gtest owns the environment registered
// next and sets it up before the first test.
const std::string g_appData = makeAppData("orvane_chktaskfiles");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

std::string definition(const std::string& actions)
{
    // The declaration says UTF-16 whatever bytes the text ends up in, so the UTF-8 cases below
    // show that the reader goes by the bytes rather than by this attribute.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           "  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
           "  <Actions Context=\"Author\">\r\n" +
           actions + "  </Actions>\r\n</Task>\r\n";
}

std::string exec(const std::string& command, const std::string& arguments)
{
    // Command and arguments go in unescaped, so callers pass text already written as XML, with
    // entities such as &quot; and &amp;.
    return "    <Exec>\r\n      <Command>" + command + "</Command>\r\n      <Arguments>" + arguments +
           "</Arguments>\r\n    </Exec>\r\n";
}

// ASCII text as UTF-16, little- or big-endian, with or without its mark.
std::string utf16(const std::string& text, bool bigEndian, bool mark)
{
    // Each char becomes one 16-bit unit with a zero high byte, which holds only for ASCII: "A"
    // little-endian with its mark gives FF FE 41 00, big-endian gives FE FF 00 41.
    std::string out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        if (bigEndian)
            out += '\0';
        out += c;
        if (!bigEndian)
            out += '\0';
    }
    return out;
}

} // namespace

TEST(TaskDefinition, ReadsTheActionsInEveryEncoding)
{
    // The arguments must come out with their entities decoded: "/run &quot;a &amp; b&quot;" is
    // expected back as /run "a & b".
    const std::string one = definition(exec("C:\\x\\tool.exe", "/run &quot;a &amp; b&quot;"));
    const struct {
        const char* what;
        std::string bytes;
    } encodings[] = {
        {"UTF-16 with its mark", utf16(one, false, true)},
        {"UTF-16 without a mark", utf16(one, false, false)},
        {"UTF-16 big-endian", utf16(one, true, true)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + one},
        {"UTF-8 without a mark", one},
    };
    // Every encoding must yield the same single action, so a failure names the encoding that
    // broke.
    for (const auto& c : encodings) {
        std::vector<TaskAction> actions;
        ASSERT_TRUE(readTaskDefinition(c.bytes, actions)) << c.what;
        ASSERT_EQ(actions.size(), 1u) << c.what;
        EXPECT_EQ(actions[0].program, "C:\\x\\tool.exe") << c.what;
        EXPECT_EQ(actions[0].parameters, "/run \"a & b\"") << c.what;
    }
}

TEST(TaskDefinition, ReadsSeveralActionsAndTellsWhatIsNoDefinition)
{
    std::vector<TaskAction> actions;
    // A ComHandler gives its ClassId as the program and its Data as the parameters, and the third
    // Exec shows a numeric character reference decoded and a missing Arguments read as empty.
    std::string two = definition(exec("a.exe", "1") +
                                 "    <ComHandler><ClassId>{0-1}</ClassId><Data>d</Data></ComHandler>\r\n" +
                                 "    <Exec id=\"third\"><Command>&#67;:\\c.exe</Command></Exec>\r\n");
    ASSERT_TRUE(readTaskDefinition(two, actions));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].program, "a.exe");
    EXPECT_EQ(actions[1].program, "{0-1}");
    EXPECT_EQ(actions[1].parameters, "d");
    EXPECT_EQ(actions[2].program, "C:\\c.exe");
    EXPECT_EQ(actions[2].parameters, "");
    // Wine's scheduler keeps a definition with its Exec emptied.
    ASSERT_TRUE(readTaskDefinition(definition("    <Exec />\r\n"), actions));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].program, "");
    // A Task with no Actions is still a definition with zero actions, unlike the inputs below:
    // empty text, non-XML, another root, a bare UTF-16 mark and a single odd byte.
    EXPECT_TRUE(readTaskDefinition("<Task></Task>", actions));
    EXPECT_TRUE(actions.empty());
    for (const char* bytes : {"", "not xml", "<Tasks/>", "\xFF\xFE", "\xFF"})
        EXPECT_FALSE(readTaskDefinition(bytes, actions)) << bytes;
}

class TaskFilesTest : public testing::Test {
protected:
    // Settings are deleted on both ends, so each test starts from and leaves no snapshot.
    TaskFilesTest() { deleteSettings(); }
    ~TaskFilesTest() override { deleteSettings(); }

    const std::vector<Problem*>& scan(const char* folder)
    {
        // Problems are cleared first, so the returned list holds only this run's problems; a null
        // folder scans the system's task folder.
        m_main.clearProblems();
        m_settings.reset(new tProfile(PF_INI, nullptr, nullptr));
        m_scanner.reset(new TaskFileScanner(m_main, folder));
        m_scanner->run();
        // The profile lives only for the run, but the scanner is kept so that confirm can apply
        // actions to the problems it reported.
        m_settings.reset();
        return m_main.m_problems;
    }
    std::string listed() const
    {
        std::string text;
        for (const Problem* problem : m_main.m_problems)
            text += std::string("\n  ") + problem->m_item.c_str() + ": " + problem->m_description.c_str();
        return text;
    }
    bool confirm(Problem* problem)
    {
        // This needs the scanner of the latest scan, and applyAction is skipped when setAction
        // refuses the action.
        return problem->setAction(ACTION_CONFIRM) && m_scanner->applyAction(problem);
    }

    TestMain m_main;
    std::unique_ptr<tProfile> m_settings;
    std::unique_ptr<TaskFileScanner> m_scanner;
};

TEST_F(TaskFilesTest, ANewDefinitionShowsItsProgramAndAChangeOfItsArguments)
{
    TempFolder tasks("orvane_tasks");
    CreateDirectoryA(tasks.file("Vendor").c_str(), nullptr);
    ASSERT_TRUE(writeFile(tasks.file("Existing"), utf16(definition(exec("old.exe", "")), false, true)));
    // The first reading of the folder is taken in silently, so only the definition written
    // afterwards is reported.
    ASSERT_TRUE(scan(tasks.c_str()).empty()) << listed();

    const std::string path = tasks.file("Vendor\\Updater");
    ASSERT_TRUE(writeFile(path, "\xEF\xBB\xBF" + definition(exec("C:\\x\\updater.exe", "-silent"))));
    ASSERT_EQ(scan(tasks.c_str()).size(), 1u) << listed();
    Problem* problem = m_main.m_problems[0];
    EXPECT_EQ(asString(problem->m_item), "Scheduled task \"" + path + "\" (created)");
    EXPECT_EQ(asString(problem->m_description), "New scheduled task: <C:\\x\\updater.exe -silent>");
    EXPECT_EQ(problem->m_flags, 0u);
    EXPECT_TRUE(confirm(problem));
    EXPECT_TRUE(scan(tasks.c_str()).empty()) << listed();

    ASSERT_TRUE(writeFile(path, "\xEF\xBB\xBF" + definition(exec("C:\\x\\updater.exe", "-evil"))));
    ASSERT_EQ(scan(tasks.c_str()).size(), 1u) << listed();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description),
              "Scheduled task parameters were changed to <-evil>");
    // The item of a change carries the previous command line in parentheses.
    EXPECT_NE(asString(m_main.m_problems[0]->m_item).find("(C:\\x\\updater.exe -silent)"), std::string::npos);
    EXPECT_TRUE(confirm(m_main.m_problems[0]));

    // A definition that goes is forgotten without a word.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_TRUE(scan(tasks.c_str()).empty()) << listed();
    // Snapshot keys use the path relative to the scanned folder with forward slashes, so
    // "Vendor\Updater" is stored as "/Vendor/Updater".
    EXPECT_FALSE(snapshotHasKey("taskFiles\\/Vendor/Updater"));
    EXPECT_TRUE(snapshotHasKey("taskFiles\\/Existing"));
}

// The system's own task folder, where Windows and Wine keep what
// schtasks registers.
TEST_F(TaskFilesTest, ADefinitionPlantedInTheSystemTaskFolderIsReported)
{
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    tstr folder;
    WU_nativePath((std::string(system) + "\\Tasks").c_str(), folder);
    // The result is ignored because the folder may already exist.
    CreateDirectoryA(folder, nullptr);
    // This first scan takes in whatever the system folder already holds, so only the planted file
    // can be new.
    ASSERT_TRUE(scan(nullptr).empty()) << listed();
    const std::string name = uniqueName("Task");
    const std::string path = std::string(folder.c_str()) + "\\" + name;
    ASSERT_TRUE(writeFile(path, utf16(definition(exec("C:\\x\\planted.exe", "/logon")), false, true)));
    scan(nullptr);
    // The file is deleted before the assertions, so a failing ASSERT cannot leave it behind in the
    // system folder.
    DeleteFileA(path.c_str());
    ASSERT_EQ(m_main.m_problems.size(), 1u) << listed();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description),
              "New scheduled task: <C:\\x\\planted.exe /logon>");
    EXPECT_EQ(asString(m_main.m_problems[0]->m_item),
              "Scheduled task \"" + std::string(system) + "\\Tasks\\" + name + "\" (created)");
}
