// The file scanner on real folders of the test prefix: the Windows folder,
// the user's startup folder, drive C: and temporary folders named by custom
// specs. Each test starts from an empty Orvane.ini, so its first run records
// the snapshot; the scanner is driven directly, with a Main as reporter.
//
// The program's AppData is a temporary folder of its own (set before any
// folder is computed). Files put in the Windows folder, the startup folder
// or C:\ are removed by the test that made them, whatever its outcome.
#include "scan/chkFile.h"

#include "scan/fileInfo.h"
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/userPort.h"
#include "ui/ui.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"
#include "t_wideName.h"
#include "tprofile.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include "app_data.h"
#include "assert_capture.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <new>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// This program's own AppData (Orvane.ini and the logs), set before anything
// computes the folders.
const std::string g_appData = useOwnAppData("orvane_chkfile");

class FileScannerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Runs once for the whole test program, before any fixture is built, so every test and
        // every TestMain constructor finds the same message table and ini cache already in place.
        installDefaultMessages();
        tIniCache::start(1);
        // COM must be initialized on this thread before makeShortcut calls CoCreateInstance for
        // the shell link object; without it that call fails and the startup-shortcut test cannot
        // make its file.
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in the opposite order: COM goes first, then the ini cache is ended.
        CoUninitialize();
        tIniCache::end();
    }
};

// gtest takes ownership of the environment and runs its SetUp and TearDown around all tests; the
// constant exists only so the registration happens during static initialization.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new FileScannerEnvironment);

// ---- Places and files

std::string windowsFolder()
{
    return WU_getWindowsDirectory();
}

std::string userStartupFolder()
{
    // Reads the user's startup folder from the "Shell Folders" key, read-only; when the value is
    // absent the result is the empty string, which the startup-shortcut test rejects with an
    // assert.
    tProfile folders(HKEY_CURRENT_USER, "software\\microsoft\\windows\\currentVersion\\Explorer\\Shell Folders",
                     PF_READONLY);
    tstr path;
    folders.getString("startup", path, "");
    return path.c_str();
}

// The path by which this program reaches what the system calls `path`.
std::string nativePath(const std::string& path)
{
    // Goes through WU_nativePath, so a 32-bit build can reach the real system folder rather than
    // the one the system redirects it to; the tests create files by this path but expect reports
    // under the plain path.
    tstr native;
    WU_nativePath(path.c_str(), native);
    return native.c_str();
}

// The long form of a path; the snapshot key names are built from it, so a short 8.3 spelling and
// the long spelling of one folder land in the same key.
std::string longPath(const std::string& path)
{
    tstr result;
    WU_getLongPathName(path.c_str(), result);
    return result.c_str();
}

// A name no other test program uses.
std::string uniqueName(const char* stem, const char* extension)
{
    // For example, stem "test", extension ".log" and process 1234 give "orvane_test_1234.log"; the
    // process id keeps two test programs running at once from touching each other's files in
    // shared folders.
    return std::string("orvane_") + stem + "_" + std::to_string(GetCurrentProcessId()) + extension;
}

// Removes the files and folders it was given, at the end of the test.
class Leftovers {
public:
    ~Leftovers()
    {
        // Walks the paths in reverse order of adding, so files added after their folder are
        // removed before it and the folder is empty by the time RemoveDirectoryA runs.
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
            // Clears the attributes first, so a read-only file can still be deleted.
            SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
            // When DeleteFileA fails the path is treated as a folder: its contents go through
            // removeTree and then the folder itself is removed. A path that was never created
            // simply fails both calls, which is harmless.
            if (!DeleteFileA(it->c_str())) {
                removeTree(*it);
                RemoveDirectoryA(it->c_str());
            }
        }
    }
    // Returns a reference into the vector, valid only until the next add; callers therefore copy
    // it into a string of their own or use it within the same expression.
    const std::string& add(const std::string& path)
    {
        m_paths.push_back(path);
        return m_paths.back();
    }

private:
    std::vector<std::string> m_paths;
};

// Gives a file back its content and times at the end of the test.
class Restorer {
public:
    // Captures the content and the last write time at construction. m_saved records whether the
    // file's attributes could be read at all; when they could not, the destructor leaves the path
    // alone.
    explicit Restorer(const std::string& path) : m_path(path), m_content(readFile(path))
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        m_saved = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0;
        m_write = data.ftLastWriteTime;
    }
    ~Restorer()
    {
        // Nothing was captured for a file that could not be read, so there is nothing to put back.
        if (!m_saved)
            return;
        // The content is written back before the time is set, because writing the file moves its
        // write time; the reverse order would leave the write time of the restore itself.
        writeFile(m_path, m_content);
        setWriteTime(m_path, m_write);
    }
    // Opens with FILE_WRITE_ATTRIBUTES only, sharing reads and writes, so a file another handle
    // holds open can still take a new time. The creation and access times are passed as null and
    // stay as they are. The result is false when the file cannot be opened or the time cannot be
    // set.
    static bool setWriteTime(const std::string& path, const FILETIME& time)
    {
        HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
        CloseHandle(file);
        return set;
    }
    const FILETIME& writeTime() const { return m_write; }

private:
    std::string m_path;
    std::string m_content;
    bool m_saved;
    FILETIME m_write;
};

FILETIME writeTimeOf(const std::string& path)
{
    // Zero-initialized, so a path whose attributes cannot be read yields an all-zero FILETIME
    // instead of whatever the stack held.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Writes a .lnk file through the shell link COM object and needs COM to be initialized on this
// thread. Calling it again on an existing path overwrites the shortcut, which is how the tests
// change its arguments. Only the result of Save is checked: the result is true exactly when the
// file was written.
bool makeShortcut(const std::string& path, const std::string& target, const char* arguments,
                  const std::string& folder)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(arguments);
    link->SetWorkingDirectory(folder.c_str());
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        // IPersistFile::Save takes a wide path, so the ANSI path is converted with the active code
        // page, up to MAX_PATH characters.
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        saved = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

bool contains(const char* text, const std::string& part)
{
    // The search is case-sensitive, so the tests must spell paths exactly as the scanner reports
    // them.
    return std::string(text).find(part) != std::string::npos;
}

// ---- The reporter: Main with the settings a run reads, at full speed.

class TestMain : public Main {
public:
    TestMain()
    {
        // A speed of 100 is full speed, so runs are not slowed down; m_incomplete false lets every
        // run write its totals.
        m_checkingSpeed = 100;
        m_incomplete = false;
        // Both lists are split at commas from the default messages, the same texts that the
        // NamePatterns test checks, so the scanner treats volatile and ignored names as it would
        // with default options.
        m_options.volatileFiles.split(msg(MSG_DEFAULT_VOLATILE_FILES), ",");
        m_options.ignoredFiles.split(msg(MSG_DEFAULT_IGNORED_FILES), ",");
    }

    void clearProblems()
    {
        // Each problem is removed from the TC_PROBLEM count before it is deleted, so the count
        // stays balanced with the problems a run created.
        for (Problem* problem : m_problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
        m_problems.clear();
    }
};

class FileScannerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Deleting Orvane.ini in the program's data folder means every test begins with no
        // snapshot, so its first run records rather than compares.
        tstr settings;
        tjoinPath(tdataFolder(0), "Orvane.ini", settings);
        DeleteFileA(settings);
        m_main.reset(new TestMain);
        // An empty list clears the MonitoredFiles section left behind by any earlier test.
        setSpecs({});
    }
    void TearDown() override
    {
        // The scanner was built on a reference to *m_main, so it is destroyed first; the reverse
        // order would leave it pointing at a freed Main.
        m_scanner.reset();
        m_main.reset();
    }

    void setSpecs(const std::vector<std::string>& specs)
    {
        // The section is cleared, then each spec is written under a four-digit name in list order,
        // e.g. three specs become "0001", "0002" and "0003". The buffer of 8 holds four digits and
        // the terminator with room to spare.
        tProfile monitored(PF_INI, "MonitoredFiles", nullptr);
        monitored.clear();
        int number = 1;
        for (const std::string& spec : specs) {
            char name[8];
            snprintf(name, sizeof name, "%04d", number++);
            monitored.setString(name, spec.c_str());
        }
    }

    // One run of a new scanner; the problems it left belong to Main.
    const std::vector<Problem*>& scan(bool quick)
    {
        // Problems of the previous run are freed first, so the vector returned holds only what
        // this run reported. The reference aliases Main's vector: the next call empties it, so a
        // test that keeps results across runs copies them.
        m_main->clearProblems();
        // A fresh scanner for every run; reset destroys the previous one only after Main's
        // problems have been cleared.
        m_scanner.reset(new FileScanner(*m_main, quick));
        m_scanner->run();
        return m_main->m_problems;
    }

    // What the last run reported, for failure messages.
    std::string listed() const
    {
        // Each problem on its own line as "item: description", appended to a failed assertion to
        // show everything the run reported.
        std::string text;
        for (const Problem* problem : m_main->m_problems)
            text += std::string("\n  ") + problem->m_item.c_str() + ": " + problem->m_description.c_str();
        return text;
    }

    // The match is a case-sensitive substring of the item text, so a bare file name finds the
    // problem whatever folder prefix the item carries.
    std::vector<Problem*> about(const std::string& part) const
    {
        std::vector<Problem*> found;
        for (Problem* problem : m_main->m_problems)
            if (contains(problem->m_item, part))
                found.push_back(problem);
        return found;
    }

    bool apply(Problem* problem, int action)
    {
        // applyAction runs only when setAction accepts the action; a rejected action returns false
        // without touching the file or the snapshot. Both calls use the scanner of the last run,
        // so apply must follow a scan.
        return problem->setAction(action) && m_scanner->applyAction(problem);
    }

    // The name of a folder's snapshot key, and its path from the root.
    static std::string keyName(const std::string& folder)
    {
        // Backslashes become forward slashes, e.g. "C:\Temp\x" gives "C:/Temp/x". Key paths use
        // the backslash between subkeys, so the folder stays a single subkey name under its area.
        std::string name = longPath(folder);
        for (char& c : name)
            if (c == '\\')
                c = '/';
        return name;
    }
    static std::string folderKey(const char* area, const std::string& folder)
    {
        // For example, area "files" and folder "C:\Temp\x" give "files\C:/Temp/x".
        return std::string(area) + "\\" + keyName(folder);
    }

    // The entry text of `name` (unescaped) in the snapshot key, "<none>" when absent.
    static std::string entry(const std::string& key, const std::string& name)
    {
        tProfile profile(PF_INI | PF_READONLY, key.c_str(), nullptr);
        tstr escaped, text;
        // Names are stored escaped in the snapshot, so the plain name is passed through
        // FileInfo::entryName before the lookup; without this, names holding escaped characters
        // would always read as absent.
        FileInfo::entryName(name.c_str(), escaped);
        profile.getString(escaped, text, "<none>");
        return text.c_str();
    }

    std::unique_ptr<TestMain> m_main;
    std::unique_ptr<FileScanner> m_scanner;
};

