// Crash report: the process's unhandled-exception filter writes the report
// of an exception that escaped every handler into the debug log (the name
// and code, the module and section of the faulting address, the registers
// and the call stack), then lets the previous filter or the system decide
// the process's fate.
//
// A static object of wcrashReport.cpp installs the filter when the process
// starts and puts the previous one back at exit; it is linked into the
// programs that call VORN_installCrashReport (their start-up does).
#pragma once

#include <windows.h>

// Installs the filter unless it is installed already. The static object
// does it at start-up; a program calls this first thing, which also keeps
// that object in programs linked from the static library.
void VORN_installCrashReport();

// The unhandled-exception filter: the report for every exception but a
// breakpoint, then the previous filter's result for the same exception, or
// EXCEPTION_CONTINUE_SEARCH without one.
LONG WINAPI VORN_crashFilter(EXCEPTION_POINTERS* pointers);

// Writes the report of the exception to the debug log, one TL_BUG | TL_TIME
// line each, introduced by the executable's name and version.
void VORN_crashReport(EXCEPTION_POINTERS* pointers);

// The name of an exception code in `buffer` (`size` bytes): the name of its
// EXCEPTION_ constant without the prefix, else the message text NTDLL.DLL
// holds for it (at most 512 characters, on one line), else "UNKNOWN".
void VORN_exceptionName(DWORD code, char* buffer, int size);
