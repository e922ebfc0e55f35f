// Strings and text utilities of the VORN library.
//
// Texts are zero-terminated multibyte strings in the process's code page.
// Every bounded copy or format reports an overflow through VORN_ASSERT and a
// TL_BUG trace line, then truncates; conversions to and from UTF-16 put "?" in
// place of what they cannot convert and say so.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

// Thrown by tstr when memory runs out.
class tMemoryException {};
// Thrown by tstr for an invalid size.
class tRuntimeException {};

// The library's string: a pointer to the characters, which are preceded by a
// 6-byte header (guard 0xBA, owned flag, 32-bit capacity) and followed, after
// capacity + 1 bytes, by a second guard 0xBA. A damaged guard fails the
// assertion "memory overrun". A tstr starts on a shared read-only empty text,
// may live on a caller's buffer, and moves to the heap when it outgrows it.
class tstr {
public:
    enum { HEADER = 6, OVERHEAD = 8, GUARD = 0xBA, POISON = 0xDE };

    tstr();
    // Uses `buffer` of `size` bytes (at least OVERHEAD) until the text outgrows
    // it: capacity size - 8. The buffer must outlive the string.
    tstr(char* buffer, int size);
    explicit tstr(const char* text);
    tstr(const tstr& other);
    tstr& operator=(const tstr& other);
    tstr& operator=(const char* text);
    ~tstr();

    // Makes the capacity at least n. growth 0: exactly n; 1: n + the old
    // capacity; 2: 2 * n. Throws tRuntimeException for a negative n.
    void reserve(int n, int growth = 2);

    // Copies `length` bytes of `text` (-1: up to its terminator; null: empty)
    // to position `offset` and terminates there. Returns the length copied.
    int assign(const char* text, int length = -1, int offset = 0);
    int append(const char* text, int length = -1) { return assign(text, length, length_()); }
    // The same from UTF-16 text, converted by twcstombs.
    int assign(const wchar_t* text, int length = -1, int offset = 0);

    // printf-style formatting from position 0, or from the current end.
    // Return the length of the formatted part.
    int format(const char* format, ...);
    int appendFormat(const char* format, ...);
    int vformat(const char* format, va_list args, int offset = 0);

    const char* c_str() const { check(); return m_p; }
    operator const char*() const { check(); return m_p; }
    // The characters for writing in place (capacity + 1 bytes). On the shared
    // empty string, reserve first.
    char* buffer() { check(); return m_p; }
    int length() const { check(); return length_(); }
    int capacity() const;
    bool isEmpty() const { check(); return m_p[0] == 0; }
    bool isOwned() const { return m_p[-5] != 0; }

    // Fails "memory overrun" when a guard byte is damaged.
    void check() const
    {
        if ((unsigned char)m_p[-HEADER] != GUARD || (unsigned char)m_p[capacity() + 1] != GUARD)
            reportOverrun();
    }

private:
    static char* _alloc(int capacity);
    void release();
    int length_() const;
    static void reportOverrun();

    char* m_p;
};

// A tstr with room for N characters on the stack (or in its owner) before it
// needs the heap; tstrBuf<260> holds a path.
template <int N>
class tstrBuf : public tstr {
public:
    tstrBuf() : tstr(m_space, (int)sizeof m_space) {}
    explicit tstrBuf(const char* text) : tstr(m_space, (int)sizeof m_space) { assign(text); }
    tstrBuf& operator=(const char* text) { assign(text); return *this; }

private:
    tstrBuf(const tstrBuf&);
    char m_space[N + tstr::OVERHEAD];
};

// ---- Bounded texts: destination and its size in bytes, terminator included.

// Copies `source` (or its first `length` bytes) with a terminator; on overflow
// reports it and copies size - 1 bytes. Returns the length copied.
int tstrcpy(char* destination, int size, const char* source, int length = -1);
// tstrcpy at the end of `destination`, with the size that remains.
int tstrcat(char* destination, int size, const char* source, int length = -1);
// printf-style; on overflow reports it, keeps size - 1 characters and returns size - 1.
int tvsprintf(char* destination, int size, const char* format, va_list args);
int tsprintf(char* destination, int size, const char* format, ...);
// The same without any report, for the diagnostics code itself.
int tvsprintfQuiet(char* destination, int size, const char* format, va_list args);
int tsprintfQuiet(char* destination, int size, const char* format, ...);

// ---- Allocated texts: the caller frees them with tstrfree (twcsfree).

