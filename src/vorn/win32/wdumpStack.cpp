// Stack walker over the image-help library, loaded at run time.
#include "win32/wdumpStack.h"

#include "t_assert.h"
#include "t_string.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// The 64-bit build uses the 64-bit entry points and structures, which the
// 32-bit image-help of old systems lacks; the 32-bit build the original ones.
#ifdef _WIN64
typedef DWORD64 tAddress;
typedef IMAGEHLP_SYMBOL64 tSymbol;
typedef IMAGEHLP_LINE64 tLine;
typedef IMAGEHLP_MODULE64 tModule;
typedef PREAD_PROCESS_MEMORY_ROUTINE64 tReadMemory;
typedef PFUNCTION_TABLE_ACCESS_ROUTINE64 tFunctionTableAccess;
typedef PGET_MODULE_BASE_ROUTINE64 tGetModuleBase;
typedef PTRANSLATE_ADDRESS_ROUTINE64 tTranslateAddress;
const DWORD MACHINE = IMAGE_FILE_MACHINE_AMD64;
#define DS_HEX "0x%016llX"
typedef unsigned long long tHex;
#define DS_ENTRY(name) name "64"
#else
typedef DWORD tAddress;
typedef IMAGEHLP_SYMBOL tSymbol;
typedef IMAGEHLP_LINE tLine;
typedef IMAGEHLP_MODULE tModule;
typedef PREAD_PROCESS_MEMORY_ROUTINE tReadMemory;
typedef PFUNCTION_TABLE_ACCESS_ROUTINE tFunctionTableAccess;
typedef PGET_MODULE_BASE_ROUTINE tGetModuleBase;
typedef PTRANSLATE_ADDRESS_ROUTINE tTranslateAddress;
const DWORD MACHINE = IMAGE_FILE_MACHINE_I386;
#define DS_HEX "0x%08X"
typedef unsigned int tHex;
#define DS_ENTRY(name) name
#endif

typedef BOOL(WINAPI* tSymInitialize)(HANDLE, PCSTR, BOOL);
typedef BOOL(WINAPI* tSymCleanup)(HANDLE);
typedef BOOL(WINAPI* tStackWalk)(DWORD, HANDLE, HANDLE, tDumpStack::tFrameRecord*, PVOID, tReadMemory,
                                 tFunctionTableAccess, tGetModuleBase, tTranslateAddress);
typedef BOOL(WINAPI* tSymGetSymFromAddr)(HANDLE, tAddress, tAddress*, tSymbol*);
typedef BOOL(WINAPI* tSymGetModuleInfo)(HANDLE, tAddress, tModule*);
typedef BOOL(WINAPI* tSymGetLineFromAddr)(HANDLE, tAddress, PDWORD, tLine*);
typedef DWORD(WINAPI* tSymGetOptions)();
typedef DWORD(WINAPI* tSymSetOptions)(DWORD);

// The entry points, looked up once per process.
struct ImageHelp {
    bool tried;
    bool ready;  // every required entry point was found
    tSymInitialize symInitialize;
    tSymCleanup symCleanup;
    tStackWalk stackWalk;
    tFunctionTableAccess symFunctionTableAccess;
    tGetModuleBase symGetModuleBase;
    tSymGetSymFromAddr symGetSymFromAddr;
    tSymGetModuleInfo symGetModuleInfo;
    tSymGetLineFromAddr symGetLineFromAddr;  // optional: frames without lines
    tSymGetOptions symGetOptions;
    tSymSetOptions symSetOptions;
};

ImageHelp g_imageHelp;

template <typename T> bool lookUp(HMODULE library, const char* name, T& entry)
{
    entry = (T)(void*)GetProcAddress(library, name);
    return entry != nullptr;
}

