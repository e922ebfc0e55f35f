// The crash reporter: its filter, the report and the static object that
// installs it.
#include "win32/wcrashReport.h"

#include "win32/wdumpStack.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_string.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

#ifdef _WIN64
#define CR_HEX "0x%016llX"
typedef unsigned long long tHex;
#else
#define CR_HEX "0x%08X"
typedef unsigned int tHex;
#endif

// Constant-initialized, so that an installation from another static
// constructor is neither lost nor repeated.
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
bool g_installed = false;

// Installs the filter when the process starts and puts the previous one back
// when it ends.
class tCrashReportInstaller {
public:
    tCrashReportInstaller() { VORN_installCrashReport(); }
    ~tCrashReportInstaller()
    {
        if (!g_installed)
            return;
        SetUnhandledExceptionFilter(g_previousFilter);
        g_installed = false;
    }
};

tCrashReportInstaller g_installer;

struct ExceptionName {
    DWORD code;
    const char* name;
};

const ExceptionName EXCEPTION_NAMES[] = {
    {EXCEPTION_GUARD_PAGE, "GUARD_PAGE"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, "BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "SINGLE_STEP"},
    {EXCEPTION_ACCESS_VIOLATION, "ACCESS_VIOLATION"},
    {EXCEPTION_IN_PAGE_ERROR, "IN_PAGE_ERROR"},
    {EXCEPTION_INVALID_HANDLE, "INVALID_HANDLE"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "ILLEGAL_INSTRUCTION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_INVALID_DISPOSITION, "INVALID_DISPOSITION"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "FLT_UNDERFLOW"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "INT_OVERFLOW"},
    {EXCEPTION_PRIV_INSTRUCTION, "PRIV_INSTRUCTION"},
    {EXCEPTION_STACK_OVERFLOW, "STACK_OVERFLOW"},
};

// One line of the report in the debug log. The line holds at most 600
// characters; a longer one is cut and ends in "...".
void reportLine(const char* format, ...)
{
    char line[601];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || n >= (int)sizeof line)
        memcpy(line + sizeof line - 4, "...", 4);
    const tModuleIdentity& id = VORN_identity();
    tAssert::trace(TL_BUG | TL_TIME, "%s %s: %s", id.exeName, id.version, line);
}

// The module that holds `address` (the base of the allocation that contains
// it), the number from 1 of its section that holds the address and the
// offset within that section. An empty name and 0, 0 when the address lies
// in no module.
void findModuleSection(const void* address, char* module, int size, int& section, DWORD_PTR& offset)
{
    module[0] = 0;
    section = 0;
    offset = 0;
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(address, &memory, sizeof memory) == 0 || memory.AllocationBase == nullptr)
        return;
    HMODULE base = (HMODULE)memory.AllocationBase;
    if (GetModuleFileNameA(base, module, (DWORD)size) == 0) {
        module[0] = 0;
        return;
    }

    const BYTE* image = (const BYTE*)base;
    const IMAGE_NT_HEADERS* headers =
        (const IMAGE_NT_HEADERS*)(image + ((const IMAGE_DOS_HEADER*)image)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
    DWORD_PTR rva = (DWORD_PTR)address - (DWORD_PTR)image;
    for (int i = 0; i < headers->FileHeader.NumberOfSections; ++i) {
        DWORD start = sections[i].VirtualAddress;
        DWORD length = sections[i].Misc.VirtualSize;
        if (sections[i].SizeOfRawData > length)
            length = sections[i].SizeOfRawData;
        if (rva >= start && rva <= (DWORD_PTR)start + length) {
            section = i + 1;
            offset = rva - start;
            return;
        }
    }
    VORN_ASSERT_MSG(false, "Fault address in no section of its module");
}

// A system message text ends in a line break and may span lines; the report
// keeps it on its one line: line breaks become blanks, trailing ones go.
void oneLine(char* text)
{
    char* out = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            *out++ = ' ';
        else if (*p != '\r')
            *out++ = *p;
    }
    while (out > text && out[-1] == ' ')
        --out;
    *out = 0;
}

void reportFault(const void* address)
{
    char module[MAX_PATH + 1];
    int section = 0;
    DWORD_PTR offset = 0;
    findModuleSection(address, module, sizeof module, section, offset);
    reportLine("Module:         %s", module);
    reportLine("Fault address:  " CR_HEX "  0x%02X:0x%08X", (tHex)(DWORD_PTR)address, (unsigned)section,
               (unsigned)offset);
}

