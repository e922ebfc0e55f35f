// Shared by the tests of the registry scanner, the ini-entry scanner and the
// scanner utilities: the program's own AppData, the library brought up once,
// a Main whose real reporter collects the problems, registry keys that a test
// creates under the real watched paths and removes again, and a check run of
// one scanner with Orvane.ini held as Main::run holds it.
#pragma once

#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "ui/ui.h"

#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace scantest {

// Sets AppData to a folder of the program's own, with an unattended
// vorn.ini; call it in a namespace-scope initializer, before anything
// computes the folders.
inline std::string makeAppData(const char* tag)
{
    std::string appData = useOwnAppData(tag);
    writeVornIni(appData, unattendedVornIni(appData));
    return appData;
}

// The program's user interface while the library is up; a TestMain talks to
// the user through it.
inline Ui*& testUi()
{
    static Ui* ui = nullptr;
    return ui;
}

// The library for the whole program, with the default messages and a Ui.
class LibraryEnvironment : public testing::Environment {
public:
    LibraryEnvironment() {}
    void SetUp() override
    {
        installDefaultMessages();
        tmakeDirs(tdataFolder(0), false);
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
        testUi() = new Ui();
    }
    void TearDown() override
    {
        delete testUi();
        testUi() = nullptr;
        EXPECT_EQ(TCOUNT::typeCount(TC_PROBLEM), 0);
        VORN_Term();
    }
};

inline std::string asString(const tstr& text)
{
    return text.c_str();
}

// A name no other test program or run uses.
inline std::string uniqueName(const char* tag)
{
    static int serial = 0;
    return std::string("Orvane") + tag + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++serial);
}

inline std::string settingsPath()
{
    return std::string(tdataFolder(0)) + "\\Orvane.ini";
}

// Starts the tests of a program on an empty snapshot store.
inline void deleteSettings()
{
    DeleteFileA(settingsPath().c_str());
}

// Main with its real reporter: startSnapshot, report (confirming while an
// area is recorded) and reportWarning. Speed 100 (no pauses), the default
// filter lists.
class TestMain : public Main {
public:
    TestMain() : Main(testUi())
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.regMonitoredKeywords.split(msg(MSG_DEFAULT_REG_MONITORED_KEYWORDS), ",");
        m_options.regMonitoredExtensions.split(msg(MSG_DEFAULT_REG_MONITORED_EXTENSIONS), ",");
        m_options.regIgnoredEntries.split(msg(MSG_DEFAULT_REG_IGNORED_ENTRIES), ",");
    }
    ~TestMain() { clearProblems(); }

    void clearProblems()
    {
        while (!m_problems.empty()) {
            delete TCOUNT::uncount(TC_PROBLEM, m_problems.back());
            m_problems.pop_back();
        }
    }
    // The problems whose item holds `text`.
    std::vector<Problem*> problemsAbout(const std::string& text) const
    {
        std::vector<Problem*> found;
        for (Problem* problem : m_problems)
            if (std::string(problem->m_item.c_str()).find(text) != std::string::npos)
                found.push_back(problem);
        return found;
    }
    // The one problem about `text`, or null (a failure when there are several).
    Problem* problemAbout(const std::string& text) const
    {
        std::vector<Problem*> found = problemsAbout(text);
        EXPECT_LE(found.size(), 1u) << text;
        return found.empty() ? nullptr : found[0];
    }
    // Takes the problem off the list, as the review dialog does when its
    // action succeeded, and destroys it.
    void dropProblem(Problem* problem)
    {
        for (size_t i = 0; i < m_problems.size(); ++i)
            if (m_problems[i] == problem) {
                m_problems.erase(m_problems.begin() + i);
                delete TCOUNT::uncount(TC_PROBLEM, problem);
                return;
            }
    }
};

