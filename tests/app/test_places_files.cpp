// The folders watched whatever the user's list holds: the places where code
// is picked up (the Office start-up folders and the Word template below the
// user's AppData here, the test's own) and the top level of the folders any
// program of the user may write, where only programs, libraries and scripts
// count.
#include "scan/chkFile.h"
#include "scan/placeFolders.h"

#include "main.h"
#include "model/messages.h"
#include "model/problem.h"

#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_places_files");

// SetUp installs the default messages before any fixture builds a TestMain, whose constructor
// reads them through msg(), and starts the INI cache before any tProfile is opened; TearDown
// undoes the two steps in reverse order.
class Environment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        tIniCache::start(1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        tIniCache::end();
    }
};
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);

class TestMain : public Main {
public:
    // Fills the volatile and ignored file lists by splitting the default messages at commas; this
    // relies on Environment::SetUp having installed them.
    TestMain()
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.volatileFiles.split(msg(MSG_DEFAULT_VOLATILE_FILES), ",");
        m_options.ignoredFiles.split(msg(MSG_DEFAULT_IGNORED_FILES), ",");
    }
    // Deletes every problem of the previous scan and empties the list, so the problems scan()
    // returns are only those of its own run.
    void clearProblems()
    {
        for (Problem* problem : m_problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
        m_problems.clear();
    }
};

// Returns the AppData variable, or an empty string when it is unset (length 0) or too long: for a
// 300-character value the call returns the 301 it needs, which is not below MAX_PATH, so the
// unfilled buffer is never used.
std::string appData()
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("AppData", path, sizeof path);
    return length > 0 && length < sizeof path ? path : "";
}

// Makes a folder and the folders above it.
void makeFolders(const std::string& path)
{
    // The search starts at index 3 to step over the drive root: for C:\a\b\c it makes C:\a, then
    // C:\a\b, then the whole path. A folder that already exists makes the call fail, which is
    // ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

// Each test starts with no settings file, no Microsoft folder below AppData and an emptied
// MonitoredFiles section, so the Office folders exist only when a test makes them.
class PlaceFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        tstr settings;
        tjoinPath(tdataFolder(0), "Orvane.ini", settings);
        // Deleting the settings file keeps state saved by an earlier test's scans from reaching
        // this one.
        DeleteFileA(settings);
        removeTree(appData() + "\\Microsoft");
        m_main.reset(new TestMain);
        tProfile monitored(PF_INI, "MonitoredFiles", nullptr);
        monitored.clear();
    }
    void TearDown() override
    {
        // The scanner is built on *m_main, so it is destroyed before the main.
        m_scanner.reset();
        m_main.reset();
        removeTree(appData() + "\\Microsoft");
        for (const std::string& path : m_files)
            DeleteFileA(path.c_str());
    }
    // A fresh scanner each time over the same main; it replaces the previous one, so apply() can
    // only act on problems of the latest scan.
    const std::vector<Problem*>& scan()
    {
        m_main->clearProblems();
        m_scanner.reset(new FileScanner(*m_main, true));
        m_scanner->run();
        return m_main->m_problems;
    }
    std::string listed() const
    {
        std::string text;
        for (const Problem* problem : m_main->m_problems)
            text += std::string("\n  ") + problem->m_item.c_str() + ": " + problem->m_description.c_str();
        return text;
    }
    std::vector<Problem*> about(const std::string& part) const
    {
        std::vector<Problem*> found;
        for (Problem* problem : m_main->m_problems)
            if (std::string(problem->m_item.c_str()).find(part) != std::string::npos)
                found.push_back(problem);
        return found;
    }
    // applyAction runs only when setAction accepted the action, and a scan() must have run so that
    // m_scanner exists.
    bool apply(Problem* problem, int action)
    {
        return problem->setAction(action) && m_scanner->applyAction(problem);
    }
    const std::string& plant(const std::string& path, const std::string& content)
    {
        m_files.push_back(path);
        EXPECT_TRUE(writeFile(path, content)) << path;
        return m_files.back();
    }

    std::unique_ptr<TestMain> m_main;
    std::unique_ptr<FileScanner> m_scanner;
    std::vector<std::string> m_files;
};

} // namespace

// Case by case: the extension is matched without regard to case (X.DLL, tool.JS), only the last
// extension counts (a.b.vbs is a program, x.exe.txt is not), and a bare exe, an empty name or a
// shortcut is not.
TEST(PlaceFolders, ExecutableNamesAndTheSpecsOfThisUser)
{
    const struct {
        const char* name;
        bool executable;
    } names[] = {{"x.exe", true},   {"X.DLL", true},      {"run.ps1", true}, {"a.b.vbs", true},
                 {"tool.JS", true}, {"notes.txt", false}, {"exe", false},    {"x.exe.txt", false},
                 {"", false},       {"x.lnk", false}};
    for (const auto& c : names)
        EXPECT_EQ(isExecutableFileName(c.name), c.executable) << c.name;
    bool appDataTop = false, wordStartup = false, setupScripts = false;
    for (const PlaceFolder& place : placeFolderSpecs()) {
        FileSpec parsed;
        EXPECT_TRUE(parseFileSpec(place.spec.c_str(), parsed)) << place.spec;
        appDataTop = appDataTop || (place.spec == appData() + "\\*" && place.executablesOnly);
        wordStartup = wordStartup ||
                      (place.spec == appData() + "\\Microsoft\\Word\\STARTUP\\*" && !place.executablesOnly);
        setupScripts = setupScripts || place.spec == "$windows\\Setup\\Scripts\\*";
    }
    EXPECT_TRUE(appDataTop);
    EXPECT_TRUE(wordStartup);
    EXPECT_TRUE(setupScripts);
}

