// The registry scanner.
#include "scan/chkRegistry.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/settings.h"
#include "model/util.h"
#include "model/valueRestore.h"
#include "scan/actionRules.h"
#include "scan/ruleActions.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_handle.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char* const SNAPSHOT_KEY = "regSnapshot";
const char* const WOW6432_NODE = "Wow6432Node";
const char* const TOTAL_VALUE = "TotalNbEntries";
const int DEFAULT_TOTAL = 3000;

// The built-in watch list. `actions` tells what the user may do to a value
// found there: KS_DISABLEABLE (disable, enable, remove), KS_REMOVABLE (remove
// only: a marker in its text would break the system or not stop the code) or
// nothing (the system needs the value as it is). `since` is the layout level
// that first watched the row: an area whose snapshot has a lower level
// records it silently at its first run (see _runBuiltInArea).
struct BuiltInSpec {
    const char* spec;
    unsigned actions; // KS_DISABLEABLE, KS_REMOVABLE, plus KS_ANY_SUBKEY, KS_NAMED
    int since;
};

// The layout level of a snapshot made before the areas stored one.
const int FIRST_LAYOUT = 1;
// The layout level of this watch list.
const int CURRENT_LAYOUT = 2;
// The value of an area key that holds its layout level.
const char* const LAYOUT_VALUE = "layout";

// One specification a line, so that each reads whole.
// clang-format off
const BuiltInSpec STARTUP_SPECS[] = {
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\RunServicesOnce\\*|machine-RunServicesOnce", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\RunServices\\*|machine-RunServices", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Run\\*|machine-Run", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\RunOnce\\*|machine-RunOnce", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\RunOnceEx\\**|machine-RunOnceEx", KS_DISABLEABLE, 2},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\RunServicesOnce\\*|user-RunServicesOnce", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\RunServices\\*|user-RunServices", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\Run\\*|user-Run", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\RunOnce\\*|user-RunOnce", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows NT\\currentVersion\\Windows\\run|user-nt-windows-run", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows NT\\currentVersion\\Windows\\load|user-nt-windows-load", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\Policies\\Explorer\\Run\\*|user-policies-explorer-Run", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Policies\\Explorer\\Run\\*|machine-policies-explorer-Run", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\UserInit|machine-nt-winlogon-Userinit", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\Shell|machine-nt-winlogon-Shell", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\UIHost|machine-nt-winlogon-UIHost", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\VmApplet|machine-nt-winlogon-VmApplet", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\BootExecute|machine-system-ccs-Control-Session Manager-BootExecute", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\ShellServiceObjectDelayLoad\\*|machine-ShellServiceObjectDelayLoad", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\Shell|user-nt-winlogon-Shell", KS_REMOVABLE, 2},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\Userinit|user-nt-winlogon-Userinit", KS_REMOVABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Windows\\run|machine-nt-windows-run", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Windows\\load|machine-nt-windows-load", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\*|machine-nt-terminalServer-Run", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\*|machine-nt-terminalServer-RunOnce", KS_DISABLEABLE, 2},
    {"HKEY_CURRENT_USER\\Environment\\UserInitMprLogonScript|user-environment-UserInitMprLogonScript", KS_DISABLEABLE, 2},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\Explorer\\User Shell Folders\\Startup|user-explorer-userShellFolders-Startup", 0, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Explorer\\User Shell Folders\\Common Startup|machine-explorer-userShellFolders-Common Startup", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\SetupExecute|machine-system-ccs-Control-Session Manager-SetupExecute", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Execute|machine-system-ccs-Control-Session Manager-Execute", 0, 2},
};

const BuiltInSpec SERVICES_SPECS[] = {
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\**%|machine-System-CurrentControlSet-Services", 0, 1},
};

