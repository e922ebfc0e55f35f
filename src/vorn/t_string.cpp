// The tstr string type, bounded copies and formats, allocated texts.
#include "t_string.h"

#include "t_assert.h"
#include "t_count.h"

#include <windows.h>

#include <limits.h>
#include <new>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// The shared empty string: capacity 0, both guards, never written (it lives
// in read-only memory, so a stray write faults at once).
const unsigned char s_emptyBlock[tstr::OVERHEAD] = {tstr::GUARD, 0, 0, 0, 0, 0, 0, tstr::GUARD};

char* sharedEmpty()
{
    return (char*)s_emptyBlock + tstr::HEADER;
}

void setCapacity(char* p, int capacity)
{
    unsigned value = (unsigned)capacity;
    memcpy(p - 4, &value, 4);
}

// Sets up header, terminator and trailing guard of a block for `capacity`
// characters and returns the pointer to the characters.
char* initBlock(char* block, int capacity, bool owned)
{
    char* p = block + tstr::HEADER;
    block[0] = (char)tstr::GUARD;
    block[1] = owned ? 1 : 0;
    setCapacity(p, capacity);
    p[0] = 0;
    p[capacity + 1] = (char)tstr::GUARD;
    return p;
}

// How many bytes from `memory` up to the top of this thread's stack when
// `memory` lies in the part of the stack in use, above this function's own
// frame (committed memory, readable and writable); 0 elsewhere. Most texts
// the library is handed live there, in their callers' buffers, and need no
// probe by the system.
size_t stackInUseFrom(const void* memory)
{
    volatile char here = 0;
    uintptr_t p = (uintptr_t)memory;
#if defined(__GNUC__)
// The system's inline reading of the thread block through the segment
// register looks to GCC like a read at a small constant address.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    uintptr_t top = (uintptr_t)((const NT_TIB*)NtCurrentTeb())->StackBase;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return p > (uintptr_t)&here && p < top ? top - p : 0;
}

// True when one of the `size` readable bytes at `p` is zero. Once aligned
// they are read a word at a time: a text handed to the library is checked
// before almost every use.
bool holdsZeroByte(const char* p, size_t size)
{
    const char* end = p + size;
    for (; p < end && ((uintptr_t)p & 3) != 0; ++p)
        if (*p == 0)
            return true;
    for (; end - p >= 4; p += 4) {
        uint32_t word;
        memcpy(&word, p, 4);
        if ((word - 0x01010101u) & ~word & 0x80808080u)
            return true;
    }
    for (; p < end; ++p)
        if (*p == 0)
            return true;
    return false;
}

}  // namespace

// ---- Pointer tests

bool tisText(const char* text)
{
    if (text == nullptr)
        return false;
    size_t room = stackInUseFrom(text);
    if (room > 0 && holdsZeroByte(text, room))
        return true;
    return !IsBadStringPtrA(text, (UINT_PTR)-1);
}

bool tisReadable(const void* memory, size_t size)
{
    if (size == 0)
        return true;
    if (memory == nullptr)
        return false;
    return size <= stackInUseFrom(memory) || !IsBadReadPtr(memory, size);
}

bool tisWritable(void* memory, size_t size)
{
    if (size == 0)
        return true;
    if (memory == nullptr)
        return false;
    return size <= stackInUseFrom(memory) || !IsBadWritePtr(memory, size);
}

// ---- tstr

tstr::tstr() : m_p(sharedEmpty()) {}

tstr::tstr(char* buffer, int size) : m_p(sharedEmpty())
{
    VORN_ASSERT(size >= OVERHEAD);
    VORN_ASSERT(tisWritable(buffer, size > 0 ? size : 0));
    if (size >= OVERHEAD && buffer != nullptr)
        m_p = initBlock(buffer, size - OVERHEAD, false);
}

tstr::tstr(const char* text) : m_p(sharedEmpty())
{
    assign(text);
}

tstr::tstr(const tstr& other) : m_p(sharedEmpty())
{
    assign(other.c_str());
}

tstr& tstr::operator=(const tstr& other)
{
    if (this != &other)
        assign(other.c_str());
    return *this;
}

tstr& tstr::operator=(const char* text)
{
    assign(text);
    return *this;
}

tstr::~tstr()
{
    release();
}

int tstr::capacity() const
{
    unsigned value;
    memcpy(&value, m_p - 4, 4);
    return (int)value;
}

int tstr::length_() const
{
    return (int)strlen(m_p);
}

void tstr::reportOverrun()
{
    VORN_ASSERT_MSG(false, "memory overrun");
}