// ---- Specs

TEST(FileSpec, ParsesFoldersFiltersAndFiles)
{
    // Each case gives a spec, whether parseFileSpec accepts it, and for accepted ones the expected
    // path and the directory and filtered flags. The table shows the rules: a trailing "\*" names
    // a folder, a trailing "%" after it sets filtered, and "$windows" in any letter case stands
    // for the Windows folder. "c:\a%" without "\*" is a file with that literal name. Rejected are
    // the characters | ? " < >, a wildcard anywhere but the whole last component, an unknown $
    // word, a relative path, a bare drive and the empty string.
    const std::string windows = windowsFolder();
    const struct {
        const char* spec;
        bool valid;
        std::string path;
        bool directory;
        bool filtered;
    } cases[] = {
        {"c:\\*", true, "c:", true, false},
        {"$windows\\*%", true, windows, true, true},
        {"$WINDOWS\\system32\\*%", true, windows + "\\system32", true, true},
        {"$windows\\system32\\drivers\\etc\\hosts", true, windows + "\\system32\\drivers\\etc\\hosts", false, false},
        {"$windows", true, windows, false, false},
        {"d:\\data\\*", true, "d:\\data", true, false},
        {"\\\\server\\share\\*", true, "\\\\server\\share", true, false},
        {"c:\\a%", true, "c:\\a%", false, false},
        {"c:\\a|b\\*", false, "", false, false},
        {"c:\\what?.exe", false, "", false, false},
        {"c:\\\"quoted\"", false, "", false, false},
        {"c:\\<x>\\*", false, "", false, false},
        {"c:\\x>", false, "", false, false},
        {"c:\\*.exe", false, "", false, false},
        {"c:\\*\\x", false, "", false, false},
        {"$windowsXP\\*", false, "", false, false},
        {"windows\\*", false, "", false, false},
        {"c:", false, "", false, false},
        {"", false, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        FileSpec spec;
        // ASSERT stops the whole test at the first case whose acceptance differs; rejected cases
        // check nothing further.
        ASSERT_EQ(parseFileSpec(c.spec, spec), c.valid);
        if (!c.valid)
            continue;
        EXPECT_STREQ(spec.path, c.path.c_str());
        EXPECT_EQ(spec.directory, c.directory);
        EXPECT_EQ(spec.filtered, c.filtered);
    }
}

TEST(NamePatterns, MatchAsTheWildcardMatchDoes)
{
    // Two lists come from the default messages; the third is made by hand with a catch-all "*", a
    // "?" pattern, an empty piece between two commas, and an upper-case name, so case and empty
    // pieces are covered.
    xstr_array ignored, volatileFiles, other;
    ignored.split(msg(MSG_DEFAULT_IGNORED_FILES), ",");
    volatileFiles.split(msg(MSG_DEFAULT_VOLATILE_FILES), ",");
    other.split("*,a?c.exe,*tmp*,,NAME.DLL,x*y", ",");
    const char* const names[] = {
        "notes.TXT", "readme.txt.exe", "Desktop.ini", "xdesktop.ini", "Perflib_Perfdata_409.dat",
        "perflib_perfdata_.DAT", "perflib_perfdat.dat", "a.h", "h", ".h", "x.hlp", "SHELLICONCACHE",
        "save2dsk.bin", "wpa.dbl", "wpa.dbl.bak", "abc.exe", "aXc.EXE", "ac.exe", "mytmpfile", "name.dll",
        "xanythingy", "xy", "yx", "", "win.ini", "kernel32.dll",
    };
    // The empty name and names differing from the patterns only in case are run through every
    // list.
    for (const xstr_array* list : {&ignored, &volatileFiles, &other}) {
        NamePatterns patterns;
        patterns.assign(*list);
        for (const char* name : names) {
            SCOPED_TRACE(name);
            bool expected = false;
            // The reference result is true when any single piece of the list matches through
            // twildcardMatch, so NamePatterns must agree with matching each piece in turn.
            for (int i = 0; i < list->count(); ++i)
                expected = expected || twildcardMatch(name, (*list)[i], true);
            EXPECT_EQ(patterns.matches(name), expected);
        }
    }
}

TEST_F(FileScannerTest, DefaultSpecsAreStoredOnlyIntoAnEmptyList)
{
    // Starts from an empty MonitoredFiles section, the only state in which the defaults are
    // written.
    setSpecs({});
    storeFileScannerDefaults();
    tProfile monitored(PF_INI | PF_READONLY, "MonitoredFiles", nullptr);
    const char* expected[] = {
        "c:\\*",
        "$windows\\*%",
        "$windows\\system32\\*%",
        "$windows\\system32\\drivers\\*%",
        "$windows\\system\\*%",
        "$windows\\system\\iosubsys\\*%",
        "$windows\\system\\vmm32\\*%",
        "$windows\\wininit.ini",
        "$windows\\system\\autoexec.nt",
        "$windows\\system\\config.nt",
        "$windows\\system32\\drivers\\etc\\hosts",
    };
    tstr name, spec;
    int count = 0;
    // The loop ends when enumValue finds no further value; the ASSERT_LT keeps expected[i] from
    // being read past its eleven entries if more values turn up.
    for (int i = 0; monitored.enumValue(i, name); ++i, ++count) {
        ASSERT_LT(i, 11);
        char expectedName[8];
        snprintf(expectedName, sizeof expectedName, "%04d", i + 1);
        EXPECT_STREQ(name, expectedName);
        monitored.getString(name, spec, "");
        EXPECT_STREQ(spec, expected[i]);
        FileSpec parsed;
        // Every default spec must also pass parseFileSpec, so no default can be reported as
        // malformed.
        EXPECT_TRUE(parseFileSpec(spec, parsed));
    }
    EXPECT_EQ(count, 11);
    // The reading handle is closed before setSpecs rewrites the section.
    monitored.close();

    // With one user spec present, storing the defaults again must leave only that single entry.
    setSpecs({"c:\\mine\\*"});
    storeFileScannerDefaults();
    tProfile mine(PF_INI | PF_READONLY, "MonitoredFiles", nullptr);
    EXPECT_TRUE(mine.enumValue(0, name));
    EXPECT_FALSE(mine.enumValue(1, name));
}

TEST_F(FileScannerTest, MigrationFromOldVersionsDropsTheOldSnapshot)
{
    const struct {
        const char* version;
        bool dropped;
    } cases[] = {{"1.10", true}, {"1.200", true}, {"1.500", false}, {"1.501", false}};
    // Each case writes both the old "directories" snapshot and the "files" key afresh, so a case
    // cannot pass because an earlier case already removed the old key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        {
            tProfile old(PF_INI, "directories\\c:/windows", nullptr);
            old.setString("a.exe", "1,a,b");
            tProfile files(PF_INI, "files", nullptr);
            files.setString("snapshotDate", "2006/03/05");
        }
        migrateFileSnapshot(c.version);
        tProfile root(PF_INI | PF_READONLY, nullptr, nullptr);
        // The old snapshot survives only for "1.500" and "1.501"; "files" must remain in every
        // case.
        EXPECT_EQ(root.hasSubkey("directories"), !c.dropped);
        EXPECT_TRUE(root.hasSubkey("files"));
    }
}