const BuiltInSpec OTHERS_SPECS[] = {
    {"HKEY_USERS\\.Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\**%|user-default-Run", KS_DISABLEABLE, 1},
    {"HKEY_USERS\\.Default\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\**%|user-default-RunOnce", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Active Setup\\Installed Components\\**%|machine-software-microsoft-activeSetup-installedComponents", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Explorer\\Browser Helper Objects\\**%|machine-explorer-browserHelperObjects", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\WOW\\cmdline|machine-system-control-wow-cmdline", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\WOW\\wowcmdline|machine-system-control-wow-wowcmdline", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\vbsfile\\shell\\open\\command\\|classes-vbsfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\vbefile\\shell\\open\\command\\|classes-vbefile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\jsfile\\shell\\open\\command\\|classes-jsfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\jsefile\\shell\\open\\command\\|classes-jsefile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\wshfile\\shell\\open\\command\\|classes-wshfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\wsffile\\shell\\open\\command\\|classes-wsffile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command\\|classes-exefile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\comfile\\shell\\open\\command\\|classes-comfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\batfile\\shell\\open\\command\\|classes-batfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\scrfile\\shell\\open\\command\\|classes-scrfile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CLASSES_ROOT\\piffile\\shell\\open\\command\\|classes-piffile-shell-open-command", KS_DISABLEABLE, 1},
    {"HKEY_CURRENT_USER\\Control Panel\\Desktop\\SCRNSAVE.EXE|user-Control Panel-Desktop-SCRNSAVE.EXE", KS_DISABLEABLE, 1},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\Notify\\**|machine-nt-winlogon-Notify", KS_DISABLEABLE, 2},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\Notify\\**|user-nt-winlogon-Notify", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Image File Execution Options\\*\\Debugger|machine-nt-imageFileExecutionOptions-Debugger", KS_REMOVABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Image File Execution Options\\*\\GlobalFlag|machine-nt-imageFileExecutionOptions-GlobalFlag", KS_REMOVABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\SilentProcessExit\\*\\MonitorProcess|machine-nt-silentProcessExit-MonitorProcess", KS_REMOVABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Windows\\AppInit_DLLs|machine-nt-windows-AppInit_DLLs", KS_REMOVABLE, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls\\*|machine-system-ccs-Control-Session Manager-AppCertDlls", KS_REMOVABLE, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Lsa\\Security Packages|machine-system-ccs-Control-Lsa-Security Packages", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Lsa\\Authentication Packages|machine-system-ccs-Control-Lsa-Authentication Packages", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Lsa\\Notification Packages|machine-system-ccs-Control-Lsa-Notification Packages", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Lsa\\OSConfig\\Security Packages|machine-system-ccs-Control-Lsa-OSConfig-Security Packages", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SecurityProviders\\SecurityProviders|machine-system-ccs-Control-SecurityProviders-SecurityProviders", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\BootVerificationProgram\\ImagePath|machine-system-ccs-Control-BootVerificationProgram-ImagePath", 0, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\*\\Driver|machine-system-ccs-Control-Print-Monitors-Driver", KS_ANY_SUBKEY, 2},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Environments\\*\\Print Processors\\*\\Driver|machine-system-ccs-Control-Print-Environments-PrintProcessors-Driver", KS_ANY_SUBKEY, 2},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\*\\InprocServer32\\|user-classes-clsid-InprocServer32", KS_DISABLEABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\*\\LocalServer32\\|user-classes-clsid-LocalServer32", KS_DISABLEABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\*\\TreatAs\\|user-classes-clsid-TreatAs", KS_DISABLEABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_CURRENT_USER\\Software\\Classes\\*\\shell\\open\\command\\|user-classes-shell-open-command", KS_DISABLEABLE | KS_ANY_SUBKEY, 2},
    {"HKEY_CURRENT_USER\\Software\\Microsoft\\Active Setup\\Installed Components\\**%|user-software-microsoft-activeSetup-installedComponents", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\NetSh\\*|machine-software-microsoft-NetSh", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\AppCompatFlags\\InstalledSDB\\*\\DatabasePath|machine-nt-appCompatFlags-InstalledSDB-DatabasePath", KS_ANY_SUBKEY, 2},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Command Processor\\AutoRun|machine-commandProcessor-AutoRun", KS_DISABLEABLE, 2},
    {"HKEY_CURRENT_USER\\Software\\Microsoft\\Command Processor\\AutoRun|user-commandProcessor-AutoRun", KS_DISABLEABLE, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Explorer\\ShellExecuteHooks\\*|machine-explorer-ShellExecuteHooks", KS_REMOVABLE | KS_NAMED, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Explorer\\SharedTaskScheduler\\*|machine-explorer-SharedTaskScheduler", KS_REMOVABLE | KS_NAMED, 2},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Explorer\\ShellIconOverlayIdentifiers\\*\\|machine-explorer-ShellIconOverlayIdentifiers", KS_DISABLEABLE | KS_ANY_SUBKEY, 2},
};
// clang-format on

struct BuiltInArea {
    const char* key; // under "regSnapshot"
    int message;     // the area's name
    unsigned flags;  // KS_REVIEW
    const BuiltInSpec* specs;
    int count;
};

enum { AREA_STARTUP = 0 };

const BuiltInArea BUILT_IN_AREAS[] = {
    {"startup", MSG_AREA_STARTUP_KEYS, KS_REVIEW, STARTUP_SPECS,
     (int)(sizeof STARTUP_SPECS / sizeof STARTUP_SPECS[0])},
    {"services", MSG_AREA_SERVICES_KEYS, 0, SERVICES_SPECS,
     (int)(sizeof SERVICES_SPECS / sizeof SERVICES_SPECS[0])},
    {"others", MSG_AREA_OTHER_KEYS, 0, OTHERS_SPECS, (int)(sizeof OTHERS_SPECS / sizeof OTHERS_SPECS[0])},
};

// A problem keeps the root as a number: the predefined roots are 32-bit
// values sign-extended into a handle, so the round trip holds on 64-bit too.
int rootToNumber(HKEY root)
{
    return (int)(LONG_PTR)root;
}

HKEY numberToRoot(int number)
{
    return (HKEY)(LONG_PTR)number;
}