// One check run of one scanner: Orvane.ini is held from construction to
// destruction, as Main::run holds it, and written back at the end. The
// scanner lives as long, for the actions on its problems.
template <class ScannerType> class ScannerRun {
public:
    explicit ScannerRun(TestMain& main)
        : m_settings(new tProfile(PF_INI, nullptr, nullptr)), m_scanner(new ScannerType(main))
    {
        m_scanner->run();
    }
    ScannerType& scanner() { return *m_scanner; }
    // Carries out `action` on the problem through its owner.
    bool apply(Problem* problem, int action)
    {
        EXPECT_TRUE(problem->setAction(action)) << problem->m_item.c_str();
        return m_scanner->applyAction(problem);
    }

private:
    std::unique_ptr<tProfile> m_settings;
    std::unique_ptr<ScannerType> m_scanner;
};

// A registry key of a test. A key that the test created goes with its
// subtree at the end; of a key that existed before (a real Run key) only the
// values the test set go. `view` selects a registry view on 64-bit Windows
// (KEY_WOW64_64KEY, KEY_WOW64_32KEY).
class TestKey {
public:
    TestKey(HKEY root, const std::string& path, REGSAM view = 0)
        : m_root(root), m_path(path), m_view(view), m_key(nullptr), m_created(false)
    {
        DWORD disposition = 0;
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &m_key,
                        &disposition);
        EXPECT_TRUE(m_key != nullptr) << path;
        m_created = disposition == REG_CREATED_NEW_KEY;
    }
    ~TestKey() { remove(); }

    const std::string& path() const { return m_path; }
    void setString(const std::string& name, const std::string& text, DWORD type = REG_SZ)
    {
        m_names.push_back(name);
        EXPECT_EQ(
            RegSetValueExA(m_key, name.c_str(), 0, type, (const BYTE*)text.c_str(), (DWORD)text.size() + 1),
            ERROR_SUCCESS);
    }
    // A REG_MULTI_SZ from its strings.
    void setMulti(const std::string& name, const std::vector<std::string>& strings)
    {
        m_names.push_back(name);
        std::string data;
        for (const std::string& text : strings)
            data += text + '\0';
        data += '\0';
        EXPECT_EQ(RegSetValueExA(m_key, name.c_str(), 0, REG_MULTI_SZ, (const BYTE*)data.data(),
                                 (DWORD)data.size()),
                  ERROR_SUCCESS);
    }
    void setDword(const std::string& name, DWORD value)
    {
        m_names.push_back(name);
        RegSetValueExA(m_key, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    }
    void deleteValue(const std::string& name) { RegDeleteValueA(m_key, name.c_str()); }
    // A value named or holding characters the code page may lack.
    void setStringW(const std::wstring& name, const std::wstring& text)
    {
        m_wideNames.push_back(name);
        EXPECT_EQ(RegSetValueExW(m_key, name.c_str(), 0, REG_SZ, (const BYTE*)text.c_str(),
                                 (DWORD)((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // The UTF-16 text of a value, "(none)" when missing.
    std::wstring getStringW(const std::wstring& name) const
    {
        wchar_t data[2048];
        DWORD size = sizeof data - sizeof(wchar_t);
        if (RegQueryValueExW(m_key, name.c_str(), nullptr, nullptr, (BYTE*)data, &size) != ERROR_SUCCESS)
            return L"(none)";
        data[size / sizeof(wchar_t)] = 0;
        return data;
    }
    // The value's text ("" when missing) and type (REG_NONE when missing).
    std::string getString(const std::string& name, DWORD* type = nullptr) const
    {
        char data[4096];
        DWORD size = sizeof data - 1, valueType = REG_NONE;
        if (RegQueryValueExA(m_key, name.c_str(), nullptr, &valueType, (BYTE*)data, &size) != ERROR_SUCCESS) {
            size = 0;
            valueType = REG_NONE;
        }
        data[size] = 0;
        if (type != nullptr)
            *type = valueType;
        return data;
    }
    bool hasValue(const std::string& name) const
    {
        return RegQueryValueExA(m_key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    // Undoes the test's changes (before the end of the test, too).
    void remove()
    {
        if (m_key == nullptr)
            return;
        if (!m_created) {
            for (const std::string& name : m_names)
                RegDeleteValueA(m_key, name.c_str());
            for (const std::wstring& name : m_wideNames)
                RegDeleteValueW(m_key, name.c_str());
        }
        RegCloseKey(m_key);
        m_key = nullptr;
        if (m_created)
            deleteTree(m_root, m_path, m_view);
    }

    static void deleteTree(HKEY root, const std::string& path, REGSAM view = 0)
    {
        HKEY key;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
            char name[512];
            DWORD size = sizeof name;
            std::vector<std::string> subkeys;
            for (DWORD i = 0; (size = sizeof name, RegEnumKeyExA(key, i, name, &size, nullptr, nullptr,
                                                                 nullptr, nullptr)) == ERROR_SUCCESS;
                 ++i)
                subkeys.push_back(name);
            RegCloseKey(key);
            for (const std::string& subkey : subkeys)
                deleteTree(root, path + "\\" + subkey, view);
        }
        // A key of another view goes through RegDeleteKeyExA (Windows XP x64 on).
        typedef LONG(WINAPI * DeleteKeyEx)(HKEY, LPCSTR, REGSAM, DWORD);
        DeleteKeyEx deleteKeyEx =
            (DeleteKeyEx)(void*)GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
        if (view != 0 && deleteKeyEx != nullptr)
            deleteKeyEx(root, path.c_str(), view, 0);
        else
            RegDeleteKeyA(root, path.c_str());
    }

private:
    TestKey(const TestKey&);
    HKEY m_root;
    std::string m_path;
    REGSAM m_view;
    HKEY m_key;
    bool m_created;
    std::vector<std::string> m_names; // the values set, for a key that existed
    std::vector<std::wstring> m_wideNames;
};

// A value of the system that a test plants anew: saved and deleted first,
// given back as it was at the end of the test.
class SavedValue {
public:
    SavedValue(HKEY root, const std::string& path, const std::string& name, REGSAM view = 0)
        : m_root(root), m_path(path), m_name(name), m_view(view), m_saved(false), m_type(REG_NONE)
    {
        HKEY key;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
            return;
        BYTE data[8192];
        DWORD size = sizeof data;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &m_type, data, &size) == ERROR_SUCCESS) {
            m_data.assign((const char*)data, size);
            m_saved = true;
            RegDeleteValueA(key, name.c_str());
        }
        RegCloseKey(key);
    }
    ~SavedValue()
    {
        HKEY key;
        if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_ALL_ACCESS | m_view, &key) != ERROR_SUCCESS)
            return;
        if (m_saved)
            RegSetValueExA(key, m_name.c_str(), 0, m_type, (const BYTE*)m_data.data(), (DWORD)m_data.size());
        else
            RegDeleteValueA(key, m_name.c_str());
        RegCloseKey(key);
    }

private:
    SavedValue(const SavedValue&);
    SavedValue& operator=(const SavedValue&);
    HKEY m_root;
    std::string m_path, m_name;
    REGSAM m_view;
    bool m_saved;
    DWORD m_type;
    std::string m_data;
};

// A value of the snapshot store: its text, "" when missing.
inline std::string snapshotText(const std::string& keyPath, const std::string& name)
{
    tProfile settings(PF_INI | PF_READONLY, keyPath.c_str(), nullptr);
    tstr text;
    settings.getString(name.c_str(), text, "");
    return text.c_str();
}

inline bool snapshotHas(const std::string& keyPath, const std::string& name)
{
    tProfile settings(PF_INI | PF_READONLY, keyPath.c_str(), nullptr);
    return settings.hasValue(name.c_str());
}

inline bool snapshotHasKey(const std::string& keyPath)
{
    tProfile settings(PF_INI | PF_READONLY, nullptr, nullptr);
    return settings.hasSubkey(keyPath.c_str());
}

} // namespace scantest
