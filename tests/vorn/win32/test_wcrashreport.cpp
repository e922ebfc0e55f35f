// Crash report and stack walker: exception names, the text of a frame, a
// walk of this program's own stack, and real crashes of child processes
// whose reports the parent reads back from their debug logs.
#include "win32/wcrashReport.h"
#include "win32/wdumpStack.h"

#include "t_assert.h"
#include "t_central.h"

#include "assert_capture.h"
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifdef _MSC_VER
#define TEST_NOINLINE __declspec(noinline)
#else
#define TEST_NOINLINE __attribute__((noinline, noclone))
#endif

namespace {

#ifdef _WIN64
const char* const HEX = "0x[0-9A-F]{16}";
#else
const char* const HEX = "0x[0-9A-F]{8}";
#endif

// An address as a frame line writes it.
std::string hexAddress(DWORD_PTR address)
{
    char text[32];
#ifdef _WIN64
    snprintf(text, sizeof text, "0x%016llX", (unsigned long long)address);
#else
    snprintf(text, sizeof text, "0x%08X", (unsigned)address);
#endif
    return text;
}

// ---- Exception names

std::string exceptionName(DWORD code)
{
    char name[513];
    VORN_exceptionName(code, name, sizeof name);
    return name;
}

TEST(CrashReport, NamesOfTheStandardExceptions)
{
    struct Case {
        DWORD code;
        const char* name;
    } cases[] = {
        {0x80000001, "GUARD_PAGE"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0x80000003, "BREAKPOINT"},
        {0x80000004, "SINGLE_STEP"},
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "INT_OVERFLOW"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0xC00000FD, "STACK_OVERFLOW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, exceptionName(c.code)) << std::hex << c.code;
}

TEST(CrashReport, ACodeWithoutAnyTextIsUnknown)
{
    EXPECT_EQ("UNKNOWN", exceptionName(0xE0001234));
}

TEST(CrashReport, AnOtherCodeIsNamedOnOneLine)
{
    // STATUS_DLL_NOT_FOUND: the system's text (which spans lines on Windows)
    // or "UNKNOWN", but always one line without trailing blanks.
    std::string name = exceptionName(0xC0000135);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(std::string::npos, name.find_first_of("\r\n"));
    EXPECT_NE(' ', name.back());
}

TEST(CrashReport, NameIsCutToTheBuffer)
{
    char name[7];
    VORN_exceptionName(EXCEPTION_ACCESS_VIOLATION, name, sizeof name);
    EXPECT_STREQ("ACCESS", name);
}

// ---- The text of a frame

TEST(DumpStack, FramePieces)
{
    const DWORD_PTR address = (DWORD_PTR)0x401234;
    const std::string a = hexAddress(address) + "  ";
    struct Case {
        const char* module;
        const char* function;
        DWORD_PTR distance;
        const char* file;
        unsigned options;
        int size;
        std::string expected;
    } cases[] = {
        // The crash report's pieces, and the short form at distance 0.
        {"orvane", "Main::run", 0x10, "main.cpp", 29, 512,
         a + "[orvane]  Main::run()+16 bytes  [main.cpp, line 42]  "},
        {"orvane", "Main::run", 0, "main.cpp", 29, 512, a + "[orvane]  Main::run()  [main.cpp, line 42]  "},
        // What the symbol handler does not know.
        {nullptr, nullptr, 0, nullptr, 29, 512, a + "[UNKNOWN]  "},
        {"orvane", nullptr, 0, "main.cpp", 29, 512, a + "[orvane]  [main.cpp, line 42]  "},
        // Each option alone.
        {"orvane", "f", 3, "x.cpp", 1, 512, a},
        {"orvane", "f", 3, "x.cpp", 4, 512, "[orvane]  "},
        {"orvane", "f", 3, "x.cpp", 8, 512, "f()+3 bytes  "},
        {"orvane", "f", 3, "x.cpp", 16, 512, "[x.cpp, line 42]  "},
        {"orvane", "f", 3, "x.cpp", 0, 512, ""},
        // The distance needs 20 characters of room beyond the name.
        {"m", "f", 3, nullptr, 8, 22, "f()+3 bytes  "},
        {"m", "f", 3, nullptr, 8, 21, "f()  "},
        // A piece that does not fit is left out; a later one that fits is not.
        {"module", "f", 0, "a.cpp", 4 + 8, 10, "f()  "},
        {"m", "a_long_function_name", 0, "a.cpp", 4 + 8 + 16, 25, "[m]  [a.cpp, line 42]  "},
        {"m", "f", 0, nullptr, 4 + 8, 6, "[m]  "},
        {"m", "f", 0, nullptr, 4 + 8, 5, ""},
    };
    for (const Case& c : cases) {
        tFrameInfo frame = {};
        frame.address = address;
        frame.module = c.module;
        frame.function = c.function;
        frame.distance = c.distance;
        frame.file = c.file;
        frame.line = 42;
        std::vector<char> buffer(c.size, 'x');
        tDumpStack::formatFrame(frame, c.options, buffer.data(), c.size);
        EXPECT_EQ(c.expected, std::string(buffer.data())) << "options " << c.options << ", size " << c.size;
    }
}

TEST(DumpStack, FrameParameters)
{
    tFrameInfo frame = {};
    frame.params[0] = 1;
    frame.params[1] = 0x20;
    frame.params[2] = 0x300;
    frame.params[3] = (DWORD_PTR)-1;
    char buffer[200];
    tDumpStack::formatFrame(frame, tDumpStack::DS_PARAMS, buffer, sizeof buffer);
    EXPECT_EQ("(" + hexAddress(1) + " " + hexAddress(0x20) + " " + hexAddress(0x300) + " " +
                  hexAddress((DWORD_PTR)-1) + ")  ",
              buffer);
}

TEST(DumpStack, BufferOfSizeZeroIsABug)
{
    AssertCapture capture;
    char buffer[1] = {'x'};
    tFrameInfo frame = {};
    tDumpStack::formatFrame(frame, tDumpStack::DS_REPORT, buffer, 0);
    EXPECT_EQ(1, capture.count());
    EXPECT_EQ("The size of the string must be greater than 0", capture.last());
    EXPECT_EQ('x', buffer[0]);
}

TEST(DumpStack, NextBeforeFirstIsABug)
{
    AssertCapture capture;
    tDumpStack stack;
    char buffer[100];
    EXPECT_FALSE(stack.bParseNext(buffer, sizeof buffer));
    EXPECT_EQ(1, capture.count());
    EXPECT_EQ("Call bParseFirst before bParseNext!", capture.last());
    EXPECT_STREQ("", buffer);
}

// ---- A walk of this program's stack, without a crash

// Every frame line of the stack that starts at `context`.
std::vector<std::string> walk(CONTEXT& context, unsigned options)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_BREAKPOINT;
    EXCEPTION_POINTERS pointers = {&record, &context};
    tDumpStack stack;
    std::vector<std::string> frames;
    char buffer[512];
    if (!stack.bParseFirst(&pointers, buffer, sizeof buffer, options))
        return frames;
    do
        frames.push_back(buffer);
    while (stack.bParseNext(buffer, sizeof buffer) && frames.size() < 200);
    return frames;
}

TEST_NOINLINE std::vector<std::string> crashTestWalkFromHere()
{
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
    return walk(context, tDumpStack::DS_REPORT);
}

// This program's own stack, walked once: the symbol handler takes seconds
// to load under Wine.
const std::vector<std::string>& ownStack()
{
    static const std::vector<std::string> frames = crashTestWalkFromHere();
    return frames;
}

// Whether image-help can name this program's functions. It cannot read every
// form of debug information (Wine's reads DWARF 4 but no function of DWARF 5),
// and then the tests check the addresses instead of the names.
bool programHasNames()
{
    const std::vector<std::string>& frames = ownStack();
    bool named = !frames.empty() && frames[0].find("crashTestWalkFromHere()+") != std::string::npos;
    static bool told = false;
    if (!named && !told)
        std::printf("    note: image-help gives no function names for this program's debug information\n");
    told = true;
    return named;
}

TEST(DumpStack, WalksThisProgramsStack)
{
    const std::vector<std::string>& frames = ownStack();
    for (const std::string& frame : frames)
        std::printf("    %s\n", frame.c_str());
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.size(), 200u);
    std::regex line(std::string("^") + HEX + "  \\[[^\\]]+\\]  .*");
    for (const std::string& frame : frames)
        EXPECT_TRUE(std::regex_match(frame, line)) << frame;
    EXPECT_NE(std::string::npos, frames[0].find("  [test_wcrashreport]  ")) << frames[0];

