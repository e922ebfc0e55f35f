// What the actions may do to a value by where it lies: the rules table, and
// against the real registry of the test prefix Restore on the values the
// system needs as they are (the machine's Userinit, a multi-string value of
// the system, the open command of program files), Remove of a class the user
// registers over the machine's, and Disable and Enable of a new service
// through its start type.
#include "scan/actionRules.h"
#include "scan/chkFile.h"
#include "scan/chkRegistry.h"
#include "model/valueRestore.h"
#include "model/watchSpec.h"

#include "scanner_test_support.h"
#include "small_run.h"

#include "t_assert.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_actionrules");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Machine-relative paths of the Winlogon and Session Manager keys, both opened under
// HKEY_LOCAL_MACHINE by the critical cases below.
const char* const WINLOGON = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char* const SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";

// SafeActionsTest builds one of these per scan: record() discards it at once, while check() keeps
// it so apply() can act on the problems it left in the TestMain.
typedef ScannerRun<RegistryScanner> RegistryRun;

// The flags a value gets when no action at all is offered, as for a critical value with nothing to
// restore.
const unsigned NO_CHANGE = 0;

} // namespace

// ---- The table

TEST(ActionRules, EachPlaceHasItsRule)
{
    // Each row names a value by root, key path, name and type, whether it is new, and the rule
    // expected. The rows show that key paths match without regard to case
    // ("software\\microsoft\\windows NT" is still the machine's Winlogon). They also show that
    // newness decides some cases: the user's exefile open command is RULE_CRITICAL when it already
    // exists but RULE_USER_CLASS when new. For a service's ImagePath, only a new value directly
    // under the service key gets RULE_NEW_SERVICE.
    const struct {
        HKEY root;
        const char* keyPath;
        const char* name;
        int type;
        bool isNew;
        ValueRule rule;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "Userinit", REG_SZ,
         false, RULE_CRITICAL},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "shell", REG_SZ,
         true, RULE_CRITICAL},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "UIHost", REG_SZ,
         false, RULE_CRITICAL},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "VmApplet", REG_SZ,
         false, RULE_CRITICAL},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "Taskman", REG_SZ,
         false, RULE_ORDINARY},
        // The user's own Winlogon values stand over the machine's: removed, never critical.
        {HKEY_CURRENT_USER, "software\\microsoft\\windows NT\\currentVersion\\Winlogon", "Shell", REG_SZ,
         false, RULE_ORDINARY},
        {HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", REG_SZ, false, RULE_CRITICAL},
        {HKEY_CLASSES_ROOT, "cmdfile\\shell\\open\\command", "", REG_SZ, false, RULE_CRITICAL},
        {HKEY_CLASSES_ROOT, "vbsfile\\shell\\open\\command", "", REG_SZ, false, RULE_ORDINARY},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\piffile\\shell\\open\\command", "", REG_SZ, false,
         RULE_CRITICAL},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
         REG_MULTI_SZ, false, RULE_CRITICAL},
        {HKEY_CURRENT_USER, "Software\\Tool", "List", REG_MULTI_SZ, false, RULE_ORDINARY},
        {HKEY_CURRENT_USER, "Software\\Classes\\exefile\\shell\\open\\command", "", REG_SZ, false,
         RULE_CRITICAL},
        {HKEY_CURRENT_USER, "Software\\Classes\\exefile\\shell\\open\\command", "", REG_SZ, true,
         RULE_USER_CLASS},
        {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{1}\\InprocServer32", "", REG_SZ, false,
         RULE_USER_CLASS},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Tool", "ImagePath", REG_EXPAND_SZ, true,
         RULE_NEW_SERVICE},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Tool", "ImagePath", REG_EXPAND_SZ, false,
         RULE_ORDINARY},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Tool\\Parameters", "ImagePath", REG_SZ,
         true, RULE_ORDINARY},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", REG_SZ, false,
         RULE_ORDINARY},
    };
    // On failure the key path and value name are printed, so a broken row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(valueRule(c.root, c.keyPath, c.name, c.type, c.isNew), c.rule)
            << c.keyPath << "\\" << c.name;
}

