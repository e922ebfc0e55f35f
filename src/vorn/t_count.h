// Resource counters: the library's leak detector.
//
// Every creation of a tracked resource passes its pointer through
// TCOUNT::count with a type name and the source position, and every release
// through TCOUNT::uncount. At VORN_Term each type whose count is not zero is
// reported. Types are told apart by the address of their name, so every use
// of a type must pass the same text object: the TC_... constants below for the
// library's own types, and the application's own constants for its classes.
//
// Level 0 counts nothing; level 1 (the default) keeps one count per type;
// level 2 also records each pointer with the source line of its creation.
#pragma once

struct tModuleIdentity;

class TCOUNT {
public:
    // Counts a creation and returns `pointer` unchanged (a null one is not counted).
    static const void* count(const char* typeName, const void* pointer, const char* sourceFile, unsigned line);
    // Counts a release and returns `pointer` unchanged. With `mustBeLast`
    // (level 2) the release must bring the pointer's count to 0.
    static const void* uncount(const char* typeName, const void* pointer, bool mustBeLast = false);

    template <class T>
    static T* count(const char* typeName, T* pointer, const char* sourceFile, unsigned line)
    {
        count(typeName, (const void*)pointer, sourceFile, line);
        return pointer;
    }
    template <class T>
    static T* uncount(const char* typeName, T* pointer, bool mustBeLast = false)
    {
        uncount(typeName, (const void*)pointer, mustBeLast);
        return pointer;
    }

    // Library stages: 1 stores the identity and reads the configured level
    // (TCountLevel); 2 makes that level active. end() reports and stops.
    static void start(int stage, const tModuleIdentity& identity);
    static void end();

    // What is counted now, for tests and diagnostics.
    static int activeLevel();
    static bool isStarted();
    static int typeCount(const char* typeName);

    // At process exit: a counter still started (no VORN_Term) is an assertion.
    static void _exitCheck();
};

// Counts `pointer` under `typeName` at this source position.
#define VORN_COUNT(typeName, pointer) TCOUNT::count((typeName), (pointer), __FILE__, __LINE__)
#define VORN_UNCOUNT(typeName, pointer) TCOUNT::uncount((typeName), (pointer))

// The library's type names.
extern const char TC_XCHAR_ARRAY[];    // "xchar_array": owned texts
extern const char TC_XSTR_ARRAY[];     // "xstr_array": arrays of texts
extern const char TC_BYTE_ARRAY[];     // "BYTE_array": byte blocks
extern const char TC_GDIOBJECT[];      // "GdiObject": created or selected GDI objects
extern const char TC_OLDGDIOBJECT[];   // "OldGdiObject": objects selected out of a DC
extern const char TC_GETDC[];          // "GetDC": device contexts of a window
extern const char TC_BEGINPAINT[];     // "BeginPaint": device contexts of a paint
extern const char TC_TINITREE[];       // "tIniTree"
extern const char TC_TINIKEY[];        // "tIniKey"
extern const char TC_TINIENTRY[];      // "tIniEntry"
extern const char TC_TTABLE[];         // "tTable"
extern const char TC_TTHREAD[];        // "tThread"
extern const char TC_TGAUGE[];         // "tGauge"
extern const char TC_TBRUSH[];         // "tBrush"
extern const char TC_TTOOLTIP[];       // "tTooltip"
extern const char TC_TSYSTRAYICON[];   // "tSysTrayIcon"
extern const char TC_ZONE[];           // "Zone"
