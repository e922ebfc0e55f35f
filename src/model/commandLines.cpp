#include "model/commandLines.h"

#include <string.h>

#include <string>

namespace {

const char* const INTERPRETERS[] = {"rundll32", "regsvr32", "mshta",   "powershell", "pwsh",
                                    "cmd",      "wscript",  "cscript", "msiexec"};
// The variable that names the command interpreter: "%ComSpec% /c x" runs cmd.
const char COMSPEC[] = "%comspec%";
const char EXE[] = ".exe";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool endsWithExe(const std::string& name)
{
    const size_t length = sizeof EXE - 1;
    return name.size() > length && _stricmp(name.c_str() + name.size() - length, EXE) == 0;
}

// The file name of a path, after its last "\" or "/".
std::string fileName(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isInterpreterName(const char* path)
{
    if (path == nullptr)
        return false;
    std::string name = fileName(path);
    if (endsWithExe(name))
        name.erase(name.size() - (sizeof EXE - 1));
    if (_stricmp(name.c_str(), COMSPEC) == 0)
        return true;
    for (const char* interpreter : INTERPRETERS)
        if (_stricmp(name.c_str(), interpreter) == 0)
            return true;
    return false;
}

bool startsInterpreter(const char* text)
{
    if (text == nullptr)
        return false;
    while (isBlank(*text))
        ++text;
    if (*text == '"') {
        const char* end = strchr(text + 1, '"');
        std::string program = end != nullptr ? std::string(text + 1, end) : std::string(text + 1);
        return isInterpreterName(program.c_str());
    }
    // The first word, then, for a path, each longer run of words up to the
    // first that ends in ".exe": the system tries "C:\Program", then
    // "C:\Program Files\...\pwsh.exe". A bare name ("notepad x\cmd.exe") is
    // a program on the search path and ends at its blank.
    const char* end = text;
    while (*end && !isBlank(*end))
        ++end;
    std::string program(text, end);
    if (program.empty())
        return false;
    if (isInterpreterName(program.c_str()) || endsWithExe(program) ||
        program.find_first_of("\\/") == std::string::npos)
        return isInterpreterName(program.c_str());
    while (*end) {
        while (isBlank(*end))
            ++end;
        while (*end && !isBlank(*end))
            ++end;
        program.assign(text, end);
        if (endsWithExe(program))
            return isInterpreterName(program.c_str());
    }
    return false;
}