TEST(ActionRules, FlagsFollowTheRule)
{
    // The outcome for an ordinary string value under a key that allows disabling.
    const unsigned DISABLE_REMOVE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
    // Each row maps a rule, the key's KS_ flags, the value type and whether a former value exists
    // to the PROBLEM_ flags offered. Worked rows: ordinary, disableable, REG_MULTI_SZ gives only
    // Remove, so a multi-string is never offered Disable. Critical with no former value gives
    // NO_CHANGE. A new service gets Disable even with key flags of 0.
    const struct {
        ValueRule rule;
        unsigned keyFlags;
        int type;
        bool canRestore;
        unsigned flags;
    } cases[] = {
        {RULE_ORDINARY, KS_DISABLEABLE, REG_SZ, false, DISABLE_REMOVE},
        {RULE_ORDINARY, KS_DISABLEABLE, REG_SZ, true, DISABLE_REMOVE | PROBLEM_CAN_RESTORE},
        {RULE_ORDINARY, KS_DISABLEABLE, REG_MULTI_SZ, false, PROBLEM_CAN_REMOVE},
        {RULE_ORDINARY, KS_REMOVABLE, REG_SZ, false, PROBLEM_CAN_REMOVE},
        {RULE_ORDINARY, 0, REG_SZ, true, PROBLEM_CAN_RESTORE},
        {RULE_CRITICAL, KS_DISABLEABLE, REG_SZ, true, PROBLEM_CAN_RESTORE},
        {RULE_CRITICAL, KS_DISABLEABLE, REG_SZ, false, NO_CHANGE},
        {RULE_USER_CLASS, KS_DISABLEABLE, REG_SZ, false, PROBLEM_CAN_REMOVE},
        {RULE_USER_CLASS, KS_DISABLEABLE, REG_SZ, true, PROBLEM_CAN_REMOVE | PROBLEM_CAN_RESTORE},
        {RULE_NEW_SERVICE, 0, REG_EXPAND_SZ, false, PROBLEM_CAN_DISABLE},
    };
    // The rule and key flags are printed with a failure, since neither a rule nor a set of flags
    // names itself.
    for (const auto& c : cases)
        EXPECT_EQ(valueActionFlags(c.rule, c.keyFlags, c.type, c.canRestore), c.flags)
            << c.rule << " " << c.keyFlags;
}

// A user class is overridden at the key one level below Classes, or below Classes\CLSID for a
// CLSID. A path ending at CLSID or Classes, with or without a trailing backslash, has no such key.
TEST(ActionRules, OverrideKeysServicesAndWindowsFiles)
{
    const struct {
        const char* keyPath;
        const char* key; // null: none
    } overrides[] = {
        {"Software\\Classes\\CLSID\\{1}\\InprocServer32", "Software\\Classes\\CLSID\\{1}"},
        {"Software\\Classes\\CLSID\\{1}", "Software\\Classes\\CLSID\\{1}"},
        {"Software\\Classes\\exefile\\shell\\open\\command", "Software\\Classes\\exefile"},
        {"Software\\Classes\\CLSID", nullptr},
        {"Software\\Classes\\CLSID\\", nullptr},
        {"Software\\Classes\\", nullptr},
        {"Software\\Microsoft\\Run", nullptr},
    };
    for (const auto& c : overrides) {
        tstr key;
        // The returned bool must match whether an override key is expected at all.
        EXPECT_EQ(userClassOverrideKey(c.keyPath, key), c.key != nullptr) << c.keyPath;
        // The text of `key` is compared only when a key is expected, because nothing is asserted
        // about it after a false return.
        if (c.key != nullptr) {
            EXPECT_STREQ(key.c_str(), c.key) << c.keyPath;
        }
    }
    tstr service;
    // Only the key directly under Services names a service. A subkey such as Enum, or an empty
    // name after the trailing backslash, yields false.
    EXPECT_TRUE(serviceOfKey("System\\CurrentControlSet\\Services\\Tool", service));
    EXPECT_STREQ(service.c_str(), "Tool");
    EXPECT_FALSE(serviceOfKey("System\\CurrentControlSet\\Services\\Tool\\Enum", service));
    EXPECT_FALSE(serviceOfKey("System\\CurrentControlSet\\Services\\", service));

    char windows[MAX_PATH];
    // Paths are built from the real Windows folder, so the check holds on any drive or folder
    // name.
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_TRUE(isWindowsFile((std::string(windows) + "\\system32\\userinit.exe").c_str()));
    EXPECT_TRUE(isWindowsFile((std::string(windows) + "\\notepad.exe").c_str()));
    // The appended "x" makes a sibling folder whose name begins with the Windows path.
    // isWindowsFile must reject it, so a bare prefix match would fail this line.
    EXPECT_FALSE(isWindowsFile((std::string(windows) + "x\\tool.exe").c_str())) << "a folder beside it";
    EXPECT_FALSE(isWindowsFile("C:\\Program Files\\Tool\\tool.exe"));

    // Critical ini entries are named by file, section and key: system.ini [boot] shell is
    // critical, while win.ini [windows] load is not.
    EXPECT_TRUE(isCriticalIniEntry("system.ini", "boot", "shell"));
    EXPECT_FALSE(isCriticalIniEntry("win.ini", "windows", "load"));
}

