// Assertion handler, trace writer and log appender.
#include "t_assert.h"

#include "t_central.h"
#include "t_file.h"
#include "t_handle.h"
#include "t_inicache.h"
#include "t_string.h"
#include "t_util.h"

#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

namespace {

// The assertion handler's state, part of the library's central state.
struct AssertState {
    bool inAssertion;
    int unattended;
    unsigned traceLevel;
    char debugLogPath[MAX_PATH + 1];
    char mainLogPath[MAX_PATH + 1];
};

AssertState g_state = {false, 0, 0, "", ""};

// Main-log lines held back while a thread holds the log (see holdMainLog).
struct MainLogHold {
    int depth;
    DWORD thread;
    std::string pending;
};

MainLogHold g_hold = {0, 0, std::string()};

// Held lines go to the file when they reach this size, so that a long
// recording run neither grows the buffer without end nor opens the file per line.
const size_t HELD_LOG_LIMIT = 64 * 1024;
tAssertHook g_hook = nullptr;
tTraceHook g_traceHook = nullptr;
unsigned g_failures = 0;

const char* const BOX_CAPTION = "A problem has been detected";

// The running executable's line of a report, or an empty text.
void applicationLine(char* buffer, int size, const char* format)
{
    char path[MAX_PATH + 1];
    buffer[0] = 0;
    if (GetModuleFileNameA(nullptr, path, sizeof path) > 0)
        tsprintfQuiet(buffer, size, format, path);
}

// "2006/03/01,09:05:07 | " for the current local time.
int dateField(char* buffer, int size)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return tsprintfQuiet(buffer, size, "%04d/%02d/%02d,%02d:%02d:%02d | ", now.wYear, now.wMonth, now.wDay,
                         now.wHour, now.wMinute, now.wSecond);
}

// The level field of a debug-log line; error and bug lines also get the date.
int levelField(unsigned& flags, char* buffer, int size)
{
    if ((flags & TL_SYS) == TL_SYS || (flags & TL_BUG) || (flags & TL_ERR)) {
        const char* level = (flags & TL_SYS) == TL_SYS ? "SYS   | " : (flags & TL_BUG) ? "BUG   | " : "ERR   | ";
        flags |= TL_TIME;
        return tsprintfQuiet(buffer, size, "%s", level);
    }
    return tsprintfQuiet(buffer, size, " %04X | ", flags);
}

// An integer of an ini file, -1 when the file or the entry is missing.
int silenceValue(const char* path, const char* section, const char* key)
{
    int value = -1;
    if (path != nullptr && path[0] != 0)
        tIniCache::getInt(path, section, key, &value, -1);
    return value;
}

// Counts one more failure of this assertion in the counters file, unless the
// developer is the maintainer (whose own failures are not statistics).
void countFailure(const tModuleIdentity& id, const char* file, unsigned line)
{
    char developer[41];
    if (!tAssert::getDeveloper(developer, sizeof developer))
        developer[0] = 0;
    if (lstrcmpiA(developer, id.maintainer) == 0)
        return;
    char countersFile[MAX_PATH + 1];
    tIniCache::getString(nullptr, "Counters", "File", countersFile, sizeof countersFile, "");
    if (countersFile[0] == 0)
        return;
    char section[300];
    char key[MAX_PATH + 100];
    tsprintfQuiet(section, sizeof section, "Asserts/%s/%s", id.appName, id.version);
    int n = tsprintfQuiet(key, sizeof key, "%s,%u", file, line);
    if (developer[0] != 0)
        tsprintfQuiet(key + n, sizeof key - n, "#%s", developer);
    int count = 0;
    tIniCache::getInt(countersFile, section, key, &count, 0);
    tIniCache::setInt(countersFile, section, key, count + 1);
}

// True when the global or the local silence file silences this assertion.
// The failure is counted either way.
bool isSilenced(const char* file, unsigned line)
{
    const tModuleIdentity& id = VORN_identity();
    char globalFile[MAX_PATH + 1];
    char localName[151];
    tIniCache::getString(nullptr, "AutoIgnore", "GlobalFile", globalFile, sizeof globalFile, "");
    tIniCache::getString(nullptr, "AutoIgnore", "LocalFile", localName, sizeof localName, "t_silence.ini");
    tstrBuf<MAX_PATH> localFile;
    tjoinPath(tdataFolder(1), localName, localFile);

    char section[300];
    char key[MAX_PATH + 20];
    tsprintfQuiet(section, sizeof section, "%s/%s/%s", "AutoIgnore", id.appName, id.version);
    tsprintfQuiet(key, sizeof key, "%s,%u", file, line);
    int code = tAssert::checkCode(id.version, id.maintainer, line);
    int globalValue = silenceValue(globalFile, section, key);
    int localValue = silenceValue(localFile, section, key);
    countFailure(id, file, line);
    return globalValue == code || localValue == code;
}

}  // namespace

// ---- Start-up

