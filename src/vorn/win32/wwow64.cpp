// WOW64: the functions that tell it are looked up at run time, as the 9x
// family and Windows 2000 lack them.
#include "win32/wwow64.h"

#include "t_assert.h"
#include "t_handle.h"
#include "t_util.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE process, BOOL* wow64);
typedef UINT(WINAPI* GetSystemWow64DirectoryFunction)(LPSTR buffer, UINT size);

IsWow64ProcessFunction _isWow64Process()
{
    static const IsWow64ProcessFunction isWow64 =
        (IsWow64ProcessFunction)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    return isWow64;
}

bool _readRedirected()
{
#ifdef _WIN64
    return false;
#else
    BOOL wow64 = FALSE;
    return _isWow64Process() != nullptr && _isWow64Process()(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// A folder path without its final "\".
void _trimSeparator(char* folder)
{
    size_t length = strlen(folder);
    if (length > 3 && folder[length - 1] == '\\')
        folder[length - 1] = 0;
}

bool _readSystemDirectory(char* buffer, int size)
{
    UINT n = GetSystemDirectoryA(buffer, (UINT)size);
    if (n == 0 || n >= (UINT)size) {
        buffer[0] = 0;
        return false;
    }
    _trimSeparator(buffer);
    return true;
}

bool _readSysWow64Directory(char* buffer, int size)
{
    buffer[0] = 0;
    if (!WU_is64BitWindows())
        return false;
    GetSystemWow64DirectoryFunction get = (GetSystemWow64DirectoryFunction)(void*)GetProcAddress(
        GetModuleHandleA("kernel32.dll"), "GetSystemWow64DirectoryA");
    UINT n = get != nullptr ? get(buffer, (UINT)size) : 0;
    if (n == 0 || n >= (UINT)size) {
        buffer[0] = 0;
        return false;
    }
    _trimSeparator(buffer);
    return true;
}

// "<windows>\Sysnative", the alias of the real system folder that only
// redirected processes see; empty when the system has none (Windows XP x64
// without its update): the real folder is then out of reach.
bool _readSysnative(char* buffer, int size)
{
    buffer[0] = 0;
    if (!WU_isRedirected())
        return false;
    const char* system = WU_getSystemDirectory();
    const char* last = strrchr(system, '\\');
    if (last == nullptr || (int)(last - system) + 11 > size)
        return false;
    memcpy(buffer, system, last - system);
    strcpy(buffer + (last - system), "\\Sysnative");
    DWORD attributes = GetFileAttributesA(buffer);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

const char* _sysnative()
{
    static char folder[MAX_PATH + 1];
    static const bool read = _readSysnative(folder, sizeof folder);
    (void)read;
    return folder;
}

// `path` with the prefix `from` (followed by "\" or the end) replaced by `to`.
bool _replaceFolder(const char* path, const char* from, const char* to, tstr& out)
{
    size_t length = strlen(from);
    if (length == 0 || *to == 0 || _strnicmp(path, from, length) != 0 ||
        (path[length] != 0 && path[length] != '\\'))
        return false;
    tstr rest(path + length);
    out.format("%s%s", to, rest.c_str());
    return true;
}

} // namespace

bool WU_isRedirected()
{
    static const bool redirected = _readRedirected();
    return redirected;
}

bool WU_is64BitWindows()
{
#ifdef _WIN64
    return true;
#else
    return WU_isRedirected();
#endif
}

bool WU_is64BitProcess(DWORD pid)
{
    if (!WU_is64BitWindows() || _isWow64Process() == nullptr)
        return false;
    // PROCESS_QUERY_LIMITED_INFORMATION (Windows Vista on), then the full
    // query right of older systems.
    tHandle process(OpenProcess(0x1000, FALSE, pid));
    if (!process)
        process.reset(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    if (!process)
        return false;
    BOOL wow64 = TRUE;
    return _isWow64Process()(process.get(), &wow64) && !wow64;
}

int WU_ownRegistryView()
{
    if (!WU_is64BitWindows())
        return WU_VIEW_DEFAULT;
#ifdef _WIN64
    return WU_VIEW_64;
#else
    return WU_VIEW_32;
#endif
}

namespace {

// `path` without the levels of `prefix` ("a\b"), compared without case; null
// when it does not begin with them. The rest is "" or starts after a "\".
const char* _below(const char* path, const char* prefix)
{
    size_t length = strlen(prefix);
    if (_strnicmp(path, prefix, length) != 0 || (path[length] != 0 && path[length] != '\\'))
        return nullptr;
    return path[length] != 0 ? path + length + 1 : path + length;
}

} // namespace

bool WU_hasTwoViews(HKEY root, const char* keyPath)
{
    VORN_ASSERT(tisText(keyPath));
    if (!tisText(keyPath))
        return false;
    if (root == HKEY_CURRENT_USER) {
        const char* classes = _below(keyPath, "Software\\Classes");
        return classes != nullptr && *classes != 0;
    }
    return root == HKEY_LOCAL_MACHINE && _below(keyPath, "Software") != nullptr;
}

namespace {

// The kernel's name of an open key ("\\REGISTRY\\MACHINE\\SOFTWARE\\..."),
// which names the view's own key (with its Wow6432Node) whichever way it
// was opened; empty when the system cannot tell.
std::wstring _kernelName(HKEY key)
{
    typedef LONG(WINAPI * QueryKeyFunction)(HANDLE key, int informationClass, void* information, ULONG length,
                                            ULONG* resultLength);
    static const QueryKeyFunction queryKey =
        (QueryKeyFunction)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey");
    const int KEY_NAME_INFORMATION = 3;
    if (queryKey == nullptr)
        return std::wstring();
    std::vector<BYTE> buffer(2048);
    ULONG length = 0;
    if (queryKey(key, KEY_NAME_INFORMATION, &buffer[0], (ULONG)buffer.size(), &length) < 0 ||
        length < sizeof(ULONG))
        return std::wstring();
    ULONG bytes = *(const ULONG*)&buffer[0];
    if (bytes > buffer.size() - sizeof(ULONG))
        return std::wstring();
    return std::wstring((const wchar_t*)&buffer[sizeof(ULONG)], bytes / sizeof(wchar_t));
}

} // namespace

bool WU_sameKeyInBothViews(HKEY root, const char* keyPath)
{
    VORN_ASSERT(tisText(keyPath));
    if (!WU_is64BitWindows() || !tisText(keyPath))
        return false;
    tRegKey key64, key32;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE | WU_VIEW_64, key64.put()) != ERROR_SUCCESS ||
        RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE | WU_VIEW_32, key32.put()) != ERROR_SUCCESS)
        return false;
    std::wstring name64 = _kernelName(key64.get()), name32 = _kernelName(key32.get());
    return !name64.empty() && lstrcmpiW(name64.c_str(), name32.c_str()) == 0;
}