TEST(ActionRules, TheRestoredTypeKeepsWhatTheTextNeeds)
{
    // Each row gives the former text (TABs between multi-string parts), the type now live
    // (REG_NONE when the value is deleted) and the type the restore must write.
    const struct {
        const char* former;
        DWORD live;
        DWORD type;
    } cases[] = {
        {"C:\\Windows\\system32\\userinit.exe,", REG_EXPAND_SZ, REG_SZ},
        {"C:\\Windows\\system32\\userinit.exe,", REG_SZ, REG_SZ},
        {"%SystemRoot%\\tool.exe", REG_EXPAND_SZ, REG_EXPAND_SZ},
        {"\"%1\" %*", REG_SZ, REG_SZ},
        {"autocheck autochk *\tx.exe", REG_SZ, REG_MULTI_SZ},
        {"%SystemRoot%\\tool.exe", REG_DWORD, REG_SZ},
        // A deleted value: a text naming a variable comes back expandable.
        {"%SystemRoot%\\system32", REG_NONE, REG_EXPAND_SZ},
        {"%ProgramFiles(x86)%\\x.dll", REG_NONE, REG_EXPAND_SZ},
        {"kernel32.dll", REG_NONE, REG_SZ},
        {"\"%1\" %*", REG_NONE, REG_SZ},
        {"100%", REG_NONE, REG_SZ},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restoredRegistryType(c.former, c.live), c.type) << c.former;
}

// ---- Against the registry

class SafeActionsTest : public testing::Test {
protected:
    // Settings are deleted on both construction and destruction, so no test sees or leaves behind
    // another's stored state.
    SafeActionsTest() { deleteSettings(); }
    ~SafeActionsTest() override { deleteSettings(); }

    // Scans once and drops what it found, so that a later check() reports only what changed after
    // this call.
    void record()
    {
        // The run ends with this scope, before the problems are cleared.
        RegistryRun run(m_main);
        m_main.clearProblems();
    }
    std::unique_ptr<RegistryRun> check()
    {
        // Old problems are cleared first, so problemsAbout() sees only this scan's results.
        m_main.clearProblems();
        // The run is returned alive because apply() on its problems needs it.
        return std::unique_ptr<RegistryRun>(new RegistryRun(m_main));
    }
    std::string allItems() const
    {
        // Lists every item found, one per line, to explain a failed count.
        std::string items;
        for (Problem* problem : m_main.m_problems)
            items += std::string("\n  ") + problem->m_item.c_str();
        return items;
    }

    TestMain m_main;
};