    // The walk goes on into the system's modules that started the thread.
    // What their frames tell beyond the module depends on the image-help of
    // the bitness (a function from symbols or exports, or a source line
    // alone), so only the module is checked.
    bool systemFrame = false;
    for (const std::string& frame : frames)
        systemFrame = systemFrame || frame.find("  [kernel32]  ") != std::string::npos ||
                      frame.find("  [ntdll]  ") != std::string::npos;
    EXPECT_TRUE(systemFrame);

    if (programHasNames()) {
        EXPECT_NE(std::string::npos, frames[0].find("test_wcrashreport.cpp, line ")) << frames[0];
        EXPECT_NE(std::string::npos, frames[1].find("ownStack()+")) << frames[1];
    }
}

TEST_NOINLINE int crashTestFunctionStart(int value)
{
    return value * 3 + 1;
}

// The first frame of a walk from a context whose program counter is `start`.
std::string frameAt(const void* start)
{
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
#ifdef _WIN64
    context.Rip = (DWORD64)start;
#else
    context.Eip = (DWORD)start;
#endif
    std::vector<std::string> frames = walk(context, tDumpStack::DS_FUNCTION);
    return frames.empty() ? std::string("(no frame)") : frames[0];
}

TEST(DumpStack, AFrameAtTheStartOfAFunctionHasNoDistance)
{
    const void* threadStart =
        (const void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "BaseThreadInitThunk");
    ASSERT_NE(nullptr, threadStart);
    EXPECT_EQ("BaseThreadInitThunk()  ", frameAt(threadStart));
    if (programHasNames()) {
        EXPECT_EQ("crashTestFunctionStart()  ", frameAt((const void*)&crashTestFunctionStart));
    }
}

