// Text utilities on zero-terminated multibyte texts: editing, searching and
// wildcard matching, numbers, character references, split lists and the
// conversions between UTF-16 and multibyte text.
#include "t_string.h"

#include "t_assert.h"
#include "t_count.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Casts through unsigned char so that bytes above 127 reach tolower as non-negative values, as the
// C library requires; both sides of every case-insensitive comparison in this file go through
// here.
inline int foldCase(char c)
{
    return tolower((unsigned char)c);
}

// True when `find` stands at `text`, compared with or without case.
bool startsWith(const char* text, const char* find, size_t n, bool ignoreCase)
{
    // The case-insensitive loop stops on the terminator of `text`, so a text shorter than n fails
    // instead of reading past its end; callers pass n as strlen(find).
    if (!ignoreCase)
        return strncmp(text, find, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == 0 || foldCase(text[i]) != foldCase(find[i]))
            return false;
    }
    return true;
}

const char* findText(const char* text, const char* find, bool ignoreCase)
{
    if (!ignoreCase)
        return strstr(text, find);
    // An empty `find` matches at the start, as strstr does. Otherwise each position whose folded
    // byte equals the folded first byte of `find` is checked in full, so "ReadMe" finds "adm" at
    // index 2.
    size_t n = strlen(find);
    if (n == 0)
        return text;
    int first = foldCase(find[0]);
    for (; *text; ++text) {
        if (foldCase(*text) == first && startsWith(text, find, n, true))
            return text;
    }
    return nullptr;
}

// Assertion messages for the conversions below, raised after a call has put '?' in place of one or
// more characters it could not convert.
const char* const CONVERSION_LOSS_W2M =
    "twcstombs conversion failed; some characters have been replaced by '?'; "
    "this is sometimes a minor problem, you may choose 'ignore'";
const char* const CONVERSION_LOSS_M2W =
    "tmbstowcs conversion failed; some characters have been replaced by '?'; "
    "this is sometimes a minor problem, you may choose 'ignore'";

}  // namespace

// ---- Editing in place

void tstrTrim(char* text)
{
    bool valid = tisText(text);
    VORN_ASSERT(valid);
    if (!valid)
        return;
    // Spaces and tabs go at both ends, and the kept run moves to the front with memmove because
    // source and target overlap: "  ab \t" becomes "ab".
    char* start = text;
    while (*start == ' ' || *start == '\t')
        ++start;
    size_t n = strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t'))
        --n;
    memmove(text, start, n);
    text[n] = 0;
}

void tstrReplaceChar(char* text, char from, char to)
{
    bool valid = tisText(text);
    VORN_ASSERT(valid);
    VORN_ASSERT(from != 0);
    if (!valid || from == 0)
        return;
    // The loop stops at the terminator, so the text keeps its length unless `to` is zero, which
    // ends it at the first replaced byte.
    for (; *text; ++text) {
        if (*text == from)
            *text = to;
    }
}