namespace {

// A value the system needs as it is: confirmed, changed by another program,
// restored by the user.
struct CriticalCase {
    HKEY root;
    const char* key;
    const char* name;
    // Matched as a suffix of the problem's item, from the key's last part through the value name
    // and the opening of the parenthesis.
    const char* shown; // the end of the item, up to the value's name
    DWORD formerType;
    // registryData turns these TABs into the NUL separators of a REG_MULTI_SZ.
    const char* former; // TABs between the strings of a multi-string
    DWORD changedType;
    const char* changed;
};

// Builds the exact bytes written and expected back. "abc" as REG_SZ becomes "abc\0" (4 bytes). For
// REG_MULTI_SZ, "a\tb" becomes "a\0b\0\0": each TAB turns into a NUL, then a NUL is added to end
// the list, then the final terminator.
std::string registryData(DWORD type, const char* text)
{
    std::string data = text;
    if (type == REG_MULTI_SZ) {
        for (char& c : data)
            if (c == '\t')
                c = 0;
        data += '\0';
    }
    return data + '\0';
}

// Creates the key when it is missing. The ASSERT_EQ leaves only this helper, not the calling test.
void setValue(HKEY root, const char* key, const char* name, DWORD type, const char* text)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    std::string data = registryData(type, text);
    // The size passed includes every terminator, so a read back compares byte for byte with
    // registryData.
    EXPECT_EQ(RegSetValueExA(handle, name, 0, type, (const BYTE*)data.data(), (DWORD)data.size()),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// The value's bytes and type.
std::string valueData(HKEY root, const char* key, const char* name, DWORD* type)
{
    HKEY handle;
    // An unopenable key returns "" and leaves *type untouched, so callers preset it to REG_NONE.
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "";
    char data[4096];
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(handle, name, nullptr, type, (BYTE*)data, &size);
    RegCloseKey(handle);
    // Built with the explicit size so embedded NULs of a multi-string are kept. Values over 4096
    // bytes fail the query and also give "".
    return result == ERROR_SUCCESS ? std::string(data, size) : std::string();
}

} // namespace

TEST_F(SafeActionsTest, RestoreWritesBackTheConfirmedTextAndTypeAndIsTheOnlyChangeOnCriticalValues)
{
    // Userinit is also changed in type, from REG_SZ to REG_EXPAND_SZ, so the restore must bring
    // back the type as well as the text. BootExecute gains a second string.
    const CriticalCase cases[] = {
        {HKEY_LOCAL_MACHINE, WINLOGON, "Userinit", "Winlogon\\UserInit\" (", REG_SZ,
         "C:\\Windows\\system32\\userinit.exe,", REG_EXPAND_SZ,
         "C:\\Windows\\system32\\userinit.exe,%APPDATA%\\x_updater.exe"},
        {HKEY_LOCAL_MACHINE, SESSION_MANAGER, "BootExecute", "Session Manager\\BootExecute\" (", REG_MULTI_SZ,
         "autocheck autochk *", REG_MULTI_SZ, "autocheck autochk *\tx_boot.exe"},
        {HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", "exefile\\shell\\open\\command\\\" (",
         REG_SZ, "\"%1\" %*", REG_SZ, "C:\\x\\hook.exe \"%1\" %*"},
    };
    std::vector<std::unique_ptr<SavedValue>> saved;
    for (const CriticalCase& c : cases) {
        // A SavedValue is made for each value before it is overwritten.
        saved.emplace_back(new SavedValue(c.root, c.key, c.name));
        setValue(c.root, c.key, c.name, c.formerType, c.former);
    }
    // The former values are written before this scan, so they are what it takes in.
    record();
    for (const CriticalCase& c : cases)
        setValue(c.root, c.key, c.name, c.changedType, c.changed);
    {
        auto run = check();
        for (const CriticalCase& c : cases) {
            // A key of two views is read in each; the one changed is reported.
            std::vector<Problem*> found = m_main.problemsAbout(c.shown);
            ASSERT_EQ(found.size(), 1u) << c.shown << allItems();
            Problem* problem = found[0];
            // A critical value offers Restore (and Volatile) only; the next two lines show Disable
            // and Remove refused.
            EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_CAN_RESTORE | PROBLEM_CAN_BE_VOLATILE)) << c.shown;
            EXPECT_FALSE(problem->setAction(ACTION_DISABLE)) << c.shown;
            EXPECT_FALSE(problem->setAction(ACTION_REMOVE)) << c.shown;
            EXPECT_TRUE(run->apply(problem, ACTION_RESTORE)) << c.shown;
            DWORD type = REG_NONE;
            EXPECT_EQ(valueData(c.root, c.key, c.name, &type), registryData(c.formerType, c.former))
                << c.shown;
            EXPECT_EQ(type, c.formerType) << c.shown;
        }
    }
    // A fresh scan after the restores must report nothing about these values.
    auto run = check();
    for (const CriticalCase& c : cases)
        EXPECT_TRUE(m_main.problemsAbout(c.shown).empty()) << c.shown << allItems();
}

TEST_F(SafeActionsTest, RemoveOfAUserClassDeletesTheUsersOverrideKeyAndDisableIsNotOffered)
{
    // A unique CLSID keeps the test apart from any class already registered.
    std::string clsid = "{" + uniqueName("Class") + "}";
    std::string classKey = "Software\\Classes\\CLSID\\" + clsid;
    // Recorded before the class key exists, so its InprocServer32 default value counts as created.
    record();
    TestKey server(HKEY_CURRENT_USER, classKey + "\\InprocServer32");
    server.setString("", "C:\\x\\hijack.dll");
    {
        // A sibling subkey of the override, closed at once; it must go too, since Remove deletes
        // the whole class key.
        TestKey other(HKEY_CURRENT_USER, classKey + "\\ProgID");
        other.setString("", "x.hijack");
    }
    auto run = check();
    // The item ends with the empty value name's quote and "(created)".
    std::vector<Problem*> found = m_main.problemsAbout(clsid + "\\InprocServer32\\\" (created)");
    ASSERT_FALSE(found.empty()) << allItems();
    Problem* problem = found[0];
    EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE));
    EXPECT_FALSE(problem->setAction(ACTION_DISABLE));
    EXPECT_TRUE(run->apply(problem, ACTION_REMOVE));
    HKEY key;
    // The class key itself, not just InprocServer32, must fail to open after Remove.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, classKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
        << "the whole override of the class goes";
}

