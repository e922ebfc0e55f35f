/*
 * Reads and writes the program's data as a test sees it: paths under an AppData folder, whole
 * files, entries of INI text, values under the program's key in HKEY_CURRENT_USER, and a file's
 * SHA-1. Each registry function opens its key for that one call and closes it before it returns.
 * Reads use openKey, which fails on a missing key; writes use createKey, which makes it. The INI
 * functions both scan the text through eachLine. eachLine tracks the current section and stops at
 * the first line the callback accepts.
 */
#include "program_data.h"

#include <wincrypt.h>

#include <string.h>

const char PD_PROGRAM_KEY[] = "software\\Pellmark\\Orvane";

namespace {

// A null or empty subkey names the program's key itself; "x" gives the program's key followed by
// "\x".
std::string keyPath(const char* subkey)
{
    std::string path = PD_PROGRAM_KEY;
    if (subkey && *subkey)
        path += std::string("\\") + subkey;
    return path;
}

// Opens the program's key (or its subkey); null when it is not there.
HKEY openKey(const char* subkey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath(subkey).c_str(), 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY createKey(const char* subkey)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath(subkey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Deletes `name` under `parent` after its subkeys (RegDeleteTree is younger
// than the systems the program supports).
bool deleteTree(HKEY parent, const char* name)
{
    // A key that is already gone counts as deleted.
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS)
        return false;
    char child[256];
    // Always enumerates index 0, because deleting a child shifts the rest down. The loop ends when
    // no child is left or one cannot be deleted; in that case the RegDeleteKeyA below fails on the
    // remaining children.
    for (;;) {
        DWORD length = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (!deleteTree(key, child))
            break;
    }
    RegCloseKey(key);
    rc = RegDeleteKeyA(parent, name);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

std::string trim(const std::string& text)
{
    // A text of only blanks, tabs and carriage returns becomes empty. Trimming '\r' makes CRLF
    // lines read like LF lines.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string unquote(const std::string& text)
{
    // Strips one pair of quotes only when they enclose the whole text; a lone '"' stays as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool sameText(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// Calls `line` for each line of the text with the section it belongs to,
// until it returns true.
template <class F> bool eachLine(const std::string& text, F line)
{
    // Entries before the first header get an empty section. Empty lines and lines starting with
    // ';' are skipped.
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string current = trim(text.substr(start, end - start));
        start = end + 1;
        if (current.empty() || current[0] == ';')
            continue;
        if (current.front() == '[' && current.back() == ']') {
            section = current.substr(1, current.size() - 2);
            if (line(section, std::string(), std::string(), true))
                return true;
            continue;
        }
        // For a quoted name, the '=' is searched after its closing quote, so `"a=b"=c` gives name
        // a=b and value c. Without a closing quote both finds yield npos and the line is skipped,
        // as is any line without '='.
        size_t equal = current.find('=', current[0] == '"' ? current.find('"', 1) : 0);
        if (equal == std::string::npos)
            continue;
        if (line(section, unquote(trim(current.substr(0, equal))), unquote(trim(current.substr(equal + 1))),
                 false))
            return true;
    }
    return false;
}

} // namespace

std::string PD_makerFolder(const std::string& appData)
{
    return appData + "\\Pellmark";
}

std::string PD_dataFolder(const std::string& appData)
{
    return PD_makerFolder(appData) + "\\Orvane";
}

std::string PD_dataFile(const std::string& appData, const char* name)
{
    return PD_dataFolder(appData) + "\\" + name;
}

// An empty result means either a missing file or an empty one. The wide sharing lets it read a
// file the program still holds open.
std::string PD_readFile(const std::string& path)
{
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

bool PD_writeFile(const std::string& path, const std::string& content)
{
    // CREATE_ALWAYS truncates an existing file.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

bool PD_exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PD_makeFolders(const std::string& path)
{
    if (PD_exists(path))
        return true;
    size_t slash = path.find_last_of("\\/");
    // Creates the missing parents first. The slash > 2 test stops at a drive root: "C:\a\b"
    // recurses to "C:\a", whose slash at index 2 ends the recursion. A parent that fails makes the
    // final CreateDirectoryA fail. ERROR_ALREADY_EXISTS counts as success.
    if (slash != std::string::npos && slash > 2)
        PD_makeFolders(path.substr(0, slash));
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool PD_iniValue(const std::string& iniText, const std::string& section, const std::string& name,
                 std::string& value)
{
    // The value is empty when nothing matches. Sections and names compare without regard to case,
    // and the first matching entry wins.
    value.clear();
    return eachLine(iniText, [&](const std::string& inSection, const std::string& entry,
                                 const std::string& text, bool header) {
        if (header || !sameText(inSection, section) || !sameText(entry, name))
            return false;
        value = text;
        return true;
    });
}

bool PD_iniHasSection(const std::string& iniText, const std::string& section)
{
    return eachLine(iniText, [&](const std::string& inSection, const std::string&, const std::string&,
                                 bool header) { return header && sameText(inSection, section); });
}

bool PD_regString(const char* name, std::string& value, const char* subkey)
{
    value.clear();
    HKEY key = openKey(subkey, KEY_READ);
    if (!key)
        return false;
    char buffer[4096];
    // One byte is kept back, so the terminator written at buffer[size] always fits, even for a
    // value stored without one. A value of 4096 bytes or more fails the query and returns false.
    // REG_EXPAND_SZ comes back unexpanded.
    DWORD type = 0, size = sizeof buffer - 1;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size] = 0;
    value = buffer;
    return true;
}

bool PD_regDword(const char* name, DWORD& value, const char* subkey)
{
    value = 0;
    HKEY key = openKey(subkey, KEY_READ);
    if (!key)
        return false;
    DWORD type = 0, size = sizeof value;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, (BYTE*)&value, &size);
    RegCloseKey(key);
    // A value of another type or size reads as false with 0.
    if (rc != ERROR_SUCCESS || type != REG_DWORD) {
        value = 0;
        return false;
    }
    return true;
}

bool PD_regHasValue(const char* name, const char* subkey)
{
    HKEY key = openKey(subkey, KEY_READ);
    if (!key)
        return false;
    // With no buffer this only tests that the value exists, whatever its type.
    LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool PD_regSetString(const char* name, const std::string& value, const char* subkey)
{
    HKEY key = createKey(subkey);
    if (!key)
        return false;
    // The size includes the terminating zero, as REG_SZ data expects.
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool PD_regSetDword(const char* name, DWORD value, const char* subkey)
{
    HKEY key = createKey(subkey);
    if (!key)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool PD_regDeleteValue(const char* name, const char* subkey)
{
    HKEY key = openKey(subkey, KEY_WRITE);
    // A missing key, like a missing value, counts as already deleted.
    if (!key)
        return true;
    LONG rc = RegDeleteValueA(key, name);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool PD_regDeleteTree(const char* subkey)
{
    // The subkey is taken relative to the program's key; without that key there is nothing to
    // delete.
    HKEY key = openKey(nullptr, KEY_READ | KEY_WRITE);
    if (!key)
        return true;
    bool gone = deleteTree(key, subkey);
    RegCloseKey(key);
    return gone;
}

bool PD_regHasKey(const char* subkey)
{
    HKEY key = openKey(subkey, KEY_READ);
    if (!key)
        return false;
    RegCloseKey(key);
    return true;
}

std::string PD_sha1File(const std::string& path)
{
    std::string content;
    // Opened first only to tell a missing file (empty result) from an empty one, since PD_readFile
    // returns empty for both.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    CloseHandle(file);
    content = PD_readFile(path);

    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT needs no key container, only hashing.
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return std::string();
    std::string hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash)) {
        BYTE digest[20];
        DWORD size = sizeof digest;
        if (CryptHashData(hash, (const BYTE*)content.data(), (DWORD)content.size(), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof digest) {
            // Gives 40 lowercase hex digits, or an empty string when any crypto call fails.
            static const char DIGITS[] = "0123456789abcdef";
            for (BYTE byte : digest) {
                hex.push_back(DIGITS[byte >> 4]);
                hex.push_back(DIGITS[byte & 15]);
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}