TEST_F(FileScannerTest, MalformedSpecsAreReportedOncePerRun)
{
    TempFolder folder("orvane_chkfile");
    writeFile(folder.file("a.exe"), "a");
    // Four specs the parser rejects, followed by one valid folder spec; the valid one must still
    // be scanned after them.
    const std::vector<std::string> bad = {"c:\\a|b\\*", "c:\\what?.exe", "c:\\\"quoted\"", "c:\\<x>\\*"};
    std::vector<std::string> specs = bad;
    specs.push_back(folder.path() + "\\*");
    setSpecs(specs);
    // Two runs show the report is neither suppressed after the first run nor doubled on the
    // second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto& problems = scan(true);
        ASSERT_EQ(problems.size(), bad.size()) << listed();
        for (size_t i = 0; i < bad.size(); ++i) {
            // Problems come in the order of the specs, each naming the spec text itself, with
            // message 20, PROBLEM_NEVER_NORMAL and the quick scan's area.
            EXPECT_STREQ(problems[i]->m_item, bad[i].c_str());
            EXPECT_STREQ(problems[i]->m_description, msg(20));
            EXPECT_EQ(problems[i]->m_flags, (unsigned)PROBLEM_NEVER_NORMAL);
            EXPECT_EQ(problems[i]->m_area, MSG_AREA_QUICK_FILE_SCAN);
        }
    }
    // The folder named after the bad specs was still recorded.
    EXPECT_NE(entry(folderKey("files", folder.path()), "a.exe"), "<none>");
}

// ---- Recording and comparing

TEST_F(FileScannerTest, AFirstRunRecordsSilentlyAndAQuickRunOpensNoUnchangedFile)
{
    TempFolder folder("orvane_chkfile");
    writeFile(folder.file("tool.exe"), "tool");
    writeFile(folder.file("lib.dll"), "library");
    writeFile(folder.file("locked.bin"), "locked later");
    CreateDirectoryA(folder.file("sub").c_str(), nullptr);
    // Covers a filtered temporary folder, the Windows folder, the single hosts file and drive C:
    // together, so the first run records several kinds of spec at once.
    setSpecs({folder.path() + "\\*%", "$windows\\*%", "$windows\\system32\\drivers\\etc\\hosts", "c:\\*"});

    // Nothing was recorded before, so this run reports nothing.
    EXPECT_TRUE(scan(true).empty()) << listed();
    unsigned recorded = m_scanner->count();
    std::string key = folderKey("files", folder.path());
    // A file's entry begins "1," and a folder's entry is "0".
    EXPECT_EQ(entry(key, "tool.exe").substr(0, 2), "1,");
    EXPECT_EQ(entry(key, "sub"), "0");
    // A single-file spec is recorded directly under the "files" key with the file's full path as
    // its name, not under a folder key.
    EXPECT_NE(entry("files", windowsFolder() + "\\system32\\drivers\\etc\\hosts"), "<none>");
    tProfile root(PF_INI | PF_READONLY, nullptr, nullptr);
    int total = 0;
    root.getInt("TotalNbFiles", &total, -1);
    // The run stores its count as TotalNbFiles.
    EXPECT_EQ(total, (int)recorded);
    root.close();

    // Nothing changed, so a second quick run and a deep run both report nothing, and the count is
    // the same.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_EQ(m_scanner->count(), recorded);
    EXPECT_TRUE(scan(false).empty()) << listed();

    // Nobody can read the file now; its times are those recorded.
    HANDLE lock = CreateFileA(folder.file("locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Share mode 0 means no other open of the file succeeds while this handle lives.
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The quick run stays silent because it compares recorded times, which still match, and has no
    // need to open the file.
    EXPECT_TRUE(scan(true).empty()) << listed();
    // The deep run reads content, so it alone finds the file unreadable: message 28, both low flag
    // bits set and the deep scan's area.
    const auto& deep = scan(false);
    ASSERT_EQ(deep.size(), 1u) << listed();
    EXPECT_EQ(deep[0]->m_helpTopic, HELP_FILE_UNREADABLE);
    EXPECT_STREQ(deep[0]->m_description, msg(28));
    EXPECT_EQ(deep[0]->m_flags & 3u, 3u);
    EXPECT_EQ(deep[0]->m_area, MSG_AREA_DEEP_FILE_SCAN);
    CloseHandle(lock);
    // Once the handle is closed the file reads again and matches its record.
    EXPECT_TRUE(scan(false).empty()) << listed();
}

TEST_F(FileScannerTest, ChangedTimesWithTheSameContentAreAbsorbedAndContentChangesReported)
{
    TempFolder folder("orvane_chkfile");
    std::string path = folder.file("doc.bin");
    writeFile(path, "version 1");
    setSpecs({folder.path() + "\\*"});
    // The first run records doc.bin.
    ASSERT_TRUE(scan(true).empty()) << listed();
    std::string key = folderKey("files", folder.path());
    std::string recorded = entry(key, "doc.bin");

    FILETIME later = writeTimeOf(path);
    // Adding 1 to the high word moves the write time forward by 2^32 units of 100 ns, about 429
    // seconds.
    later.dwHighDateTime += 1;
    ASSERT_TRUE(Restorer::setWriteTime(path, later));
    // The quick run sees new times, finds the content the same and updates the record silently.
    EXPECT_TRUE(scan(true).empty()) << listed();
    std::string absorbed = entry(key, "doc.bin");
    EXPECT_NE(absorbed, recorded);
    // Only the quick hash moved: same flags, same content hash.
    EXPECT_EQ(absorbed.substr(absorbed.rfind(',')), recorded.substr(recorded.rfind(',')));
    EXPECT_TRUE(scan(false).empty()) << listed();

    // writeFile changes the content and the write time together, so the quick run sees it as well
    // as the deep one.
    writeFile(path, "version 2");
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "deep");
        const auto& problems = scan(quick);
        ASSERT_EQ(problems.size(), 1u) << listed();
        EXPECT_EQ(problems[0]->m_helpTopic, HELP_FILE_MODIFIED);
        EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_FILE_CHANGED);
        EXPECT_STREQ(problems[0]->m_description, msg(27));
        EXPECT_STREQ(problems[0]->m_item, ("File " + path).c_str());
        // A changed file in a temporary folder offers Disable, Remove and Volatile.
        EXPECT_EQ(problems[0]->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    }
    Problem* modified = m_main->m_problems[0];
    // Confirm records the new state, so both later runs are silent.
    EXPECT_TRUE(apply(modified, ACTION_CONFIRM));
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_TRUE(scan(false).empty()) << listed();

    // Content changed behind unchanged times: only the deep scan sees it.
    FILETIME kept = writeTimeOf(path);
    writeFile(path, "version 3");
    ASSERT_TRUE(Restorer::setWriteTime(path, kept));
    EXPECT_TRUE(scan(true).empty()) << listed();
    // With the old time put back, only the deep run, which hashes the content, reports the change.
    EXPECT_EQ(scan(false).size(), 1u) << listed();
}

TEST_F(FileScannerTest, TheHostsFileIsComparedByContentInBothScans)
{
    std::string hosts = windowsFolder() + "\\system32\\drivers\\etc\\hosts";
    // Restorer puts the real hosts file's content and write time back when the test ends, whether
    // it passes or fails.
    Restorer restorer(hosts);
    setSpecs({"$windows\\system32\\drivers\\etc\\hosts"});
    ASSERT_TRUE(scan(true).empty()) << listed();

    FILETIME kept = writeTimeOf(hosts);
    // An extra line is appended and the write time set back, so only the content differs from the
    // record.
    writeFile(hosts, readFile(hosts) + "10.0.0.1 example.test\r\n");
    ASSERT_TRUE(Restorer::setWriteTime(hosts, kept));
    // Both scans report it, showing hosts is compared by content even in the quick run.
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "deep");
        const auto& problems = scan(quick);
        ASSERT_EQ(problems.size(), 1u) << listed();
        EXPECT_EQ(problems[0]->m_helpTopic, HELP_FILE_MODIFIED);
        EXPECT_STREQ(problems[0]->m_item, ("File " + hosts).c_str());
        EXPECT_STREQ(problems[0]->m_texts[FILE_TEXT_NAME], hosts.c_str());
        // The texts carry the full path of the file and "files", the area key under which
        // single-file specs are kept.
        EXPECT_STREQ(problems[0]->m_texts[FILE_TEXT_SNAPSHOT_KEY], "files");
    }
}

