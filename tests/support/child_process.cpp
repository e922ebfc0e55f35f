/*
 * Relaunches the current executable with "--child", the given arguments and a merged environment.
 * In the child, a function registered under a name runs instead. runChild builds the environment
 * block from the parent's entries, drops those whose names an override shares (names compare
 * case-insensitively) and appends the overrides. It then waits with a time-out and returns the
 * exit code. runChildMode must be called from main after the modes are registered, so the child
 * finds its function.
 */
#include "child_process.h"

#include <windows.h>

#include <string.h>

namespace {

std::map<std::string, ChildMode>& modes()
{
    static std::map<std::string, ChildMode> registered;
    return registered;
}

std::string nameOf(const std::string& entry)
{
    // Searching from index 1 keeps the leading '=' of hidden per-drive entries in the name, e.g.
    // "=C:=C:\dir" gives "=C:"; an entry with no later '=' is its own name.
    size_t equal = entry.find('=', 1);  // "=C:=C:\..." entries begin with "="
    return equal == std::string::npos ? entry : entry.substr(0, equal);
}

// The parent's environment with the given entries replacing those of the
// same names, as a block of terminated texts ended by an empty one.
std::string environmentBlock(const std::vector<std::string>& overrides)
{
    std::vector<std::string> entries;
    char* strings = GetEnvironmentStringsA();
    // The block is a run of zero-terminated texts ended by an empty one, so stepping past each
    // terminator and stopping at a zero byte visits every entry.
    for (const char* p = strings; *p; p += strlen(p) + 1) {
        std::string entry = p;
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || _stricmp(nameOf(o).c_str(), nameOf(entry).c_str()) == 0;
        if (!replaced)
            entries.push_back(entry);
    }
    FreeEnvironmentStringsA(strings);
    for (const std::string& o : overrides)
        entries.push_back(o);
    std::string block;
    for (const std::string& e : entries) {
        block += e;
        block += '\0';
    }
    block += '\0';
    return block;
}

}  // namespace

int runChild(const std::string& arguments, const std::vector<std::string>& environment, int timeoutMs)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string commandLine = std::string("\"") + exe + "\" --child " + arguments;
    std::string block = environmentBlock(environment);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a non-const command line, so it gets its own terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, (void*)block.data(), nullptr, &startup,
                        &process))
        return -3;
    CloseHandle(process.hThread);
    int result;
    // Any wait result other than the process ending, time-out or a failed wait alike, ends the
    // child and gives -2.
    if (WaitForSingleObject(process.hProcess, (DWORD)timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        result = -2;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = (int)code;
    }
    CloseHandle(process.hProcess);
    return result;
}

void registerChildMode(const std::string& name, ChildMode mode)
{
    modes()[name] = mode;
}

bool runChildMode(int argc, char** argv, int* exitCode)
{
    if (argc < 3 || strcmp(argv[1], "--child") != 0)
        return false;
    auto found = modes().find(argv[2]);
    if (found == modes().end()) {
        *exitCode = 99;
        return true;
    }
    // The arguments after the mode name go to the function, e.g. "--child sleep 5" passes {"5"}.
    std::vector<std::string> arguments(argv + 3, argv + argc);
    *exitCode = found->second(arguments);
    return true;
}