REGSAM viewAccess(int view)
{
    return ((view & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((view & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
}

// The code page's form of a UTF-16 text ("?" for what it lacks), or UTF-8.
void narrow(const wchar_t* wide, tstr& out, UINT codePage = CP_ACP)
{
    int size = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    out = "";
    if (size <= 0)
        return;
    out.reserve(size, 0);
    WideCharToMultiByte(codePage, 0, wide, -1, out.buffer(), size, nullptr, nullptr);
}

// The name and string text of the value at `index` of a key, in UTF-16.
// False when the system cannot tell (the 9x family has no UTF-16 registry).
bool readValueW(HKEY root, const char* keyPath, int view, int index, std::wstring& name, std::wstring& text,
                DWORD* type)
{
    tRegKey key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE | viewAccess(view), key.put()) != ERROR_SUCCESS)
        return false;
    DWORD nameLength = 0, dataSize = 0;
    bool read = false;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &nameLength, &dataSize, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> nameBuffer(nameLength + 2, L'\0');
        std::vector<wchar_t> data(dataSize / sizeof(wchar_t) + 2, L'\0');
        DWORD nameSize = (DWORD)nameBuffer.size();
        DWORD size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
        read = RegEnumValueW(key.get(), (DWORD)index, &nameBuffer[0], &nameSize, nullptr, type,
                             (BYTE*)&data[0], &size) == ERROR_SUCCESS;
        if (read) {
            name.assign(&nameBuffer[0]);
            text.clear();
            if (*type == REG_SZ || *type == REG_EXPAND_SZ || *type == REG_MULTI_SZ)
                for (const wchar_t* piece = &data[0]; *piece != 0; piece += wcslen(piece) + 1) {
                    if (!text.empty())
                        text += L';';
                    text += piece;
                    if (*type != REG_MULTI_SZ)
                        break;
                }
        }
    }
    return read;
}

// The first key level "*" of `keyPath` (pointing at the "*"), or null. The
// level is the whole name between backslashes: "a*" names a key.
const char* findAnySubkeyLevel(const char* keyPath)
{
    for (const char* p = keyPath; *p; ++p) {
        bool levelStart = p == keyPath || p[-1] == '\\';
        if (levelStart && p[0] == '*' && (p[1] == 0 || p[1] == '\\'))
            return p;
    }
    return nullptr;
}

// The levels of `keyPath` above the level at `level`, without the backslash
// between them.
std::string levelsAbove(const char* keyPath, const char* level)
{
    return level == keyPath ? std::string() : std::string(keyPath, level - keyPath - 1);
}

bool isWordCharacter(char c)
{
    return isalnum((unsigned char)c) || c == '_';
}

// True when one of `extensions` (".exe" ...) is the `length` characters at `text`.
bool isMonitoredExtension(const char* text, int length, const xstr_array& extensions)
{
    for (int i = 0; i < extensions.count(); ++i) {
        const char* extension = extensions[i];
        if ((int)strlen(extension) == length + 1 && _strnicmp(extension + 1, text, length) == 0)
            return true;
    }
    return false;
}

} // namespace

// ---- Filters

bool isIgnoredEntry(const RunOptions& options, const char* name)
{
    const xstr_array& ignored = options.regIgnoredEntries;
    for (int i = 0; i < ignored.count(); ++i)
        if (lstrcmpiA(name, ignored[i]) == 0)
            return true;
    return false;
}

bool isMonitoredEntry(const RunOptions& options, const char* name, const char* text)
{
    const xstr_array& keywords = options.regMonitoredKeywords;
    for (int i = 0; i < keywords.count(); ++i)
        // An empty keyword (",," in the setting) would match every name.
        if (*keywords[i] && tstristr(name, keywords[i]) != nullptr)
            return true;
    for (const char* dot = strchr(text, '.'); dot != nullptr; dot = strchr(dot + 1, '.')) {
        int length = 0;
        while (length < 4 && isWordCharacter(dot[1 + length]))
            ++length;
        if (length >= 1 && length <= 3 &&
            isMonitoredExtension(dot + 1, length, options.regMonitoredExtensions))
            return true;
    }
    return false;
}

// ---- The run

const char* const RegistryScanner::VIEW64_KEY = "view64";

RegistryScanner::RegistryScanner(RunContext& run)
    : Scanner(run), m_root(nullptr), m_rootName(""), m_view(0), m_view64(false),
      m_64BitWindows(WU_is64BitWindows()), m_reportingLive(nullptr), m_reportingKeyPath(nullptr)
{
}

void RegistryScanner::displayKeyPath(const char* keyPath, int view, tstr& out)
{
    const char* rest = strchr(keyPath, '\\');
    if (!(view & PF_VIEW32) || rest == nullptr) {
        out.format("%s%s", keyPath, (view & PF_VIEW32) ? "\\Wow6432Node" : "");
        return;
    }
    out.format("%.*s\\%s%s", (int)(rest - keyPath), keyPath, WOW6432_NODE, rest);
}

bool RegistryScanner::_hasTwoViews(const MonitoredKeySpec& parsed) const
{
    return m_64BitWindows && WU_hasTwoViews(parsed.root, parsed.keyPath);
}