void tAssert::_start(int stage, const tModuleIdentity& identity)
{
    if (stage == 1) {
        g_state.inAssertion = false;
        g_state.unattended = 0;
        g_state.traceLevel = 0;
        g_state.debugLogPath[0] = 0;
        g_state.mainLogPath[0] = 0;
        return;
    }
    int unattended = 0, traceLevel = 0;
    tIniCache::getInt(nullptr, nullptr, "UnattendedTest", &unattended, 0);
    tIniCache::getInt(nullptr, identity.appName, "TTraceLevel", &traceLevel, 0);
    g_state.unattended = unattended;
    g_state.traceLevel = (unsigned)traceLevel;

    char logDir[MAX_PATH + 1];
    tIniCache::getString(nullptr, nullptr, "LogDir", logDir, sizeof logDir, tdataFolder(0));
    DWORD attributes = GetFileAttributesA(logDir);
    bool usable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  !(attributes & FILE_ATTRIBUTE_READONLY) && _access(logDir, 2) == 0;
    if (usable) {
        tsprintfQuiet(g_state.debugLogPath, sizeof g_state.debugLogPath, "%s%c%s.debug.log", logDir, '\\',
                      identity.appName);
        tsprintfQuiet(g_state.mainLogPath, sizeof g_state.mainLogPath, "%s%c%s.log", logDir, '\\',
                      identity.appName);
    }
}

const char* tAssert::debugLogPath()
{
    return g_state.debugLogPath;
}

const char* tAssert::mainLogPath()
{
    return g_state.mainLogPath;
}

// ---- Assertions

bool tAssert::fail(const char* file, unsigned line, const char* text)
{
    // A failure while one is being handled is ignored.
    if (g_state.inAssertion)
        return false;
    g_state.inAssertion = true;
    ++g_failures;
    if (g_hook != nullptr && g_hook(file, line, text)) {
        g_state.inAssertion = false;
        return false;
    }

    const tModuleIdentity& id = VORN_identity();
    char application[MAX_PATH + 20];
    applicationLine(application, sizeof application, "Application %s\r\n");
    char report[1021];
    int n = tsprintfQuiet(report, sizeof report, "Module %s, %s %s (%s)\r\nFile %s, line %u\r\n%s", id.appName,
                          id.exeName, id.version, id.maintainer, file ? file : "?", line, application);
    if (text != nullptr)
        tsprintfQuiet(report + n, sizeof report - n, "%s\r\n", text);

    int choice = IDIGNORE;
    if (!_unattended(report) && !isSilenced(file ? file : "?", line)) {
        tsetClipboardText(report);
        char message[1021];
        tsprintfQuiet(message, sizeof message,
                      "Write down the following text and notify %s.\n\n%s\n(this text has been put in the "
                      "clipboard)\n\nAbort\t->\tStop the program (recommended)\nRetry\t->\tDebugger (for "
                      "developers only)\nIgnore\t->\tContinue anyway (not recommended)",
                      id.maintainer, report);
        choice = tmessageBox(message, BOX_CAPTION, MB_ABORTRETRYIGNORE | MB_ICONERROR);
        if (choice == 0) {
            // No box could be shown (no display, a non-interactive session):
            // nobody chose Abort, and the run must still end in order.
            trace(TL_BUG, "{%s}", report);
            choice = IDIGNORE;
        }
    }
    g_state.inAssertion = false;
    if (choice == IDRETRY)
        return true;
    if (choice == IDIGNORE)
        return false;
    TerminateProcess(GetCurrentProcess(), 3);
    return false;
}

bool tAssert::_unattended(const char* report)
{
    if (g_state.unattended == 0)
        return false;
    trace(TL_BUG, "{%s}", report);
    return true;
}

// The check code is the 32-bit FNV-1a hash of the version text, a zero byte,
// the maintainer text, a zero byte and the line number in decimal, with the
// top bit cleared so that it is never negative (and never the -1 of a
// missing entry).
int tAssert::checkCode(const char* version, const char* maintainer, unsigned line)
{
    char number[16];
    int digits = tsprintfQuiet(number, sizeof number, "%u", line);
    const char* parts[] = {version ? version : "", maintainer ? maintainer : "", number};
    size_t lengths[] = {strlen(parts[0]) + 1, strlen(parts[1]) + 1, (size_t)digits};
    unsigned hash = 2166136261u;
    for (int p = 0; p < 3; ++p) {
        for (size_t i = 0; i < lengths[p]; ++i) {
            hash ^= (unsigned char)parts[p][i];
            hash *= 16777619u;
        }
    }
    return (int)(hash & 0x7FFFFFFFu);
}

bool tAssert::getDeveloper(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = 0;
    if (tIniCache::getString(nullptr, nullptr, "Developer", buffer, size, nullptr))
        return true;
    DWORD length = (DWORD)size;
    if (GetUserNameA(buffer, &length))
        return true;
    buffer[0] = 0;
    return false;
}

tAssertHook tAssert::setHook(tAssertHook hook)
{
    tAssertHook old = g_hook;
    g_hook = hook;
    return old;
}

tTraceHook tAssert::setTraceHook(tTraceHook hook)
{
    tTraceHook old = g_traceHook;
    g_traceHook = hook;
    return old;
}

