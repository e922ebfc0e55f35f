// The user's registration at the first run from the installation: the Run
// value, the Start-menu shortcuts and the language land in HKEY_CURRENT_USER
// of the user who runs the program, once; a copy run from elsewhere registers
// nothing.
//
// The setup's choices are written here to the machine key as the setup
// writes them, with a temporary folder standing for the installation and
// another for the Start menu; the user's values touched are put back at the
// end.
#include "model/userRegistration.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace {

// The per-user key under which Windows starts programs at logon.
const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RUN_VALUE[] = "Orvane";

// Returns false when the key or value is absent, or when the value is not REG_SZ. An expandable
// string therefore reads as absent. The value is cleared first, so on false it is empty.
bool readString(HKEY root, const char* path, const char* name, std::string& value)
{
    value.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[2048];
    DWORD type = 0, size = sizeof buffer - 1;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer[size] = 0;
    value = buffer;
    return true;
}

// The ASSERT returns only from this helper when the key cannot be created. The size includes the
// terminating null.
void writeString(HKEY root, const char* path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

// An absent key or value is left as it is, without an error.
void deleteValue(HKEY root, const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

// A user value as it was, put back when the test ends.
class SavedValue {
public:
    // Saves the user's value and then removes it, so each test starts without it. The destructor
    // removes whatever the test left and writes the saved value back if there was one. Only the
    // pointers to path and name are kept, and the callers pass constants.
    SavedValue(const char* path, const char* name) : m_path(path), m_name(name)
    {
        m_had = readString(HKEY_CURRENT_USER, path, name, m_value);
        deleteValue(HKEY_CURRENT_USER, path, name);
    }
    ~SavedValue()
    {
        deleteValue(HKEY_CURRENT_USER, m_path, m_name);
        if (m_had)
            writeString(HKEY_CURRENT_USER, m_path, m_name, m_value);
    }

private:
    const char* m_path;
    const char* m_name;
    bool m_had;
    std::string m_value;
};

// Needs COM initialized on the thread, which SetUp does. SLGP_RAWPATH returns the target as
// stored, without expanding environment strings. Any failed step gives false.
bool readShortcut(const std::string& path, std::string& target, std::string& arguments)
{
    IShellLinkA* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        char buffer[MAX_PATH] = "";
        char args[1024] = "";
        if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(args, sizeof args))) {
            target = buffer;
            arguments = args;
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

class UserRegistration : public testing::Test {
protected:
    // Members are built in declaration order, so the three user values are saved before SetUp runs
    // and put back after TearDown, in reverse order.
    UserRegistration()
        : m_install("orvane_ur_install"), m_menu("orvane_ur_menu"), m_run(RUN_KEY, RUN_VALUE),
          m_language(UR_USER_KEY, "localizeFile"), m_registered(UR_USER_KEY, UR_REGISTERED_VALUE)
    {
    }
    void SetUp() override
    {
        CoInitialize(nullptr);
        // The setup key is removed before and after each test, so no test sees choices written by
        // another. The third test needs this for its first call.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UR_SETUP_KEY);
    }
    void TearDown() override
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UR_SETUP_KEY);
        CoUninitialize();
    }

    // The choices of a French setup into the temporary installation.
    void writeSetup()
    {
        writeString(HKEY_LOCAL_MACHINE, UR_SETUP_KEY, "InstallFolder", m_install.path());
        writeString(HKEY_LOCAL_MACHINE, UR_SETUP_KEY, "localizeFile", language());
        // Display names for the shortcuts. ReviewTip has no shortcut of its own; only the five
        // shortcut names are checked as .lnk files.
        const char* const names[][2] = {
            {"ShortcutReview", "Revue Orvane"},       {"ShortcutStartupReview", "Examen du d\xE9marrage"},
            {"ShortcutOptions", "Options"},           {"ShortcutHelp", "Aide"},
            {"ShortcutUninstall", "D\xE9sinstaller"}, {"ReviewTip", "V\xE9rifier"},
        };
        for (const auto& name : names)
            writeString(HKEY_LOCAL_MACHINE, UR_SETUP_KEY, name[0], name[1]);
    }

    std::string program() const { return m_install.file("orvane.exe"); }
    // The language file is only a path written to the registry, and it is compared as a string.
    std::string language() const { return m_install.path() + "\\languages\\Orvane_fr.loc"; }

    TempFolder m_install;
    TempFolder m_menu;
    SavedValue m_run;
    SavedValue m_language;
    SavedValue m_registered;
};