void RegistryScanner::run()
{
    tAssert::trace(TL_CALLS, "+RegistryScanner::run()");
    tProfile root(PF_INI, SNAPSHOT_KEY, nullptr);
    if (m_run.options().review) {
        // The startup review reads no total: the gauge runs over the default.
        m_total = DEFAULT_TOTAL;
        m_count = 0;
        _runBuiltInArea(root, AREA_STARTUP, false);
        if (m_64BitWindows)
            _runBuiltInArea(root, AREA_STARTUP, true);
        tAssert::trace(TL_CALLS, "-RegistryScanner::run");
        return;
    }
    root.getInt(TOTAL_VALUE, &m_total, DEFAULT_TOTAL);
    m_count = 0;
    // Each area's 64-bit view right after it, under the same area name.
    for (int i = 0; i < (int)(sizeof BUILT_IN_AREAS / sizeof BUILT_IN_AREAS[0]); ++i) {
        _runBuiltInArea(root, i, false);
        if (m_64BitWindows)
            _runBuiltInArea(root, i, true);
    }
    _runCustomArea(root, false);
    if (m_64BitWindows)
        _runCustomArea(root, true);
    if (!m_run.incomplete())
        root.setInt(TOTAL_VALUE, (int)m_count);
    tAssert::trace(TL_CALLS, "-RegistryScanner::run");
}

void RegistryScanner::_runBuiltInArea(tProfile& root, int index, bool view64)
{
    const BuiltInArea& builtIn = BUILT_IN_AREAS[index];
    m_view64 = view64;
    if (view64) {
        // Only an area with keys of two views has a 64-bit view.
        bool twoViews = false;
        MonitoredKeySpec parsed;
        for (int i = 0; i < builtIn.count && !twoViews; ++i)
            twoViews = parseKeySpec(builtIn.specs[i].spec, parsed) && _hasTwoViews(parsed);
        if (!twoViews)
            return;
    }
    tstr key(builtIn.key);
    if (view64)
        key.format("%s\\%s", VIEW64_KEY, builtIn.key);
    tProfile area(root, key);
    // A snapshot made by an earlier watch list lacks the specs added since:
    // what they find now was there before and is taken in silently, once.
    int layout = FIRST_LAYOUT;
    area.getInt(LAYOUT_VALUE, &layout, FIRST_LAYOUT);
    if (!m_reporter->startSnapshot(area, builtIn.message, false))
        return;
    for (int i = 0; i < builtIn.count && !m_run.cancelled(); ++i) {
        const BuiltInSpec& spec = builtIn.specs[i];
        RecordingScope recording(m_run, spec.since > layout);
        checkKeySpec(area, spec.spec, builtIn.flags | spec.actions);
    }
    // The review walks the startup area only and stores nothing.
    if (!m_run.cancelled() && !m_run.options().review && layout != CURRENT_LAYOUT)
        area.setInt(LAYOUT_VALUE, CURRENT_LAYOUT);
    m_reporter->endSnapshot();
}

void RegistryScanner::_runCustomArea(tProfile& root, bool view64)
{
    tProfile settings(PF_INI | PF_READONLY, KEY_MONITORED_REGISTRY_KEYS, nullptr);
    tstr name, spec;
    m_view64 = view64;
    if (view64) {
        bool twoViews = false;
        MonitoredKeySpec parsed;
        for (int i = 0; !twoViews && settings.enumValue(i, name); ++i)
            twoViews =
                settings.getString(name, spec, nullptr) && parseKeySpec(spec, parsed) && _hasTwoViews(parsed);
        if (!twoViews)
            return;
    }
    tstr key("custom");
    if (view64)
        key.format("%s\\%s", VIEW64_KEY, "custom");
    tProfile area(root, key);
    if (!m_reporter->startSnapshot(area, MSG_AREA_CUSTOM_KEYS, false))
        return;
    for (int i = 0; !m_run.cancelled() && settings.enumValue(i, name); ++i)
        if (settings.getString(name, spec, nullptr))
            checkKeySpec(area, spec, KS_DISABLEABLE);
    m_reporter->endSnapshot();
}

void RegistryScanner::checkKeySpec(tProfile& area, const char* spec, unsigned areaFlags)
{
    MonitoredKeySpec parsed;
    if (!parseKeySpec(spec, parsed)) {
        // Told once, in the pass over the first view.
        if (!m_view64)
            m_reporter->reportWarning(this, msg(MSG_INVALID_CONFIGURATION), spec, PROBLEM_NEVER_NORMAL);
        return;
    }
    bool twoViews = _hasTwoViews(parsed);
    if (m_view64 && !twoViews)
        return;
    m_root = parsed.root;
    m_rootName = TREG_rootName(parsed.root);
    m_view = !twoViews ? 0 : m_view64 ? PF_VIEW64 : PF_VIEW32;
    unsigned flags = parsed.mode | areaFlags;
    const char* wildcard = (flags & KS_ANY_SUBKEY) ? findAnySubkeyLevel(parsed.keyPath) : nullptr;
    if (wildcard != nullptr) {
        _checkAnySubkey(area, parsed, flags, levelsAbove(parsed.keyPath, wildcard).c_str(),
                        wildcard[1] ? wildcard + 2 : "", parsed.snapshotName);
        return;
    }
    _checkKey(area, parsed, flags, parsed.keyPath, nullptr);
}