char* tstr::_alloc(int capacity)
{
    char* block = new (std::nothrow) char[(size_t)capacity + OVERHEAD];
    if (block == nullptr) {
        VORN_ASSERT_MSG(false, "tstr::_alloc: out of memory");
        throw tMemoryException();
    }
    VORN_COUNT(TC_BYTE_ARRAY, block);
    return initBlock(block, capacity, true);
}

// Gives up the current block as on destruction: the guards are poisoned so
// that a later use of a freed block fails the guard check.
void tstr::release()
{
    if (m_p == sharedEmpty())
        return;
    check();
    m_p[-HEADER] = (char)POISON;
    m_p[capacity() + 1] = (char)POISON;
    if (isOwned())
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, m_p - HEADER);
    m_p = sharedEmpty();
}

void tstr::reserve(int n, int growth)
{
    if (n < 0) {
        VORN_ASSERT_MSG(false, "tstr::reserve: invalid size");
        throw tRuntimeException();
    }
    check();
    int old = capacity();
    if (n <= old)
        return;
    long long wanted = n;
    switch (growth) {
    case 0: break;
    case 1: wanted = (long long)n + old; break;
    case 2: wanted = 2LL * n; break;
    default: VORN_ASSERT_MSG(false, "tstr::reserve: invalid growth"); break;
    }
    const long long largest = INT_MAX - OVERHEAD;
    if (wanted > largest)
        wanted = n > largest ? n : largest;
    if (wanted > largest) {
        VORN_ASSERT_MSG(false, "tstr::_alloc: out of memory");
        throw tMemoryException();
    }
    char* p = _alloc((int)wanted);
    if (m_p != sharedEmpty())
        memcpy(p, m_p, (size_t)old + 1);
    release();
    m_p = p;
}

int tstr::assign(const char* text, int length, int offset)
{
    check();
    if (text == nullptr) {
        text = "";
        length = 0;
    }
    VORN_ASSERT(tisReadable(text, 1));
    if (length < 0)
        length = (int)strlen(text);
    // Only an offset past the start is checked against the current length
    // (which a tstr does not keep: it is counted).
    if (offset != 0) {
        int current = length_();
        VORN_ASSERT(offset >= 0 && offset <= current);
        if (offset < 0 || offset > current)
            offset = current;
    }
    if (offset + length == 0 && capacity() == 0)
        return 0;

    // The text may lie in this string's own block, which reserve may free.
    const char* own = m_p;
    bool inside = text >= own && text <= own + capacity();
    if (inside && offset + length > capacity()) {
        tstr copy;
        copy.assign(text, length);
        return assign(copy.c_str(), length, offset);
    }
    reserve(offset + length, 2);
    memmove(m_p + offset, text, (size_t)length);
    m_p[offset + length] = 0;
    return length;
}

int tstr::assign(const wchar_t* text, int length, int offset)
{
    check();
    if (text == nullptr)
        return assign((const char*)nullptr, 0, offset);
    int current = length_();
    VORN_ASSERT(offset >= 0 && offset <= current);
    if (offset < 0 || offset > current)
        offset = current;
    int bytes = twcsMbLength(text, length);
    reserve(offset + bytes, 2);
    if (capacity() == 0)
        return 0;
    return twcstombs(m_p + offset, capacity() - offset + 1, text, length);
}

int tstr::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vformat(format, args, 0);
    va_end(args);
    return n;
}

int tstr::appendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vformat(format, args, length());
    va_end(args);
    return n;
}

int tstr::vformat(const char* format, va_list args, int offset)
{
    check();
    VORN_ASSERT(tisText(format));
    if (!tisText(format))
        format = "";
    if (capacity() == 0)
        reserve((int)strlen(format) + 50, 2);
    for (;;) {
        int room = capacity() - offset + 1;
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(m_p + offset, (size_t)room, format, copy);
        va_end(copy);
        if (n >= 0 && n < room)
            return n;
        // Grow to twice the capacity plus 25, or at once to the size the
        // formatter asked for when it told it.
        int grown = offset + 2 * capacity() + 25;
        if (n >= 0 && offset + n > grown)
            grown = offset + n;
        m_p[offset] = 0;
        reserve(grown, 0);
    }
}

// ---- Bounded texts

namespace {

// Reports an overflow as an assertion and a TL_BUG trace line.
void reportOverflow(const char* text)
{
    VORN_ASSERT_MSG(false, text);
    tAssert::trace(TL_BUG, "%s", text);
}

size_t boundedLength(const char* text, int length)
{
    if (length < 0)
        return strlen(text);
    const char* end = (const char*)memchr(text, 0, (size_t)length);
    return end ? (size_t)(end - text) : (size_t)length;
}

}  // namespace

