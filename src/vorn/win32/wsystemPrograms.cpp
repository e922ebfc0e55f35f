/*
 * Finds Windows programs by full path without ever searching the current folder, and starts
 * programs through the shell. WU_systemProgramPath tries the system folder, then the Windows
 * folder. WU_qualifyCommand takes the first word or quoted text of a command line as the program.
 * It searches the program's own folder, those two folders, then each absolute PATH entry, and puts
 * the quoted path it finds in front of the rest of the line. WU_shellStart hands a path to
 * ShellExecuteExA and returns the new process's handle.
 */
#include "win32/wsystemPrograms.h"

#include "t_file.h"

#include <shellapi.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// `name` in `folder`, when it is there.
bool findIn(const char* folder, const char* name, tstr& path)
{
    path.format("%s\\%s", folder, name);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// `name` in the folders of PATH (never the current one, even when PATH
// names it by "." or an empty entry).
bool findOnPath(const char* name, tstr& path)
{
    // The first call returns the size needed, terminator included. A result of 0 means PATH is
    // missing, so there is nothing to search.
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0)
        return false;
    std::string folders(size, '\0');
    GetEnvironmentVariableA("PATH", &folders[0], size);
    // This trims the string at the terminator the second call wrote.
    folders.resize(strlen(folders.c_str()));
    size_t start = 0;
    // The `<=` lets the entry after the last ';' be examined too. "C:\A;;." yields "C:\A", "" and
    // ".", and only "C:\A" passes the absolute test.
    while (start <= folders.size()) {
        size_t end = folders.find(';', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // An absolute entry starts with a drive letter and colon, or with "\\". A bare "C:" (size
        // 2) is rejected, as is any relative entry.
        bool absolute = folder.size() > 2 && (folder[1] == ':' || (folder[0] == '\\' && folder[1] == '\\'));
        if (absolute && findIn(folder.c_str(), name, path))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool WU_systemProgramPath(const char* name, tstr& path)
{
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // A length of MAX_PATH or more means the folder did not fit in the buffer.
    if (length > 0 && length < MAX_PATH && findIn(folder, name, path))
        return true;
    length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH && findIn(folder, name, path))
        return true;
    path.assign("");
    return false;
}

bool WU_qualifyCommand(const char* commandLine, tstr& out)
{
    out.assign("");
    if (commandLine == nullptr)
        return false;
    const char* start = commandLine;
    while (*start == ' ')
        ++start;
    bool quoted = *start == '"';
    const char* nameStart = quoted ? start + 1 : start;
    // A quoted name runs to the next quote, an unquoted one to the first space. Without that
    // character the name runs to the end of the line.
    const char* nameEnd = strchr(nameStart, quoted ? '"' : ' ');
    if (nameEnd == nullptr)
        nameEnd = nameStart + strlen(nameStart);
    std::string name(nameStart, nameEnd);
    // The rest keeps its leading space. "notepad a.txt" found in the system folder becomes
    // "<system folder>\notepad.exe" in quotes, followed by " a.txt".
    const char* rest = quoted && *nameEnd == '"' ? nameEnd + 1 : nameEnd;
    if (name.empty())
        return false;
    // A name with a backslash, slash or colon returns the whole command line unchanged, leading
    // spaces included.
    if (name.find_first_of("\\/:") != std::string::npos) {
        out.assign(commandLine);
        return true;
    }
    // A dot anywhere in the name counts as an extension, so "my.tool" stays as it is.
    if (name.find('.') == std::string::npos)
        name += ".exe";
    tstr path;
    if (!findIn(texeFolder(), name.c_str(), path) && !WU_systemProgramPath(name.c_str(), path) &&
        !findOnPath(name.c_str(), path))
        return false;
    out.format("\"%s\"%s", path.c_str(), rest);
    return true;
}

bool WU_shellStart(const char* program, const char* parameters, HANDLE* process)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    // On failure `*process` is set to null.
    if (!ShellExecuteExA(&info)) {
        *process = nullptr;
        return false;
    }
    *process = info.hProcess;
    return true;
}