// Loads IMAGEHLP.DLL on the first call; false when it or a required entry
// point is missing. The library stays loaded for the life of the process.
bool loadImageHelp()
{
    ImageHelp& h = g_imageHelp;
    if (h.tried)
        return h.ready;
    h.tried = true;
    HMODULE library = LoadLibraryA("IMAGEHLP.DLL");
    if (library == nullptr)
        return false;
    bool found = lookUp(library, "SymInitialize", h.symInitialize) &&
                 lookUp(library, "SymCleanup", h.symCleanup) &&
                 lookUp(library, DS_ENTRY("StackWalk"), h.stackWalk) &&
                 lookUp(library, DS_ENTRY("SymFunctionTableAccess"), h.symFunctionTableAccess) &&
                 lookUp(library, DS_ENTRY("SymGetModuleBase"), h.symGetModuleBase) &&
                 lookUp(library, DS_ENTRY("SymGetSymFromAddr"), h.symGetSymFromAddr) &&
                 lookUp(library, DS_ENTRY("SymGetModuleInfo"), h.symGetModuleInfo);
    lookUp(library, DS_ENTRY("SymGetLineFromAddr"), h.symGetLineFromAddr);
    found = found && lookUp(library, "SymGetOptions", h.symGetOptions) &&
            lookUp(library, "SymSetOptions", h.symSetOptions);
    if (!found)
        return false;
    h.symSetOptions(h.symGetOptions() | SYMOPT_LOAD_LINES | SYMOPT_OMAP_FIND_NEAREST);
    h.ready = true;
    return true;
}

// Appends a piece when it fits whole into the rest of the buffer, terminator
// included; otherwise leaves the buffer as it was and returns false.
bool appendPiece(char* buffer, int size, const char* format, ...)
{
    int used = (int)strlen(buffer);
    int rest = size - used;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, (size_t)rest, format, args);
    va_end(args);
    if (n >= 0 && n < rest)
        return true;
    buffer[used] = 0;
    return false;
}

// "name()+distance bytes  ", or "name()  " at the function's start or when
// the room beyond the name is less than 20 characters.
void appendFunction(char* buffer, int size, const char* name, DWORD_PTR distance)
{
    int room = size - (int)strlen(buffer) - 1;
    bool withDistance = distance != 0 && room - (int)strlen(name) >= 20;
    if (!withDistance || !appendPiece(buffer, size, "%s()+%d bytes  ", name, (int)distance))
        appendPiece(buffer, size, "%s()  ", name);
}

// The source line at `address` or, failing that, at the first of the 99
// bytes before it that has one.
bool findLine(HANDLE process, tAddress address, tLine& line)
{
    if (g_imageHelp.symGetLineFromAddr == nullptr)
        return false;
    for (tAddress back = 0; back < 100 && back <= address; ++back) {
        memset(&line, 0, sizeof line);
        line.SizeOfStruct = sizeof line;
        DWORD displacement = 0;
        if (g_imageHelp.symGetLineFromAddr(process, address - back, &displacement, &line))
            return true;
    }
    return false;
}

// Empties the buffer of a frame line; false for a buffer that cannot hold one.
bool clearLine(char* buffer, int size)
{
    VORN_ASSERT_MSG(size > 0, "The size of the string must be greater than 0");
    VORN_ASSERT(tisWritable(buffer, size > 0 ? (size_t)size : 0));
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = 0;
    return true;
}

}  // namespace

tDumpStack::tDumpStack() : m_symInitialized(false), m_firstParsed(false), m_options(0)
{
    memset(&m_context, 0, sizeof m_context);
    memset(&m_frame, 0, sizeof m_frame);
}

tDumpStack::~tDumpStack()
{
    if (!m_symInitialized)
        return;
    BOOL cleaned = g_imageHelp.symCleanup(GetCurrentProcess());
    VORN_ASSERT_MSG(cleaned, "SymCleanup failed");
}

bool tDumpStack::bParseFirst(EXCEPTION_POINTERS* pointers, char* buffer, int size, unsigned options)
{
    if (!clearLine(buffer, size))
        return false;
    bool readable =
        tisReadable(pointers, sizeof *pointers) && tisReadable(pointers->ContextRecord, sizeof(CONTEXT));
    VORN_ASSERT(readable);
    m_firstParsed = true;
    if (!readable || !loadImageHelp())
        return false;

    // The walk unwinds its context frame by frame: a copy, so that the
    // exception's own stays as it was for whoever handles it next.
    m_options = options;
    m_context = *pointers->ContextRecord;
    memset(&m_frame, 0, sizeof m_frame);
#ifdef _WIN64
    m_frame.AddrPC.Offset = m_context.Rip;
    m_frame.AddrStack.Offset = m_context.Rsp;
    m_frame.AddrFrame.Offset = m_context.Rbp;
#else
    m_frame.AddrPC.Offset = m_context.Eip;
    m_frame.AddrStack.Offset = m_context.Esp;
    m_frame.AddrFrame.Offset = m_context.Ebp;
#endif
    m_frame.AddrPC.Mode = AddrModeFlat;
    m_frame.AddrStack.Mode = AddrModeFlat;
    m_frame.AddrFrame.Mode = AddrModeFlat;

    // Loads the symbols of every module of the process, once.
    if (!m_symInitialized)
        m_symInitialized = g_imageHelp.symInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    if (!_walk())
        return false;
    _describe(buffer, size);
    return true;
}