// ---- Real crashes in child processes

// Read through a volatile, so that the compiler cannot see a null pointer.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;

TEST_NOINLINE void crashTestWriteThroughNull(int value)
{
    *g_nowhere = value;
}

TEST_NOINLINE int crashTestDivideByZero(int value)
{
    return value / g_zero;
}

// The write after the call keeps this function's frame: the compiler would
// otherwise jump to RaiseException instead of calling it.
TEST_NOINLINE void crashTestRaiseUnknown()
{
    RaiseException(0xE0001234, 0, 0, nullptr);
    g_zero = 0;
}

// The child: brings the library up over the vorn.ini of its AppData, writes
// a line to show that it got there, and crashes as told.
int crashChild(const std::vector<std::string>& arguments)
{
    VORN_installCrashReport();
    VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    std::string how = arguments.empty() ? "" : arguments[0];
    tAssert::trace(TL_ERR, " crashChild: %s", how.c_str());
    if (how == "access")
        crashTestWriteThroughNull(1);
    else if (how == "divide")
        return crashTestDivideByZero(7);
    else if (how == "raise")
        crashTestRaiseUnknown();
    else if (how == "break")
        DebugBreak();
    VORN_Term();
    return 0;
}

const bool g_crashRegistered = (registerChildMode("crash", crashChild), true);

// A child that crashed, its debug log and the report in it.
struct Crash {
    int exitCode;
    std::string log;
    std::vector<std::string> lines;   // every debug-log line
    std::vector<std::string> report;  // the report's texts, after "orvane.exe 1.501*: "
};

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

Crash crash(const char* how)
{
    TempFolder folder("crashreport");
    CreateDirectoryA(folder.file("Pellmark").c_str(), nullptr);
    writeFile(folder.file("Pellmark\\vorn.ini"), "UnattendedTest=1\r\nLogDir=\"" + folder.path() + "\"\r\n");
    Crash result;
    result.exitCode = runChild(std::string("crash ") + how, {"AppData=" + folder.path()}, 120000);
    result.log = readFile(folder.file("Orvane.debug.log"));
    result.lines = splitLines(result.log);
    const std::string marker = "orvane.exe 1.501*: ";
    for (const std::string& line : result.lines) {
        size_t at = line.find(marker);
        if (at != std::string::npos)
            result.report.push_back(line.substr(at + marker.size()));
    }
    return result;
}

