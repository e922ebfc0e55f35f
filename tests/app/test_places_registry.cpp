// The registry places added to the watch list of the registry scanner: the
// verbs and extensions of classes, shell extensions, shims, debuggers and
// loaders, and the executable file types. Each case plants a value under
// the real watched key with a name of this run and removes it again.
#include "scan/chkRegistry.h"
#include "scan/fileTypes.h"
#include "win32/wwow64.h"

#include "scanner_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_places_registry");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Constructing a run scans into the main's problem list, and actions on its problems go through
// the run while it lives, as record() and check() rely on.
typedef ScannerRun<RegistryScanner> RegistryRun;

const char* const NT = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const unsigned DISABLE_REMOVE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
// A class the user registers stands over the machine's: Remove takes the
// user's registration away, a marker would leave it hiding the machine's.
const unsigned USER_CLASS = PROBLEM_CAN_REMOVE;

// One planted value. `owned` is the key the test makes (removed with its
// subtree), `key` the key of the value; "#" in them stands for a name of
// this run. `shown` is the end of the problem's item.
struct Place {
    HKEY root;
    // Empty when the value goes under a key the system already has; then only the saved value is
    // put back afterwards.
    std::string owned;
    std::string key;
    std::string value;
    // The REG_SZ data planted; it may hold '#' too, and it appears inside the "New entry was set
    // to <...>" description.
    const char* text;
    std::string shown;
    // The flags expected on the problem besides PROBLEM_CAN_BE_VOLATILE; 0 means none of them is
    // offered.
    unsigned actions;
};

