// The user's registration at the first run from the installation folder
// (see userRegistration.h).
#include "model/userRegistration.h"

#include "t_handle.h"
#include "t_string.h"
#include "win32/wcom.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string.h>

namespace {

// The per-user Run key; the value RUN_VALUE holds the command started at logon.
const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RUN_VALUE[] = "Orvane";

// A text value; "" when it is missing or not text.
void readText(HKEY key, const char* name, char* out, DWORD size)
{
    out[0] = 0;
    // One byte is held back for a terminating zero that the stored value may lack: with size 261,
    // at most 260 bytes are read.
    DWORD type = 0, length = size - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)out, &length) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || length >= size) {
        out[0] = 0;
        return;
    }
    // Ends the text whether or not the stored value brought its own zero.
    out[length] = 0;
}

bool writeText(HKEY root, const char* path, const char* name, const char* text)
{
    tRegKey key;
    // RegCreateKeyExA opens the key, creating it and any missing keys on its path.
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size passed includes the terminating zero.
    return RegSetValueExA(key.get(), name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1) ==
           ERROR_SUCCESS;
}

// The folder of a file's path, without its last backslash.
void folderOf(const char* path, char* out, int size)
{
    // "C:\Orvane\orvane.exe" gives "C:\Orvane"; a path without a backslash stays whole.
    tstrcpy(out, size, path);
    char* slash = strrchr(out, '\\');
    if (slash != nullptr)
        *slash = 0;
}

bool makeShortcut(const char* path, const char* target, const char* arguments, const char* folder,
                  const char* tip)
{
    tComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.putVoid())))
        return false;
    // The setters' results are not checked: only the creation, the interface query, the path
    // conversion and the save decide the result.
    link->SetPath(target);
    link->SetArguments(arguments);
    link->SetWorkingDirectory(folder);
    if (tip[0] != 0)
        link->SetDescription(tip);
    tComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.putVoid())))
        return false;
    wchar_t wide[MAX_PATH];
    // The link's path goes through the ANSI code page into MAX_PATH wide characters; a longer path
    // fails here.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0)
        return false;
    // TRUE makes the saved file the link object's current file.
    return SUCCEEDED(file->Save(wide, TRUE));
}

} // namespace

UR_Result UR_registerUser(const char* program, const char* menuFolder)
{
    tRegKey setup;
    // Without the setup's key there are no choices to register.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UR_SETUP_KEY, 0, KEY_READ, setup.put()) != ERROR_SUCCESS)
        return UR_NOT_INSTALLED;
    char folder[MAX_PATH + 1], ours[MAX_PATH + 1];
    // An InstallFolder that is missing or not text reads as "" and is refused just below.
    readText(setup.get(), "InstallFolder", folder, sizeof folder);
    folderOf(program, ours, sizeof ours);
    // A copy run from elsewhere (a test build, an unpacked zip) is not the installation.
    if (folder[0] == 0 || lstrcmpiA(folder, ours) != 0)
        return UR_NOT_INSTALLED;

    char registered[MAX_PATH + 1] = "";
    {
        tRegKey user;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, UR_USER_KEY, 0, KEY_READ, user.put()) == ERROR_SUCCESS)
            readText(user.get(), UR_REGISTERED_VALUE, registered, sizeof registered);
    }
    // Compared without regard to case; a user never registered has "" here, which never equals the
    // non-empty folder.
    if (lstrcmpiA(registered, folder) == 0)
        return UR_DONE_BEFORE;

    // Each write is tried even after an earlier one failed, because the call stands before "&&
    // ok".
    bool ok = true;
    char text[2 * MAX_PATH + 32];
    // With the folder "C:\Orvane" the Run value reads "C:\Orvane\orvane.exe" in quotes, followed
    // by /logon.
    tsprintf(text, sizeof text, "\"%s\\orvane.exe\" /logon", folder);
    ok = writeText(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, text) && ok;

    // The setup's language, unless the user has chosen one already.
    char language[MAX_PATH + 1], chosen[MAX_PATH + 1] = "";
    readText(setup.get(), "localizeFile", language, sizeof language);
    if (language[0] != 0) {
        tRegKey user;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, UR_USER_KEY, 0, KEY_READ, user.put()) == ERROR_SUCCESS)
            readText(user.get(), "localizeFile", chosen, sizeof chosen);
        // A language the user already chose is never overwritten by the setup's.
        if (chosen[0] == 0)
            ok = writeText(HKEY_CURRENT_USER, UR_USER_KEY, "localizeFile", language) && ok;
    } else {
        // English: a file of this installation chosen by an earlier setup goes.
        tRegKey user;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, UR_USER_KEY, 0, KEY_READ | KEY_SET_VALUE, user.put()) ==
            ERROR_SUCCESS) {
            readText(user.get(), "localizeFile", chosen, sizeof chosen);
            char ownFiles[MAX_PATH + 16];
            // For the folder "C:\Orvane" this is "C:\Orvane\languages\"; only a chosen file whose
            // path starts with it is deleted, compared without regard to case.
            int length = tsprintf(ownFiles, sizeof ownFiles, "%s\\languages\\", folder);
            if (length > 0 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, chosen, length, ownFiles,
                                             length) == CSTR_EQUAL)
                RegDeleteValueA(user.get(), "localizeFile");
        }
    }

    // The Start menu, with the names the setup gave in its language.
    struct {
        const char* nameValue;
        const char* tipValue;
        const char* target;
        const char* arguments;
    } const shortcuts[] = {
        {"ShortcutReview", "ReviewTip", "orvane.exe", ""},
        {"ShortcutStartupReview", "StartupReviewTip", "orvane.exe", "/review"},
        {"ShortcutOptions", "", "orvane.exe", "/options"},
        {"ShortcutHelp", "", "help\\index.html", ""},
        {"ShortcutUninstall", "", "uninstall.exe", ""},
    };
    // The result is ignored: an existing folder is fine, and a folder that could not be made shows
    // up as failed shortcut saves.
    CreateDirectoryA(menuFolder, nullptr);
    for (const auto& shortcut : shortcuts) {
        char name[MAX_PATH + 1], tip[512] = "", path[2 * MAX_PATH + 8], target[2 * MAX_PATH + 8];
        readText(setup.get(), shortcut.nameValue, name, sizeof name);
        // A missing name, or one with a character Windows forbids in file names, skips that
        // shortcut and marks the registration failed.
        if (name[0] == 0 || strpbrk(name, "\\/:*?\"<>|") != nullptr) {
            ok = false;
            continue;
        }
        // Entries with no tip value get no description.
        if (shortcut.tipValue[0] != 0)
            readText(setup.get(), shortcut.tipValue, tip, sizeof tip);
        tsprintf(path, sizeof path, "%s\\%s.lnk", menuFolder, name);
        tsprintf(target, sizeof target, "%s\\%s", folder, shortcut.target);
        ok = makeShortcut(path, target, shortcut.arguments, folder, tip) && ok;
    }

    // The registered folder is written last, so only a complete registration is marked done; after
    // a failure the next run repeats every step, the Run value included.
    if (!ok)
        return UR_FAILED;
    return writeText(HKEY_CURRENT_USER, UR_USER_KEY, UR_REGISTERED_VALUE, folder) ? UR_REGISTERED : UR_FAILED;
}