// Replaces each match of `find` from left to right and returns how many, 0 when there is none, or
// -1 on bad input or too little room; `size` is the buffer's byte count including the terminator.
int tstrReplace(char* buffer, int size, const char* find, const char* replacement, bool ignoreCase)
{
    bool valid = tisText(buffer) && tisText(find) && tisText(replacement);
    VORN_ASSERT(valid);
    if (!valid)
        return -1;
    int findLength = (int)strlen(find);
    VORN_ASSERT(findLength > 0);
    if (findLength == 0)
        return -1;
    int length = (int)strlen(buffer);
    // A size of -1 takes the buffer as exactly full, so only replacements no longer than `find`
    // can fit.
    if (size == -1)
        size = length + 1;
    VORN_ASSERT(length < size);
    if (length >= size)
        return -1;
    int replacementLength = (int)strlen(replacement);

    char* at = (char*)findText(buffer, find, ignoreCase);
    if (at == nullptr)
        return 0;
    // When the text grows, the spare bytes limit how many replacements fit: with size 16, length
    // 10 and "a" to "xyz", (16-10-1)/2 gives 2, and a third match returns -1.
    int allowed = INT_MAX;
    if (replacementLength > findLength) {
        allowed = (size - length - 1) / (replacementLength - findLength);
        if (allowed == 0) {
            VORN_ASSERT_MSG(false, "tstrReplace: string buffer too small to perform replacements");
            return -1;
        }
    }
    int count = 0;
    while (at != nullptr) {
        if (count == allowed) {
            VORN_ASSERT_MSG(false, "tstrReplace: string buffer too small to perform replacements");
            return -1;
        }
        int position = (int)(at - buffer);
        // The tail from after the match through the terminator is shifted once per match so the
        // replacement fits exactly; memmove because the ranges overlap.
        int tail = length - position - findLength + 1;  // terminator included
        memmove(at + replacementLength, at + findLength, (size_t)tail);
        memcpy(at, replacement, (size_t)replacementLength);
        length += replacementLength - findLength;
        ++count;
        // The search resumes after the inserted text, so a replacement that contains `find`, such
        // as "a" to "aa", is not matched again.
        at = (char*)findText(at + replacementLength, find, ignoreCase);
    }
    return count;
}

// ---- Searching and matching

const char* tstristr(const char* text, const char* find)
{
    bool valid = tisText(text) && tisText(find);
    VORN_ASSERT(valid);
    if (!valid)
        return nullptr;
    return findText(text, find, true);
}

char* tstristr(char* text, const char* find)
{
    return (char*)tstristr((const char*)text, find);
}

// Returns the last match by trying start positions from the last possible one backwards; an empty
// `find` matches at the terminator, text + strlen(text).
const char* tstrrstr(const char* text, const char* find)
{
    bool valid = tisText(text) && tisText(find);
    VORN_ASSERT(valid);
    if (!valid)
        return nullptr;
    size_t n = strlen(find);
    size_t length = strlen(text);
    if (n > length)
        return nullptr;
    for (const char* at = text + (length - n);; --at) {
        if (strncmp(at, find, n) == 0)
            return at;
        if (at == text)
            return nullptr;
    }
}

char* tstrrstr(char* text, const char* find)
{
    return (char*)tstrrstr((const char*)text, find);
}