// Each '#' is replaced and the search resumes after the inserted name, so a name holding '#' is
// not expanded again; with name N, CLSID\{#}\shell\#\command becomes CLSID\{N}\shell\N\command.
std::string withName(const std::string& pattern, const std::string& name)
{
    std::string text = pattern;
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

// Twenty-two cases; the debugger test picks index 8, the AeDebug value, so reordering changes what
// it plants. Each shown ends in a quote after the value name, and a default value (empty name)
// shows as the key's path with a trailing backslash before that quote.
std::vector<Place> places()
{
    const std::string nt = NT;
    const std::string classes = "Software\\Classes";
    const std::string control = "System\\CurrentControlSet\\Control";
    return {
        {HKEY_CURRENT_USER, classes + "\\CLSID\\{#}", classes + "\\CLSID\\{#}\\shell\\open\\command",
         "DelegateExecute", "C:\\x\\verb.exe", "CLSID\\{#}\\shell\\open\\command\\DelegateExecute\"",
         USER_CLASS},
        {HKEY_LOCAL_MACHINE, classes + "\\CLSID\\{#}", classes + "\\CLSID\\{#}\\shell\\#\\command", "",
         "C:\\x\\verb.exe \"%1\"", "CLSID\\{#}\\shell\\#\\command\\\"", DISABLE_REMOVE},
        {HKEY_CURRENT_USER, classes + "\\CLSID\\{#}", classes + "\\CLSID\\{#}\\ScriptletURL", "",
         "http://example.invalid/x.sct", "CLSID\\{#}\\ScriptletURL\\\"", USER_CLASS},
        {HKEY_CURRENT_USER, classes + "\\Directory\\shellex\\ContextMenuHandlers\\#",
         classes + "\\Directory\\shellex\\ContextMenuHandlers\\#", "", "",
         "Directory\\shellex\\ContextMenuHandlers\\#\\\"", 0},
        {HKEY_CURRENT_USER, classes + "\\*\\shellex\\CopyHookHandlers\\#",
         classes + "\\*\\shellex\\CopyHookHandlers\\#", "", "x hook", "\\*\\shellex\\CopyHookHandlers\\#\\\"",
         0},
        {HKEY_LOCAL_MACHINE, classes + "\\Folder\\shellex\\ColumnHandlers\\#",
         classes + "\\Folder\\shellex\\ColumnHandlers\\#", "", "x column",
         "Folder\\shellex\\ColumnHandlers\\#\\\"", 0},
        {HKEY_LOCAL_MACHINE, nt + "\\AppCompatFlags\\Custom\\#.exe", nt + "\\AppCompatFlags\\Custom\\#.exe",
         "#.sdb", "", "AppCompatFlags\\Custom\\#.exe\\#.sdb\"", PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, "", nt + "\\AppCompatFlags\\InstalledSDB", "#", "C:\\x\\shim.sdb",
         "AppCompatFlags\\InstalledSDB\\#\"", PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, "", nt + "\\AeDebug", "Debugger", "C:\\x\\debugger.exe -p %ld",
         "AeDebug\\Debugger\"", DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, "", "Software\\Microsoft\\Windows\\Windows Error Reporting\\Hangs",
         "ReflectDebugger", "C:\\x\\reflect.exe", "Hangs\\ReflectDebugger\"", DISABLE_REMOVE},
        {HKEY_CURRENT_USER, "", "Environment", "COR_PROFILER_PATH", "C:\\x\\profiler.dll",
         "Environment\\COR_PROFILER_PATH\"", DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, "", control + "\\Session Manager\\Environment", "COR_PROFILER", "{#}",
         "Session Manager\\Environment\\COR_PROFILER\"", DISABLE_REMOVE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\#.exe",
         "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\#.exe", "", "C:\\x\\app.exe",
         "App Paths\\#.exe\\\"", DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, nt + "\\Accessibility\\ATs\\#", nt + "\\Accessibility\\ATs\\#", "StartExe",
         "C:\\x\\at.exe", "ATs\\#\\StartExe\"", DISABLE_REMOVE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\#",
         "Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\#", "Name", "C:\\x\\addin.dll",
         "AddIns\\#\\Name\"", DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, "", nt + "\\Winlogon", "mpnotify", "C:\\x\\notify.exe", "Winlogon\\mpnotify\"",
         PROBLEM_CAN_REMOVE},
        {HKEY_LOCAL_MACHINE, nt + "\\Winlogon\\GPExtensions\\{#}", nt + "\\Winlogon\\GPExtensions\\{#}",
         "DllName", "C:\\x\\gpext.dll", "GPExtensions\\{#}\\DllName\"", 0},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Providers\\{#}",
         "Software\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Providers\\{#}", "",
         "x provider", "Credential Providers\\{#}\\\"", 0},
        {HKEY_LOCAL_MACHINE, "", nt + "\\Drivers32", "msacm.#", "x_codec.acm", "Drivers32\\msacm.#\"",
         DISABLE_REMOVE},
        {HKEY_LOCAL_MACHINE, control + "\\Terminal Server\\WinStations\\#",
         control + "\\Terminal Server\\WinStations\\#", "InitialProgram", "C:\\x\\initial.exe",
         "WinStations\\#\\InitialProgram\"", PROBLEM_CAN_REMOVE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Office test",
         "Software\\Microsoft\\Office test\\Special\\Perf", "", "C:\\x\\perf.dll",
         "Office test\\Special\\Perf\\\"", DISABLE_REMOVE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\#",
         "Software\\Microsoft\\Office\\#\\Addins\\#.Connect", "Manifest", "file:///C:/x/addin.vsto",
         "Office\\#\\Addins\\#.Connect\\Manifest\"", 0},
    };
}

// Sets a value, making its key when missing.
void plantValue(HKEY root, const std::string& path, const std::string& name, const std::string& text)
{
    // Creates any missing keys on the path; an ASSERT here returns only from this function, and
    // the calling test goes on already marked failed.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    // The size counts the terminating null, which REG_SZ data includes.
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1),
              ERROR_SUCCESS)
        << path << "\\" << name;
    RegCloseKey(key);
}

// Settings are deleted on construction and destruction, so each test starts without settings from
// another and leaves none; members go in reverse order, so saved values are put back before the
// owned keys are removed.
class PlacesTest : public testing::Test {
protected:
    PlacesTest() { deleteSettings(); }
    ~PlacesTest() override { deleteSettings(); }