// One key of a watched location. `snapshotPath` is the snapshot subkey, below the area,
// of a key met through a "*" level; null for the watched key itself.
void RegistryScanner::_checkKey(tProfile& area, const MonitoredKeySpec& parsed, unsigned flags,
                                const char* keyPath, const char* snapshotPath)
{
    tProfile live(parsed.root, keyPath, PF_READONLY | m_view);
    if (parsed.mode & KS_SINGLE) {
        bool present = live.isOpen() && live.hasValue(parsed.valueName);
        if (snapshotPath == nullptr) {
            if (present) {
                bool opened = true;
                checkValue(flags, keyPath, live, area, nullptr, opened, parsed.valueName, parsed.snapshotName,
                           nullptr);
            } else {
                area.deleteValue(parsed.snapshotName);
            }
        } else if (present) {
            // Stored by its own name in the subkey's snapshot key; checkValue
            // moves the profile it is given there.
            tProfile snapshot(area, nullptr);
            bool opened = false;
            checkValue(flags, keyPath, live, snapshot, snapshotPath, opened, parsed.valueName,
                       parsed.valueName, nullptr);
        } else if (area.hasSubkey(snapshotPath)) {
            tProfile snapshot(area, snapshotPath);
            snapshot.deleteValue(parsed.valueName);
        }
        return;
    }
    const char* snapshotSubkey = snapshotPath != nullptr ? snapshotPath : parsed.snapshotName.c_str();
    if (live.isOpen())
        walkKey(flags, keyPath, live, area, snapshotSubkey);
    else if (area.hasSubkey(snapshotSubkey))
        area.deleteKey(snapshotSubkey, true);
}

// The keys of a spec below a "*" level: each subkey of `prefix`, followed by
// `rest` (which may hold further "*" levels). Each is kept in the snapshot
// under `snapshotPath` and the subkey's name; the records of subkeys gone
// are dropped without a report.
void RegistryScanner::_checkAnySubkey(tProfile& area, const MonitoredKeySpec& parsed, unsigned flags,
                                      const char* prefix, const char* rest, const char* snapshotPath)
{
    tProfile parent(parsed.root, prefix, PF_READONLY | m_view);
    if (!parent.isOpen()) {
        if (area.hasSubkey(snapshotPath))
            area.deleteKey(snapshotPath, true);
        return;
    }
    NameSet seen;
    tstr name, keyPath, childSnapshot;
    for (int i = 0; !m_run.cancelled() && parent.enumSubkey(i, name); ++i) {
        seen.insert(name.c_str());
        keyPath.format("%s%s%s%s%s", prefix, *prefix ? "\\" : "", name.c_str(), *rest ? "\\" : "", rest);
        childSnapshot.format("%s\\%s", snapshotPath, name.c_str());
        const char* wildcard = findAnySubkeyLevel(rest);
        if (wildcard != nullptr) {
            // The levels of `rest` above its "*", below this subkey.
            std::string below = levelsAbove(rest, wildcard);
            tstr nextPrefix;
            nextPrefix.format("%s%s%s%s%s", prefix, *prefix ? "\\" : "", name.c_str(),
                              below.empty() ? "" : "\\", below.c_str());
            _checkAnySubkey(area, parsed, flags, nextPrefix, wildcard[1] ? wildcard + 2 : "", childSnapshot);
        } else {
            _checkKey(area, parsed, flags, keyPath, childSnapshot);
        }
    }
    if (m_run.cancelled() || !area.hasSubkey(snapshotPath))
        return;
    tProfile snapshot(area, snapshotPath);
    for (int i = 0; snapshot.enumSubkey(i, name);) {
        bool gone = seen.count(name.c_str()) == 0;
        if (!gone) {
            tProfile child(snapshot, name);
            gone = child.isEmpty();
        }
        if (gone && snapshot.deleteKey(name, true))
            continue;
        ++i;
    }
}