// The child ended by itself, not by the time-out, and not normally.
void expectCrashed(const Crash& c)
{
    EXPECT_NE(-2, c.exitCode) << "the crashed child did not end";
    EXPECT_NE(-3, c.exitCode);
    EXPECT_NE(0, c.exitCode);
}

// Checks the report's lines up to "Call stack:" and returns the frames.
std::vector<std::string> expectReport(const Crash& c, const std::string& exception, const char* module)
{
    const std::vector<std::string>& r = c.report;
    std::vector<std::string> frames;
    EXPECT_GE(r.size(), 14u) << c.log;
    if (r.size() < 14)
        return frames;
    EXPECT_EQ("Exception:      " + exception, r[0]);
    EXPECT_TRUE(std::regex_match(
        r[1], std::regex(std::string("Module:         [A-Z]:\\\\.*\\\\") + module, std::regex::icase)))
        << r[1];
    EXPECT_TRUE(std::regex_match(
        r[2], std::regex(std::string("Fault address:  ") + HEX + "  0x[0-9A-F]{2}:0x[0-9A-F]{8}")))
        << r[2];
    EXPECT_EQ("Registers:", r[3]);
    size_t i = 4;
#ifdef _WIN64
    const char* registers[] = {"RAX RBX RCX", "RDX RSI RDI", "RIP RSP RBP",
                               "R8 R9 R10",   "R11 R12 R13", "R14 R15"};
#else
    const char* registers[] = {"EAX EBX ECX", "EDX ESI EDI", "EIP ESP EBP"};
#endif
    for (const char* names : registers) {
        std::string pattern;
        std::istringstream list(names);
        for (std::string name; list >> name;)
            pattern += "  " + name + "=" + HEX;
        EXPECT_TRUE(std::regex_match(r[i], std::regex(pattern))) << r[i] << " against " << pattern;
        ++i;
    }
    EXPECT_TRUE(std::regex_match(r[i], std::regex("  EFL=0x[0-9A-F]{8}"))) << r[i];
    ++i;
    EXPECT_TRUE(std::regex_match(r[i], std::regex("  CS=0x[0-9A-F]{4}  DS=0x[0-9A-F]{4}  ES=0x[0-9A-F]{4}  "
                                                  "FS=0x[0-9A-F]{4}  GS=0x[0-9A-F]{4}  SS=0x[0-9A-F]{4}")))
        << r[i];
    ++i;
    EXPECT_EQ("Call stack:", r[i]);
    for (++i; i < r.size(); ++i) {
        EXPECT_EQ(0u, r[i].find("  0x")) << r[i];
        frames.push_back(r[i].substr(2));
    }
    EXPECT_FALSE(frames.empty()) << c.log;
    return frames;
}

// The fault address and its section offset, from the report's third line.
bool faultAddress(const Crash& c, std::string& address, unsigned& section, unsigned& offset)
{
    std::smatch m;
    std::regex line(std::string("Fault address:  (") + HEX + ")  0x([0-9A-F]{2}):0x([0-9A-F]{8})");
    if (c.report.size() < 3 || !std::regex_match(c.report[2], m, line))
        return false;
    address = m[1];
    section = (unsigned)std::stoul(m[2], nullptr, 16);
    offset = (unsigned)std::stoul(m[3], nullptr, 16);
    return true;
}