// The registers of the faulting context: the 64-bit build writes the 64-bit
// registers in full, the 32-bit build the x86 ones.
void reportRegisters(const CONTEXT& c)
{
#ifdef _WIN64
    reportLine("  RAX=" CR_HEX "  RBX=" CR_HEX "  RCX=" CR_HEX, (tHex)c.Rax, (tHex)c.Rbx, (tHex)c.Rcx);
    reportLine("  RDX=" CR_HEX "  RSI=" CR_HEX "  RDI=" CR_HEX, (tHex)c.Rdx, (tHex)c.Rsi, (tHex)c.Rdi);
    reportLine("  RIP=" CR_HEX "  RSP=" CR_HEX "  RBP=" CR_HEX, (tHex)c.Rip, (tHex)c.Rsp, (tHex)c.Rbp);
    reportLine("  R8=" CR_HEX "  R9=" CR_HEX "  R10=" CR_HEX, (tHex)c.R8, (tHex)c.R9, (tHex)c.R10);
    reportLine("  R11=" CR_HEX "  R12=" CR_HEX "  R13=" CR_HEX, (tHex)c.R11, (tHex)c.R12, (tHex)c.R13);
    reportLine("  R14=" CR_HEX "  R15=" CR_HEX, (tHex)c.R14, (tHex)c.R15);
#else
    reportLine("  EAX=0x%08X  EBX=0x%08X  ECX=0x%08X", (unsigned)c.Eax, (unsigned)c.Ebx, (unsigned)c.Ecx);
    reportLine("  EDX=0x%08X  ESI=0x%08X  EDI=0x%08X", (unsigned)c.Edx, (unsigned)c.Esi, (unsigned)c.Edi);
    reportLine("  EIP=0x%08X  ESP=0x%08X  EBP=0x%08X", (unsigned)c.Eip, (unsigned)c.Esp, (unsigned)c.Ebp);
#endif
    reportLine("  EFL=0x%08X", (unsigned)c.EFlags);
    reportLine("  CS=0x%04X  DS=0x%04X  ES=0x%04X  FS=0x%04X  GS=0x%04X  SS=0x%04X", (unsigned)(WORD)c.SegCs,
               (unsigned)(WORD)c.SegDs, (unsigned)(WORD)c.SegEs, (unsigned)(WORD)c.SegFs,
               (unsigned)(WORD)c.SegGs, (unsigned)(WORD)c.SegSs);
}

void reportStack(EXCEPTION_POINTERS* pointers)
{
    tDumpStack stack;
    char frame[512];
    if (!stack.bParseFirst(pointers, frame, sizeof frame, tDumpStack::DS_REPORT))
        return;
    do
        reportLine("  %s", frame);
    while (stack.bParseNext(frame, sizeof frame));
}

}  // namespace

void VORN_installCrashReport()
{
    if (g_installed)
        return;
    g_previousFilter = SetUnhandledExceptionFilter(VORN_crashFilter);
    g_installed = true;
}

LONG WINAPI VORN_crashFilter(EXCEPTION_POINTERS* pointers)
{
    bool breakpoint = tisReadable(pointers, sizeof *pointers) &&
                      tisReadable(pointers->ExceptionRecord, sizeof(EXCEPTION_RECORD)) &&
                      pointers->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT;
    if (!breakpoint) {
        // The main-log lines held back by this thread are the run's last ones.
        tAssert::flushMainLog();
        VORN_crashReport(pointers);
    }
    if (g_previousFilter != nullptr)
        return g_previousFilter(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

void VORN_crashReport(EXCEPTION_POINTERS* pointers)
{
    bool readable = tisReadable(pointers, sizeof *pointers) &&
                    tisReadable(pointers->ExceptionRecord, sizeof(EXCEPTION_RECORD));
    VORN_ASSERT(readable);
    if (!readable)
        return;
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    char name[513];
    VORN_exceptionName(record.ExceptionCode, name, sizeof name);
    reportLine("Exception:      %s (0x%08X)", name, (unsigned)record.ExceptionCode);
    reportFault(record.ExceptionAddress);

    // Without the registers there is nothing to walk the stack from either.
    reportLine("Registers:");
    bool contextReadable = tisReadable(pointers->ContextRecord, sizeof(CONTEXT));
    VORN_ASSERT(contextReadable);
    if (!contextReadable)
        return;
    reportRegisters(*pointers->ContextRecord);
    reportLine("Call stack:");
    reportStack(pointers);
}

void VORN_exceptionName(DWORD code, char* buffer, int size)
{
    VORN_ASSERT(size > 0 && tisWritable(buffer, (size_t)size));
    if (buffer == nullptr || size <= 0)
        return;
    for (const ExceptionName& known : EXCEPTION_NAMES) {
        if (known.code == code) {
            tsprintfQuiet(buffer, size, "%s", known.name);
            return;
        }
    }

    char text[513];
    HMODULE ntdll = GetModuleHandleA("NTDLL.DLL");
    DWORD n = ntdll == nullptr ? 0
                               : FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                ntdll, code, 0, text, sizeof text, nullptr);
    if (n >= sizeof text)
        n = 0;
    text[n] = 0;
    oneLine(text);
    tsprintfQuiet(buffer, size, "%s", text[0] != 0 ? text : "UNKNOWN");
}