int tstrcpy(char* destination, int size, const char* source, int length)
{
    VORN_ASSERT(source != nullptr && !IsBadStringPtrA(source, length < 0 ? (UINT_PTR)-1 : (UINT_PTR)length));
    VORN_ASSERT(tisWritable(destination, size > 0 ? size : 0));
    if (source == nullptr || destination == nullptr)
        return 0;
    size_t n = boundedLength(source, length);
    if (n + 1 <= (size_t)(size > 0 ? size : 0)) {
        memcpy(destination, source, n);
        destination[n] = 0;
        return (int)n;
    }
    char report[601];
    tsprintfQuiet(report, sizeof report, "VORN:tstrcpy:destination buffer overflow (%d>%d,\"%.*s\")",
                  (int)(n + 1), size, (int)(n < 600 ? n : 600), source);
    reportOverflow(report);
    if (size <= 0)
        return 0;
    memcpy(destination, source, (size_t)size - 1);
    destination[size - 1] = 0;
    return size - 1;
}

int tstrcat(char* destination, int size, const char* source, int length)
{
    VORN_ASSERT(destination != nullptr && size > 0);
    if (destination == nullptr || size <= 0)
        return 0;
    const char* end = (const char*)memchr(destination, 0, (size_t)size);
    VORN_ASSERT_MSG(end != nullptr, "tstrcat: destination longer than its buffer");
    if (end == nullptr)
        return size - 1;
    int used = (int)(end - destination);
    return used + tstrcpy(destination + used, size - used, source, length);
}

int tvsprintfQuiet(char* destination, int size, const char* format, va_list args)
{
    if (destination == nullptr || size <= 0)
        return 0;
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(destination, (size_t)size, format, copy);
    va_end(copy);
    if (n >= 0 && n < size)
        return n;
    destination[size - 1] = 0;
    return size - 1;
}

int tsprintfQuiet(char* destination, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = tvsprintfQuiet(destination, size, format, args);
    va_end(args);
    return n;
}

int tvsprintf(char* destination, int size, const char* format, va_list args)
{
    VORN_ASSERT(tisText(format));
    VORN_ASSERT(tisWritable(destination, size > 0 ? size : 0));
    if (destination == nullptr || format == nullptr || size <= 0)
        return 0;
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(destination, (size_t)size, format, copy);
    va_end(copy);
    if (n >= 0 && n < size)
        return n;
    destination[size - 1] = 0;
    char report[601];
    tsprintfQuiet(report, sizeof report, "VORN:tvsprintf:destination buffer overflow (%d,\"%s\")", size, format);
    reportOverflow(report);
    return size - 1;
}

int tsprintf(char* destination, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = tvsprintf(destination, size, format, args);
    va_end(args);
    return n;
}

// ---- Allocated texts

char* tstralloc(int n)
{
    VORN_ASSERT(n >= 0);
    if (n < 0)
        n = 0;
    char* text = VORN_COUNT(TC_XCHAR_ARRAY, new char[(size_t)n + 1]);
    text[0] = 0;
    return text;
}

char* tstrdup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    VORN_ASSERT(tisText(text));
    size_t n = strlen(text);
    char* copy = VORN_COUNT(TC_XCHAR_ARRAY, new char[n + 1]);
    memcpy(copy, text, n + 1);
    return copy;
}

void tstrfree(char* text)
{
    delete[] VORN_UNCOUNT(TC_XCHAR_ARRAY, text);
}

void tstrset(char*& holder, const char* text)
{
    char* copy = tstrdup(text);
    tstrfree(holder);
    holder = copy;
}

char* tstrconcat(int count, ...)
{
    va_list args;
    va_start(args, count);
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const char* piece = va_arg(args, const char*);
        if (piece)
            total += strlen(piece);
    }
    va_end(args);
    if (total == 0)
        return nullptr;
    char* text = VORN_COUNT(TC_XCHAR_ARRAY, new char[total + 1]);
    char* out = text;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char* piece = va_arg(args, const char*);
        if (piece) {
            size_t n = strlen(piece);
            memcpy(out, piece, n);
            out += n;
        }
    }
    va_end(args);
    *out = 0;
    return text;
}

wchar_t* tmbstowcsdup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    VORN_ASSERT(tisText(text));
    size_t n = strlen(text);
    wchar_t* wide = VORN_COUNT(TC_XCHAR_ARRAY, new wchar_t[n + 1]);
    tmbstowcs(wide, (int)n + 1, text);
    return wide;
}

void twcsfree(wchar_t* text)
{
    delete[] VORN_UNCOUNT(TC_XCHAR_ARRAY, text);
}