    // The baseline scan: it must report nothing, and its run ends with this function, so later
    // scans compare against what it recorded.
    void record()
    {
        RegistryRun run(m_main);
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
        m_main.clearProblems();
    }
    // Problems of the previous run are freed first; the run is handed back so the caller can apply
    // actions while it lives.
    std::unique_ptr<RegistryRun> check()
    {
        m_main.clearProblems();
        return std::unique_ptr<RegistryRun>(new RegistryRun(m_main));
    }
    std::string allItems() const
    {
        std::string items;
        for (Problem* problem : m_main.m_problems)
            items += std::string("\n  ") + problem->m_item.c_str() + " / " + problem->m_description.c_str();
        return items;
    }
    // Names each case and puts aside what the system held there.
    void prepare(const std::vector<Place>& cases)
    {
        // Names go to m_names in the order of the cases, which plant() and shown() index by; a key
        // is made only when owned is set, and each value's current state is saved so its
        // destructor puts it back.
        for (const Place& c : cases) {
            std::string name = uniqueName("Pl");
            m_names.push_back(name);
            if (!c.owned.empty())
                m_owned.emplace_back(new TestKey(c.root, withName(c.owned, name)));
            m_saved.emplace_back(new SavedValue(c.root, withName(c.key, name), withName(c.value, name)));
        }
    }
    void plant(const std::vector<Place>& cases)
    {
        // Uses m_names[i], so the vector passed must be the one prepare() named.
        for (size_t i = 0; i < cases.size(); ++i)
            plantValue(cases[i].root, withName(cases[i].key, m_names[i]),
                       withName(cases[i].value, m_names[i]), withName(cases[i].text, m_names[i]));
    }
    // Reads m_cases rather than an argument, so tests store their cases there first.
    std::string shown(size_t i) const { return withName(m_cases[i].shown, m_names[i]); }
    // The layout level each registry area of the snapshot holds is set to
    // `level`, as a snapshot of an earlier version has it.
    static void setLayout(int level)
    {
        tProfile root(PF_INI, "regSnapshot", nullptr);
        // Only areas the snapshot already holds are touched, so no empty area is created.
        for (const char* area : {"startup", "services", "others", "view64\\startup", "view64\\others"})
            if (root.hasSubkey(area)) {
                tProfile profile(root, area);
                profile.setInt("layout", level);
            }
    }

    TestMain m_main;
    std::vector<Place> m_cases;
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<TestKey>> m_owned;
    std::vector<std::unique_ptr<SavedValue>> m_saved;
};

} // namespace