TEST_F(FileScannerTest, VolatileAndIgnoredNamesInTheWindowsFolder)
{
    Leftovers leftovers;
    const std::string windows = windowsFolder();
    // All three files are given to Leftovers before they exist, so they are removed even when an
    // assertion ends the test early.
    const std::string log = leftovers.add(windows + "\\" + uniqueName("test", ".log"));
    const std::string text = leftovers.add(windows + "\\" + uniqueName("test", ".txt"));
    const std::string rootText = leftovers.add("C:\\" + uniqueName("test", ".txt"));
    setSpecs({"$windows\\*%", "c:\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    std::string key = folderKey("files", windows);

    writeFile(log, "first line\r\n");
    const auto& created = scan(true);
    ASSERT_EQ(created.size(), 1u) << listed();
    EXPECT_EQ(created[0]->m_helpTopic, HELP_FILE_CREATED);
    EXPECT_EQ(created[0]->m_kind, (unsigned)KIND_FILE_NEW);
    EXPECT_STREQ(created[0]->m_description, msg(26));
    // The .log name is marked volatile by the state number of the report.
    EXPECT_EQ(created[0]->m_numbers[FILE_NUMBER_STATE], FILE_STATE_VOLATILE);
    EXPECT_TRUE(apply(created[0], ACTION_CONFIRM));
    // After Confirm a volatile file is recorded with the entry "5" alone, without times or hash.
    EXPECT_EQ(entry(key, uniqueName("test", ".log")), "5");

    writeFile(log, "first line\r\nsecond line\r\n");
    // Once recorded as volatile, further changes to the .log go unreported by both quick and deep
    // runs.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_TRUE(scan(false).empty()) << listed();
    unsigned counted = m_scanner->count();

    writeFile(text, "ignored");
    // A .txt in the Windows folder is ignored: it is neither reported, nor counted, nor recorded.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_EQ(m_scanner->count(), counted);
    EXPECT_EQ(entry(key, uniqueName("test", ".txt")), "<none>");

    writeFile(rootText, "not ignored at the root");
    // The same kind of name at the root of C: is not ignored: it is reported as new with state 0.
    const auto& root = scan(true);
    ASSERT_EQ(root.size(), 1u) << listed();
    EXPECT_EQ(root[0]->m_helpTopic, HELP_FILE_CREATED);
    // Compared without regard to case, since the reported path's letter case may differ from the
    // one built here.
    EXPECT_EQ(_stricmp(root[0]->m_texts[FILE_TEXT_PATH], rootText.c_str()), 0) << root[0]->m_texts[FILE_TEXT_PATH].c_str();
    EXPECT_EQ(root[0]->m_numbers[FILE_NUMBER_STATE], 0);
}

TEST_F(FileScannerTest, ANewFolderInSystem32IsReportedOnceWithoutItsFiles)
{
    Leftovers leftovers;
    const std::string system32 = windowsFolder() + "\\system32";
    const std::string folder = system32 + "\\" + uniqueName("test", "");
    // Made in the real system folder, which the scanner watches on 64-bit
    // Windows whatever the build.
    const std::string made = leftovers.add(nativePath(folder));
    setSpecs({"$windows\\system32\\*%"});
    ASSERT_TRUE(scan(true).empty()) << listed();

    // The folder and a file inside it appear together after the recording run.
    ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
    writeFile(made + "\\inner.exe", "inner");
    const auto& problems = scan(true);
    // Exactly one problem: the new folder, whose inner file is not reported.
    ASSERT_EQ(problems.size(), 1u) << listed();
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_DIRECTORY_CREATED);
    EXPECT_EQ(problems[0]->m_kind, (unsigned)KIND_FILE_NEW);
    EXPECT_STREQ(problems[0]->m_description, msg(29));
    // The item names the folder by its path under the Windows folder, not by the native path it
    // was made through.
    EXPECT_STREQ(problems[0]->m_item, ("Directory " + folder).c_str());
    EXPECT_EQ(problems[0]->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    EXPECT_TRUE(apply(problems[0], ACTION_CONFIRM));
    // A confirmed folder is recorded in its parent's key with the entry "0".
    EXPECT_EQ(entry(folderKey("files", system32), uniqueName("test", "")), "0");

    EXPECT_TRUE(scan(true).empty()) << listed();
    // Its files were never looked at.
    tProfile files(PF_INI | PF_READONLY, "files", nullptr);
    // No subkey was made for the new folder, so its contents were never recorded.
    EXPECT_FALSE(files.hasSubkey(keyName(folder).c_str()));
}

// ---- Deleted files

TEST_F(FileScannerTest, DeletedEntriesAreForgottenOrReportedAndVolatileKeepsThem)
{
    TempFolder folder("orvane_chkfile");
    writeFile(folder.file("a.exe"), "a");
    writeFile(folder.file("b.exe"), "b");
    CreateDirectoryA(folder.file("sub").c_str(), nullptr);
    setSpecs({folder.path() + "\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    std::string key = folderKey("files", folder.path());

    DeleteFileA(folder.file("a.exe").c_str());
    // With monitorDeletedFiles at its default, a gone file is dropped from the record without a
    // report.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_EQ(entry(key, "a.exe"), "<none>");

    m_main->m_options.monitorDeletedFiles = true;
    DeleteFileA(folder.file("b.exe").c_str());
    RemoveDirectoryA(folder.file("sub").c_str());
    // With monitoring on, both the deleted file and the deleted folder are reported, with messages
    // 143 and 145.
    scan(true);
    ASSERT_EQ(m_main->m_problems.size(), 2u) << listed();
    auto file = about(folder.file("b.exe"));
    auto directory = about(folder.file("sub"));
    ASSERT_EQ(file.size(), 1u);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(file[0]->m_helpTopic, HELP_FILE_DELETED);
    EXPECT_STREQ(file[0]->m_description, msg(143));
    // A deleted file offers only Volatile.
    EXPECT_EQ(file[0]->m_flags, (unsigned)PROBLEM_CAN_BE_VOLATILE);
    EXPECT_EQ(directory[0]->m_helpTopic, HELP_DIRECTORY_DELETED);
    EXPECT_STREQ(directory[0]->m_description, msg(145));
    EXPECT_STREQ(directory[0]->m_item, ("Directory " + folder.file("sub")).c_str());

    // Volatile keeps the gone file's record, now beginning "17,"; Confirm on the folder removes
    // its record.
    EXPECT_TRUE(apply(file[0], ACTION_VOLATILE));
    EXPECT_TRUE(apply(directory[0], ACTION_CONFIRM));
    EXPECT_EQ(entry(key, "sub"), "<none>");
    std::string kept = entry(key, "b.exe");
    EXPECT_EQ(kept.substr(0, 3), "17,");
    // Whether monitoring is on or off, the kept record is left as it is and nothing is reported.
    for (bool monitor : {true, false, true}) {
        m_main->m_options.monitorDeletedFiles = monitor;
        EXPECT_TRUE(scan(true).empty()) << listed();
        EXPECT_EQ(entry(key, "b.exe"), kept);
    }
}

// A folder listing as many names as it has records is no proof that none
// went: one may have taken another's place.
TEST_F(FileScannerTest, AFileInThePlaceOfAnotherIsSeenNewAndTheOtherGone)
{
    TempFolder folder("orvane_chkfile");
    writeFile(folder.file("a.exe"), "a");
    writeFile(folder.file("b.exe"), "b");
    setSpecs({folder.path() + "\\*"});
    // Two files are recorded; one is then removed and another made, so the folder again holds two
    // names.
    ASSERT_TRUE(scan(true).empty()) << listed();
    m_main->m_options.monitorDeletedFiles = true;
    DeleteFileA(folder.file("b.exe").c_str());
    writeFile(folder.file("c.exe"), "c");
    scan(true);
    ASSERT_EQ(m_main->m_problems.size(), 2u) << listed();
    auto gone = about(folder.file("b.exe"));
    auto added = about(folder.file("c.exe"));
    ASSERT_EQ(gone.size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(gone[0]->m_helpTopic, HELP_FILE_DELETED);
    EXPECT_EQ(added[0]->m_helpTopic, HELP_FILE_CREATED);
}

// A folder's files may bear the names of the values the area keeps for
// itself: they are files like any other, and seen gone.
TEST_F(FileScannerTest, FilesNamedLikeTheAreasOwnValuesAreSeenGone)
{
    TempFolder folder("orvane_chkfile");
    const char* const names[] = {"snapshotDate", "layout", "realSystemFolder"};
    // Each file holds its own name as content; only the names matter here.
    for (const char* name : names)
        writeFile(folder.file(name), name);
    setSpecs({folder.path() + "\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    m_main->m_options.monitorDeletedFiles = true;
    for (const char* name : names)
        DeleteFileA(folder.file(name).c_str());
    scan(true);
    // All three are reported gone, none is mistaken for the area's own values.
    EXPECT_EQ(m_main->m_problems.size(), 3u) << listed();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto gone = about(folder.file(name));
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0]->m_helpTopic, HELP_FILE_DELETED);
    }
}

// A folder is one folder however its spec names it: by its short name, or
// in other letter cases, its records and reports are those of its long name.
TEST_F(FileScannerTest, AFolderNamedByItsShortNameOrInOtherCaseKeepsItsRecords)
{
    // The space in the folder name makes its short 8.3 name differ from the long one.
    TempFolder folder("orvane_chkfile long name");
    writeFile(folder.file("tool.exe"), "tool");
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(folder.c_str(), shortPath, sizeof shortPath);
    ASSERT_TRUE(length > 0 && length < sizeof shortPath);
    // Without a "~" the short name is the long name, and there is nothing to test.
    if (strchr(shortPath, '~') == nullptr)
        GTEST_SKIP() << "no short names on this volume: " << shortPath;
    // The spec names the folder by its short path, yet the record must appear under the key of the
    // long path.
    setSpecs({std::string(shortPath) + "\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    std::string key = folderKey("files", folder.path());
    EXPECT_EQ(entry(key, "tool.exe").substr(0, 2), "1,");

    writeFile(folder.file("new.exe"), "new");
    auto problems = scan(true);
    ASSERT_EQ(problems.size(), 1u) << listed();
    // The report names the file by the long path.
    EXPECT_TRUE(contains(problems[0]->m_item, folder.file("new.exe"))) << problems[0]->m_item.c_str();
    EXPECT_TRUE(apply(problems[0], ACTION_CONFIRM));

    m_main->m_options.monitorDeletedFiles = true;
    std::string upper = folder.path();
    // Uppercases the path in place, so the same folder is then named in another letter case.
    CharUpperA(&upper[0]);
    // Deleted-file reports are on, so a record kept under another key would show up as gone; runs
    // with the upper-case and then the original spelling must both be silent.
    for (const std::string& path : {upper, folder.path()}) {
        setSpecs({path + "\\*"});
        EXPECT_TRUE(scan(true).empty()) << path << ": " << listed();
        EXPECT_EQ(entry(key, "new.exe").substr(0, 2), "1,");
    }
}

// ---- The startup folder: a shortcut through its life

TEST_F(FileScannerTest, AStartupShortcutIsReportedDisabledEnabledAndRemoved)
{
    Leftovers leftovers;
    // The startup folder is watched without any MonitoredFiles spec; SetUp left the list empty.
    const std::string startup = userStartupFolder();
    ASSERT_FALSE(startup.empty());
    const std::string name = uniqueName("startup", ".lnk");
    // Both the shortcut and its disabled name go to Leftovers, so whichever name the file ends
    // with is removed.
    const std::string path = leftovers.add(startup + "\\" + name);
    const std::string disabled = leftovers.add(path + ".orvane_disabled");
    const std::string notepad = windowsFolder() + "\\notepad.exe";
    const std::string key = folderKey("startupFolders", startup);
    ASSERT_TRUE(scan(true).empty()) << listed();

    // New.
    ASSERT_TRUE(makeShortcut(path, notepad, "a&b,c", windowsFolder()));
    auto problems = scan(true);
    ASSERT_EQ(problems.size(), 1u) << listed();
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_FILE_CREATED);
    EXPECT_EQ(problems[0]->m_area, MSG_AREA_STARTUP_FOLDERS);
    // The item gives the file name, its path, the target, the arguments and the working directory.
    EXPECT_STREQ(problems[0]->m_item, ("Shortcut " + name + " (" + path + ") " + notepad + " a&b,c; working dir=" +
                                       windowsFolder())
                                          .c_str());
    EXPECT_TRUE(apply(problems[0], ACTION_CONFIRM));
    // The record is "9,0,", then target, arguments and working directory, separated by commas.
    // Inside the arguments "&" is stored as "&amp;" and "," as "&#44;", so the comma in "a&b,c"
    // cannot split the record.
    EXPECT_EQ(entry(key, name), "9,0," + notepad + ",a&amp;b&#44;c," + windowsFolder());
    EXPECT_TRUE(scan(true).empty()) << listed();

    // Arguments changed.
    ASSERT_TRUE(makeShortcut(path, notepad, "/changed", windowsFolder()));
    problems = scan(true);
    ASSERT_EQ(problems.size(), 1u) << listed();
    Problem* changed = problems[0];
    EXPECT_EQ(changed->m_helpTopic, HELP_FILE_MODIFIED);
    EXPECT_STREQ(changed->m_description,
                 ("Shortcut is now running " + notepad + " /changed; working dir=" + windowsFolder()).c_str());
    // The item still shows the old arguments; the description gives the new ones.
    EXPECT_TRUE(contains(changed->m_item, " a&b,c;"));

    // Disable: the file takes the marker, its record follows, nothing to report.
    EXPECT_TRUE(apply(changed, ACTION_DISABLE));
    // Disable renames the file by appending ".orvane_disabled", and the problem's path text
    // follows the rename.
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(fileExists(disabled));
    EXPECT_STREQ(changed->m_texts[FILE_TEXT_PATH], disabled.c_str());
    // The review's row names the file by its new name.
    EXPECT_TRUE(contains(changed->m_item, disabled)) << changed->m_item.c_str();
    // The record moves to the new name with the same fields, so the next run reports nothing.
    EXPECT_EQ(entry(key, name), "<none>");
    EXPECT_EQ(entry(key, name + ".orvane_disabled"), "9,0," + notepad + ",/changed," + windowsFolder());
    EXPECT_TRUE(scan(true).empty()) << listed();

    // Enable, from the startup review, which lists every startup item.
    m_main->m_options.review = true;
    problems = scan(true);
    auto listedDisabled = about(name);
    ASSERT_EQ(listedDisabled.size(), 1u) << listed();
    Problem* review = listedDisabled[0];
    EXPECT_EQ(review->m_helpTopic, HELP_FILE_REVIEW);
    EXPECT_STREQ(review->m_item, ("Shortcut " + name + " (" + path + ")").c_str());
    // The review row is flagged unchanged and disabled and still offers Disable and Remove.
    EXPECT_EQ(review->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED |
                                          PROBLEM_DISABLED));
    // An item already disabled cannot be disabled again.
    EXPECT_FALSE(review->setAction(ACTION_DISABLE));
    // Enable strips the marker, and the record moves back to the original name.
    EXPECT_TRUE(apply(review, ACTION_ENABLE));
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(disabled));
    EXPECT_EQ(entry(key, name + ".orvane_disabled"), "<none>");
    EXPECT_NE(entry(key, name), "<none>");
    m_main->m_options.review = false;
    EXPECT_TRUE(scan(true).empty()) << listed();

    // Remove: to the recycle bin, and out of the snapshot.
    m_main->m_options.review = true;
    scan(true);
    listedDisabled = about(name);
    ASSERT_EQ(listedDisabled.size(), 1u) << listed();
    // Remove takes the shortcut out of its folder and its record out of the snapshot.
    EXPECT_TRUE(apply(listedDisabled[0], ACTION_REMOVE));
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(entry(key, name), "<none>");
    m_main->m_options.review = false;
    EXPECT_TRUE(scan(true).empty()) << listed();
}

TEST_F(FileScannerTest, AFailedRenameIsShownAndLeavesTheRecord)
{
    Leftovers leftovers;
    TempFolder folder("orvane_chkfile");
    std::string path = folder.file("busy.exe");
    // The disabled name is given to Leftovers in case the rename does succeed.
    leftovers.add(path + ".orvane_disabled");
    setSpecs({folder.path() + "\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    writeFile(path, "busy");
    const auto& problems = scan(true);
    ASSERT_EQ(problems.size(), 1u) << listed();

    // This handle lacks FILE_SHARE_DELETE, so renaming the file fails while it is open.
    HANDLE busy = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    Ui ui;
    // A real Ui is the user port so the failure is shown in a dialog, which DialogAnswerer answers
    // with IDOK.
    m_main->setUserPort(&ui);
    DialogAnswerer answerer({IDOK});
    EXPECT_FALSE(apply(problems[0], ACTION_DISABLE));
    answerer.finish();
    // The user port is cleared before the Ui on the stack goes out of scope.
    m_main->setUserPort(nullptr);
    CloseHandle(busy);
    // Exactly one dialog, naming the rename that failed; the file keeps its name and the problem
    // keeps the old path.
    ASSERT_EQ(answerer.answered(), 1);
    EXPECT_TRUE(contains(answerer.texts()[0].c_str(), "Failed to rename " + path));
    EXPECT_TRUE(fileExists(path));
    EXPECT_STREQ(problems[0]->m_texts[FILE_TEXT_PATH], path.c_str());
}

TEST_F(FileScannerTest, AnIncompleteRunKeepsTheTotal)
{
    TempFolder folder("orvane_chkfile");
    writeFile(folder.file("a.exe"), "a");
    setSpecs({folder.path() + "\\*"});
    scan(true);
    int first = (int)m_scanner->count();
    writeFile(folder.file("b.exe"), "b");
    // An incomplete run must not overwrite the stored total, although b.exe has been added.
    m_main->m_incomplete = true;
    scan(true);
    tProfile root(PF_INI | PF_READONLY, nullptr, nullptr);
    int total = 0;
    root.getInt("TotalNbFiles", &total, -1);
    EXPECT_EQ(total, first);
    // The scanner's total() reports the stored total from the first run.
    EXPECT_EQ(m_scanner->total(), first);
}

}  // namespace

// ---- 64-bit Windows: the real system folder and SysWOW64

class SystemFoldersTest : public FileScannerTest {
protected:
    void SetUp() override
    {
        FileScannerTest::SetUp();
        // The same folder name is used under the system folder and SysWOW64.
        m_name = uniqueName("wow", "");
        m_real = std::string(WU_getSystemDirectory()) + "\\" + m_name;
        m_wow = std::string(WU_getSysWow64Directory()) + "\\" + m_name;
    }
    // Both folders with a file each, watched through the system folder's spec.
    void makeFolders()
    {
        // Each folder goes to Leftovers before it is made, so it is removed even when the test
        // stops early. The real folder is made through its native path.
        ASSERT_TRUE(CreateDirectoryA(m_leftovers.add(nativePath(m_real)).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(m_leftovers.add(m_wow).c_str(), nullptr));
        writeFile(nativePath(m_real) + "\\old64.dll", "old 64");
        writeFile(m_wow + "\\old32.dll", "old 32");
        // Only the system folder's spec is given; the runs watch the SysWOW64 folder under it too.
        setSpecs({"$windows\\system32\\" + m_name + "\\*%"});
    }
    // The area's subkey whose name ends with `tail` ("" when none).
    std::string folderKeyEndingWith(const std::string& tail) const
    {
        // Subkeys of "files" are compared with the tail without regard to case; the first match is
        // returned, or "" when none matches.
        tProfile files(PF_INI | PF_READONLY, "files", nullptr);
        tstr name;
        for (int i = 0; files.enumSubkey(i, name); ++i) {
            std::string text = name.c_str();
            if (text.size() >= tail.size() &&
                lstrcmpiA(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0)
                return text;
        }
        return "";
    }

    Leftovers m_leftovers;
    std::string m_name, m_real, m_wow;
};

TEST_F(SystemFoldersTest, OnWindows64NewFilesInTheRealSystemFolderAndInSysWow64AreReported)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one system folder";
    makeFolders();
    // The first run records both folders silently.
    ASSERT_TRUE(scan(true).empty()) << listed();

    writeFile(nativePath(m_real) + "\\new64.dll", "new 64");
    writeFile(m_wow + "\\new32.dll", "new 32");
    scan(true);
    ASSERT_EQ(m_main->m_problems.size(), 2u) << listed();
    // Each new file is reported by its own folder's path.
    auto real = about("File " + m_real + "\\new64.dll");
    auto wow = about("File " + m_wow + "\\new32.dll");
    ASSERT_EQ(real.size(), 1u) << listed();
    ASSERT_EQ(wow.size(), 1u) << listed();
    EXPECT_EQ(real[0]->m_helpTopic, HELP_FILE_CREATED);
    EXPECT_EQ(wow[0]->m_helpTopic, HELP_FILE_CREATED);

    // Disable renames the real file, not its namesake in SysWOW64.
    writeFile(m_wow + "\\new64.dll", "a namesake");
    EXPECT_TRUE(apply(real[0], ACTION_DISABLE));
    // The real file is gone under its old name, its disabled copy holds its content, and the
    // namesake is untouched.
    EXPECT_EQ(GetFileAttributesA((nativePath(m_real) + "\\new64.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(readFile(nativePath(m_real) + "\\new64.dll.orvane_disabled"), "new 64");
    EXPECT_EQ(readFile(m_wow + "\\new64.dll"), "a namesake");
    DeleteFileA((m_wow + "\\new64.dll").c_str());
    // After confirming the other report the next run is silent.
    EXPECT_TRUE(apply(wow[0], ACTION_CONFIRM));
    EXPECT_TRUE(scan(true).empty()) << listed();
}

// A snapshot made by the 32-bit program before: under the system folder's
// name it recorded what it saw there, SysWOW64's files.
TEST_F(SystemFoldersTest, OnWindows64AnUpgradeFromTheFormerLayoutReportsNothingNew)
{
    if (!WU_is64BitWindows())
        GTEST_SKIP() << "32-bit Windows has one system folder";
    makeFolders();
    ASSERT_TRUE(scan(true).empty()) << listed();
    // The first run made a key for each folder; their names end with "system32/" and "syswow64/"
    // followed by the folder name.
    std::string realKey = folderKeyEndingWith("system32/" + m_name);
    std::string wowKey = folderKeyEndingWith("syswow64/" + m_name);
    ASSERT_NE(realKey, "");
    ASSERT_NE(wowKey, "");
    EXPECT_NE(entry("files\\" + realKey, "old64.dll"), "<none>");
    EXPECT_NE(entry("files\\" + wowKey, "old32.dll"), "<none>");
    {
        // Rebuilds the former layout: the system folder's key takes the SysWOW64 records, the
        // SysWOW64 key and the "realSystemFolder" value are removed.
        tProfile files(PF_INI, "files", nullptr);
        ASSERT_TRUE(files.deleteKey(realKey.c_str(), true));
        tProfile from(files, wowKey.c_str());
        tProfile to(files, realKey.c_str());
        ASSERT_TRUE(to.copyKey(from));
        ASSERT_TRUE(files.deleteKey(wowKey.c_str(), true));
        ASSERT_TRUE(files.deleteValue("realSystemFolder"));
    }
    // Confirms the faked layout: the system folder's key now holds old32.dll.
    EXPECT_EQ(entry("files\\" + realKey, "old32.dll").substr(0, 2), "1,");

    // The upgrade run reports nothing. It rebuilds the system folder's key from the real folder
    // (old64 in, old32 out) and records SysWOW64 under its own key.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_NE(entry("files\\" + realKey, "old64.dll"), "<none>");
    EXPECT_EQ(entry("files\\" + realKey, "old32.dll"), "<none>");
    EXPECT_NE(entry("files\\" + wowKey, "old32.dll"), "<none>");
    EXPECT_TRUE(scan(true).empty()) << listed();
}

// ---- new[] at a page end
//
// A pattern list is split into copies that new[] makes (xstr_array, through
// tstrdup). While a PageEndNew is switched on, new[] places each block at the
// end of a page of its own, followed by an inaccessible page. A read past a
// block faults there; the pool notes it, opens that page (it reads as zeros)
// and lets the read go on, so the test fails instead of the program crashing.

namespace {

class PageEndNew {
public:
    // Reserves and commits 2 × PAGES pages; page 2i holds block i and page 2i+1, its guard, is
    // made inaccessible. With 4096-byte pages, block 0 ends at offset 4096, where guard 0 begins.
    PageEndNew() : m_taken(0), m_on(false), m_readPast(false)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = (char*)VirtualAlloc(nullptr, 2 * m_page * PAGES, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        for (int i = 0; m_base != nullptr && i < PAGES; ++i) {
            DWORD old;
            VirtualProtect(guardPage(i), m_page, PAGE_NOACCESS, &old);
        }
        // The pool becomes visible to new[] and to the fault handler before the handler is added.
        s_current = this;
        // The first argument 1 puts the handler ahead of others, so it sees a read past a block
        // before any other handler does.
        m_handler = AddVectoredExceptionHandler(1, &PageEndNew::onFault);
    }
    ~PageEndNew()
    {
        // The handler goes before the memory it inspects is freed.
        RemoveVectoredExceptionHandler(m_handler);
        s_current = nullptr;
        VirtualFree(m_base, 0, MEM_RELEASE);
    }

    // The pool new[] takes from while it is on; null when none lives.
    static PageEndNew* current() { return s_current; }
    void switchOn(bool on) { m_on = on; }
    int taken() const { return m_taken; }
    bool readPast() const { return m_readPast; }

    // A page-end block, null when the pool is off or spent.
    void* take(size_t size)
    {
        // Returns null when the pool is off, never got its memory, the size is zero or over one
        // page, or all PAGES blocks are taken; new[] then falls back to malloc.
        if (!m_on || m_base == nullptr || size == 0 || size > m_page || m_taken == PAGES)
            return nullptr;
        // The block ends exactly where guard page m_taken begins. With 4096-byte pages, take(10)
        // for block 0 starts at offset 4086, so byte 10, the first one past the block, is on the
        // guard page.
        return guardPage(m_taken++) - size;
    }
    bool holds(const void* block) const
    {
        const char* p = (const char*)block;
        // True for any address in the whole region, guard pages included, so delete[] can tell
        // pool blocks from malloc blocks.
        return m_base != nullptr && p >= m_base && p < m_base + 2 * m_page * PAGES;
    }

private:
    enum { PAGES = 4 };
    PageEndNew(const PageEndNew&);
    // Guard page i sits at offset (2i+1) pages, e.g. guard 1 at three pages.
    char* guardPage(int i) const { return m_base + (2 * i + 1) * m_page; }

    static LONG WINAPI onFault(EXCEPTION_POINTERS* pointers)
    {
        PageEndNew* pool = s_current;
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        // Only reads: a write would fault again on the opened page.
        if (pool == nullptr || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
            record->NumberParameters < 2 || record->ExceptionInformation[0] != 0)
            return EXCEPTION_CONTINUE_SEARCH;
        // For an access violation, ExceptionInformation[1] holds the faulting address, and a zero
        // in ExceptionInformation[0] marks a read.
        const char* address = (const char*)record->ExceptionInformation[1];
        // Only guard pages of blocks handed out are opened; a fault anywhere else goes on to other
        // handlers.
        for (int i = 0; i < pool->m_taken; ++i) {
            char* guard = pool->guardPage(i);
            if (address >= guard && address < guard + pool->m_page) {
                DWORD old;
                // Read-only access lets the faulting read be retried; the newly committed page
                // reads as zeros. The fault is noted in m_readPast.
                VirtualProtect(guard, pool->m_page, PAGE_READONLY, &old);
                pool->m_readPast = true;
                // Execution resumes at the faulting instruction, which now succeeds.
                return EXCEPTION_CONTINUE_EXECUTION;
            }
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    // The one pool alive, set by the constructor and cleared by the destructor; new[] and the
    // fault handler both read it.
    static PageEndNew* s_current;
    char* m_base;
    size_t m_page;
    void* m_handler;
    int m_taken;
    bool m_on;
    bool m_readPast;
};

PageEndNew* PageEndNew::s_current = nullptr;

} // namespace

// Replaces the global array new for the whole test program. A live, switched-on pool serves first;
// otherwise malloc, where a size of 0 is raised to 1 so even an empty request yields a distinct
// pointer, and failure throws std::bad_alloc.
void* operator new[](size_t size)
{
    if (PageEndNew* pool = PageEndNew::current())
        if (void* block = pool->take(size))
            return block;
    if (void* block = malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept
{
    // A block from the live pool is not freed on its own; its pages go back when the pool is
    // destroyed. Any other block, and null, goes to free.
    PageEndNew* pool = PageEndNew::current();
    if (pool != nullptr && pool->holds(block))
        return;
    free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    // The sized form forwards, so both forms treat pool blocks alike.
    operator delete[](block);
}

// ---- Smaller faults

// An empty piece is no pattern: nothing of it is read, not even the byte
// after its terminator, which for the last piece lies past the copy.
TEST_F(FileScannerTest, APatternListEndingWithACommaMatchesNoEmptyPattern)
{
    // Lists with an empty last piece, two empty pieces at the end, and an empty first piece.
    for (const char* list : {"*.log,", "*.log,,", ",*.log"}) {
        // The pool outlives the list, whose copies go back to it.
        PageEndNew pool;
        // Declared after the pool, so it is destroyed first, while the pool can still recognize
        // its copies in delete[].
        xstr_array patterns;
        pool.switchOn(true);
        patterns.split(list, ",");
        pool.switchOn(false);
        // Checks that the split still allocates through new[]; otherwise the guard pages would
        // catch nothing and the test would pass for nothing.
        ASSERT_EQ(pool.taken(), 2) << "the split copies no longer come from new[]";
        NamePatterns names;
        names.assign(patterns);
        // A read past a copy would have set readPast through the fault handler.
        EXPECT_FALSE(pool.readPast()) << list;
        EXPECT_TRUE(names.matches("a.log")) << list;
        EXPECT_FALSE(names.matches("a.exe")) << list;
    }
}

TEST_F(FileScannerTest, AFileInAFolderNamedWithTheMarkerIsDisabledAndEnabled)
{
    TempFolder base("orvane_chkfile");
    // The folder itself carries the disabled marker in its name.
    const std::string folder = base.file("old.orvane_disabled");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    writeFile(folder + "\\tool.exe", "tool");
    setSpecs({folder + "\\*"});
    ASSERT_TRUE(scan(true).empty()) << listed();
    writeFile(folder + "\\new.exe", "new");
    scan(true);
    auto found = about(folder + "\\new.exe");
    ASSERT_EQ(found.size(), 1u) << listed();
    // A file inside such a folder is not taken for a disabled one.
    EXPECT_EQ(found[0]->m_flags & PROBLEM_DISABLED, 0u);
    EXPECT_TRUE(apply(found[0], ACTION_DISABLE));
    // Disable appends the marker to the file's own name.
    EXPECT_EQ(readFile(folder + "\\new.exe.orvane_disabled"), "new");
    // Sets the flag by hand, so that Enable is offered as after a Disable.
    found[0]->m_flags |= PROBLEM_DISABLED;
    EXPECT_TRUE(apply(found[0], ACTION_ENABLE));
    // Enable strips only the file's own marker; the folder keeps its name.
    EXPECT_EQ(readFile(folder + "\\new.exe"), "new");
    RemoveDirectoryA(folder.c_str());
}

// Deleted entries reported while the area is recorded are taken in at once;
// the entry after each must not be skipped.
TEST_F(FileScannerTest, EveryDeletedEntryIsTakenInWhileTheAreaIsRecorded)
{
    TempFolder folder("orvane_chkfile");
    // The spec is set, but nothing was recorded, so the next run records the folder.
    setSpecs({folder.path() + "\\*"});
    {
        // Four records written by hand for files that do not exist.
        tProfile key(PF_INI, folderKey("files", folder.path()).c_str(), nullptr);
        for (const char* name : {"a.exe", "b.exe", "c.exe", "d.exe"})
            key.setString(name, "1,1,da39a3ee5e6b4b0d3255bfef95601890afd80709");
    }
    writeFile(folder.file("keep.exe"), "keep");
    m_main->m_options.monitorDeletedFiles = true;
    // The area is being recorded in this run, so the four gone entries are taken in at once, even
    // with deleted-file monitoring on.
    scan(true);
    EXPECT_TRUE(m_main->m_problems.empty()) << listed();
    for (const char* name : {"a.exe", "b.exe", "c.exe", "d.exe"})
        EXPECT_EQ(entry(folderKey("files", folder.path()), name), "<none>") << name;
    EXPECT_NE(entry(folderKey("files", folder.path()), "keep.exe"), "<none>");
}

// ---- Folders first watched by a later layout

namespace {

const char* const USER_SHELL_FOLDERS =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points the user's startup folder ("User Shell Folders", as Explorer's
// settings do) somewhere else for the test; "Shell Folders" stays.
class RedirectedStartup {
public:
    // Saves the current "Startup" value of "User Shell Folders", its type and its bytes, when it
    // has one, and then writes the target in its place.
    explicit RedirectedStartup(const std::string& target) : m_saved(false), m_type(REG_NONE)
    {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        char data[MAX_PATH * 2];
        DWORD size = sizeof data;
        // The buffer holds MAX_PATH * 2 bytes; the exact bytes and type are kept so the destructor
        // can restore them unchanged.
        if (RegQueryValueExA(key, "Startup", nullptr, &m_type, (BYTE*)data, &size) == ERROR_SUCCESS) {
            m_data.assign(data, size);
            m_saved = true;
        }
        // Written as REG_EXPAND_SZ with the terminator counted, so an environment reference such
        // as %TEMP% in the target stays unexpanded for the reader to expand.
        EXPECT_EQ(RegSetValueExA(key, "Startup", 0, REG_EXPAND_SZ, (const BYTE*)target.c_str(),
                                 (DWORD)target.size() + 1),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ~RedirectedStartup()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        // Puts back the saved value, or removes the value when there had been none.
        if (m_saved)
            RegSetValueExA(key, "Startup", 0, m_type, (const BYTE*)m_data.data(), (DWORD)m_data.size());
        else
            RegDeleteValueA(key, "Startup");
        RegCloseKey(key);
    }

private:
    bool m_saved;
    DWORD m_type;
    std::string m_data;
};

std::string expanded(const std::string& text)
{
    char path[MAX_PATH];
    // Expands environment references such as %TEMP%; the result is limited to MAX_PATH characters.
    ExpandEnvironmentStringsA(text.c_str(), path, sizeof path);
    return path;
}

void dropLayout(const char* area)
{
    // Removing an area's "layout" value makes its snapshot look as if an earlier layout wrote it.
    tProfile profile(PF_INI, area, nullptr);
    profile.deleteValue("layout");
}

} // namespace

TEST_F(FileScannerTest, ARedirectedStartupFolderIsWatchedWhereItReallyIs)
{
    Leftovers leftovers;
    // The setting keeps %TEMP% unexpanded, so the scanner must expand it to find the folder.
    const std::string setting = "%TEMP%\\" + uniqueName("startup", "");
    const std::string folder = leftovers.add(expanded(setting));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string formerFolder = userStartupFolder();
    // The test means something only if the redirected folder differs from the one "Shell Folders"
    // names.
    ASSERT_NE(longPath(folder), longPath(formerFolder));
    RedirectedStartup redirected(setting);
    // The first run records the redirected folder silently.
    ASSERT_TRUE(scan(true).empty()) << listed();

    const std::string name = uniqueName("started", ".bat");
    writeFile(leftovers.add(folder + "\\" + name), "@echo off\r\n");
    auto problems = scan(true);
    ASSERT_EQ(problems.size(), 1u) << listed();
    EXPECT_EQ(problems[0]->m_helpTopic, HELP_FILE_CREATED);
    EXPECT_EQ(problems[0]->m_area, MSG_AREA_STARTUP_FOLDERS);
    // The report names the long path, since %TEMP% may expand to a short one.
    EXPECT_TRUE(contains(problems[0]->m_item, longPath(folder) + "\\" + name)) << problems[0]->m_item.c_str();
    EXPECT_TRUE(apply(problems[0], ACTION_CONFIRM));
    EXPECT_TRUE(scan(true).empty()) << listed();
}

// A snapshot of the layout before: the redirected folder was not watched;
// what it holds is taken in once, then compared.
TEST_F(FileScannerTest, AnUpgradeTakesInARedirectedStartupFolderAndTheShimFoldersSilently)
{
    Leftovers leftovers;
    const std::string setting = "%TEMP%\\" + uniqueName("startup2", "");
    const std::string folder = leftovers.add(expanded(setting));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string apppatch = windowsFolder() + "\\apppatch";
    // The shim folders are made only when absent, and only those made here go to Leftovers.
    if (GetFileAttributesA(apppatch.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(CreateDirectoryA(leftovers.add(apppatch).c_str(), nullptr));
    }
    const std::string custom = apppatch + "\\Custom";
    if (GetFileAttributesA(custom.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(CreateDirectoryA(leftovers.add(custom).c_str(), nullptr));
    }
    // The earlier snapshot: a confirmed startup shortcut stays as it was.
    const std::string startup = userStartupFolder();
    const std::string kept = uniqueName("kept", ".bat");
    writeFile(leftovers.add(startup + "\\" + kept), "@echo kept\r\n");
    // A run with the default layout records the startup folder and kept.bat.
    ASSERT_TRUE(scan(true).empty()) << listed();
    const std::string keptRecord = entry(folderKey("startupFolders", startup), kept);

    const std::string old = uniqueName("old", ".bat"), shim = uniqueName("shim", ".sdb");
    writeFile(leftovers.add(folder + "\\" + old), "@echo old\r\n");
    writeFile(leftovers.add(custom + "\\" + shim), "shim database");
    RedirectedStartup redirected(setting);
    // The redirection happens after the recording run, and both areas lose their layout value, as
    // in a snapshot made before the redirected folder and the shim folder were watched.
    dropLayout("startupFolders");
    dropLayout("files");
    {
        // The shim folder was not watched: the first scan here listed it.
        tProfile files(PF_INI, "files", nullptr);
        files.deleteKey(keyName(custom).c_str(), true);
    }
    // This run takes the two new folders in silently and leaves the startup folder's record as it
    // was.
    EXPECT_TRUE(scan(true).empty()) << listed();
    EXPECT_NE(entry(folderKey("startupFolders", folder), old), "<none>");
    EXPECT_NE(entry(folderKey("files", custom), shim), "<none>");
    EXPECT_EQ(entry(folderKey("startupFolders", startup), kept), keptRecord);

    // From now on both folders are compared.
    const std::string added = uniqueName("added", ".bat"), shim2 = uniqueName("shim2", ".sdb");
    writeFile(leftovers.add(folder + "\\" + added), "@echo added\r\n");
    writeFile(leftovers.add(custom + "\\" + shim2), "another shim database");
    auto problems = scan(true);
    // From now on new files in either folder are reported.
    ASSERT_EQ(problems.size(), 2u) << listed();
    ASSERT_EQ(about(added).size(), 1u) << listed();
    EXPECT_EQ(about(added)[0]->m_area, MSG_AREA_STARTUP_FOLDERS);
    ASSERT_EQ(about(shim2).size(), 1u) << listed();
    EXPECT_EQ(about(shim2)[0]->m_helpTopic, HELP_FILE_CREATED);
    for (Problem* problem : problems)
        EXPECT_TRUE(apply(problem, ACTION_CONFIRM));
    EXPECT_TRUE(scan(true).empty()) << listed();
}

// ---- Names outside the code page

namespace {

// True when the code page writes `character` exactly.
bool codePageWrites(wchar_t character)
{
    wchar_t text[2] = {character, 0};
    tstr ansi;
    // True only when the character converts to the ANSI code page exactly.
    return tnameToAnsi(text, ansi);
}

} // namespace

// A file named with a character the code page lacks (listed by the code
// page as "?", or as the look-alike letter of a file beside it): reported by
// its own characters at every run, and Remove sends that file alone to the
// recycle bin, never the look-alike nor what a "?" would match.
TEST_F(FileScannerTest, AFileNamedOutsideTheCodePageIsReportedByItsOwnCharactersAndRemovedAlone)
{
    struct Case {
        wchar_t character;
        const char* shown;
    };
    const Case cases[] = {{0x4E2D, "[U+4E2D]"}, {0xFF41, "[U+FF41]"}, {0x0436, "[U+0436]"}};
    // Characters the code page writes are skipped; they cannot make a name outside it.
    for (const Case& c : cases) {
        if (codePageWrites(c.character))
            continue;
        SCOPED_TRACE(c.shown);
        // Each case calls SetUp and TearDown itself, so it starts from an empty snapshot and a
        // fresh Main.
        SetUp();
        TempFolder folder("orvane_chkfile");
        // The look-alike and what "?" would match in its place.
        writeFile(folder.file("toola.exe"), "plain");
        writeFile(folder.file("toolb.exe"), "other");
        // The file is made by its wide name, the only way to create a name the code page cannot
        // write.
        std::wstring wide = tnameFromAnsi(folder.c_str()) + L"\\tool" + c.character + L".exe";
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "wide", 4, &written, nullptr);
        CloseHandle(file);
        setSpecs({folder.path() + "\\*"});
        // The file is reported on both runs; the report must not shift to a look-alike on the
        // second.
        for (int run = 0; run < 2; ++run) {
            scan(true);
            ASSERT_EQ(m_main->m_problems.size(), 1u) << listed();
            Problem* problem = m_main->m_problems[0];
            EXPECT_EQ(std::string(problem->m_item.c_str()),
                      "File " + folder.path() + "\\tool" + c.shown + ".exe");
            EXPECT_EQ(problem->m_helpTopic, HELP_FILE_CREATED);
            // Such a file offers only Remove, and it is never treated as normal.
            EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE));
            if (run == 1) {
                // Remove happens on the second run only, after the name was reported twice the
                // same way.
                EXPECT_TRUE(apply(problem, ACTION_REMOVE));
            }
        }
        // The wide-named file is gone, while the look-alike and what "?" would match keep their
        // content.
        EXPECT_EQ(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(readFile(folder.file("toola.exe")), "plain");
        EXPECT_EQ(readFile(folder.file("toolb.exe")), "other");
        scan(true);
        EXPECT_TRUE(m_main->m_problems.empty()) << listed();
        DeleteFileW(wide.c_str());
        TearDown();
    }
}

// Windows replaces and repairs its own files: a changed one in the Windows
// folder offers neither Disable nor Remove, and the pane tells how Windows
// repairs it; a new one there is still the user's to remove.
TEST_F(FileScannerTest, AChangedFileOfTheWindowsFolderIsConfirmedOrLeftAloneNeverRenamedOrRecycled)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    Leftovers leftovers;
    // The test folder is under the Windows folder, given to Leftovers before the file inside it,
    // so the file is removed first.
    const std::string folder = leftovers.add(std::string(windows) + "\\" + uniqueName("sys", ""));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string system = leftovers.add(folder + "\\" + uniqueName("lib", ".dll"));
    writeFile(system, "version 1");
    setSpecs({folder + "\\*"});
    // Deep runs throughout, so content is compared.
    ASSERT_TRUE(scan(false).empty()) << listed();

    writeFile(system, "version 2, replaced behind the user's back");
    const std::string added = leftovers.add(folder + "\\" + uniqueName("new", ".exe"));
    writeFile(added, "a new program");
    scan(false);
    ASSERT_EQ(about(system).size(), 1u) << listed();
    Problem* changed = about(system)[0];
    EXPECT_EQ(changed->m_helpTopic, HELP_FILE_MODIFIED);
    // A changed file in the Windows folder is flagged as a system file and offers only Volatile
    // besides Confirm.
    EXPECT_EQ(changed->m_flags, (unsigned)(PROBLEM_SYSTEM_FILE | PROBLEM_CAN_BE_VOLATILE));
    // Both Disable and Remove are refused by setAction.
    EXPECT_FALSE(changed->setAction(ACTION_DISABLE));
    EXPECT_FALSE(changed->setAction(ACTION_REMOVE));
    ASSERT_EQ(about(added).size(), 1u) << listed();
    // A new file in the same folder still offers Disable and Remove.
    EXPECT_EQ(about(added)[0]->m_flags,
              (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    EXPECT_TRUE(apply(changed, ACTION_CONFIRM));
}

namespace {

// Answers every question of the run with `answer` and keeps the texts.
class AnsweringPort : public UserPort {
public:
    explicit AnsweringPort(int answer) : m_answer(answer) {}
    void showProgress(bool) override {}
    bool isProgressShown() const override { return false; }
    // Returns true for every progress call.
    bool progress(int, int, const char*, const char*) override { return true; }
    // Keeps every question's text in asked and answers with the fixed value.
    int ask(const char* text, unsigned) override
    {
        asked.push_back(text);
        return m_answer;
    }
    void review(std::vector<Problem*>&, const RunOptions&, bool) override {}
    void about(bool) override {}
    void options() override {}
    void help(bool, int) override {}
    void term() override {}
    std::vector<std::string> asked;

private:
    int m_answer;
};

} // namespace

// A program installed again after its file was disabled has taken the
// file's name: Enable must not throw that file away.
TEST_F(FileScannerTest, EnableRefusesWhenAnotherFileHasTakenTheName)
{
    TempFolder folder("orvane_chkfile_taken");
    const std::string path = folder.file("tool.exe");
    setSpecs({folder.path() + "\\*"});
    // The empty folder is recorded, then tool.exe appears and is reported.
    ASSERT_TRUE(scan(false).empty()) << listed();
    writeFile(path, "first install");
    scan(false);
    ASSERT_EQ(about(path).size(), 1u) << listed();
    // Disable renames the first install to the marker name.
    ASSERT_TRUE(apply(about(path)[0], ACTION_DISABLE));
    const std::string disabled = path + ".orvane_disabled";
    ASSERT_NE(GetFileAttributesA(disabled.c_str()), INVALID_FILE_ATTRIBUTES);
    // Another file now takes the original name.
    writeFile(path, "installed again");

    AnsweringPort port(IDOK);
    m_main->setUserPort(&port);
    Problem* problem = m_main->m_problems[0];
    problem->m_flags |= PROBLEM_DISABLED; // as the review does after a Disable
    // Enable refuses: one question names the taken name, and both files keep their content.
    EXPECT_FALSE(apply(problem, ACTION_ENABLE));
    ASSERT_EQ(port.asked.size(), 1u);
    EXPECT_TRUE(contains(port.asked[0].c_str(), "another file now has that name")) << port.asked[0];
    EXPECT_EQ(readFile(path), "installed again");
    EXPECT_EQ(readFile(disabled), "first install");
    // The user port is cleared before the port on the stack goes out of scope.
    m_main->setUserPort(nullptr);
}