TEST_F(UserRegistration, RegistersTheRunningUserOnce)
{
    writeSetup();
    ASSERT_EQ(UR_registerUser(program().c_str(), m_menu.c_str()), UR_REGISTERED);

    std::string value;
    ASSERT_TRUE(readString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value));
    // The Run value is the quoted program path followed by /logon.
    EXPECT_EQ(value, "\"" + program() + "\" /logon");
    ASSERT_TRUE(readString(HKEY_CURRENT_USER, UR_USER_KEY, "localizeFile", value));
    EXPECT_EQ(value, language());

    const char* const shortcuts[][3] = {
        {"Revue Orvane", "orvane.exe", ""},       {"Examen du d\xE9marrage", "orvane.exe", "/review"},
        {"Options", "orvane.exe", "/options"},    {"Aide", "help\\index.html", ""},
        {"D\xE9sinstaller", "uninstall.exe", ""},
    };
    for (const auto& shortcut : shortcuts) {
        std::string path = m_menu.path() + "\\" + shortcut[0] + ".lnk", target, arguments;
        ASSERT_TRUE(readShortcut(path, target, arguments)) << path;
        EXPECT_EQ(target, m_install.path() + "\\" + shortcut[1]) << path;
        EXPECT_EQ(arguments, shortcut[2]) << path;
    }

    // The user deletes the Run value: a later run does not write it back.
    deleteValue(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE);
    // The second call reports an earlier registration and does not write the deleted Run value
    // back. The record under UR_REGISTERED_VALUE is what tells the two cases apart.
    EXPECT_EQ(UR_registerUser(program().c_str(), m_menu.c_str()), UR_DONE_BEFORE);
    EXPECT_FALSE(readString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value)) << value;
}

TEST_F(UserRegistration, KeepsTheUsersOwnLanguage)
{
    writeSetup();
    // A language already set by the user is kept, rather than replaced by the setup's choice.
    writeString(HKEY_CURRENT_USER, UR_USER_KEY, "localizeFile", "c:\\mine\\Orvane_de.loc");
    ASSERT_EQ(UR_registerUser(program().c_str(), m_menu.c_str()), UR_REGISTERED);
    std::string value;
    ASSERT_TRUE(readString(HKEY_CURRENT_USER, UR_USER_KEY, "localizeFile", value));
    EXPECT_EQ(value, "c:\\mine\\Orvane_de.loc");
}

TEST_F(UserRegistration, RegistersNothingWithoutTheSetupOrFromElsewhere)
{
    // Without the setup key the program counts as not installed.
    EXPECT_EQ(UR_registerUser(program().c_str(), m_menu.c_str()), UR_NOT_INSTALLED);
    writeSetup();
    // With the setup in place, a program outside the install folder still counts as not installed.
    // Nothing is written for the user and no shortcut is made.
    std::string elsewhere = m_menu.file("orvane.exe");
    EXPECT_EQ(UR_registerUser(elsewhere.c_str(), m_menu.c_str()), UR_NOT_INSTALLED);
    std::string value;
    EXPECT_FALSE(readString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value)) << value;
    EXPECT_FALSE(readString(HKEY_CURRENT_USER, UR_USER_KEY, UR_REGISTERED_VALUE, value)) << value;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(m_menu.file("*.lnk").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

} // namespace
