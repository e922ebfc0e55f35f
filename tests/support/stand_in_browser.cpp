#include "stand_in_browser.h"

#include "temp_folder.h"

#include <algorithm>

namespace {

const char USER_KEY[] = "Software\\Classes\\http\\shell\\open\\command";
const char CLASSES_KEY[] = "http\\shell\\open\\command";

std::string keyOf(HKEY root)
{
    // The classes root already is the Classes branch, so its path lacks the Software\Classes
    // prefix used under the user and machine roots.
    return root == HKEY_CLASSES_ROOT ? CLASSES_KEY : USER_KEY;
}

bool readDefault(HKEY root, std::string& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyOf(root).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[1024];
    // One byte is kept back, so the value can be terminated even when it fills the buffer.
    DWORD type = 0, size = sizeof buffer - 1;
    LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer[size] = 0;
    value = buffer;
    return true;
}

void writeDefault(HKEY root, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, keyOf(root).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

} // namespace

// The user's classes come first on Windows; Wine's classes root shows only
// the machine's, which then get it too.
StandInBrowser::StandInBrowser(const std::string& stubPath) : m_command("\"" + stubPath + "\" \"%1\"")
{
    m_user.set(HKEY_CURRENT_USER, m_command);
    std::string seen;
    if (!readDefault(HKEY_CLASSES_ROOT, seen) || seen != m_command)
        m_machine.set(HKEY_LOCAL_MACHINE, m_command);
}

StandInBrowser::~StandInBrowser()
{
    m_machine.restore();
    m_user.restore();
}

void StandInBrowser::Command::set(HKEY root, const std::string& command)
{
    m_root = root;
    m_had = readDefault(root, m_previous);
    writeDefault(root, command);
}

void StandInBrowser::Command::restore()
{
    // A Command that was never set, as m_machine when the user's value showed through, has nothing
    // to restore.
    if (m_root == nullptr)
        return;
    if (m_had) {
        writeDefault(m_root, m_previous);
        return;
    }
    // Only the keys made here, from the leaf up; one that holds more stays.
    const char* const keys[] = {"Software\\Classes\\http\\shell\\open\\command",
                                "Software\\Classes\\http\\shell\\open", "Software\\Classes\\http\\shell",
                                "Software\\Classes\\http"};
    for (const char* key : keys)
        RegDeleteKeyA(m_root, key);
}

std::string waitForBrowserLines(const std::string& path, size_t lines, DWORD timeoutMs)
{
    std::string content = readFile(path);
    // Polls every 100 ms, counting LF bytes; a timeout of 10000 allows at most 100 sleeps.
    for (DWORD waited = 0;
         (size_t)std::count(content.begin(), content.end(), '\n') < lines && waited < timeoutMs;
         waited += 100) {
        Sleep(100);
        content = readFile(path);
    }
    return content;
}