namespace {

// A service of the test, deleted at the end.
class TestService {
public:
    explicit TestService(const std::string& name) : m_name(name)
    {
        // Creating a service needs full access to the service manager; failure is reported with
        // EXPECT, since a constructor cannot use ASSERT.
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        EXPECT_TRUE(manager != nullptr);
        if (manager == nullptr)
            return;
        // An auto-start service with a made-up image path: the start type later changed by Disable
        // and Enable.
        SC_HANDLE service =
            CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, "C:\\x\\x_service.exe", nullptr, nullptr,
                           nullptr, nullptr, nullptr);
        EXPECT_TRUE(service != nullptr) << GetLastError();
        if (service != nullptr)
            CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    // Deletes the service by name if it can still be opened.
    ~TestService()
    {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = manager ? OpenServiceA(manager, m_name.c_str(), DELETE) : nullptr;
        if (service != nullptr) {
            DeleteService(service);
            CloseServiceHandle(service);
        }
        if (manager != nullptr)
            CloseServiceHandle(manager);
    }
    DWORD startType() const
    {
        // Returned unchanged when the manager, the service or the config query fails, so it never
        // equals a real start type.
        DWORD start = 0xFFFFFFFF;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenServiceA(manager, m_name.c_str(), SERVICE_QUERY_CONFIG) : nullptr;
        BYTE buffer[8192];
        DWORD size = 0;
        // The config is read into a fixed 8192-byte buffer; a larger config makes the query fail
        // and the sentinel is returned.
        if (service != nullptr &&
            QueryServiceConfigA(service, (QUERY_SERVICE_CONFIGA*)buffer, sizeof buffer, &size))
            start = ((QUERY_SERVICE_CONFIGA*)buffer)->dwStartType;
        if (service != nullptr)
            CloseServiceHandle(service);
        if (manager != nullptr)
            CloseServiceHandle(manager);
        return start;
    }

private:
    std::string m_name;
};

} // namespace

TEST_F(SafeActionsTest, ANewServiceIsDisabledAndEnabledThroughItsStartType)
{
    // Recorded before the service exists, so its ImagePath is reported as created.
    record();
    std::string name = uniqueName("Svc");
    TestService service(name);
    ASSERT_EQ(service.startType(), (DWORD)SERVICE_AUTO_START);
    std::string key = std::string("System\\CurrentControlSet\\Services\\") + name;
    DWORD type = REG_NONE;
    // Saved to show that Disable leaves the ImagePath bytes as they were.
    std::string imagePath = valueData(HKEY_LOCAL_MACHINE, key.c_str(), "ImagePath", &type);

    auto run = check();
    Problem* problem = m_main.problemAbout("Services\\" + name + "\\ImagePath\" (created)");
    ASSERT_TRUE(problem != nullptr) << allItems();
    // A new service offers Disable only, not Remove or Restore.
    EXPECT_EQ(problem->m_flags, (unsigned)(PROBLEM_CAN_DISABLE | PROBLEM_CAN_BE_VOLATILE));
    EXPECT_TRUE(run->apply(problem, ACTION_DISABLE));
    EXPECT_EQ(service.startType(), (DWORD)SERVICE_DISABLED);
    EXPECT_EQ(valueData(HKEY_LOCAL_MACHINE, key.c_str(), "ImagePath", &type), imagePath)
        << "no marker in the ImagePath";

    // Enable acts on a problem marked disabled; the mark is set here by hand.
    problem->m_flags |= PROBLEM_DISABLED; // as the review does after a Disable
    EXPECT_TRUE(run->apply(problem, ACTION_ENABLE));
    EXPECT_EQ(service.startType(), (DWORD)SERVICE_AUTO_START) << "the former start type comes back";
    // The run is ended before the next scan.
    run.reset();

    // Taken into the snapshot as a disabled value is: not reported again.
    auto again = check();
    // Nothing about this ImagePath may be reported, whether created or changed.
    EXPECT_TRUE(m_main.problemsAbout("Services\\" + name + "\\ImagePath\"").empty()) << allItems();
}

