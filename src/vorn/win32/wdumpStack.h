// Stack walker: describes the frames of a thread's stack, one text line per
// frame, starting from the processor context of an exception.
//
// The image-help library (IMAGEHLP.DLL) is loaded at run time, once per
// process, so the program runs without it; without it there is no frame.
// A 32-bit build walks with StackWalk for the x86 machine, a 64-bit build
// with StackWalk64 for the AMD64 machine; addresses are written with 8 or 16
// hexadecimal digits accordingly.
#pragma once

#include <windows.h>

#include <imagehlp.h>

// What is known of one frame; null texts are unknown.
struct tFrameInfo {
    DWORD_PTR address;     // the frame's program counter
    DWORD_PTR params[4];   // the frame's four parameters
    const char* module;    // module name, null when the symbol handler does not know it
    const char* function;  // function name, null when not found
    DWORD_PTR distance;    // from the function's start to the address
    const char* file;      // source file, null when no line was found
    int line;
};

class tDumpStack {
public:
    // Pieces of a frame line, in the order in which they appear.
    enum {
        DS_ADDRESS = 1,   // "0x%08X  ": the program counter
        DS_PARAMS = 2,    // "(0x%08X 0x%08X 0x%08X 0x%08X)  ": the four parameters
        DS_MODULE = 4,    // "[%s]  ", or "[UNKNOWN]  "
        DS_FUNCTION = 8,  // "%s()+%d bytes  ", or "%s()  " at its start
        DS_LINE = 16      // "[%s, line %d]  ": source file and line
    };
    // The pieces of the crash report.
    enum { DS_REPORT = DS_ADDRESS | DS_MODULE | DS_FUNCTION | DS_LINE };

    // The system's stack-frame record of this build's walk.
#ifdef _WIN64
    typedef STACKFRAME64 tFrameRecord;
#else
    typedef STACKFRAME tFrameRecord;
#endif

    tDumpStack();
    // Cleans the symbol handler up when this object initialised it.
    ~tDumpStack();

    // Describes the frame of the exception's context into `buffer` (`size`
    // bytes, terminator included) with the `options` pieces. The context is
    // copied: the walk never changes the exception's own. False (empty
    // buffer) when image-help is missing or there is no frame.
    bool bParseFirst(EXCEPTION_POINTERS* pointers, char* buffer, int size, unsigned options);
    // Describes the next frame outward; false (empty buffer) when there is no
    // further frame. bParseFirst must come first.
    bool bParseNext(char* buffer, int size);

    // The line of one frame: each piece of `options` that fits into the rest
    // of the buffer, in the order above. The function piece with its
    // distance needs 20 characters of room beyond the name, otherwise the
    // short form is written.
    static void formatFrame(const tFrameInfo& frame, unsigned options, char* buffer, int size);

private:
    tDumpStack(const tDumpStack&);
    tDumpStack& operator=(const tDumpStack&);

    bool _walk();
    void _describe(char* buffer, int size);

    bool m_symInitialized;  // SymInitialize succeeded for this process
    bool m_firstParsed;     // bParseFirst has run
    CONTEXT m_context;      // the walk's own copy, unwound frame by frame
    tFrameRecord m_frame;
    unsigned m_options;
};