void RegistryScanner::walkKey(unsigned flags, const char* keyPath, tProfile& live, tProfile& area,
                              const char* snapshotSubkey)
{
    if (m_run.cancelled())
        return;
    tProfile snapshot(area, nullptr);
    bool opened = false;
    NameSet values, subkeys;
    tstr name;
    for (int i = 0; live.enumValue(i, name);) {
        // A name with characters the code page lacks comes back with "?" in
        // their place and names no value: told, never skipped.
        if (strchr(name, '?') != nullptr && !live.hasValue(name)) {
            _reportUnreadableName(flags, keyPath, i, name);
            ++i;
            continue;
        }
        bool removed = false;
        checkValue(flags, keyPath, live, snapshot, snapshotSubkey, opened, name, name, &removed);
        if (removed)
            continue;
        values.insert(name.c_str());
        ++i;
    }
    if (flags & KS_RECURSIVE) {
        tstr subkeyPath, snapshotPath;
        for (int i = 0; !m_run.cancelled() && live.enumSubkey(i, name); ++i) {
            subkeys.insert(name.c_str());
            tProfile subkey(live, name);
            if (!subkey.isOpen())
                continue;
            subkeyPath.format("%s\\%s", keyPath, name.c_str());
            if (snapshotSubkey != nullptr && *snapshotSubkey)
                snapshotPath.format("%s\\%s", snapshotSubkey, name.c_str());
            else
                snapshotPath.assign(name);
            walkKey(flags, subkeyPath, subkey, area, snapshotPath);
        }
    }
    pruneSnapshot(live, area, snapshotSubkey, &values, &subkeys);
}

void RegistryScanner::pruneSnapshot(tProfile& live, tProfile& area, const char* snapshotSubkey,
                                    const NameSet* liveValues, const NameSet* liveSubkeys)
{
    if (snapshotSubkey == nullptr || !area.hasSubkey(snapshotSubkey))
        return;
    tProfile snapshot(area, snapshotSubkey);
    tstr name;
    for (int i = 0; snapshot.enumValue(i, name);) {
        bool seen = (liveValues != nullptr && liveValues->count(name.c_str()) != 0) || live.hasValue(name);
        if (!seen && snapshot.deleteValue(name))
            continue;
        ++i;
    }
    for (int i = 0; snapshot.enumSubkey(i, name);) {
        bool gone =
            !((liveSubkeys != nullptr && liveSubkeys->count(name.c_str()) != 0) || live.hasSubkey(name));
        if (!gone) {
            tProfile child(snapshot, name);
            gone = child.isEmpty();
        }
        if (gone && snapshot.deleteKey(name, true))
            continue;
        ++i;
    }
}

// ---- One value

void RegistryScanner::checkValue(unsigned flags, const char* keyPath, tProfile& live, tProfile& snapshot,
                                 const char* snapshotSubkey, bool& snapshotOpened, const char* name,
                                 const char* snapshotName, bool* removed)
{
    if (removed != nullptr)
        *removed = false;
    progress(keyPath);
    if (!snapshotOpened && (snapshotSubkey == nullptr || snapshot.hasSubkey(snapshotSubkey))) {
        if (snapshotSubkey != nullptr)
            snapshot.moveToSubkey(snapshotSubkey);
        snapshotOpened = true;
    }
    // Only string values are watched, and the snapshot holds nothing else:
    // one read tells both whether the value is watched and whether it is
    // unchanged (the comparison of tProfile::compareValue, without a second
    // round trip to the registry for the type).
    tstr text;
    if (!live.getString(name, text, nullptr, '\t'))
        return;
    bool review = m_run.options().review;
    bool differs = true;
    if (snapshotOpened && _storedEquals(snapshot, snapshotName, text)) {
        if (!review || !(flags & KS_REVIEW))
            return;
        differs = false;
    }
    bool isNew = !snapshotOpened || !snapshot.hasValue(snapshotName);

    if (isIgnoredEntry(m_run.options(), name))
        return;
    // From here on a multi-string value reads with ";" between its strings.
    int regType = live.getRegType(name);
    if (regType == REG_MULTI_SZ)
        live.getString(name, text, nullptr, ';');
    bool resolved = m_clsids.resolve(text, m_view);
    bool notMonitored = false;
    if (flags & KS_FILTERED) {
        notMonitored = !isMonitoredEntry(m_run.options(), name, text);
        if (isNew && notMonitored)
            return;
    }
    if (!snapshotOpened) {
        snapshot.moveToSubkey(snapshotSubkey);
        snapshotOpened = true;
    }
    if (text.isEmpty() && !(flags & KS_NAMED)) {
        snapshot.copyValue(live, name, snapshotName);
        return;
    }

    tstr snapshotText;
    if (!isNew) {
        bool read = snapshot.getString(snapshotName, snapshotText, nullptr, ';');
        VORN_ASSERT_MSG(read, "RegistryScanner::checkValue: the snapshot value is not a text");
        if (notMonitored && snapshotText.isEmpty())
            return;
        if (strcmp(snapshotText, msg(MSG_MARKER_VOLATILE)) == 0)
            return;
        differs = lstrcmpiA(text, snapshotText) != 0;
        if (!review && !differs) {
            // A change of letter case or of type alone is taken in silently.
            if (!resolved)
                snapshot.copyValue(live, name, snapshotName);
            return;
        }
    }
    if (!review && mustRedisable(text, snapshotText)) {
        _redisable(live, snapshot, keyPath, name, snapshotName, removed);
        return;
    }
    m_reportingLive = &live;
    m_reportingKeyPath = keyPath;
    _report(flags, keyPath, name, text, regType, resolved, isNew, review && !differs, snapshotText, snapshot,
            snapshotName);
    m_reportingLive = nullptr;
    m_reportingKeyPath = nullptr;
}