TEST_F(PlacesTest, EachPlaceReportsAPlantedValueAndNothingOnceConfirmed)
{
    m_cases = places();
    prepare(m_cases);
    // The baseline is taken after the keys and names are prepared but before any value is set.
    record();
    plant(m_cases);
    {
        auto run = check();
        size_t reported = 0;
        for (size_t i = 0; i < m_cases.size(); ++i) {
            const std::string where = shown(i);
            std::vector<Problem*> found = m_main.problemsAbout(where + " (created)");
            ASSERT_GE(found.size(), 1u) << where << "; problems:" << allItems();
            // A key of HKEY_LOCAL_MACHINE\Software is read in each view of 64-bit Windows.
            ASSERT_LE(found.size(), WU_is64BitWindows() && m_cases[i].root == HKEY_LOCAL_MACHINE ? 2u : 1u)
                << where;
            // The first copy is checked in detail; a second copy from the other view is only
            // confirmed below.
            Problem* problem = found[0];
            EXPECT_EQ(asString(problem->m_description),
                      "New entry was set to <" + withName(m_cases[i].text, m_names[i]) + ">")
                << where;
            EXPECT_EQ(problem->m_helpTopic, HELP_REGISTRY_NEW) << where;
            EXPECT_EQ(problem->m_area, MSG_AREA_OTHER_KEYS) << where;
            // Flags must match exactly: the case's actions plus PROBLEM_CAN_BE_VOLATILE, which
            // every case here carries.
            EXPECT_EQ(problem->m_flags, m_cases[i].actions | PROBLEM_CAN_BE_VOLATILE) << where;
            for (Problem* each : found)
                EXPECT_TRUE(run->apply(each, ACTION_CONFIRM)) << where;
            reported += found.size();
        }
        // Counting every copy proves no problem came from anything but the planted values.
        EXPECT_EQ(m_main.m_problems.size(), reported) << allItems();
    }
    // Every copy was confirmed, so the next scan is empty.
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// A snapshot of the layout before these places: what they hold is taken in
// silently, once; from then on they are compared.
TEST_F(PlacesTest, AnUpgradeFromTheLayoutBeforeReportsNothingAndThenCompares)
{
    m_cases = places();
    prepare(m_cases);
    record();
    plant(m_cases);
    // The values are planted after the baseline, which lacks them; the snapshot's areas are then
    // marked layout 2, as an earlier version wrote them.
    setLayout(2);
    {
        auto run = check();
        // The older layout makes this scan take the new values in without a problem.
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    int layout = 0;
    tProfile others(PF_INI | PF_READONLY, "regSnapshot\\others", nullptr);
    EXPECT_TRUE(others.getInt("layout", &layout, 0));
    // After that scan the others area is at layout 4, so the silent taking in is not repeated.
    EXPECT_EQ(layout, 4);
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    // A later change to a taken-in value is reported as a change, with the new text.
    plantValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Office test\\Special\\Perf", "", "C:\\x\\other.dll");
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Entry was changed to <C:\\x\\other.dll>");
}

// A disabled debugger keeps a marker in front of its text: nothing starts,
// and the next run has nothing to tell.
TEST_F(PlacesTest, ADisabledDebuggerNamesNoProgramAndIsNotReportedAgain)
{
    m_cases = {places()[8]};
    prepare(m_cases);
    record();
    plant(m_cases);
    {
        auto run = check();
        std::vector<Problem*> found = m_main.problemsAbout("AeDebug\\Debugger\"");
        ASSERT_GE(found.size(), 1u) << allItems();
        // The first copy is disabled and any copy from the other view confirmed, so no problem is
        // left open.
        EXPECT_TRUE(run->apply(found[0], ACTION_DISABLE));
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_TRUE(run->apply(found[i], ACTION_CONFIRM));
    }
    TestKey aeDebug(HKEY_LOCAL_MACHINE, std::string(NT) + "\\AeDebug");
    // Disable keeps the value but puts the orvane_disabled. marker in front of its text.
    EXPECT_EQ(aeDebug.getString("Debugger"), "orvane_disabled.C:\\x\\debugger.exe -p %ld");
    auto run = check();
    // The marked value is not reported as a change on the next scan.
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// The user's classes for 32-bit programs: a 64-bit build reads them under
// Wow6432Node, a 32-bit one on 64-bit Windows under the plain name, through
// the system's redirection; either way the server is reported once.
TEST_F(PlacesTest, AServerOfTheUsers32BitClassesIsReportedOnce)
{
    // The braces give the name the form of a CLSID; the key is made under Wow6432Node of the
    // user's classes and owned by the test.
    const std::string name = "{" + uniqueName("Wow") + "}";
    const std::string key = "Software\\Classes\\Wow6432Node\\CLSID\\" + name;
    TestKey owned(HKEY_CURRENT_USER, key);
    record();
    plantValue(HKEY_CURRENT_USER, key + "\\InprocServer32", "", "C:\\x\\server32.dll");
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    Problem* problem = m_main.m_problems[0];
    EXPECT_NE(asString(problem->m_item).find("CLSID\\" + name + "\\InprocServer32\\\" (created)"),
              std::string::npos)
        << problem->m_item.c_str();
    EXPECT_EQ(asString(problem->m_description), "New entry was set to <C:\\x\\server32.dll>");
    EXPECT_EQ(problem->m_flags, USER_CLASS | PROBLEM_CAN_BE_VOLATILE);
    EXPECT_TRUE(run->apply(problem, ACTION_CONFIRM));
    auto next = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// ---- File types

TEST(FileTypes, EveryExecutableTypeGivesItsClassAndItsVerbs)
{
    // Each executable extension yields at least two specs: the first for the type key, with no
    // actions, the second for its own verbs; both use the key|name form that parseKeySpec must
    // accept.
    std::vector<FileTypeSpec> specs = fileTypeSpecs();
    ASSERT_GE(specs.size(), (size_t)EXECUTABLE_EXTENSION_COUNT * 2);
    EXPECT_EQ(specs[0].spec, "HKEY_CLASSES_ROOT\\.exe\\|classes-type-.exe");
    EXPECT_EQ(specs[0].actions, 0u);
    EXPECT_EQ(specs[1].spec, "HKEY_CLASSES_ROOT\\.exe\\shell\\*\\command\\*|classes-type-.exe-ownVerbs");
    for (const FileTypeSpec& spec : specs) {
        MonitoredKeySpec parsed;
        EXPECT_TRUE(parseKeySpec(spec.spec.c_str(), parsed)) << spec.spec;
    }
    const struct {
        const char* name;
        bool plain;
    } names[] = {{"exefile", true}, {"Microsoft.PowerShellScript.1", true},
                 {"", false},       {"a\\b", false},
                 {"a|b", false},    {"*", false}};
    // A plain class name is refused when empty or when it holds '\', '|' or '*', each of which has
    // a meaning in the spec strings above.
    for (const auto& c : names)
        EXPECT_EQ(isPlainClassName(c.name), c.plain) << c.name;
}

// An extension pointed at another class: its value shows the old and the
// new class, its verb the old and the new command. (The machine's classes:
// Wine's HKEY_CLASSES_ROOT does not show the user's.)
TEST_F(PlacesTest, AFileTypeRepointedToAnotherClassIsReportedWithBothNames)
{
    const std::string name = uniqueName("Type");
    const std::string first = name + "first", second = name + "second";
    const std::string classes = "Software\\Classes\\";
    // The machine's current .wsh default value is saved and put back when the test ends.
    SavedValue saved(HKEY_LOCAL_MACHINE, classes + ".wsh", "");
    TestKey type(HKEY_LOCAL_MACHINE, classes + ".wsh");
    TestKey firstClass(HKEY_LOCAL_MACHINE, classes + first);
    TestKey secondClass(HKEY_LOCAL_MACHINE, classes + second);
    plantValue(HKEY_LOCAL_MACHINE, classes + first + "\\shell\\open\\command", "", "C:\\x\\first.exe \"%1\"");
    plantValue(HKEY_LOCAL_MACHINE, classes + second + "\\shell\\open\\command", "",
               "C:\\x\\second.exe \"%1\"");
    type.setString("", first);
    // The baseline sees .wsh pointing at the first class; only then is it repointed.
    record();
    type.setString("", second);
    auto run = check();
    Problem* extension = m_main.problemAbout("HKEY_CLASSES_ROOT\\.wsh\\\"");
    ASSERT_TRUE(extension != nullptr) << "problems:" << allItems();
    // The extension's item names the former class in parentheses, its description the new one.
    EXPECT_NE(asString(extension->m_item).find("(" + first + ")"), std::string::npos)
        << extension->m_item.c_str();
    EXPECT_EQ(asString(extension->m_description), "Entry was changed to <" + second + ">");
    // Restore gives the type its former class back.
    EXPECT_EQ(extension->m_flags, (unsigned)(PROBLEM_CAN_RESTORE | PROBLEM_CAN_BE_VOLATILE));
    // The verb is found under the second class, yet reported as changed from the first class's
    // command rather than as new, because it is compared as the type's verb.
    Problem* verb = m_main.problemAbout(second + "\\shell\\open\\command\\\"");
    ASSERT_TRUE(verb != nullptr) << allItems();
    EXPECT_NE(asString(verb->m_item).find("(C:\\x\\first.exe \"%1\")"), std::string::npos)
        << verb->m_item.c_str();
    EXPECT_EQ(asString(verb->m_description), "Entry was changed to <C:\\x\\second.exe \"%1\">");
    // The verb may also be disabled or removed, while the extension value offers only Restore.
    EXPECT_EQ(verb->m_flags,
              (unsigned)(PROBLEM_CAN_RESTORE | PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    EXPECT_EQ(m_main.m_problems.size(), 2u) << allItems();
    EXPECT_TRUE(run->apply(extension, ACTION_CONFIRM));
    EXPECT_TRUE(run->apply(verb, ACTION_CONFIRM));
    auto next = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}
