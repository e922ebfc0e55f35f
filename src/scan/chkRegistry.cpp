// The registry scanner.
#include "scan/chkRegistry.h"
#include "scan/fileTypes.h"

#include "model/commandLines.h"
#include "model/deletionPlaces.h"
#include "model/messages.h"
#include "model/monitoredExtensions.h"
#include "model/problem.h"
#include "model/settings.h"
#include "model/util.h"
#include "model/valueRestore.h"
#include "scan/actionRules.h"
#include "scan/ruleActions.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_handle.h"
#include "t_wideName.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char* const SNAPSHOT_KEY = "regSnapshot";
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
    unsigned actions; // KS_DISABLEABLE, KS_REMOVABLE, plus KS_ANY_SUBKEY, KS_NAMED, KS_OWN_VIEW_32
    int since;
};

// The layout level of a snapshot made before the areas stored one.
const int FIRST_LAYOUT = 1;
// The layout level of this watch list. Level 3 added the rows marked 3 and
// reads the user's class registrations in the 64-bit view as well; level 4
// keeps the numbers and records of numberValues.h, added the rows marked 4
// and counts a value of a filtered key as a command by its interpreter and by
// the script and add-in extensions.
const int CURRENT_LAYOUT = 4;
// The layout level from which the filter knows the command kinds.
const int COMMAND_KINDS_SINCE = 4;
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
    // Layout 3: shell verbs of classes, shell extensions, shims, debuggers
    // and loaders. Disable where a marker in front of the text leaves a
    // command, class or path that names nothing; Remove where the value's
    // absence is the normal state; confirm only where the system needs the
    // value as it is or the code is named elsewhere (the key's name).
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\*\\shell\\*\\command\\*|machine-classes-clsid-shell-command", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\*\\shell\\*\\command\\*|user-classes-clsid-shell-command", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\CLSID\\*\\InprocServer32\\|user-classes-wow64-clsid-InprocServer32", KS_DISABLEABLE | KS_ANY_SUBKEY | KS_OWN_VIEW_32, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\CLSID\\*\\LocalServer32\\|user-classes-wow64-clsid-LocalServer32", KS_DISABLEABLE | KS_ANY_SUBKEY | KS_OWN_VIEW_32, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\CLSID\\*\\TreatAs\\|user-classes-wow64-clsid-TreatAs", KS_DISABLEABLE | KS_ANY_SUBKEY | KS_OWN_VIEW_32, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\*\\ScriptletURL\\|machine-classes-clsid-ScriptletURL", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\*\\ScriptletURL\\|user-classes-clsid-ScriptletURL", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\*\\shellex\\**|machine-classes-all-shellex", KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Directory\\shellex\\**|machine-classes-Directory-shellex", KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Folder\\shellex\\**|machine-classes-Folder-shellex", KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Drive\\shellex\\**|machine-classes-Drive-shellex", KS_NAMED, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\*\\shellex\\**|user-classes-all-shellex", KS_NAMED, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shellex\\**|user-classes-Directory-shellex", KS_NAMED, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Folder\\shellex\\**|user-classes-Folder-shellex", KS_NAMED, 3},
    {"HKEY_CURRENT_USER\\Software\\Classes\\Drive\\shellex\\**|user-classes-Drive-shellex", KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\AppCompatFlags\\Custom\\**|machine-nt-appCompatFlags-Custom", KS_REMOVABLE | KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\AppCompatFlags\\InstalledSDB\\*|machine-nt-appCompatFlags-InstalledSDB", KS_REMOVABLE | KS_NAMED, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\AeDebug\\Debugger|machine-nt-AeDebug-Debugger", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Windows Error Reporting\\Hangs\\ReflectDebugger|machine-wer-Hangs-ReflectDebugger", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Windows Error Reporting\\RuntimeExceptionHelperModules\\*|machine-wer-RuntimeExceptionHelperModules", KS_REMOVABLE | KS_NAMED, 3},
    {"HKEY_CURRENT_USER\\Environment\\COR_PROFILER|user-environment-COR_PROFILER", KS_DISABLEABLE, 3},
    {"HKEY_CURRENT_USER\\Environment\\COR_PROFILER_PATH|user-environment-COR_PROFILER_PATH", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment\\COR_PROFILER|machine-system-ccs-Control-Session Manager-Environment-COR_PROFILER", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment\\COR_PROFILER_PATH|machine-system-ccs-Control-Session Manager-Environment-COR_PROFILER_PATH", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\App Paths\\**|machine-appPaths", KS_DISABLEABLE, 3},
    {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\App Paths\\**|user-appPaths", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Accessibility\\ATs\\*\\StartExe|machine-nt-accessibility-ATs-StartExe", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\*\\Name|machine-terminalServerClient-AddIns-Name", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_CURRENT_USER\\Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\*\\Name|user-terminalServerClient-AddIns-Name", KS_DISABLEABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\mpnotify|machine-nt-winlogon-mpnotify", KS_REMOVABLE, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Winlogon\\GPExtensions\\*\\DllName|machine-nt-winlogon-GPExtensions-DllName", KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Authentication\\Credential Providers\\*\\|machine-authentication-credentialProviders", KS_NAMED | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\Authentication\\Credential Provider Filters\\*\\|machine-authentication-credentialProviderFilters", KS_NAMED | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Drivers32\\*|machine-nt-drivers32", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\*\\InitialProgram|machine-system-ccs-Control-terminalServer-WinStations-InitialProgram", KS_REMOVABLE | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Windows NT\\Terminal Services\\InitialProgram|machine-policies-terminalServices-InitialProgram", KS_REMOVABLE, 3},
    {"HKEY_CURRENT_USER\\Software\\Microsoft\\Office test\\Special\\Perf\\|user-officeTest-Special-Perf", KS_DISABLEABLE, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office test\\Special\\Perf\\|machine-officeTest-Special-Perf", KS_DISABLEABLE, 3},
    {"HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\*\\Addins\\**|user-office-Addins", KS_NAMED | KS_ANY_SUBKEY, 3},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\*\\Addins\\**|machine-office-Addins", KS_NAMED | KS_ANY_SUBKEY, 3},
    // Layout 4: numbers that decide what loads (numberValues.h). The Winsock
    // catalogs lie below the services key, whose area reads them already.
    {"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows NT\\currentVersion\\Windows\\LoadAppInit_DLLs|machine-nt-windows-LoadAppInit_DLLs", 0, 4},
    // Layout 4: the libraries the system maps at its start. The system needs
    // each entry as it is (Restore when changed); a deleted one is reported
    // too (deletionPlaces.h).
    {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs\\*|machine-system-ccs-Control-Session Manager-KnownDLLs", 0, 4},
};
// clang-format on

struct BuiltInArea {
    const char* key; // under "regSnapshot"
    int message;     // the area's name
    unsigned flags;  // KS_REVIEW
    const BuiltInSpec* specs;
    int count;
};

enum { AREA_STARTUP = 0, AREA_OTHERS = 2 };

// The layout level that first watched the executable file types.
const int FILE_TYPES_SINCE = 3;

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

// True when one of `extensions` (".exe" ...) is the `length` characters at
// `text`; without `commandKinds`, not counting the extensions the list gained
// with them (monitoredExtensions.h).
bool isMonitoredExtension(const char* text, int length, const xstr_array& extensions, bool commandKinds)
{
    for (int i = 0; i < extensions.count(); ++i) {
        const char* extension = extensions[i];
        if ((int)strlen(extension) == length + 1 && _strnicmp(extension + 1, text, length) == 0 &&
            (commandKinds || !isAddedExtension(extension)))
            return true;
    }
    return false;
}

// The filter of "%" keys; without `commandKinds` as it was before it knew
// the command kinds, which tells the values that only they let through.
bool passesFilter(const RunOptions& options, const char* name, const char* text, bool commandKinds)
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
            isMonitoredExtension(dot + 1, length, options.regMonitoredExtensions, commandKinds))
            return true;
    }
    // A command line that starts an interpreter or a loader, whatever it names.
    return commandKinds && startsInterpreter(text);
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
    return passesFilter(options, name, text, true);
}

// ---- The run

const char* const RegistryScanner::VIEW64_KEY = "view64";

RegistryScanner::RegistryScanner(RunContext& run)
    : Scanner(run), m_root(nullptr), m_rootName(""), m_view(0), m_view64(false),
      m_64BitWindows(WU_is64BitWindows()), m_numberLayout(-1), m_commandKindsNew(false),
      m_reportingLive(nullptr),
      m_reportingKeyPath(nullptr)
{
}

void RegistryScanner::displayKeyPath(const char* keyPath, int view, tstr& out)
{
    if (view & PF_VIEW32)
        WU_wow6432Path(keyPath, out);
    else if (out.c_str() != keyPath)
        out = keyPath;
}

bool RegistryScanner::_hasTwoViews(const MonitoredKeySpec& parsed) const
{
    if (!m_64BitWindows || !WU_hasTwoViews(parsed.root, parsed.keyPath))
        return false;
    // A key both views show as one is read once: asked of the levels above
    // a "*" level, which hold every key the watch entry reaches.
    const char* wildcard = findAnySubkeyLevel(parsed.keyPath);
    std::string fixed =
        wildcard != nullptr ? levelsAbove(parsed.keyPath, wildcard) : std::string(parsed.keyPath);
    return !WU_sameKeyInBothViews(parsed.root, fixed.c_str());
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
    m_numberLayout = layout;
    m_commandKindsNew = layout < COMMAND_KINDS_SINCE;
    for (int i = 0; i < builtIn.count && !m_run.cancelled(); ++i) {
        const BuiltInSpec& spec = builtIn.specs[i];
        // The user's classes are read in both views on 64-bit Windows, the
        // 32-bit one being Classes\Wow6432Node: its own rows would read it twice.
        if ((spec.actions & KS_OWN_VIEW_32) && m_64BitWindows)
            continue;
        // The user's keys with two views are watched in the 64-bit one from level 3 on.
        bool userView64 = view64 && strncmp(spec.spec, "HKEY_CURRENT_USER\\", 18) == 0;
        RecordingScope recording(m_run, (userView64 && layout < 3) || spec.since > layout);
        checkKeySpec(area, spec.spec, builtIn.flags | spec.actions);
    }
    // The executable file types, as their classes are registered now.
    if (index == AREA_OTHERS) {
        RecordingScope recording(m_run, FILE_TYPES_SINCE > layout);
        for (const FileTypeSpec& type : fileTypeSpecs()) {
            if (m_run.cancelled())
                break;
            checkKeySpec(area, type.spec.c_str(), builtIn.flags | type.actions);
        }
    }
    // The review walks the startup area only and stores nothing.
    if (!m_run.cancelled() && !m_run.options().review && layout != CURRENT_LAYOUT)
        area.setInt(LAYOUT_VALUE, CURRENT_LAYOUT);
    m_numberLayout = -1;
    m_commandKindsNew = false;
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
    if (m_view64 && !twoViews) {
        // A key both views share is read once, with the first view: what an
        // earlier version recorded of it for the 64-bit view goes.
        if ((parsed.mode & KS_SINGLE) && area.hasValue(parsed.snapshotName))
            area.deleteValue(parsed.snapshotName);
        else if (area.hasSubkey(parsed.snapshotName))
            area.deleteKey(parsed.snapshotName, true);
        return;
    }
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
            } else if (!_keepDeletion(live, keyPath, area, parsed.valueName, parsed.snapshotName)) {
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
            if (!_keepDeletion(live, keyPath, snapshot, parsed.valueName, parsed.valueName))
                snapshot.deleteValue(parsed.valueName);
        }
        return;
    }
    const char* snapshotSubkey = snapshotPath != nullptr ? snapshotPath : parsed.snapshotName.c_str();
    if (live.isOpen()) {
        walkKey(flags, keyPath, live, area, snapshotSubkey);
    } else if (area.hasSubkey(snapshotSubkey)) {
        // Each value of a key gone is a deletion of its own; the key's
        // record goes when none of them stays.
        pruneSnapshot(live, area, snapshotSubkey);
        tProfile rest(area, snapshotSubkey);
        if (rest.isEmpty())
            area.deleteKey(snapshotSubkey, true);
    }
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
    std::vector<WU_KeyName> names;
    _listSubkeys(parent, names);
    tstr stored;
    for (size_t i = 0; !m_run.cancelled() && i < names.size(); ++i) {
        _storedName(names[i], stored);
        seen.insert(stored.c_str());
        childSnapshot.format("%s\\%s", snapshotPath, stored.c_str());
        if (!names[i].exact) {
            // Met by its UTF-16 name, with the levels below it.
            std::wstring below = names[i].wide + (*rest ? L"\\" + tnameFromAnsi(rest) : std::wstring());
            if (findAnySubkeyLevel(rest) == nullptr)
                _checkWideKey(flags, parent.registryKey(), tnameFromAnsi(prefix), below.c_str(), area,
                              childSnapshot, &parsed);
            continue;
        }
        name = names[i].ansi.c_str();
        keyPath.format("%s%s%s%s%s", prefix, *prefix ? "\\" : "", name.c_str(), *rest ? "\\" : "", rest);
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
    // Listed by their UTF-16 names: a name the code page cannot write is
    // an item of its own, never the value its look-alike form names.
    std::vector<WU_KeyName> names;
    _listValues(live, names);
    std::wstring wideKeyPath;
    tstr stored;
    for (const WU_KeyName& name : names) {
        if (m_run.cancelled())
            return;
        _storedName(name, stored);
        values.insert(stored.c_str());
        if (!name.exact) {
            if (wideKeyPath.empty())
                wideKeyPath = tnameFromAnsi(keyPath);
            _checkWideValue(flags, live.registryKey(), wideKeyPath, name.wide, snapshot, snapshotSubkey,
                            opened, stored);
            continue;
        }
        checkValue(flags, keyPath, live, snapshot, snapshotSubkey, opened, name.ansi.c_str(), stored,
                   nullptr);
    }
    if (flags & KS_RECURSIVE) {
        tstr subkeyPath, snapshotPath;
        _listSubkeys(live, names);
        for (size_t i = 0; !m_run.cancelled() && i < names.size(); ++i) {
            const WU_KeyName& name = names[i];
            _storedName(name, stored);
            subkeys.insert(stored.c_str());
            if (snapshotSubkey != nullptr && *snapshotSubkey)
                snapshotPath.format("%s\\%s", snapshotSubkey, stored.c_str());
            else
                snapshotPath.assign(stored);
            if (!name.exact) {
                _checkWideKey(flags, live.registryKey(), tnameFromAnsi(keyPath), name.wide.c_str(), area,
                              snapshotPath, nullptr);
                continue;
            }
            tProfile subkey(live, name.ansi.c_str());
            if (!subkey.isOpen())
                continue;
            subkeyPath.format("%s\\%s", keyPath, name.ansi.c_str());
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
        // A deletion that is itself the change stays until the user decides;
        // a record that its report took in at once is gone already.
        if (!seen && !_keepDeletion(live, live.keyPath(), snapshot, name, name) &&
            (!snapshot.hasValue(name) || snapshot.deleteValue(name)))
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
    if (m_numberLayout >= 0 &&
        _checkNumber(keyPath, live, snapshot, snapshotSubkey, snapshotOpened, name, snapshotName))
        return;
    // Elsewhere only string values are watched, and the snapshot holds nothing else:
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
    // A value that only the command kinds let through was there, unwatched,
    // before the snapshot knew them: taken in silently, once.
    RecordingScope newlyWatched(m_run, isNew && (flags & KS_FILTERED) && m_commandKindsNew &&
                                           !passesFilter(m_run.options(), name, text, false));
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

namespace {

// True when the key does not exist (rather than being unreadable).
bool keyIsGone(HKEY root, const char* keyPath, int view)
{
    tRegKey key;
    return RegOpenKeyExA(root, keyPath, 0, KEY_READ | viewAccess(view), key.put()) == ERROR_FILE_NOT_FOUND;
}

} // namespace

bool RegistryScanner::_keepDeletion(tProfile& live, const char* keyPath, tProfile& snapshot, const char* name,
                                    const char* snapshotName)
{
    // A name kept in its UTF-16 form is not the value's own name.
    if (strstr(snapshotName, "&#") != nullptr)
        return false;
    int consequence = deletionConsequence(m_root, keyPath, name);
    if (consequence == 0)
        return false;
    // A key that cannot be read tells nothing of its values: the record stays.
    if (!live.isOpen() && !keyIsGone(m_root, keyPath, m_view))
        return true;
    tstr former;
    if (snapshot.getType(snapshotName) != VT_STRING ||
        !snapshot.getString(snapshotName, former, nullptr, ';') ||
        strcmp(former, msg(MSG_MARKER_VOLATILE)) == 0)
        return false;
    // The startup review lists what is there, and stores nothing.
    if (m_run.options().review)
        return true;

    tstr item, description, shownPath, end;
    displayKeyPath(keyPath, m_view, shownPath);
    end.format(msg(MSG_DELETED_WAS), former.c_str());
    item.format("%s \"%s\\%s\\%s\" (%s)", msg(MSG_REGISTRY_ENTRY), m_rootName, shownPath.c_str(), name,
                end.c_str());
    description.format(msg(MSG_ENTRY_DELETED), former.c_str());
    description.append(msg(consequence));
    // Confirm drops the record, Restore writes the former text back; Disable
    // and Remove have nothing to act on, and Volatile would hide the next
    // deletion too.
    Problem* problem =
        new Problem(this, KIND_REGISTRY_VALUE, HELP_REGISTRY_DELETED, item, description, PROBLEM_CAN_RESTORE);
    problem->m_numbers[REG_NUMBER_ROOT] = rootToNumber(m_root);
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_numbers[REG_NUMBER_RULE] = RULE_ORDINARY;
    problem->m_texts[REG_TEXT_KEY_PATH].assign(keyPath);
    problem->m_texts[REG_TEXT_NAME].assign(name);
    problem->m_texts[REG_TEXT_SNAPSHOT_NAME].assign(snapshotName);
    problem->m_texts[REG_TEXT_SNAPSHOT_KEY].assign(snapshot.keyPath());
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
    // A recorded area takes the deletion in at once.
    return snapshot.hasValue(snapshotName);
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
    if (problem->m_numbers[REG_NUMBER_WIDE] != 0)
        return _applyWideAction(problem);
    if (problem->m_helpTopic == HELP_REGISTRY_DELETED && problem->m_action == ACTION_CONFIRM) {
        // The deletion is accepted: its record goes.
        tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
        return !snapshot.hasValue(snapshotName) || snapshot.deleteValue(snapshotName);
    }
    NumberValueKind numberKind = numberValueKind(root, keyPath, name);
    if (numberKind != NUMBER_NONE &&
        (problem->m_action == ACTION_CONFIRM || problem->m_action == ACTION_VOLATILE ||
         problem->m_action == ACTION_RESTORE))
        return _applyNumberAction(problem, numberKind);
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