// A program dropped at the top of AppData is reported; a document beside it
// and a new subfolder are not.
TEST_F(PlaceFoldersTest, AProgramAtTheTopOfAppDataIsReportedAndNothingElseThere)
{
    // The first scan has nothing to report; files planted after it are compared against what it
    // saw.
    ASSERT_TRUE(scan().empty()) << listed();
    const std::string program = plant(appData() + "\\orvane_dropped.exe", "MZ dropped");
    plant(appData() + "\\orvane_notes.txt", "notes");
    makeFolders(appData() + "\\orvane_vendor");
    // Only the .exe counts: the text file and the new folder beside it at the top of AppData give
    // no problem.
    ASSERT_EQ(scan().size(), 1u) << listed();
    Problem* problem = m_main->m_problems[0];
    EXPECT_NE(std::string(problem->m_item.c_str()).find(program), std::string::npos)
        << problem->m_item.c_str();
    EXPECT_STREQ(problem->m_description, "File was created");
    EXPECT_EQ(problem->m_helpTopic, HELP_FILE_CREATED);
    EXPECT_TRUE(apply(problem, ACTION_CONFIRM));
    EXPECT_TRUE(scan().empty()) << listed();
    RemoveDirectoryA((appData() + "\\orvane_vendor").c_str());
}

// The Office start-up folders and the Word template: a new add-in and a
// changed template are reported; Disable renames the add-in so that Word no
// longer loads it.
TEST_F(PlaceFoldersTest, AnOfficeStartupFileAndTheWordTemplateAreReported)
{
    const std::string templates = appData() + "\\Microsoft\\Templates";
    const std::string startup = appData() + "\\Microsoft\\Word\\STARTUP";
    makeFolders(templates);
    makeFolders(startup);
    // The template exists before the first scan, so rewriting it later is reported as modified,
    // while the add-in is reported as created.
    plant(templates + "\\Normal.dotm", "template 1");
    ASSERT_TRUE(scan().empty()) << listed();
    const std::string addIn = plant(startup + "\\orvane_addin.dotm", "macro");
    plant(templates + "\\Normal.dotm", "template 2, with a macro");
    scan();
    ASSERT_EQ(m_main->m_problems.size(), 2u) << listed();
    std::vector<Problem*> created = about("orvane_addin.dotm");
    ASSERT_EQ(created.size(), 1u) << listed();
    EXPECT_STREQ(created[0]->m_description, "File was created");
    std::vector<Problem*> changed = about("Normal.dotm");
    ASSERT_EQ(changed.size(), 1u) << listed();
    EXPECT_STREQ(changed[0]->m_description, "File has been modified");
    EXPECT_TRUE(apply(changed[0], ACTION_CONFIRM));
    EXPECT_TRUE(apply(created[0], ACTION_DISABLE));
    // Disable renamed the add-in with the .orvane_disabled suffix: the old name is gone and the
    // new one exists.
    EXPECT_EQ(GetFileAttributesA(addIn.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((addIn + ".orvane_disabled").c_str()), INVALID_FILE_ATTRIBUTES);
    // The renamed file is added so TearDown deletes it; the final scan shows that the rename is
    // not itself reported.
    m_files.push_back(addIn + ".orvane_disabled");
    EXPECT_TRUE(scan().empty()) << listed();
}

// A snapshot of the layout before these folders: what they hold is taken
// in silently, once; then compared.
TEST_F(PlaceFoldersTest, AnUpgradeTakesInThePlacesSilentlyAndThenCompares)
{
    ASSERT_TRUE(scan().empty()) << listed();
    const std::string startup = appData() + "\\Microsoft\\Excel\\XLSTART";
    const std::string templates = appData() + "\\Microsoft\\Templates";
    makeFolders(startup);
    makeFolders(templates);
    const std::string book = plant(startup + "\\orvane_book.xlsm", "book 1");
    plant(templates + "\\Normal.dotm", "template");
    plant(appData() + "\\orvane_before.dll", "MZ before");
    {
        // The program at the top was in a folder the former layout did not watch.
        tstr key;
        // The key is the long form of the AppData path with forward slashes; deleting it and
        // setting layout 2 makes the files section look as the former layout wrote it.
        WU_getLongPathName(appData().c_str(), key);
        tstrReplaceChar(key.buffer(), '\\', '/');
        tProfile files(PF_INI, "files", nullptr);
        files.setInt("layout", 2);
        files.deleteKey(key, true);
    }
    // Three new files, yet nothing is reported: the older layout makes this scan take them in
    // silently.
    EXPECT_TRUE(scan().empty()) << listed();
    // A second scan also reports nothing, so the taking in happened once and the files now belong
    // to the snapshot.
    EXPECT_TRUE(scan().empty()) << listed();
    plant(book, "book 2");
    // Only the workbook changed after it was taken in, so it alone is reported.
    ASSERT_EQ(scan().size(), 1u) << listed();
    EXPECT_STREQ(m_main->m_problems[0]->m_description, "File has been modified");
}