// Matches by backtracking to the most recent "*" only: a later "*" can absorb
// whatever an earlier one could, so this gives the same answer as trying every
// position for every "*", in time proportional to text times pattern.
bool twildcardMatch(const char* text, const char* pattern, bool ignoreCase)
{
    bool valid = tisText(text) && tisText(pattern);
    VORN_ASSERT(valid);
    if (!valid)
        return false;
    const char* star = nullptr;  // the pattern after the last "*" seen
    const char* retry = nullptr; // where that "*" next resumes in the text
    // Example: "abxbd" against "a*bd": after "a" the "*" records retry at "b"; "bd" fails at "x",
    // so retry advances until "bd" lines up at index 3.
    while (*text) {
        if (*pattern == '*') {
            star = ++pattern;
            retry = text;
        } else if (*pattern == '?' ||
                   (*pattern != 0 && (ignoreCase ? foldCase(*pattern) == foldCase(*text) : *pattern == *text))) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star;
            text = ++retry;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab"; any other pattern left over
    // means the text ran out first.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// ---- Numbers

namespace {

int digitValue(char c)
{
    // Letters of either case count from 10, so 'f' and 'F' are 15; 99 for anything else is above
    // every allowed base, which ends the digit loop in tstrToInt.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

}  // namespace

// Parses an optionally signed number in `base` from text[start]. With endIndex, anything may
// follow the digits and endIndex gets the index just past them; without it, the digits must reach
// the terminator. Example: "12,34" with start 3 gives 34 and endIndex 5. Returns false when there
// are no digits or on overflow, with *value clamped to the range limit.
bool tstrToInt(const char* text, int* value, int* endIndex, int start, int base, bool isUnsigned)
{
    VORN_ASSERT(base >= 2 && base <= 36);
    bool valid = tisText(text);
    VORN_ASSERT(value != nullptr && valid && start >= 0);
    if (value == nullptr)
        return false;
    *value = 0;
    if (base < 2 || base > 36 || !valid || start < 0)
        return false;
    // A start beyond the end of the text reads nothing.
    if (memchr(text, 0, (size_t)start) != nullptr)
        return false;

    const char* p = text + start;
    bool negative = false;
    if (*p == '-') {
        if (isUnsigned)
            return false;
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // The limit depends on the sign, so "-2147483648" parses to INT_MIN while "2147483648"
    // overflows; unsigned results above INT_MAX come back as their int bit pattern.
    const unsigned long long limit = isUnsigned ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    unsigned long long magnitude = 0;
    bool overflow = false;
    const char* digits = p;
    for (int d; (d = digitValue(*p)) < base; ++p) {
        magnitude = magnitude * (unsigned)base + (unsigned)d;
        if (magnitude > limit) {
            overflow = true;
            magnitude = limit + 1;  // keeps the product from wrapping
        }
    }
    if (endIndex)
        *endIndex = (int)(p - text);
    if (p == digits)
        return false;
    if (overflow) {
        *value = isUnsigned ? (int)0xFFFFFFFFu : negative ? INT_MIN : INT_MAX;
        return false;
    }
    if (endIndex == nullptr && *p != 0)
        return false;
    if (negative)
        *value = magnitude == 0x80000000ull ? INT_MIN : -(int)magnitude;
    else
        *value = (int)(unsigned)magnitude;
    return true;
}

// Writes `value` in `base` with upper-case letters, zero-padded to minDigits, after a '-' when
// negative. `size` must hold the terminator too: -42 in base 16 with minDigits 4 is "-002A", five
// characters in six bytes. INT_MIN is refused because its magnitude cannot be negated within int.
bool tintToStr(char* buffer, int size, int value, int base, int minDigits)
{
    VORN_ASSERT(base >= 2 && base <= 36);
    VORN_ASSERT(tisWritable(buffer, size > 0 ? size : 0));
    if (base < 2 || base > 36 || buffer == nullptr || value == INT_MIN)
        return false;
    // 40 bytes exceed the 32 digits an int needs in base 2.
    char digits[40];
    int n = 0;
    unsigned magnitude = value < 0 ? (unsigned)-value : (unsigned)value;
    do {
        digits[n++] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[magnitude % (unsigned)base];
        magnitude /= (unsigned)base;
    } while (magnitude != 0);
    int width = n > minDigits ? n : minDigits;
    long long total = (long long)width + (value < 0 ? 1 : 0);
    if (total + 1 > size)
        return false;
    char* out = buffer;
    if (value < 0)
        *out++ = '-';
    for (int pad = width - n; pad > 0; --pad)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    *out = 0;
    return true;
}

// Requires exactly `count` base-10 numbers separated by single commas, with nothing after the
// last: for count 3, "1,2,3" gives 3, while "1,2" or "1,2,3," give -1. Count 0 accepts only the
// empty text. On failure, values may already be partly filled.
int tparseIntList(const char* text, int* values, int count)
{
    bool valid = tisText(text);
    VORN_ASSERT(valid && count >= 0);
    VORN_ASSERT(tisWritable(values, (size_t)(count > 0 ? count : 0) * sizeof(int)));
    if (!valid || count < 0)
        return -1;
    if (count == 0)
        return text[0] == 0 ? 0 : -1;
    int position = 0;
    for (int i = 0; i < count; ++i) {
        int end = 0;
        if (!tstrToInt(text, &values[i], &end, position, 10, false))
            return -1;
        char expected = i + 1 < count ? ',' : 0;
        if (text[end] != expected)
            return -1;
        position = end + 1;
    }
    return count;
}

// Each value is appended with a comma after it, and the last comma is then overwritten by the
// terminator, so {1, 2} gives "1,2" and count 0 gives "".
void tjoinIntList(const int* values, int count, tstr& out)
{
    VORN_ASSERT(count >= 0 && tisReadable(values, (size_t)(count > 0 ? count : 0) * sizeof(int)));
    out.assign("");
    for (int i = 0; i < count; ++i)
        out.appendFormat("%d,", values[i]);
    if (count > 0)
        out.buffer()[out.length() - 1] = 0;
}

// ---- Character references

namespace {

// Output of the encoder and decoder: counts without a destination, writes
// into one while there is room for the piece and a terminator.
class tRefWriter {
public:
    // With a null destination only m_length grows, which yields the length a caller needs,
    // terminator excluded.
    tRefWriter(char* destination, int size) : m_out(destination), m_size(size), m_length(0), m_full(false) {}

    bool put(const char* piece, int n)
    {
        if (m_out != nullptr) {
            // A piece is written whole or not at all, always leaving room for the terminator; once
            // anything is refused, m_full stays set.
            if ((long long)m_length + n + 1 > m_size) {
                m_full = true;
                return false;
            }
            // Decoding in place writes over what was read already.
            memmove(m_out + m_length, piece, (size_t)n);
        }
        m_length += n;
        return true;
    }

    // Characters that stand for themselves: as many as there is room for.
    bool putPlain(const char* text, int n)
    {
        // Unlike put, this writes the part that fits, so truncated output keeps as many plain
        // characters as possible.
        if (m_out != nullptr && (long long)m_length + n + 1 > m_size) {
            int room = m_size - m_length - 1;
            if (room > 0)
                put(text, room);
            m_full = true;
            return false;
        }
        return put(text, n);
    }

    int finish()
    {
        if (m_out == nullptr)
            return m_length;
        if (m_size > 0)
            m_out[m_length < m_size ? m_length : m_size - 1] = 0;
        // Returning `size` for a full writer lets callers tell truncation from a complete result.
        return m_full ? m_size : m_length;
    }

private:
    char* m_out;
    int m_size;
    int m_length;
    bool m_full;
};

// "&", the zero byte and the characters of `special` are written as references.
bool needsReference(char c, const char* special)
{
    // The zero byte is included so a text with an explicit length can carry embedded zeros through
    // encoding as "&#0;".
    if (c == '&' || c == 0)
        return true;
    for (const char* p = special; *p != 0; ++p)
        if (*p == c)
            return true;
    return false;
}

// The characters written as references besides "&" and the zero byte when
// the caller names none.
const char* const DEFAULT_SPECIAL = "<>";

// The end of the run of characters from `from` that stand as they are.
int plainRunEnd(const char* source, int from, int length, const char* special)
{
    while (from < length && !needsReference(source[from], special))
        ++from;
    return from;
}

}  // namespace

// Returns the encoded length, the needed length without terminator when destination is null, or
// `size` when truncated; a negative length means strlen. Characters of `special` other than '<'
// and '>' become decimal references, so '"' becomes "&#34;".
int tstrHtmlEncode(char* destination, int size, const char* source, const char* special, int length)
{
    VORN_ASSERT(source != nullptr && (length >= 0 ? tisReadable(source, (size_t)length) : tisText(source)));
    VORN_ASSERT(destination == nullptr || tisWritable(destination, size > 0 ? size : 0));
    if (source == nullptr)
        return 0;
    if (length < 0)
        length = (int)strlen(source);
    if (special == nullptr)
        special = DEFAULT_SPECIAL;
    tRefWriter out(destination, size);
    char reference[8];
    for (int i = 0; i < length; ++i) {
        // A run of characters that stand as they are goes in one piece.
        int run = plainRunEnd(source, i, length, special);
        if (run > i && !out.putPlain(source + i, run - i))
            break;
        if (run == length)
            break;
        // `i` stops on the character that needs a reference; the loop's ++i then steps past it.
        i = run;
        char c = source[i];
        bool fits;
        if (c == '&')
            fits = out.put("&amp;", 5);
        else if (c == 0)
            fits = out.put("&#0;", 4);
        else if (c == '<')
            fits = out.put("&lt;", 4);
        else if (c == '>')
            fits = out.put("&gt;", 4);
        else
            fits = out.put(reference, tsprintfQuiet(reference, sizeof reference, "&#%d;", (unsigned char)c));
        if (!fits)
            break;
    }
    return out.finish();
}

int tstrHtmlEncode(tstr& destination, const char* source, const char* special, int length)
{
    // Measured once here rather than checked in both passes.
    if (length < 0 && tisText(source))
        length = (int)strlen(source);
    // Most texts need no reference (a file name, a record): they are copied
    // as they stand, without the measuring pass.
    if (source != nullptr && length >= 0 &&
        plainRunEnd(source, 0, length, special != nullptr ? special : DEFAULT_SPECIAL) == length)
        return destination.assign(source, length);
    // The first call only measures; the second encodes into a buffer reserved for exactly that
    // length, where capacity()+1 counts the terminator.
    int needed = tstrHtmlEncode(nullptr, 0, source, special, length);
    destination.assign("");
    destination.reserve(needed, 0);
    // When reserving leaves no capacity, the result stays empty and 0 is returned.
    if (destination.capacity() == 0)
        return 0;
    return tstrHtmlEncode(destination.buffer(), destination.capacity() + 1, source, special, length);
}

// Decodes "&amp;", "&lt;", "&gt;" and decimal references; any other '&' is copied as it stands.
// Output is never rescanned, so "&amp;lt;" yields "&lt;". Return values follow the same rules as
// encoding.
int tstrHtmlDecode(char* destination, int size, const char* source, int length)
{
    VORN_ASSERT(source != nullptr && (length >= 0 ? tisReadable(source, (size_t)length) : tisText(source)));
    VORN_ASSERT(destination == nullptr || tisWritable(destination, size > 0 ? size : 0));
    if (source == nullptr)
        return 0;
    if (length < 0)
        length = (int)strlen(source);
    tRefWriter out(destination, size);
    int i = 0;
    // Decoding in place is safe: a reference is never shorter than what it
    // stands for, and each one is read whole before anything is written.
    while (i < length) {
        const char* p = source + i;
        int left = length - i;
        if (*p != '&') {
            // Up to the next reference in one piece.
            const char* next = (const char*)memchr(p, '&', (size_t)left);
            int run = next != nullptr ? (int)(next - p) : left;
            if (!out.putPlain(p, run))
                break;
            i += run;
            continue;
        }
        char piece[8];
        int n = 1;
        piece[0] = *p;
        if (left >= 5 && memcmp(p, "&amp;", 5) == 0) {
            piece[0] = '&';
            i += 5;
        } else if (left >= 4 && memcmp(p, "&lt;", 4) == 0) {
            piece[0] = '<';
            i += 4;
        } else if (left >= 4 && memcmp(p, "&gt;", 4) == 0) {
            piece[0] = '>';
            i += 4;
        } else if (left >= 2 && p[1] == '#') {
            if (left >= 3 && p[2] >= '0' && p[2] <= '9') {
                int j = 2;
                unsigned long number = 0;
                for (; j < left && p[j] >= '0' && p[j] <= '9'; ++j) {
                    // Digits after the value passes 0xFFFFF are consumed but no longer added, so
                    // the number cannot wrap; such values end up as '?'.
                    if (number <= 0xFFFFF)
                        number = number * 10 + (unsigned long)(p[j] - '0');
                }
                if (j < left)
                    ++j;  // the ";" (or whatever stands there)
                i += j;
                // Values up to 255 become that single byte, so "&#233;" yields byte 233; larger
                // ones are converted as one UTF-16 unit to the code page, and those above 0xFFFF
                // become '?'.
                if (number <= 255) {
                    piece[0] = (char)number;
                } else {
                    wchar_t unit = number <= 0xFFFF ? (wchar_t)number : L'?';
                    n = twcstombs(piece, sizeof piece, &unit, 1);
                }
            } else {
                // "&#" and a non-digit: a zero byte, and that character is skipped.
                piece[0] = 0;
                i += left >= 3 ? 3 : 2;
            }
        } else {
            i += 1;
        }
        if (!out.put(piece, n))
            break;
    }
    return out.finish();
}

// ---- Split lists

bool xstr_array::split(const char* text, const char* separator)
{
    // Splits on every non-overlapping occurrence of a non-empty separator and keeps empty pieces:
    // "a,,b" gives "a", "", "b"; "a," gives "a" and ""; "" gives no items. Items point into one
    // owned copy of the text, whose separators are overwritten by terminators.
    bool valid = tisText(text) && tisText(separator) && separator[0] != 0;
    VORN_ASSERT(valid);
    if (!valid)
        return false;
    size_t step = strlen(separator);
    int count = 0;
    // The counting pass sizes the pointer array, with its closing null, in a single allocation.
    if (text[0] != 0) {
        count = 1;
        for (const char* at = strstr(text, separator); at; at = strstr(at + step, separator))
            ++count;
    }
    // Frees the previous array and copy, so pointers obtained earlier from this list no longer
    // hold.
    clear();
    m_items = VORN_COUNT(TC_XSTR_ARRAY, new char*[(size_t)count + 1]);
    if (count > 0) {
        m_text = tstrdup(text);
        char* piece = m_text;
        for (int i = 0; i < count; ++i) {
            m_items[i] = piece;
            char* at = strstr(piece, separator);
            if (at) {
                *at = 0;
                piece = at + step;
            }
        }
    }
    m_items[count] = nullptr;
    m_count = count;
    return true;
}

void xstr_array::clear()
{
    delete[] VORN_UNCOUNT(TC_XSTR_ARRAY, m_items);
    tstrfree(m_text);
    m_items = nullptr;
    m_text = nullptr;
    m_count = 0;
}

char** xstr_array::array() const
{
    // Before any split, callers get a shared list holding only the closing null instead of a null
    // pointer.
    static char* s_none[1] = {nullptr};
    VORN_ASSERT_MSG(m_items != nullptr, "xstr_array: the list was never split");
    return m_items ? m_items : s_none;
}

const char* xstr_array::operator[](int index) const
{
    VORN_ASSERT(index >= 0 && index < m_count);
    // An index out of range yields an empty text rather than a null pointer.
    if (index < 0 || index >= m_count)
        return "";
    return m_items[index];
}

// ---- UTF-16 and multibyte text

namespace {

// One UTF-16 unit as multibyte text in `out` (room for MB_LEN_MAX bytes);
// returns the byte count, or -1 when the code page has no form for it.
int unitToMultibyte(wchar_t unit, char* out)
{
    // wctomb returns -1 for a unit the code page cannot represent; any result below 1 is reported
    // as -1.
    int n = wctomb(out, unit);
    return n > 0 ? n : -1;
}

}  // namespace

// Converts up to the wide terminator or wideLength units, with '?' for units that cannot be
// converted. A piece that would not fit in `size` bytes ends the conversion whole, so a multibyte
// character is never split. The terminator is written only when written < size; the return is the
// byte count without it.
int twcstombs(char* destination, int size, const wchar_t* wide, int wideLength)
{
    VORN_ASSERT(wide != nullptr);
    VORN_ASSERT(tisWritable(destination, size > 0 ? size : 0));
    if (wide == nullptr || destination == nullptr || size <= 0)
        return 0;
    int written = 0;
    bool replaced = false;
    for (int i = 0; wideLength < 0 ? wide[i] != 0 : i < wideLength; ++i) {
        char piece[MB_LEN_MAX];
        int n = unitToMultibyte(wide[i], piece);
        if (n < 0) {
            piece[0] = '?';
            n = 1;
            replaced = true;
        }
        if (written + n > size)
            break;
        memcpy(destination + written, piece, (size_t)n);
        written += n;
    }
    if (written < size)
        destination[written] = 0;
    VORN_ASSERT_MSG(!replaced, CONVERSION_LOSS_W2M);
    return written;
}

// Counts the bytes twcstombs would write for the same input, each '?' counting one, without the
// terminator.
int twcsMbLength(const wchar_t* wide, int wideLength)
{
    VORN_ASSERT(wide != nullptr);
    if (wide == nullptr)
        return 0;
    int total = 0;
    for (int i = 0; wideLength < 0 ? wide[i] != 0 : i < wideLength; ++i) {
        char piece[MB_LEN_MAX];
        int n = unitToMultibyte(wide[i], piece);
        total += n > 0 ? n : 1;
    }
    return total;
}

// Converts at most `size` units, stopping at a zero byte or after `length` bytes; bytesUsed gives
// the bytes consumed, so a caller can continue from there. Each mbtowc call sees at most
// MB_CUR_MAX bytes and never any beyond `length`.
int tmbstowcs(wchar_t* destination, int size, const char* text, int length, int* bytesUsed)
{
    VORN_ASSERT(text != nullptr && (length >= 0 ? tisReadable(text, (size_t)length) : tisText(text)));
    VORN_ASSERT(tisWritable(destination, (size_t)(size > 0 ? size : 0) * sizeof(wchar_t)));
    int used = 0;
    int units = 0;
    bool replaced = false;
    if (text != nullptr && destination != nullptr && size > 0) {
        while (units < size && (length < 0 || used < length) && text[used] != 0) {
            int left = length < 0 ? MB_CUR_MAX : length - used;
            if (left > MB_CUR_MAX)
                left = MB_CUR_MAX;
            wchar_t unit;
            int n = mbtowc(&unit, text + used, (size_t)left);
            if (n <= 0) {
                // A lead byte whose trail byte lies beyond the given length
                // is left for the next call; anything else is invalid.
                if (length >= 0 && left == 1 && isleadbyte((unsigned char)text[used]))
                    break;
                unit = L'?';
                n = 1;
                replaced = true;
            }
            destination[units++] = unit;
            used += n;
        }
        if (units < size)
            destination[units] = 0;
    }
    if (bytesUsed)
        *bytesUsed = used;
    VORN_ASSERT_MSG(!replaced, CONVERSION_LOSS_M2W);
    return units;
}

// Converts `units` UTF-16 units, or those before a zero unit, inside the same buffer, writing the
// multibyte result from its start and terminating it; returns the byte count. Unit i is read from
// bytes 2i and 2i+1, so the buffer holds two bytes per unit.
int twcstombsInPlace(void* buffer, int units)
{
    VORN_ASSERT(units >= 0 && tisWritable(buffer, (size_t)units * 2 + 1));
    if (buffer == nullptr || units < 0)
        return 0;
    char* bytes = (char*)buffer;
    int written = 0;
    bool replaced = false;
    for (int i = 0; i < units; ++i) {
        wchar_t unit;
        memcpy(&unit, bytes + 2 * i, sizeof unit);  // read before anything overwrites it
        if (unit == 0)
            break;
        char piece[MB_LEN_MAX];
        int n = unitToMultibyte(unit, piece);
        if (n < 0) {
            piece[0] = '?';
            n = 1;
            replaced = true;
        }
        memcpy(bytes + written, piece, (size_t)n);
        written += n;
    }
    bytes[written] = 0;
    VORN_ASSERT_MSG(!replaced, CONVERSION_LOSS_W2M);
    return written;
}