// A value whose name the code page cannot write: it cannot be read, stored
// or compared by that name, so it is shown every time, never taken in, and
// only Remove (by its UTF-16 name) acts on it.
void RegistryScanner::_reportUnreadableName(unsigned flags, const char* keyPath, int index,
                                            const char* listedName)
{
    std::wstring wideName, wideText;
    DWORD type = REG_NONE;
    bool read = readValueW(m_root, keyPath, m_view, index, wideName, wideText, &type);
    if (read && type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return; // only string values are watched
    tstr name(listedName), text, utf8Name;
    if (read) {
        narrow(wideName.c_str(), name);
        narrow(wideText.c_str(), text);
        narrow(wideName.c_str(), utf8Name, CP_UTF8);
    }
    if (read && (isIgnoredEntry(m_run.options(), name) ||
                 ((flags & KS_FILTERED) && !isMonitoredEntry(m_run.options(), name, text))))
        return;
    progress(keyPath);
    tstr item, description, shownPath;
    displayKeyPath(keyPath, m_view, shownPath);
    item.format("%s \"%s\\%s\\%s\" (%s)", msg(MSG_REGISTRY_ENTRY), m_rootName, shownPath.c_str(),
                name.c_str(), msg(MSG_CREATED));
    description.format(msg(MSG_NEW_ENTRY_SET), text.c_str());
    unsigned problemFlags = PROBLEM_NEVER_NORMAL;
    if ((flags & (KS_DISABLEABLE | KS_REMOVABLE)) && read)
        problemFlags |= PROBLEM_CAN_REMOVE;
    Problem* problem = new Problem(this, KIND_REGISTRY_VALUE, 10, item, description, problemFlags);
    problem->m_numbers[REG_NUMBER_ROOT] = rootToNumber(m_root);
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_texts[REG_TEXT_KEY_PATH].assign(keyPath);
    problem->m_texts[REG_TEXT_NAME].assign(name);
    problem->m_texts[REG_TEXT_WIDE_NAME].assign(utf8Name);
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

bool RegistryScanner::_storedEquals(tProfile& snapshot, const char* snapshotName, const char* liveText)
{
    tstr stored;
    return snapshot.getType(snapshotName) == VT_STRING &&
           snapshot.getString(snapshotName, stored, nullptr, '\t') && strcmp(stored, liveText) == 0;
}

void RegistryScanner::_report(unsigned flags, const char* keyPath, const char* name, const char* text,
                              int regType, bool resolved, bool isNew, bool reviewItem,
                              const char* snapshotText, tProfile& snapshot, const char* snapshotName)
{
    ValueRule rule = valueRule(m_root, keyPath, name, regType, isNew);
    unsigned problemFlags = valueActionFlags(rule, flags, regType, !isNew && !reviewItem && !resolved);
    if (rule == RULE_NEW_SERVICE && isDisabledService(keyPath))
        problemFlags |= PROBLEM_DISABLED;
    problemFlags |= reviewItem ? PROBLEM_UNCHANGED : PROBLEM_CAN_BE_VOLATILE;
    if (findDisabledMarker(text) != 0)
        problemFlags |= PROBLEM_DISABLED;
    if (wasDisabledEarlier(text, snapshotText))
        problemFlags |= PROBLEM_REENABLED;

    tstr item, description, shownPath;
    displayKeyPath(keyPath, m_view, shownPath);
    item.format("%s \"%s\\%s\\%s\"", msg(MSG_REGISTRY_ENTRY), m_rootName, shownPath.c_str(), name);
    int helpTopic;
    if (isNew) {
        helpTopic = HELP_REGISTRY_NEW;
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_NEW_ENTRY_SET), text);
    } else if (reviewItem) {
        helpTopic = HELP_REGISTRY_REVIEW;
        description.assign(text);
        removeDisabledMarker(description);
    } else {
        helpTopic = HELP_REGISTRY_CHANGED;
        item.appendFormat(" (%s)", snapshotText);
        description.format(msg(MSG_ENTRY_CHANGED), text);
    }

    Problem* problem = new Problem(this, KIND_REGISTRY_VALUE, helpTopic, item, description, problemFlags);
    problem->m_numbers[REG_NUMBER_ROOT] = rootToNumber(m_root);
    problem->m_numbers[REG_NUMBER_RESOLVED] = resolved ? 1 : 0;
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_numbers[REG_NUMBER_RULE] = rule;
    problem->m_texts[REG_TEXT_KEY_PATH].assign(keyPath);
    problem->m_texts[REG_TEXT_NAME].assign(name);
    problem->m_texts[REG_TEXT_SNAPSHOT_NAME].assign(snapshotName);
    problem->m_texts[REG_TEXT_SNAPSHOT_KEY].assign(snapshot.keyPath());
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

// ---- Actions

namespace {

// True when the key may be changed. registryAction asks for a writable copy
// of the live key; a key the user may only read (the machine's keys without
// administrator rights) is answered here with the message box alone.
bool canChange(HKEY root, const char* keyPath, int view)
{
    tRegKey key;
    return RegOpenKeyExA(root, keyPath, 0, KEY_READ | KEY_WRITE | viewAccess(view), key.put()) ==
           ERROR_SUCCESS;
}

bool valueAction(RunContext& run, int action, HKEY root, const char* keyPath, int view, tProfile& live,
                 tProfile& snapshot, const char* name, const char* snapshotName, bool* removed)
{
    if (!canChange(root, keyPath, view)) {
        tstr where, shown;
        RegistryScanner::displayKeyPath(keyPath, view, shown);
        where.format("%s\\%s", TREG_rootName(root), shown.c_str());
        return reportAccessFailure(run, where);
    }
    return registryAction(run, action, live, snapshot, name, snapshotName, removed);
}

} // namespace

bool RegistryScanner::_redisable(tProfile& live, tProfile& snapshot, const char* keyPath, const char* name,
                                 const char* snapshotName, bool* removed)
{
    tAssert::trace(TL_CALLS, " RegistryScanner::_redisable: %s\\%s\\%s", m_rootName, keyPath, name);
    return valueAction(m_run, ACTION_DISABLE, m_root, keyPath, m_view, live, snapshot, name, snapshotName,
                       removed);
}

bool RegistryScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr)
        return false;
    HKEY root = numberToRoot(problem->m_numbers[REG_NUMBER_ROOT]);
    const char* keyPath = problem->m_texts[REG_TEXT_KEY_PATH];
    const char* name = problem->m_texts[REG_TEXT_NAME];
    const char* snapshotName = problem->m_texts[REG_TEXT_SNAPSHOT_NAME];
    int view = problem->m_numbers[REG_NUMBER_VIEW] & (PF_VIEW64 | PF_VIEW32);
    if (!problem->m_texts[REG_TEXT_WIDE_NAME].isEmpty()) {
        // A name the code page cannot write: removed by its UTF-16 name.
        VORN_ASSERT_MSG(problem->m_action == ACTION_REMOVE, "RegistryScanner::applyAction: only Remove fits");
        return problem->m_action == ACTION_REMOVE &&
               deleteRegistryValueW(m_run, root, keyPath, view, problem->m_texts[REG_TEXT_WIDE_NAME]);
    }
    if (problem->m_action == ACTION_CONFIRM && problem->m_numbers[REG_NUMBER_RESOLVED] == 0 &&
        m_reportingLive != nullptr && root == m_root && view == m_view &&
        strcmp(keyPath, m_reportingKeyPath) == 0) {
        // Taken in while checkValue reports it: the key it has just read.
        tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
        return snapshot.copyValue(*m_reportingLive, name, snapshotName);
    }
    tProfile live(root, keyPath, PF_READONLY | view);
    tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
    int rule = problem->m_numbers[REG_NUMBER_RULE];
    if (rule == RULE_USER_CLASS && problem->m_action == ACTION_REMOVE)
        return removeUserClass(m_run, keyPath, view);
    if (rule == RULE_NEW_SERVICE &&
        (problem->m_action == ACTION_DISABLE || problem->m_action == ACTION_ENABLE))
        return switchService(m_run, *problem, live, snapshot);
    switch (problem->m_action) {
    case ACTION_CONFIRM: {
        if (problem->m_numbers[REG_NUMBER_RESOLVED] == 0)
            return snapshot.copyValue(live, name, snapshotName);
        tstr text;
        live.getString(name, text, nullptr, '\t');
        bool resolved = resolveClsid(text, view);
        VORN_ASSERT_MSG(resolved, "RegistryScanner::applyAction: the class identifier no longer resolves");
        return snapshot.setString(snapshotName, text);
    }
    case ACTION_DISABLE:
    case ACTION_ENABLE:
    case ACTION_REMOVE:
        return valueAction(m_run, problem->m_action, root, keyPath, view, live, snapshot, name, snapshotName,
                           nullptr);
    case ACTION_VOLATILE:
        return snapshot.setString(snapshotName, msg(MSG_MARKER_VOLATILE));
    case ACTION_RESTORE:
        return restoreAction(m_run, live, snapshot, name, snapshotName);
    default:
        VORN_ASSERT_MSG(false, "RegistryScanner::applyAction: unknown action");
        return false;
    }
}

// ---- Migration

bool RegistryScanner::upgradeSnapshot(const char* oldVersion)
{
    if (oldVersion == nullptr || strcmp(oldVersion, "1.500") >= 0)
        return true;
    tAssert::trace(TL_CALLS, "+RegistryScanner::upgradeSnapshot(%s)", oldVersion);
    tProfile registry(PF_READONLY, SNAPSHOT_KEY, nullptr);
    if (!registry.isOpen())
        return true; // nothing kept there
    tProfile ini(PF_INI, SNAPSHOT_KEY, nullptr);
    bool copied = ini.copyKey(registry);
    ini.deleteValue("snapshotDate");
    tAssert::trace(TL_CALLS, "-RegistryScanner::upgradeSnapshot: %d", (int)copied);
    return copied;
}