void WU_wow6432Path(const char* keyPath, tstr& out)
{
    VORN_ASSERT(tisText(keyPath));
    if (!tisText(keyPath)) {
        out = "";
        return;
    }
    // The 32-bit classes lie below Classes, the rest of the 32-bit view
    // below Software.
    const char* software = _below(keyPath, "Software");
    const char* classes = software != nullptr ? _below(software, "Classes") : nullptr;
    const char* rest = classes != nullptr ? classes : software;
    if (rest == nullptr) {
        out.format("%s\\Wow6432Node", keyPath);
        return;
    }
    tstr tail(rest);
    int before = (int)(rest - keyPath) - (*rest ? 1 : 0);
    out.format("%.*s\\Wow6432Node%s%s", before, keyPath, *tail.c_str() ? "\\" : "", tail.c_str());
}

const char* WU_getSystemDirectory()
{
    static char folder[MAX_PATH + 1];
    static const bool read = _readSystemDirectory(folder, sizeof folder);
    (void)read;
    return folder;
}

const char* WU_getSysWow64Directory()
{
    static char folder[MAX_PATH + 1];
    static const bool read = _readSysWow64Directory(folder, sizeof folder);
    (void)read;
    return folder;
}

const char* WU_inSystemDirectory(const char* path)
{
    bool valid = tisText(path);
    VORN_ASSERT(valid);
    if (!valid)
        return nullptr;
    const char* system = WU_getSystemDirectory();
    size_t length = strlen(system);
    if (length == 0 || _strnicmp(path, system, length) != 0 || (path[length] != 0 && path[length] != '\\'))
        return nullptr;
    return path + length;
}

void WU_nativePath(const char* path, tstr& out)
{
    bool valid = tisText(path);
    VORN_ASSERT(valid);
    if (!valid) {
        out = "";
        return;
    }
    if (!_replaceFolder(path, WU_getSystemDirectory(), _sysnative(), out) && out.c_str() != path)
        out = path;
}

bool WU_sysWow64Twin(const char* path, tstr& out)
{
    bool valid = tisText(path);
    VORN_ASSERT(valid);
    if (valid && _replaceFolder(path, WU_getSystemDirectory(), WU_getSysWow64Directory(), out))
        return true;
    out = "";
    return false;
}