unsigned tAssert::failureCount()
{
    return g_failures;
}

// ---- Traces

void tAssert::trace(unsigned flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vtrace(flags, format, args);
    va_end(args);
}

void tAssert::vtrace(unsigned flags, const char* format, va_list args)
{
    VORN_ASSERT(format != nullptr);
    if (format == nullptr)
        return;
    const char* target = (flags & TL_LOG) ? g_state.mainLogPath : g_state.debugLogPath;
    if ((flags & (g_state.traceLevel | 15)) == 0)
        return;
    if (target[0] == 0 && !(flags & TL_CONSOLE) && g_traceHook == nullptr)
        return;

    tstr message;
    message.vformat(format, args);
    if (g_traceHook != nullptr)
        g_traceHook(flags, message.c_str());

    char prefix[101];
    int n = 0;
    if (!(flags & TL_LOG))
        n = levelField(flags, prefix, sizeof prefix);
    if (flags & (TL_LOG | TL_TIME))
        n += dateField(prefix + n, sizeof prefix - n);
    prefix[n] = 0;

    if (target[0] != 0 && (flags & (g_state.traceLevel | 7))) {
        // One write per line: another process appending to the same log
        // then never cuts into it.
        std::string line;
        line.reserve((size_t)n + (size_t)message.length() + 2);
        line.append(prefix, (size_t)n).append(message.c_str(), (size_t)message.length()).append("\r\n", 2);
        if ((flags & TL_LOG) && g_hold.depth > 0 && g_hold.thread == GetCurrentThreadId()) {
            g_hold.pending += line;
            if (g_hold.pending.size() >= HELD_LOG_LIMIT)
                flushMainLog();
        } else {
            VORN::_append(target, line.data(), (int)line.size());
        }
    }
    if (flags & TL_CONSOLE) {
        fputs(prefix, stdout);
        fputs(message.c_str(), stdout);
        fputs("\r\n", stdout);
        fflush(stdout);
    }
}

void tAssert::holdMainLog()
{
    if (g_hold.depth++ == 0)
        g_hold.thread = GetCurrentThreadId();
    VORN_ASSERT_MSG(g_hold.thread == GetCurrentThreadId(), "tAssert::holdMainLog: held by another thread");
}

void tAssert::releaseMainLog()
{
    VORN_ASSERT_MSG(g_hold.depth > 0 && g_hold.thread == GetCurrentThreadId(),
                    "tAssert::releaseMainLog: not held by this thread");
    if (g_hold.depth <= 0 || g_hold.thread != GetCurrentThreadId())
        return;
    if (--g_hold.depth == 0)
        flushMainLog();
}

void tAssert::flushMainLog()
{
    if (g_hold.pending.empty() || (g_hold.depth > 0 && g_hold.thread != GetCurrentThreadId()))
        return;
    std::string lines;
    lines.swap(g_hold.pending);
    if (g_state.mainLogPath[0] != 0)
        VORN::_append(g_state.mainLogPath, lines.data(), (int)lines.size());
}

void VORN_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tAssert::vtrace(TL_LOG, format, args);
    va_end(args);
}

// ---- Appending to a log

namespace {

// Opens the file for appending, creating it when missing. While another
// writer holds it, tries again every 10 ms until two seconds of the clock
// (counted in whole seconds from `firstFailure`) have passed.
HANDLE openForAppend(const char* path, time_t& firstFailure)
{
    for (;;) {
        HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                return file;
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;  // another writer created it meanwhile
        }
        if (firstFailure == 0)
            firstFailure = time(nullptr);
        if (time(nullptr) - firstFailure > 2)
            return INVALID_HANDLE_VALUE;
        Sleep(10);
    }
}

}  // namespace

bool VORN::_append(const char* path, const void* bytes, int length)
{
    if (path == nullptr || bytes == nullptr)
        return false;
    if (length < 0)
        length = (int)strlen((const char*)bytes);
    time_t firstFailure = 0;
    for (;;) {
        tFileHandle file(openForAppend(path, firstFailure));
        const char* failed = "open";
        if (file) {
            DWORD written = 0;
            SetFilePointer(file.get(), 0, nullptr, FILE_END);
            BOOL ok = length == 0 || WriteFile(file.get(), bytes, (DWORD)length, &written, nullptr);
            file.reset(); // closed before any message box, so that nothing holds it meanwhile
            if (ok && (int)written == length)
                return true;
            failed = "write in";
        }
        char message[MAX_PATH + 64];
        tsprintfQuiet(message, sizeof message, "VORN::_append: failed to %s %s", failed, path);
        int choice = tmessageBox(message, BOX_CAPTION, MB_ABORTRETRYIGNORE | MB_ICONERROR);
        // 0: no box could be shown, so nobody chose Abort.
        if (choice == IDIGNORE || choice == 0)
            return false;
        if (choice != IDRETRY)
            TerminateProcess(GetCurrentProcess(), 3);
    }
}

void VORN_debugBreak()
{
    DebugBreak();
}
