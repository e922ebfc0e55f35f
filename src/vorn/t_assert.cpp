// Assertion entry point and trace writer.
//
// This is the library's first stage: failures are counted and passed to the
// installed hook, and the program goes on as after "Ignore". The report box,
// the silence files and the log files come with the library's start-up.
#include "t_assert.h"

#include "t_string.h"

#include <windows.h>

namespace {
tAssertHook g_hook = nullptr;
tTraceHook g_traceHook = nullptr;
unsigned g_failures = 0;
bool g_inAssertion = false;
}  // namespace

bool tAssert::fail(const char* file, unsigned line, const char* text)
{
    // A failure while one is being handled is ignored.
    if (g_inAssertion)
        return false;
    g_inAssertion = true;
    ++g_failures;
    if (g_hook)
        g_hook(file, line, text);
    g_inAssertion = false;
    return false;
}

void tAssert::trace(unsigned flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vtrace(flags, format, args);
    va_end(args);
}

void tAssert::vtrace(unsigned flags, const char* format, va_list args)
{
    if (flags == 0 || format == nullptr || g_traceHook == nullptr)
        return;
    char message[1024];
    tvsprintfQuiet(message, sizeof message, format, args);
    g_traceHook(flags, message);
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

void VORN_debugBreak()
{
    DebugBreak();
}
