// Registry keys and files by their UTF-16 names.
#include "win32/wwideNames.h"

#include "t_string.h"
#include "t_wideName.h"

#include <shellapi.h>

namespace {

// Keeps a listed name with its code page form.
void addName(const wchar_t* wide, DWORD length, std::vector<WU_KeyName>& names)
{
    WU_KeyName name;
    name.wide.assign(wide, length);
    tstr ansi;
    // The code page form is kept even when it cannot reach this entry; exact records whether it
    // does.
    name.exact = tnameToAnsi(name.wide.c_str(), ansi);
    name.ansi.assign(ansi.c_str());
    names.push_back(name);
}

// Lists the names one call at a time: `list` is RegEnumValueW or RegEnumKeyExW
// reduced to (index, buffer, size in units).
template <class List> bool listNames(HKEY key, DWORD longest, List list, std::vector<WU_KeyName>& names)
{
    names.clear();
    // Listed lengths leave out the terminator: two more units give room for it, so a name of
    // exactly the listed length fits.
    std::vector<wchar_t> buffer(longest + 2, L'\0');
    for (DWORD index = 0;; ++index) {
        // In units with the terminator; on success the call sets it to the name's length without
        // terminator, which addName takes as is.
        DWORD size = (DWORD)buffer.size();
        LONG result = list(index, &buffer[0], &size);
        if (result == ERROR_MORE_DATA) {
            // A name longer than the key said when it was asked: it grew.
            buffer.resize(buffer.size() * 2 + 256);
            // With the loop's ++ this asks the same index again; at index 0 the unsigned wrap
            // comes back to 0. Example: longest 10 gives 12 units, a grown name of 15 makes it 280
            // and the retry fits.
            --index;
            continue;
        }
        if (result == ERROR_NO_MORE_ITEMS)
            return true;
        // Any other error ends with false, leaving the names already added.
        if (result != ERROR_SUCCESS)
            return false;
        addName(&buffer[0], size, names);
    }
}

} // namespace

bool WU_listValueNames(HKEY key, std::vector<WU_KeyName>& names)
{
    DWORD longest = 0;
    // The ninth argument receives the longest value name, in characters without terminator.
    if (key == nullptr || RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return listNames(
        key, longest,
        [key](DWORD index, wchar_t* buffer, DWORD* size) {
            return RegEnumValueW(key, index, buffer, size, nullptr, nullptr, nullptr, nullptr);
        },
        names);
}

bool WU_listSubkeyNames(HKEY key, std::vector<WU_KeyName>& names)
{
    DWORD longest = 0;
    // Here the sixth argument receives the longest subkey name instead.
    if (key == nullptr || RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return listNames(
        key, longest,
        [key](DWORD index, wchar_t* buffer, DWORD* size) {
            return RegEnumKeyExW(key, index, buffer, size, nullptr, nullptr, nullptr, nullptr);
        },
        names);
}

bool WU_readStringW(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type, wchar_t separator)
{
    text.clear();
    *type = REG_NONE;
    DWORD size = 0;
    // A null data pointer asks only for the type and the size in bytes.
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS ||
        (*type != REG_SZ && *type != REG_EXPAND_SZ && *type != REG_MULTI_SZ))
        return false;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    // The call is offered all but the last two units, so two zeros always follow the data even
    // when the stored string lacks its terminator; a value grown since the first query fails here.
    size = (DWORD)((data.size() - 2) * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, type, (BYTE*)&data[0], &size) != ERROR_SUCCESS)
        return false;
    size_t units = size / sizeof(wchar_t);
    while (units > 0 && data[units - 1] == 0)
        --units; // the terminators
    // Example: a multi-string a, 0, b, 0, 0 is cut to a, 0, b above and becomes "a;b" with ";" as
    // separator.
    for (size_t i = 0; i < units; ++i)
        text.push_back(data[i] == 0 ? separator : data[i]);
    return true;
}

LONG WU_openKeyW(HKEY parent, const wchar_t* path, REGSAM access, tRegKey& key)
{
    // Closes any key held before, so a failed open never leaves an old key in `key`.
    key.reset();
    LONG result = RegOpenKeyExW(parent, path, 0, access, key.put());
    if (result != ERROR_SUCCESS)
        key.release(); // whatever the failed call left there is no key
    return result;
}

bool WU_recycleWide(const wchar_t* path)
{
    // The shell would take "?" or "*" as a pattern and recycle every match.
    if (path == nullptr || *path == 0 || tnameHasWildcard(path))
        return false;
    std::wstring from(path);
    from.push_back(L'\0'); // a list of paths, ended by one more zero
    SHFILEOPSTRUCTW operation;
    memset(&operation, 0, sizeof operation);
    operation.hwnd = GetFocus();
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
    // A declined warning still returns 0: only fAnyOperationsAborted tells it.
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}