// ---- The recycle bin

namespace {

// The machine's recycle bin turned off for every drive, for one test.
class BinTurnedOff {
public:
    // Sets NukeOnDelete to 1 under the BitBucket key of the machine, remembering whether it
    // existed and its value.
    BinTurnedOff()
    {
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        DWORD size = sizeof m_saved;
        // If the query fails m_had is false and m_saved stays 0.
        m_had = RegQueryValueExA(m_key, "NukeOnDelete", nullptr, nullptr, (BYTE*)&m_saved, &size) ==
                ERROR_SUCCESS;
        DWORD on = 1;
        RegSetValueExA(m_key, "NukeOnDelete", 0, REG_DWORD, (const BYTE*)&on, sizeof on);
    }
    // Puts the former value back, or deletes the value if there was none before.
    ~BinTurnedOff()
    {
        if (m_had)
            RegSetValueExA(m_key, "NukeOnDelete", 0, REG_DWORD, (const BYTE*)&m_saved, sizeof m_saved);
        else
            RegDeleteValueA(m_key, "NukeOnDelete");
        RegCloseKey(m_key);
    }

private:
    static const char* const KEY;
    HKEY m_key = nullptr;
    DWORD m_saved = 0;
    bool m_had = false;
};

const char* const BinTurnedOff::KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket";

// One scan of the file scanner on `run`; its problems stay in the run.
void scanFiles(SmallRun& run, std::unique_ptr<FileScanner>& scanner)
{
    // The new scanner is built before the old one is freed; the caller keeps it so applyAction()
    // can act on this run's problems.
    scanner.reset(new FileScanner(run, false));
    scanner->run();
}

bool has(const std::string& text, const std::string& part)
{
    // Substring test used on the question and the log.
    return text.find(part) != std::string::npos;
}

} // namespace

// What the recycle bin does not take, the shell deletes for good without a
// word when told to ask nothing: Remove asks first, keeps the file on a No,
// and the log says what really happened.
TEST_F(SafeActionsTest, ARemoveTheRecycleBinCannotTakeAsksFirstAndTheLogSaysWhatHappened)
{
    TempFolder folder("orvane_bin");
    const std::string path = folder.file("dropped.exe");
    {
        // Scoped so the profile object is gone before the first scan. Clearing it leaves the test
        // folder's wildcard as the only monitored entry.
        tProfile monitored(PF_INI, "MonitoredFiles", nullptr);
        monitored.clear();
        monitored.setString("0001", (folder.path() + "\\*").c_str());
    }
    SmallRun first;
    std::unique_ptr<FileScanner> scanner;
    // The first scan sees the folder empty, so the file written next is new to the second scan.
    scanFiles(first, scanner);
    writeFile(path, "dropped");
    SmallRun run;
    scanFiles(run, scanner);
    ASSERT_EQ(run.problems.size(), 1u);
    Problem* problem = run.problems[0];
    // Turned off only after both scans, and kept until the end of the test.
    BinTurnedOff off;

    // The shell's own prompt is not used; the run answers the scanner's question with No here.
    run.answer = IDNO;
    ASSERT_TRUE(problem->setAction(ACTION_REMOVE));
    // A No makes the action fail after exactly one question, and the file stays.
    EXPECT_FALSE(scanner->applyAction(problem));
    ASSERT_EQ(run.asked.size(), 1u);
    EXPECT_TRUE(has(run.asked[0], "cannot go to the recycle bin")) << run.asked[0];
    EXPECT_TRUE(has(run.asked[0], path)) << run.asked[0];
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "kept on a No";

    run.answer = IDYES;
    // With Yes the same problem is applied again; a second question is asked before the permanent
    // delete.
    EXPECT_TRUE(scanner->applyAction(problem));
    EXPECT_EQ(run.asked.size(), 2u);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string log = readFile(tAssert::mainLogPath());
    // The log must say the delete was permanent, not that the file went to the recycle bin.
    EXPECT_TRUE(has(log, "\"" + path + "\" was deleted permanently")) << log;
    EXPECT_FALSE(has(log, path + "\" was removed (sent to recycle bin)")) << log;
}
