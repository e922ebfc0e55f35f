// Assertions, the main log and the debug log of the VORN library.
//
// Every precondition of the library and the application is a VORN_ASSERT. A
// failed one ends in tAssert::fail, which shows the user a report with Abort,
// Retry and Ignore, or, unattended or silenced, records it and goes on with
// the documented fallback.
//
// tAssert::trace writes one line to the debug log (<appName>.debug.log) or, with
// TL_LOG, to the main log (<appName>.log), both in the log folder of vorn.ini.
// Error, bug and main-log lines are always written; category lines only when
// the configured trace level selects them.
#pragma once

#include <stdarg.h>

struct tModuleIdentity;

// Trace flags: one mask passed with every trace call.
enum {
    TL_ERR = 1,         // error line; always written to the debug log
    TL_BUG = 2,         // internal inconsistency; always written
    TL_SYS = 3,         // TL_ERR and TL_BUG together
    TL_LOG = 4,         // the line goes to the main log
    TL_CONSOLE = 8,     // also printed to standard output
    TL_TIME = 16,       // a debug-log line also carries date and time
    TL_INICACHE = 64,   // category: ini tree cache
    TL_CALLS = 128,     // category: function entry, exit and program flow
    TL_DETAILS = 256    // category: detail traces
};

// Receives every failed assertion first; returns true when it has handled the
// failure itself (which then counts as "Ignore"). Test programs use it.
typedef bool (*tAssertHook)(const char* file, unsigned line, const char* text);

// Receives every trace line that passes the category filter (flags and the
// formatted message), before it is written.
typedef void (*tTraceHook)(unsigned flags, const char* message);

class tAssert {
public:
    // Handles a failed assertion. `text` may be null. Returns true when the
    // user asked for the debugger; "Abort" ends the process with exit code 3.
    static bool fail(const char* file, unsigned line, const char* text);

    // Writes a printf-style line to the debug log or, with TL_LOG, the main log.
    static void trace(unsigned flags, const char* format, ...);
    static void vtrace(unsigned flags, const char* format, va_list args);

    // The developer name: "Developer" of vorn.ini, else the logged-on user.
    // False (and an empty text) when neither is known.
    static bool getDeveloper(char* buffer, int size);

    // The check code that silences the assertion at `line` of a module of this
    // version and maintainer. A silence file entry
    //     [AutoIgnore/<appName>/<version>]
    //     <source file>,<line>=<check code>
    // silences that assertion. Developers compute codes with tools/silence_code.exe.
    static int checkCode(const char* version, const char* maintainer, unsigned line);

    // Unattended mode: writes `report` in braces to the debug log as a bug
    // line and returns true; otherwise returns false.
    static bool _unattended(const char* report);

    // Library start-up: stage 1 stores the identity and clears the state;
    // stage 2 reads UnattendedTest, TTraceLevel and LogDir from vorn.ini.
    static void _start(int stage, const tModuleIdentity& identity);

    // The log paths; empty when that log is not written.
    static const char* debugLogPath();
    static const char* mainLogPath();

    // While the calling thread holds the main log, its main-log lines are
    // gathered in memory and appended in pieces of 64 KB, and the rest when
    // the last hold is released: a run that logs every item it records
    // opens the file a few times instead of once per line. Holds nest; the
    // lines of other threads go to the file at once.
    static void holdMainLog();
    static void releaseMainLog();
    // Appends the lines gathered so far (also called by the crash report).
    static void flushMainLog();

    // Installs a hook and returns the previous one (null for none).
    static tAssertHook setHook(tAssertHook hook);
    static tTraceHook setTraceHook(tTraceHook hook);

    // Number of failures handled since the process started.
    static unsigned failureCount();
};

namespace VORN {
// Appends `length` bytes (-1: up to the terminator) to the file at `path`,
// creating it; waits up to two seconds while another writer holds it.
bool _append(const char* path, const void* bytes, int length);
}  // namespace VORN

// A line in the main log: the same as tAssert::trace(TL_LOG, ...).
void VORN_log(const char* format, ...);

void VORN_debugBreak();

#define VORN_ASSERT_MSG(condition, text)                                   \
    do {                                                                   \
        if (!(condition) && tAssert::fail(__FILE__, __LINE__, (text)))     \
            VORN_debugBreak();                                             \
    } while (0)

#define VORN_ASSERT(condition) VORN_ASSERT_MSG(condition, (const char*)0)
