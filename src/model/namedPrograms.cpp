#include "model/namedPrograms.h"

#include "model/commandLines.h"

#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <windows.h>

#include <string.h>

namespace {

const char* const EXECUTABLE_EXTENSIONS[] = {".exe", ".dll", ".sys", ".ocx", ".cpl",
                                             ".scr", ".drv", ".com", ".efi"};
// The characters that end a path in a text (after its "X:\").
const char PATH_END[] = ":*?\"<>|\t\r\n";

const char* fileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// A file of the real system folder is looked at there, not in its 32-bit twin.
bool isFile(const std::string& path)
{
    tstr native;
    WU_nativePath(path.c_str(), native);
    DWORD attributes = GetFileAttributesA(native);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void add(std::vector<std::string>& programs, const std::string& path)
{
    if (!isExecutableName(path.c_str()))
        return;
    for (const std::string& known : programs)
        if (lstrcmpiA(known.c_str(), path.c_str()) == 0)
            return;
    programs.push_back(path);
}

// Replaces each `from` of `text` (case ignored) by `to`.
void replaceAll(std::string& text, const char* from, const std::string& to)
{
    size_t length = strlen(from);
    for (size_t at = 0; at + length <= text.size();) {
        if (_strnicmp(text.c_str() + at, from, length) == 0) {
            text.replace(at, length, to);
            at += to.size();
        } else {
            ++at;
        }
    }
}

// Environment variables expanded, and the driver forms of a service's
// ImagePath ("\??\C:\...", "\SystemRoot\...") made plain paths.
std::string normalized(const char* text)
{
    char expanded[4 * MAX_PATH];
    DWORD length = ExpandEnvironmentStringsA(text, expanded, sizeof expanded);
    std::string out = length > 0 && length <= sizeof expanded ? expanded : text;
    replaceAll(out, "\\??\\", "");
    replaceAll(out, "\\SystemRoot\\", std::string(WU_getWindowsDirectory()) + "\\");
    return out;
}

// Each "X:\..." of the text, shortened to the file that exists.
void absolutePaths(const std::string& text, std::vector<std::string>& programs)
{
    for (size_t at = text.find(":\\"); at != std::string::npos; at = text.find(":\\", at + 2)) {
        if (at == 0 || !IsCharAlphaA(text[at - 1]))
            continue;
        size_t start = at - 1;
        size_t end = text.find_first_of(PATH_END, at + 1);
        std::string candidate =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The system ignores blanks and dots at the end of a name: "app.exe "
        // is found, but is not the name.
        while (candidate.size() > 3 &&
               (!isFile(candidate) || candidate.back() == ' ' || candidate.back() == '.'))
            candidate.erase(candidate.size() - 1);
        if (candidate.size() > 3)
            add(programs, candidate);
    }
}

// A command line at the start of the text (or of a "<...>" part) whose
// program has no folder: found as the system would start it.
void bareProgram(const std::string& text, std::vector<std::string>& programs)
{
    size_t start = text.find('<');
    start = start == std::string::npos ? 0 : start + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    bool quoted = start < text.size() && text[start] == '"';
    if (quoted)
        ++start;
    size_t end = text.find_first_of(quoted ? "\"" : " ,>\t\r\n", start);
    std::string program = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (program.empty() || program.find(':') != std::string::npos)
        return;
    // A driver's ImagePath may name its file from the Windows folder.
    if (_strnicmp(program.c_str(), "system32\\", 9) == 0) {
        std::string path = std::string(WU_getWindowsDirectory()) + "\\" + program;
        if (isFile(path))
            add(programs, path);
        return;
    }
    if (program.find_first_of("\\/") != std::string::npos)
        return;
    char found[MAX_PATH];
    char* name = nullptr;
    DWORD length = SearchPathA(nullptr, program.c_str(), ".exe", sizeof found, found, &name);
    if (length > 0 && length < sizeof found)
        add(programs, found);
}

} // namespace

bool isExecutableName(const char* path)
{
    const char* dot = strrchr(fileName(path), '.');
    if (dot == nullptr)
        return false;
    for (const char* extension : EXECUTABLE_EXTENSIONS)
        if (lstrcmpiA(dot, extension) == 0)
            return true;
    return false;
}

bool isInterpreter(const char* path)
{
    return isInterpreterName(path);
}

void programsNamedIn(const char* text, std::vector<std::string>& programs)
{
    if (text == nullptr || *text == 0)
        return;
    std::string plain = normalized(text);
    bareProgram(plain, programs);
    absolutePaths(plain, programs);
}