// The section number from 1 and the offset in it of an address of this
// program, as the report gives them.
void sectionOffset(const void* address, unsigned& section, unsigned& offset)
{
    const BYTE* image = (const BYTE*)GetModuleHandleA(nullptr);
    const IMAGE_NT_HEADERS* headers =
        (const IMAGE_NT_HEADERS*)(image + ((const IMAGE_DOS_HEADER*)image)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
    DWORD rva = (DWORD)((const BYTE*)address - image);
    section = 0;
    offset = 0;
    for (int i = 0; i < headers->FileHeader.NumberOfSections; ++i) {
        if (rva >= sections[i].VirtualAddress &&
            rva < sections[i].VirtualAddress + sections[i].Misc.VirtualSize) {
            section = i + 1;
            offset = rva - sections[i].VirtualAddress;
            return;
        }
    }
}

// The fault lies in the first bytes of `function`, and the first frame is
// the faulting one, in this program.
void expectFaultIn(const Crash& c, const std::vector<std::string>& frames, const void* function)
{
    std::string address;
    unsigned section = 0, offset = 0, functionSection = 0, functionOffset = 0;
    ASSERT_TRUE(faultAddress(c, address, section, offset)) << c.log;
    sectionOffset(function, functionSection, functionOffset);
    EXPECT_EQ(functionSection, section);
    EXPECT_LE(functionOffset, offset);
    EXPECT_LT(offset, functionOffset + 64);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(0u, frames[0].find(address + "  [test_wcrashreport]  ")) << frames[0];
}

// True when one of the frames names the function in this test program.
bool namesFunction(const std::vector<std::string>& frames, const char* function)
{
    for (const std::string& frame : frames) {
        if (frame.find("[test_wcrashreport]  ") != std::string::npos &&
            frame.find(std::string(function) + "()") != std::string::npos)
            return true;
    }
    return false;
}

// Every report line is a bug line with its date, and no assertion failed on
// the way.
void expectLogLines(const Crash& c)
{
    std::regex reportLine(
        "BUG   \\| \\d{4}/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d \\| orvane\\.exe 1\\.501\\*: .*");
    int reportLines = 0;
    for (const std::string& line : c.lines) {
        EXPECT_EQ(std::string::npos, line.find("{Module")) << "an assertion failed: " << c.log;
        if (line.find("orvane.exe 1.501*: ") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, reportLine)) << line;
            ++reportLines;
        }
    }
    EXPECT_EQ((int)c.report.size(), reportLines);
}

void printLog(const Crash& c)
{
    for (const std::string& line : c.lines)
        std::printf("    %s\n", line.c_str());
}

TEST(CrashReport, AccessViolation)
{
    Crash c = crash("access");
    expectCrashed(c);
    std::vector<std::string> frames =
        expectReport(c, "ACCESS_VIOLATION (0xC0000005)", "test_wcrashreport.exe");
    expectFaultIn(c, frames, (const void*)&crashTestWriteThroughNull);
    if (programHasNames()) {
        EXPECT_TRUE(namesFunction(frames, "crashTestWriteThroughNull")) << c.log;
        EXPECT_TRUE(namesFunction(frames, "crashChild")) << c.log;
    }
    expectLogLines(c);
    printLog(c);
}

TEST(CrashReport, IntegerDivisionByZero)
{
    Crash c = crash("divide");
    expectCrashed(c);
    std::vector<std::string> frames =
        expectReport(c, "INT_DIVIDE_BY_ZERO (0xC0000094)", "test_wcrashreport.exe");
    expectFaultIn(c, frames, (const void*)&crashTestDivideByZero);
    if (programHasNames()) {
        EXPECT_TRUE(namesFunction(frames, "crashTestDivideByZero")) << c.log;
    }
    expectLogLines(c);
    printLog(c);
}

TEST(CrashReport, UnknownExceptionCode)
{
    // RaiseException raises it in the system's library; the program's frames
    // follow.
    Crash c = crash("raise");
    expectCrashed(c);
    std::vector<std::string> frames = expectReport(c, "UNKNOWN (0xE0001234)", "kernelbase.dll");
    bool programFrame = false;
    for (const std::string& frame : frames)
        programFrame = programFrame || frame.find("  [test_wcrashreport]  ") != std::string::npos;
    EXPECT_TRUE(programFrame) << c.log;
    if (programHasNames()) {
        EXPECT_TRUE(namesFunction(frames, "crashTestRaiseUnknown")) << c.log;
    }
    expectLogLines(c);
    printLog(c);
}

TEST(CrashReport, BreakpointWritesNoReport)
{
    Crash c = crash("break");
    expectCrashed(c);
    EXPECT_NE(std::string::npos, c.log.find(" crashChild: break")) << c.log;
    EXPECT_TRUE(c.report.empty()) << c.log;
    printLog(c);
}

}  // namespace