char* tstrdup(const char* text);                 // null for null
char* tstralloc(int n);                          // empty, room for n characters
void tstrfree(char* text);                       // null is allowed
void tstrset(char*& holder, const char* text);   // frees the old copy, stores a new one
char* tstrconcat(int count, ...);                // null when the total length is 0
wchar_t* tmbstowcsdup(const char* text);         // null for null
void twcsfree(wchar_t* text);

// ---- Editing in place.

void tstrTrim(char* text);                              // blanks and tabs at both ends
void tstrReplaceChar(char* text, char from, char to);   // `from` must not be 0
// Replaces every occurrence of `find`; size -1 means length + 1. Returns the
// number of replacements, or -1 when the buffer is too small.
int tstrReplace(char* buffer, int size, const char* find, const char* replacement, bool ignoreCase);

// ---- Searching and matching, byte-wise; case folded by the code page.

const char* tstristr(const char* text, const char* find);
char* tstristr(char* text, const char* find);
const char* tstrrstr(const char* text, const char* find);
char* tstrrstr(char* text, const char* find);
// "*" any run of bytes, "?" one byte; the whole text must match.
bool twildcardMatch(const char* text, const char* pattern, bool ignoreCase);

// ---- Numbers.

// Reads an integer at text[start]. Without `endIndex` the number must end the
// text. On overflow returns false with the saturated value. `*value` is the
// 32 bits of the result (reinterpret as unsigned with isUnsigned).
bool tstrToInt(const char* text, int* value, int* endIndex = nullptr, int start = 0, int base = 10,
               bool isUnsigned = false);
// Writes `value` with at least minDigits digits; false when it does not fit.
bool tintToStr(char* buffer, int size, int value, int base = 10, int minDigits = 1);
// Reads exactly `count` comma-separated integers; returns count or -1.
int tparseIntList(const char* text, int* values, int count);
// "250,80,200": the values in decimal, separated by commas.
void tjoinIntList(const int* values, int count, tstr& out);

// ---- Character references ("&amp;", "&lt;", "&gt;", "&#NN;").

// Encodes `source` (length -1: up to its terminator) with "&" and the
// `special` characters (null: "<>") as references. A null destination only
// computes the length. Returns the length, or `size` when the output was cut.
int tstrHtmlEncode(char* destination, int size, const char* source, const char* special = nullptr,
                   int length = -1);
int tstrHtmlEncode(tstr& destination, const char* source, const char* special = nullptr, int length = -1);
// Decodes references; may decode in place. Returns the length, or `size` when cut.
int tstrHtmlDecode(char* destination, int size, const char* source, int length = -1);

// ---- Split lists.

// A text split at a separator into a null-terminated array of pieces, which
// point into one owned copy of the text.
class xstr_array {
public:
    xstr_array() : m_count(0), m_items(nullptr), m_text(nullptr) {}
    ~xstr_array() { clear(); }

    bool split(const char* text, const char* separator);
    void clear();
    int count() const { return m_count; }
    // The null-terminated array; only after split.
    char** array() const;
    const char* operator[](int index) const;

private:
    xstr_array(const xstr_array&);
    xstr_array& operator=(const xstr_array&);

    int m_count;
    char** m_items;
    char* m_text;
};

// ---- Pointer tests of arguments (the system's IsBad*Ptr tests).

bool tisText(const char* text);                   // a readable, terminated text
bool tisReadable(const void* memory, size_t size);
bool tisWritable(void* memory, size_t size);

// ---- UTF-16 and multibyte text, by the current multibyte locale.

// Converts `wide` (wideLength -1: up to its terminator) into at most `size`
// bytes; unconvertible units become "?". Returns the bytes written.
int twcstombs(char* destination, int size, const wchar_t* wide, int wideLength = -1);
// Converts `text` (length -1: up to its terminator) into at most `size` units;
// invalid bytes become "?". Returns the units written; `bytesUsed` gets the
// bytes consumed.
int tmbstowcs(wchar_t* destination, int size, const char* text, int length = -1, int* bytesUsed = nullptr);
// The multibyte length of a UTF-16 text, terminator not counted.
int twcsMbLength(const wchar_t* wide, int wideLength = -1);
// Converts a buffer of `units` UTF-16 units in place to a terminated multibyte
// text; the conversion stops at a zero unit. The buffer must have room for
// 2 * units + 1 bytes (double-byte code pages). Returns the text's length.
int twcstombsInPlace(void* buffer, int units);
