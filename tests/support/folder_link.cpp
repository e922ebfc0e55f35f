// Folder links for tests: a junction on Windows, a host link under Wine.
#include "folder_link.h"

#include <windows.h>
#include <winioctl.h>

#include <string.h>

namespace {

const DWORD REPARSE_POINT = FILE_ATTRIBUTE_REPARSE_POINT;

// A path counts as a link when it exists and carries the reparse-point attribute.
bool isLink(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & REPARSE_POINT) != 0;
}

// The mount-point reparse data (the system's REPARSE_DATA_BUFFER for junctions).
struct MountPoint {
    // dataLength counts the bytes after the first eight (tag, dataLength, reserved), which is why
    // the send size adds 8.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset, substituteLength, printOffset, printLength;
    // Holds the substitute name, one wide terminator, then the print name and its terminator.
    WCHAR names[2 * MAX_PATH + 8];
};

bool makeJunction(const std::string& link, const std::string& target)
{
    // The link must be a new folder; an existing path makes this fail with nothing changed.
    if (!CreateDirectoryA(link.c_str(), nullptr))
        return false;
    // Backup semantics are needed to open a folder, and the reparse-point flag opens the folder
    // itself rather than anything it points to.
    HANDLE folder = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool ok = false;
    if (folder != INVALID_HANDLE_VALUE) {
        WCHAR substitute[MAX_PATH + 8] = L"\\??\\", print[MAX_PATH];
        // The count includes the terminator, hence the minus one; a failed conversion returns 0,
        // giving -1 and no link.
        int printChars = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, print, MAX_PATH) - 1;
        if (printChars > 0) {
            lstrcatW(substitute, print);
            int substituteChars = lstrlenW(substitute);
            MountPoint data = {};
            data.tag = IO_REPARSE_TAG_MOUNT_POINT;
            data.substituteLength = (WORD)(substituteChars * sizeof(WCHAR));
            data.printOffset = (WORD)(data.substituteLength + sizeof(WCHAR));
            data.printLength = (WORD)(printChars * sizeof(WCHAR));
            memcpy(data.names, substitute, data.substituteLength);
            memcpy((BYTE*)data.names + data.printOffset, print, data.printLength);
            // Four offset and length words plus both names and the final terminator: with the
            // example, 8 + 24 + 14 + 2 = 48 bytes.
            data.dataLength = (WORD)(4 * sizeof(WORD) + data.printOffset + data.printLength + sizeof(WCHAR));
            DWORD returned = 0;
            ok = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8, nullptr, 0,
                                 &returned, nullptr) != 0;
        }
        CloseHandle(folder);
    }
    // On any failure the folder made above is removed, so no plain folder is left where the link
    // should be.
    if (!ok)
        RemoveDirectoryA(link.c_str());
    return ok;
}

// The host's path of a Windows path under Wine; "" elsewhere.
std::string hostPath(const std::string& path)
{
    // Looking the function up at run time lets the program load where kernel32 has no such export.
    typedef char*(CDECL * HostName)(LPCWSTR);
    HostName convert =
        (HostName)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    WCHAR wide[MAX_PATH];
    if (convert == nullptr || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0)
        return "";
    char* host = convert(wide);
    if (host == nullptr)
        return "";
    std::string result = host;
    // The name was allocated on the process heap, so it is copied into result before being freed.
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}

// Polls up to ten seconds until `path` is a link (or, with `link` false, is
// gone).
bool waitForLink(const std::string& path, bool link)
{
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(50)) {
        if (link ? isLink(path) : GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return true;
    }
    return false;
}

// Runs a program of the host (Wine starts them too). Its handle may tell its
// end before the host program has done its work: the caller waits for that.
void runHost(const char* program, const std::string& arguments)
{
    std::string commandLine = std::string(program) + " " + arguments;
    // Only cb is set; every other field is zero.
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return;
    // The wait result is ignored; callers judge success by the file system through waitForLink.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool makeHostLink(const std::string& link, const std::string& target)
{
    std::string hostLink = hostPath(link), hostTarget = hostPath(target);
    if (hostLink.empty() || hostTarget.empty())
        return false;
    // Success is judged by the link appearing, not by ln's exit code.
    runHost("Z:\\bin\\ln", "-s \"" + hostTarget + "\" \"" + hostLink + "\"");
    return waitForLink(link, true);
}

} // namespace

FolderLink::FolderLink(const std::string& link, const std::string& target)
    : m_link(link), m_made(false), m_host(false)
{
    // A junction is tried first, and isLink confirms the reparse data took hold; otherwise a host
    // link is tried.
    m_made = makeJunction(link, target) && isLink(link);
    if (!m_made) {
        m_host = makeHostLink(link, target);
        m_made = m_host;
    }
}

FolderLink::~FolderLink()
{
    // Only a link this object made is removed.
    if (!m_made)
        return;
    if (m_host) {
        // Removing through the host's rm and then waiting keeps the link from outliving the
        // destructor.
        runHost("Z:\\bin\\rm", "-f \"" + hostPath(m_link) + "\"");
        waitForLink(m_link, false);
    } else
        RemoveDirectoryA(m_link.c_str()); // a junction goes, its target stays
}