bool tDumpStack::bParseNext(char* buffer, int size)
{
    VORN_ASSERT_MSG(m_firstParsed, "Call bParseFirst before bParseNext!");
    if (!clearLine(buffer, size) || !m_firstParsed || !g_imageHelp.ready)
        return false;
    if (!_walk())
        return false;
    _describe(buffer, size);
    return true;
}

// One frame further; false at the end of the stack.
bool tDumpStack::_walk()
{
    ImageHelp& h = g_imageHelp;
    if (!h.stackWalk(MACHINE, GetCurrentProcess(), GetCurrentThread(), &m_frame, &m_context, nullptr,
                     h.symFunctionTableAccess, h.symGetModuleBase, nullptr))
        return false;
    return m_frame.AddrPC.Offset != 0;
}

// Asks the symbol handler what it knows of the current frame.
void tDumpStack::_describe(char* buffer, int size)
{
    HANDLE process = GetCurrentProcess();
    tAddress pc = m_frame.AddrPC.Offset;
    tFrameInfo frame;
    memset(&frame, 0, sizeof frame);
    frame.address = (DWORD_PTR)pc;
    for (int i = 0; i < 4; ++i)
        frame.params[i] = (DWORD_PTR)m_frame.Params[i];

    tModule module;
    memset(&module, 0, sizeof module);
    module.SizeOfStruct = sizeof module;
    if ((m_options & DS_MODULE) && g_imageHelp.symGetModuleInfo(process, pc, &module))
        frame.module = module.ModuleName;

    // The symbol record ends in the first character of its name.
    const int MAX_NAME = 512;
    struct {
        tSymbol header;
        char rest[MAX_NAME];
    } symbol;
    memset(&symbol, 0, sizeof symbol);
    symbol.header.SizeOfStruct = sizeof symbol.header;
    symbol.header.MaxNameLength = MAX_NAME;
    tAddress distance = 0;
    if ((m_options & DS_FUNCTION) && g_imageHelp.symGetSymFromAddr(process, pc, &distance, &symbol.header)) {
        frame.function = symbol.header.Name;
        frame.distance = (DWORD_PTR)distance;
    }

    tLine line;
    if ((m_options & DS_LINE) && findLine(process, pc, line) && line.FileName != nullptr) {
        frame.file = line.FileName;
        frame.line = (int)line.LineNumber;
    }
    formatFrame(frame, m_options, buffer, size);
}

void tDumpStack::formatFrame(const tFrameInfo& frame, unsigned options, char* buffer, int size)
{
    if (!clearLine(buffer, size))
        return;
    if (options & DS_ADDRESS)
        appendPiece(buffer, size, DS_HEX "  ", (tHex)frame.address);
    if (options & DS_MODULE)
        appendPiece(buffer, size, "[%s]  ", frame.module != nullptr ? frame.module : "UNKNOWN");
    if ((options & DS_FUNCTION) && frame.function != nullptr)
        appendFunction(buffer, size, frame.function, frame.distance);
    if (options & DS_PARAMS)
        appendPiece(buffer, size, "(" DS_HEX " " DS_HEX " " DS_HEX " " DS_HEX ")  ", (tHex)frame.params[0],
                    (tHex)frame.params[1], (tHex)frame.params[2], (tHex)frame.params[3]);
    if ((options & DS_LINE) && frame.file != nullptr)
        appendPiece(buffer, size, "[%s, line %d]  ", frame.file, frame.line);
}
