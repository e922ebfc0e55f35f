// Assertions and the trace log of the VORN library.
//
// Every precondition of the library and the application is a VORN_ASSERT. A
// failed one calls tAssert::fail, which reports it and lets the program go on
// with the documented fallback (or stops it, at the user's choice).
#pragma once

#include <stdarg.h>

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

// Receives every failed assertion before it is handled; returns true when it
// has handled the failure itself. Test programs use it to see failures.
typedef bool (*tAssertHook)(const char* file, unsigned line, const char* text);

// Receives every trace line (flags and formatted message) before it is written.
typedef void (*tTraceHook)(unsigned flags, const char* message);

class tAssert {
public:
    // Handles a failed assertion. `text` may be null. Returns true when the
    // user asked for the debugger.
    static bool fail(const char* file, unsigned line, const char* text);

    // Writes a printf-style line to the debug log or, with TL_LOG, the main log.
    static void trace(unsigned flags, const char* format, ...);
    static void vtrace(unsigned flags, const char* format, va_list args);

    // Installs a hook and returns the previous one (null for none).
    static tAssertHook setHook(tAssertHook hook);
    static tTraceHook setTraceHook(tTraceHook hook);

    // Number of failures handled since the process started.
    static unsigned failureCount();
};

void VORN_debugBreak();

#define VORN_ASSERT_MSG(condition, text)                                   \
    do {                                                                   \
        if (!(condition) && tAssert::fail(__FILE__, __LINE__, (text)))     \
            VORN_debugBreak();                                             \
    } while (0)

#define VORN_ASSERT(condition) VORN_ASSERT_MSG(condition, (const char*)0)
