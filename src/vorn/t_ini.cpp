// The ini format: parser, writer and the tree between them.
//
// The parser works in place on the file text: it cuts lines with zero bytes,
// decodes quoted texts, byte lists and quoted names where they stand, and
// the entries point into that text. The writer hands the text to the file
// layer in pieces of whole lines; saving goes through a file beside the
// target that replaces it only when it is complete.
//
// Names that the plain format cannot carry (an entry name holding "=", CR or
// LF, beginning with ";" or with a blank, or ending with a blank; a key name
// holding "\", CR or LF; a name in double quotes) are written in double quotes
// and read like a quoted text value, with "&" and the bytes that would break
// the line as character references. Every other name is written and read as
// it stands, so files written before names were quoted read as they did;
// names that only look escaped, such as the file scanner's "a&amp;b.txt",
// stay as they are.
#include "t_ini.h"

#include "t_assert.h"
#include "t_codepage.h"
#include "t_count.h"
#include "t_file.h"
#include "t_handle.h"

#include <float.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <new>

namespace {

// Sections nested deeper than this cannot come from the registry (which
// stops at 512 levels); a file that asks for more is not ours to rewrite.
const int MAX_SECTION_DEPTH = 1024;

// ---- Names compare without case, as the ANSI code page folds them.

// A double-byte character counts as one unit, compared and hashed unfolded.
unsigned nameHash(const char* name, int length)
{
    const tCodePage& table = tCodePage::ansi();
    unsigned hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)name[i];
        if (table.isLeadByte(c) && i + 1 < length) {
            hash = (hash ^ c) * 16777619u;
            c = (unsigned char)name[++i];
        } else {
            c = table.fold(c);
        }
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

bool sameName(const char* a, int lengthA, const char* b, int lengthB)
{
    const tCodePage& table = tCodePage::ansi();
    int i = 0, j = 0;
    while (i < lengthA && j < lengthB) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[j];
        bool unitA = table.isLeadByte(ca) && i + 1 < lengthA;
        bool unitB = table.isLeadByte(cb) && j + 1 < lengthB;
        if (unitA || unitB) {
            if (!unitA || !unitB || ca != cb || a[i + 1] != b[j + 1])
                return false;
            i += 2;
            j += 2;
        } else {
            if (table.fold(ca) != table.fold(cb))
                return false;
            ++i;
            ++j;
        }
    }
    return i == lengthA && j == lengthB;
}

// The first "\" of a path that is not the second byte of a double-byte
// character, or null.
const char* findSeparator(const char* path)
{
    const tCodePage& table = tCodePage::ansi();
    for (const char* p = path; *p; ++p) {
        if (table.isLeadByte((unsigned char)*p) && p[1])
            ++p;
        else if (*p == '\\')
            return p;
    }
    return nullptr;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---- Bytes the format writes otherwise.

// A snapshot's lines are long and almost always plain text: the bytes that
// end a line or a name, or that the format writes otherwise, are looked for
// four bytes at a time. Every such byte is below 14 (the zero byte, CR, LF)
// or is the one mark the caller names.

const uint32_t ONES = 0x01010101u, HIGHS = 0x80808080u;

// True when some byte of `word` is below 14.
inline bool mayHoldControl(uint32_t word)
{
    return ((word - ONES * 14) & ~word & HIGHS) != 0;
}

// True when some byte of `word` is below 14 or equals the byte repeated in
// `marks`.
inline bool mayHoldControlOr(uint32_t word, uint32_t marks)
{
    uint32_t other = word ^ marks;
    return (((word - ONES * 14) & ~word) | ((other - ONES) & ~other)) & HIGHS;
}

inline uint32_t wordAt(const char* p)
{
    uint32_t word;
    memcpy(&word, p, 4);
    return word;
}

// The first byte from `p` that is below 14 or is `mark`, or `end`.
inline const char* skipPlain(const char* p, const char* end, char mark)
{
    const uint32_t marks = ONES * (unsigned char)mark;
    while (end - p >= 4 && !mayHoldControlOr(wordAt(p), marks))
        p += 4;
    while (p < end && (unsigned char)*p >= 14 && *p != mark)
        ++p;
    return p;
}

// The first byte from `p` that is below 14, or `end`.
inline const char* skipPlain(const char* p, const char* end)
{
    while (end - p >= 4 && !mayHoldControl(wordAt(p)))
        p += 4;
    while (p < end && (unsigned char)*p >= 14)
        ++p;
    return p;
}

inline bool endsLine(char c)
{
    return c == '\n' || c == 0;
}

inline bool isSpecial(char c, char mark)
{
    return c == 0 || c == '\r' || c == '\n' || c == mark;
}

// Copies `text` to `to` up to its first zero byte, CR, LF or `mark`, in the
// same pass that looks for them; returns how many bytes were copied, which is
// `length` when the text holds none of them.
int copyPlain(char* to, const char* text, int length, char mark)
{
    const uint32_t marks = ONES * (unsigned char)mark;
    int i = 0;
    while (i < length) {
        if (i + 4 <= length) {
            uint32_t word = wordAt(text + i);
            if (!mayHoldControlOr(word, marks)) {
                memcpy(to + i, &word, 4);
                i += 4;
                continue;
            }
        }
        for (int end = i + 4 < length ? i + 4 : length; i < end; ++i) {
            if (isSpecial(text[i], mark))
                return i;
            to[i] = text[i];
        }
    }
    return length;
}

// True when the `length` bytes of `text` hold `mark`.
bool holdsByte(const char* text, int length, char mark)
{
    const char* end = text + length;
    const char* p = skipPlain(text, end, mark);
    while (p < end && *p != mark)
        p = skipPlain(p + 1, end, mark);
    return p < end;
}

// The end of the line at `p`: its LF, the zero byte that ends the text, or
// `end`. `*equal` is the line's first "=", or null; `*reference` the first
// "&" after it (where a value's character references begin), or null.
char* findLineEnd(char* p, char* end, char** equal, char** reference)
{
    *equal = *reference = nullptr;
    const char* q = skipPlain(p, end, '=');
    while (q < end && !endsLine(*q) && *q != '=')
        q = skipPlain(q + 1, end, '=');
    if (q < end && *q == '=') {
        *equal = const_cast<char*>(q);
        q = skipPlain(q + 1, end, '&');
        while (q < end && !endsLine(*q)) {
            if (*q == '&' && *reference == nullptr)
                *reference = const_cast<char*>(q);
            q = skipPlain(q + 1, end, *reference ? '\n' : '&');
        }
    }
    return const_cast<char*>(q);
}

} // namespace

// ---- The writer's text.

// Where the writer puts the text: bytes appended at the end of a buffer that
// grows as needed. When it writes to a file, the buffer goes to the file
// whenever it holds 64 KB of whole lines, so that saving a large tree touches
// little memory; whole lines, so that no double-byte character is cut between
// two pieces converted to UTF-16.
struct tIniOutput {
    tFileHandle file; // none: the text stays in memory
    bool unicode = false;
    bool failed = false;

    const char* text() const { return m_bytes.data(); }
    size_t size() const { return m_size; }
    // Room for `count` more bytes at the end, which put() or commit() take.
    char* room(size_t count)
    {
        if (m_bytes.size() - m_size < count)
            m_bytes.resize(m_size + count + m_size / 2 + 256);
        return m_bytes.data() + m_size;
    }
    void commit(size_t count) { m_size += count; }
    void put(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    void put(const char* bytes, size_t count)
    {
        if (count == 0)
            return;
        memcpy(room(count), bytes, count);
        m_size += count;
    }
    void put(const char* text) { put(text, strlen(text)); }
    void truncate(size_t size) { m_size = size; }
    void endLine()
    {
        if (file.valid() && m_size >= 65536)
            flush();
    }
    void flush()
    {
        if (!failed && m_size > 0 && !tfileWriteText(file.get(), unicode, text(), (int)m_size))
            failed = true;
        m_size = 0;
    }

private:
    std::vector<char> m_bytes;
    size_t m_size = 0;
};

namespace {

// ---- Quoted names.

// A name read from a file, in place: a name in double quotes is read like a
// quoted text value (quotes removed, character references decoded); any
// other name is taken as it stands. Returns the new length.
int readName(char* name, int length)
{
    if (length < 2 || name[0] != '"' || name[length - 1] != '"')
        return length;
    int n = length - 2;
    memmove(name, name + 1, n);
    if (holdsByte(name, n, '&'))
        n = tstrHtmlDecode(name, n + 1, name, n);
    // A hand-written reference to a zero byte ends the name there.
    const char* zero = (const char*)memchr(name, 0, n);
    if (zero != nullptr)
        n = (int)(zero - name);
    name[n] = 0;
    return n;
}

// True when a name would not read back the same for its ends: a name in
// double quotes, or an entry name beginning with ";" or a blank or ending
// with a blank.
bool needsQuotesForItsEnds(const char* name, int length, bool isKey)
{
    if (length >= 2 && name[0] == '"' && name[length - 1] == '"')
        return true;
    return !isKey && length > 0 && (name[0] == ';' || isBlank(name[0]) || isBlank(name[length - 1]));
}

// Appends a name that reads back the same as it stands: one without CR, LF
// or `mark` ("=" in an entry name, "\" in a key name). False, nothing
// appended, for any other.
bool appendPlainName(tIniOutput& out, const char* name, int length, char mark)
{
    const tCodePage& table = tCodePage::ansi();
    // Without lead bytes no byte can be the second one of a character.
    if (!table.hasLeadBytes()) {
        if (copyPlain(out.room(length), name, length, mark) < length)
            return false;
        out.commit(length);
        return true;
    }
    for (int i = 0; i < length; ++i) {
        char c = name[i];
        if (table.isLeadByte((unsigned char)c) && i + 1 < length)
            ++i;
        else if (c == '\r' || c == '\n' || c == mark)
            return false;
    }
    out.put(name, length);
    return true;
}

// Appends a key or entry name as the format needs it: as it stands when it
// reads back the same, else in double quotes with "&" and the bytes that
// would break the line written as character references.
void appendName(tIniOutput& out, const char* name, bool isKey, bool quoteEmpty = false)
{
    int length = (int)strlen(name);
    if (!(length == 0 && quoteEmpty) && !needsQuotesForItsEnds(name, length, isKey) &&
        appendPlainName(out, name, length, isKey ? '\\' : '='))
        return;
    tstr encoded;
    tstrHtmlEncode(encoded, name, isKey ? "\\\r\n" : "=\r\n", length);
    out.put('"');
    out.put(encoded.c_str(), encoded.length());
    out.put('"');
}

// ---- Numbers.

void appendDecimal(tIniOutput& out, long long value)
{
    char digits[24];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0 - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out.put('-');
    while (n > 0)
        out.put(digits[--n]);
}

// An optional "-" and decimal digits only, in the signed 32-bit range.
bool parseInt32(const char* text, int length, int* value)
{
    int i = text[0] == '-' ? 1 : 0;
    if (i >= length)
        return false;
    long long magnitude = 0;
    for (; i < length; ++i) {
        if (!isDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    long long result = text[0] == '-' ? -magnitude : magnitude;
    if (result > 2147483647LL)
        return false;
    *value = (int)result;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "0a,ff,...": pairs of hexadecimal digits separated by single commas,
// decoded in place over the text. Stops quietly at the first pair that is
// not one; returns the bytes read.
int parseHexList(char* text, int length)
{
    unsigned char* out = (unsigned char*)text;
    int count = 0;
    int i = 0;
    while (i + 1 < length) {
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        out[count++] = (unsigned char)(high * 16 + low);
        i += 2;
        if (i + 2 < length && text[i] == ',')
            ++i;
        else
            break;
    }
    text[count] = 0;
    return count;
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading white space, an optional sign, digits with an optional decimal
// point, an optional exponent; 0 when there is no number. Only that prefix
// reaches strtod, so "inf", "nan" and hexadecimal forms are no numbers.
double parseReal(char* text)
{
    char* p = text;
    while (isSpace(*p))
        ++p;
    char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    for (; isDigit(*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDigit(*p); ++p)
            ++digits;
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isDigit(*q)) {
            while (isDigit(*q))
                ++q;
            p = q;
        }
    }
    char saved = *p;
    *p = 0;
    double value = strtod(start, nullptr);
    *p = saved;
    return value;
}

// Leading white space, an optional sign and decimal digits, without an
// overflow check (the value wraps).
long long parseInt64(const char* text)
{
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    unsigned long long value = 0;
    for (; isDigit(*p); ++p)
        value = value * 10 + (unsigned long long)(*p - '0');
    return (long long)(negative ? 0 - value : value);
}

bool hasPrefix(const char* text, int length, const char* prefix, int prefixLength)
{
    return length >= prefixLength && memcmp(text, prefix, prefixLength) == 0;
}

// An owned copy of a name or line, freed with freeText.
char* copyText(const char* text, int length)
{
    char* copy = VORN_COUNT(TC_XCHAR_ARRAY, new char[length + 1]);
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void freeText(char* text)
{
    delete[] VORN_UNCOUNT(TC_XCHAR_ARRAY, text);
}

char g_emptyText[2] = {0, 0};

} // namespace

unsigned TINI_nameHash(const char* name)
{
    return name != nullptr ? nameHash(name, (int)strlen(name)) : nameHash("", 0);
}

bool TINI_sameName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return sameName(a, (int)strlen(a), b, (int)strlen(b));
}

// ---------------------------------------------------------------- tIniNameIndex

void tIniNameIndex::clear()
{
    m_slots.clear();
    m_count = 0;
}

int tIniNameIndex::_probe(const char* name, int length, unsigned hash) const
{
    int mask = (int)m_slots.size() - 1;
    int i = (int)(hash & (unsigned)mask);
    for (;;) {
        const tIniNamed* first = m_slots[i].first;
        if (first == nullptr)
            return i;
        if (first->m_hash == hash && sameName(first->m_name, (int)strlen(first->m_name), name, length))
            return i;
        i = (i + 1) & mask;
    }
}

tIniNamed* tIniNameIndex::find(const char* name, int length, unsigned hash) const
{
    if (m_count == 0)
        return nullptr;
    return m_slots[_probe(name, length, hash)].first;
}

void tIniNameIndex::_grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{nullptr, nullptr});
    int mask = (int)m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.first == nullptr)
            continue;
        int i = (int)(slot.first->m_hash & (unsigned)mask);
        while (m_slots[i].first != nullptr)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void tIniNameIndex::add(tIniNamed* item)
{
    if ((m_count + 1) * 4 > (int)m_slots.size() * 3)
        _grow();
    item->m_nextSame = nullptr;
    Slot& slot = m_slots[_probe(item->m_name, (int)strlen(item->m_name), item->m_hash)];
    if (slot.first != nullptr) {
        slot.last->m_nextSame = item;
        slot.last = item;
        return;
    }
    slot.first = slot.last = item;
    ++m_count;
}

void tIniNameIndex::remove(tIniNamed* item)
{
    if (m_count == 0)
        return;
    int i = _probe(item->m_name, (int)strlen(item->m_name), item->m_hash);
    Slot& slot = m_slots[i];
    if (slot.first == nullptr)
        return;
    if (slot.first != item) {
        tIniNamed* previous = slot.first;
        while (previous->m_nextSame != nullptr && previous->m_nextSame != item)
            previous = previous->m_nextSame;
        if (previous->m_nextSame != item)
            return;
        previous->m_nextSame = item->m_nextSame;
        if (slot.last == item)
            slot.last = previous;
        item->m_nextSame = nullptr;
        return;
    }
    slot.first = item->m_nextSame;
    item->m_nextSame = nullptr;
    if (slot.first != nullptr)
        return;
    // The name is gone: close the gap so that later probes still find
    // what was placed after it (deletion in linear probing).
    int mask = (int)m_slots.size() - 1;
    int j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (m_slots[j].first == nullptr)
            break;
        int home = (int)(m_slots[j].first->m_hash & (unsigned)mask);
        bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{nullptr, nullptr};
    --m_count;
}

// ---------------------------------------------------------------- tIniEntry

tIniEntry::tIniEntry(tIniKey* owner) : m_length(0), m_owner(owner), m_slot(-1), m_flags(0), m_type(TYPE_UNSET)
{
    m_value.data = nullptr;
}

tIniEntry::~tIniEntry()
{
    _freeData();
    if (m_flags & EF_OWNS_NAME)
        freeText(m_name);
}

void tIniEntry::_freeData()
{
    if (m_flags & EF_OWNS_DATA)
        freeText(m_value.data);
    m_flags &= ~EF_OWNS_DATA;
    m_value.data = nullptr;
    m_length = 0;
}

bool tIniEntry::setValue(tValueType type, const void* data, int length, bool copy)
{
    if (m_type != TYPE_UNSET && m_type != (unsigned char)type)
        return false;
    VORN_ASSERT(type >= VT_STRING && type <= VT_REAL);
    VORN_ASSERT(data != nullptr || type == VT_STRING || type == VT_BINARY);
    if (type < VT_STRING || type > VT_REAL || (data == nullptr && type != VT_STRING && type != VT_BINARY))
        return false;
    if ((type == VT_STRING || type == VT_BINARY) && length < 0)
        length = data ? (int)strlen((const char*)data) : 0;
    // The same value again changes nothing: the file need not be written
    // for it (a run that finds everything as it was saves nothing).
    if (_holds(type, data, length))
        return true;
    if (type == VT_STRING || type == VT_BINARY) {
        char* block;
        if (copy) {
            // Copied before the old block goes: the data may be the entry's own.
            block = VORN_COUNT(TC_XCHAR_ARRAY, new char[length + 2]);
            if (length > 0)
                memcpy(block, data, length);
            block[length] = block[length + 1] = 0;
        } else {
            block = data ? (char*)data : g_emptyText;
        }
        _freeData();
        m_value.data = block;
        m_length = length;
        if (copy)
            m_flags |= EF_OWNS_DATA;
    } else {
        _freeData();
        if (type == VT_INT32)
            m_value.i = *(const int*)data;
        else if (type == VT_INT64)
            m_value.i64 = *(const long long*)data;
        else
            m_value.real = *(const double*)data;
    }
    m_type = (unsigned char)type;
    if (m_owner)
        m_owner->_setDirty();
    return true;
}

bool tIniEntry::_holds(tValueType type, const void* data, int length) const
{
    if (m_type != (unsigned char)type)
        return false;
    switch (type) {
    case VT_STRING:
    case VT_BINARY:
        return m_length == length &&
               (length == 0 || (data != nullptr && memcmp(m_value.data, data, (size_t)length) == 0));
    case VT_INT32:
        return m_value.i == *(const int*)data;
    case VT_INT64:
        return m_value.i64 == *(const long long*)data;
    default:
        // Bit for bit: -0.0 is no 0.0 in the file.
        return memcmp(&m_value.real, data, sizeof m_value.real) == 0;
    }
}

void tIniEntry::parseValue(char* text, int length, bool mayHoldReferences)
{
    _freeData();
    int number;
    if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
        char* inner = text + 1;
        int n = length - 2;
        if (mayHoldReferences && holdsByte(inner, n, '&'))
            n = tstrHtmlDecode(inner, n + 1, inner, n);
        inner[n] = 0;
        m_value.data = inner;
        m_length = n;
        m_type = VT_STRING;
    } else if (length > 0 && (isDigit(text[0]) || text[0] == '-') && parseInt32(text, length, &number)) {
        m_value.i = number;
        m_type = VT_INT32;
    } else if (hasPrefix(text, length, "hex:", 4)) {
        m_value.data = text + 4;
        m_length = parseHexList(text + 4, length - 4);
        m_type = VT_BINARY;
    } else if (hasPrefix(text, length, "real:", 5)) {
        m_value.real = parseReal(text + 5);
        m_type = VT_REAL;
    } else if (hasPrefix(text, length, "qword:", 6) &&
               ((m_value.i64 = parseInt64(text + 6)) != 0 || (length == 7 && text[6] == '0'))) {
        m_type = VT_INT64;
    } else {
        m_value.data = text;
        m_length = length;
        m_type = VT_STRING;
    }
}

bool tIniEntry::write(tIniOutput& out) const
{
    if (m_name == nullptr) {
        out.put("\r\n", 2);
        out.put(m_value.data, m_length);
        return true;
    }
    VORN_ASSERT_MSG(m_type != TYPE_UNSET, "tIniEntry::write: entry without a type");
    if (m_type == TYPE_UNSET)
        return false;
    out.put("\r\n", 2);
    appendName(out, m_name, false);
    out.put('=');
    _writeValue(out);
    return true;
}

void tIniEntry::_writeValue(tIniOutput& out) const
{
    static const char hexDigits[] = "0123456789abcdef";
    const char* data = m_value.data;
    int length = m_length;
    switch (m_type) {
    case VT_STRING: {
        out.put('"');
        if (copyPlain(out.room(length), data, length, '&') == length) {
            out.commit(length);
        } else {
            tstr encoded;
            tstrHtmlEncode(encoded, data, "\r\n", length);
            out.put(encoded.c_str(), encoded.length());
        }
        out.put('"');
        break;
    }
    case VT_BINARY: {
        out.put("hex:", 4);
        char* to = out.room(length * 3);
        for (int i = 0; i < length; ++i) {
            unsigned char byte = (unsigned char)data[i];
            *to++ = hexDigits[byte >> 4];
            *to++ = hexDigits[byte & 15];
            *to++ = ',';
        }
        out.commit(length > 0 ? length * 3 - 1 : 0);
        break;
    }
    case VT_INT32:
        appendDecimal(out, m_value.i);
        break;
    case VT_INT64:
        out.put("qword:", 6);
        appendDecimal(out, m_value.i64);
        break;
    case VT_REAL: {
        // "%g" writes an infinity as "inf", which reads back as no number;
        // a literal beyond the range of a double reads back as the infinity.
        char text[64];
        double real = m_value.real;
        if (real > DBL_MAX || real < -DBL_MAX)
            tstrcpy(text, sizeof text, real > 0 ? "1e+309" : "-1e+309");
        else
            tsprintf(text, sizeof text, "%g", real);
        out.put("real:", 5);
        out.put(text);
        break;
    }
    }
}

// ---------------------------------------------------------------- tIniKey

tIniKey::tIniKey(tIniTree* tree, tIniKey* parent, const char* name, int length)
    : m_parent(parent), m_tree(tree), m_entryCount(0), m_holes(0), m_cursorIndex(-1), m_cursorSlot(0),
      m_entriesIndexed(false), m_subkeysIndexed(false)
{
    m_name = name ? copyText(name, length) : nullptr;
}

tIniKey::~tIniKey()
{
    clear();
    freeText(m_name);
}

void tIniKey::_setDirty()
{
    if (m_tree)
        m_tree->m_dirty = true;
}

tIniKey* tIniKey::subkey(int index) const
{
    if (index < 0 || index >= (int)m_subkeys.size())
        return nullptr;
    return m_subkeys[index];
}

const tIniEntry* tIniKey::line(int index) const
{
    if (index < 0 || index >= (int)m_lines.size())
        return nullptr;
    return m_lines[index];
}

tIniKey* tIniKey::findPath(const char* path, bool create)
{
    if (path == nullptr || *path == 0)
        return this;
    tIniKey* key = this;
    bool creating = false;
    for (const char* p = path;;) {
        const char* separator = findSeparator(p);
        int length = separator ? (int)(separator - p) : (int)strlen(p);
        // Once a level was created, the levels below it cannot exist.
        tIniKey* next = creating ? nullptr : key->_findSubkey(p, length);
        if (next == nullptr) {
            if (!create)
                return nullptr;
            next = key->_addSubkey(p, length);
            creating = true;
        }
        key = next;
        if (separator == nullptr)
            return key;
        p = separator + 1;
    }
}

tIniKey* tIniKey::_findSubkey(const char* name, int length)
{
    if (!m_subkeysIndexed) {
        m_subkeyIndex.clear();
        for (tIniKey* key : m_subkeys) {
            key->m_hash = nameHash(key->m_name, (int)strlen(key->m_name));
            m_subkeyIndex.add(key);
        }
        m_subkeysIndexed = true;
    }
    return static_cast<tIniKey*>(m_subkeyIndex.find(name, length, nameHash(name, length)));
}

tIniKey* tIniKey::findSubkey(const char* name)
{
    VORN_ASSERT(name != nullptr);
    return name ? _findSubkey(name, (int)strlen(name)) : nullptr;
}

tIniKey* tIniKey::_addSubkey(const char* name, int length)
{
    tIniKey* key = VORN_COUNT(TC_TINIKEY, new tIniKey(m_tree, this, name, length));
    m_subkeys.push_back(key);
    if (m_subkeysIndexed) {
        key->m_hash = nameHash(key->m_name, length);
        m_subkeyIndex.add(key);
    }
    _setDirty();
    return key;
}

tIniKey* tIniKey::addSubkey(const char* name)
{
    VORN_ASSERT(name != nullptr);
    return _addSubkey(name ? name : "", name ? (int)strlen(name) : 0);
}

bool tIniKey::deleteSubkey(tIniKey* key)
{
    if (key == nullptr || key->m_parent != this)
        return false;
    for (size_t i = 0; i < m_subkeys.size(); ++i) {
        if (m_subkeys[i] != key)
            continue;
        m_subkeys.erase(m_subkeys.begin() + i);
        if (m_subkeysIndexed)
            m_subkeyIndex.remove(key);
        delete VORN_UNCOUNT(TC_TINIKEY, key);
        _setDirty();
        return true;
    }
    return false;
}

tIniEntry* tIniKey::_findEntry(const char* name, int length)
{
    if (!m_entriesIndexed) {
        m_entryIndex.clear();
        for (tIniEntry* entry : m_slots) {
            if (entry == nullptr)
                continue;
            entry->m_hash = nameHash(entry->m_name, (int)strlen(entry->m_name));
            m_entryIndex.add(entry);
        }
        m_entriesIndexed = true;
    }
    return static_cast<tIniEntry*>(m_entryIndex.find(name, length, nameHash(name, length)));
}

tIniEntry* tIniKey::findEntry(const char* name)
{
    VORN_ASSERT(name != nullptr);
    return name ? _findEntry(name, (int)strlen(name)) : nullptr;
}

// Entries are counted one by one although they live in the tree's blocks, so
// that an entry lost from its key shows as such; every entry is destroyed
// through _destroyEntry before its block goes.
tIniEntry* tIniKey::_newEntry(char* name, bool ownName)
{
    tIniEntry* entry = VORN_COUNT(TC_TINIENTRY, new (m_tree->_allocEntry()) tIniEntry(this));
    entry->m_name = name;
    if (ownName)
        entry->m_flags |= tIniEntry::EF_OWNS_NAME;
    return entry;
}

tIniEntry* tIniKey::_newLine(char* text, int length, bool ownText)
{
    tIniEntry* line = _newEntry(nullptr, false);
    line->m_value.data = text;
    line->m_length = length;
    if (ownText)
        line->m_flags |= tIniEntry::EF_OWNS_DATA;
    _appendLine(line);
    return line;
}

void tIniKey::_destroyEntry(tIniEntry* entry)
{
    VORN_UNCOUNT(TC_TINIENTRY, entry);
    entry->~tIniEntry();
    m_tree->_freeEntry(entry);
}

void tIniKey::_appendEntry(tIniEntry* entry)
{
    entry->m_slot = (int)m_slots.size();
    m_slots.push_back(entry);
    ++m_entryCount;
    if (m_entriesIndexed) {
        entry->m_hash = nameHash(entry->m_name, (int)strlen(entry->m_name));
        m_entryIndex.add(entry);
    }
}

void tIniKey::_appendLine(tIniEntry* line)
{
    line->m_slot = (int)m_slots.size();
    m_lines.push_back(line);
}

tIniEntry* tIniKey::getEntry(const char* name, bool create)
{
    VORN_ASSERT(name != nullptr);
    if (name == nullptr)
        return nullptr;
    int length = (int)strlen(name);
    tIniEntry* entry = _findEntry(name, length);
    if (create) {
        if (entry == nullptr) {
            entry = _newEntry(copyText(name, length), true);
            _appendEntry(entry);
        }
        _setDirty();
    }
    return entry;
}

bool tIniKey::deleteEntry(const char* name)
{
    tIniEntry* entry = findEntry(name);
    if (entry == nullptr)
        return false;
    m_entryIndex.remove(entry);
    int slot = entry->m_slot;
    m_slots[slot] = nullptr;
    ++m_holes;
    --m_entryCount;
    if (m_cursorIndex >= 0 && slot < m_cursorSlot)
        --m_cursorIndex;
    _destroyEntry(entry);
    _setDirty();
    // Compacting only once the holes outnumber the entries keeps deleting
    // constant in the mean.
    if (m_holes > m_entryCount && m_holes > 16)
        _compact();
    return true;
}

// Closes the holes left by deleted entries. A kept line written before slot
// p is written afterwards before the entry that then takes p's place, which
// keeps every line where it was relative to its neighbours.
void tIniKey::_compact()
{
    int live = 0;
    size_t line = 0;
    for (int slot = 0; slot < (int)m_slots.size(); ++slot) {
        while (line < m_lines.size() && m_lines[line]->m_slot <= slot)
            m_lines[line++]->m_slot = live;
        if (m_slots[slot] != nullptr) {
            m_slots[slot]->m_slot = live;
            m_slots[live++] = m_slots[slot];
        }
    }
    while (line < m_lines.size())
        m_lines[line++]->m_slot = live;
    m_slots.resize(live);
    m_holes = 0;
    m_cursorIndex = -1;
}

tIniEntry* tIniKey::entry(int index)
{
    if (index < 0 || index >= m_entryCount)
        return nullptr;
    if (m_holes > 0 && m_cursorIndex >= 0 && (index == m_cursorIndex || index == m_cursorIndex + 1)) {
        // Next to where the last call was: step over the holes from there.
        int slot = m_cursorSlot;
        while (m_slots[slot] == nullptr)
            ++slot;
        if (index == m_cursorIndex + 1)
            for (++slot; m_slots[slot] == nullptr;)
                ++slot;
        m_cursorIndex = index;
        m_cursorSlot = slot;
        return m_slots[slot];
    }
    if (m_holes > 0)
        _compact();
    m_cursorIndex = index;
    m_cursorSlot = index;
    return m_slots[index];
}

void tIniKey::addLine(const char* text)
{
    VORN_ASSERT(text != nullptr);
    int length = text ? (int)strlen(text) : 0;
    _newLine(copyText(text ? text : "", length), length, true);
    _setDirty();
}

void tIniKey::clear()
{
    for (tIniEntry* entry : m_slots)
        if (entry != nullptr)
            _destroyEntry(entry);
    for (tIniEntry* line : m_lines)
        _destroyEntry(line);
    for (tIniKey* key : m_subkeys)
        delete VORN_UNCOUNT(TC_TINIKEY, key);
    m_slots.clear();
    m_lines.clear();
    m_subkeys.clear();
    m_entryIndex.clear();
    m_subkeyIndex.clear();
    m_entryCount = m_holes = 0;
    m_cursorIndex = -1;
    _setDirty();
}

// ---- Typed reads and writes.

bool tIniKey::getInt(const char* name, int* out, int defaultValue)
{
    tIniEntry* entry = findEntry(name);
    bool found = entry && entry->m_type == VT_INT32;
    *out = found ? entry->m_value.i : defaultValue;
    return found;
}

bool tIniKey::getInt64(const char* name, long long* out, long long defaultValue)
{
    tIniEntry* entry = findEntry(name);
    bool found = entry && entry->m_type == VT_INT64;
    *out = found ? entry->m_value.i64 : defaultValue;
    return found;
}

bool tIniKey::getReal(const char* name, double* out, double defaultValue)
{
    tIniEntry* entry = findEntry(name);
    bool found = entry && entry->m_type == VT_REAL;
    *out = found ? entry->m_value.real : defaultValue;
    return found;
}

bool tIniKey::getString(const char* name, char* buffer, int size, const char* defaultText)
{
    VORN_ASSERT(buffer != nullptr && size > 0);
    if (buffer == nullptr || size <= 0)
        return false;
    if (defaultText == nullptr)
        defaultText = "";
    VORN_ASSERT((int)strlen(defaultText) < size);
    tIniEntry* entry = findEntry(name);
    if (entry && entry->m_type == VT_STRING && entry->length() + 1 <= size) {
        memcpy(buffer, entry->text(), entry->length() + 1);
        return true;
    }
    tstrcpy(buffer, size, defaultText);
    return false;
}

bool tIniKey::getString(const char* name, tstr& out, const char* defaultText, char separator)
{
    tIniEntry* entry = findEntry(name);
    if (entry == nullptr || entry->m_type != VT_STRING) {
        out.assign(defaultText ? defaultText : "");
        return false;
    }
    int length = entry->length();
    out.assign(entry->text(), length);
    if (separator != '\t' && length > 0) {
        char* text = out.buffer();
        for (int i = 0; i < length; ++i)
            if (text[i] == '\t')
                text[i] = separator;
    }
    return true;
}

bool tIniKey::getBinary(const char* name, void* buffer, int size, int* lengthOut)
{
    tIniEntry* entry = findEntry(name);
    if (lengthOut)
        *lengthOut = 0;
    if (entry == nullptr || entry->m_type != VT_BINARY)
        return false;
    int length = entry->length();
    if (lengthOut) {
        *lengthOut = length;
        memcpy(buffer, entry->text(), length < size ? length : size);
        return true;
    }
    if (length != size)
        return false;
    memcpy(buffer, entry->text(), length);
    return true;
}

bool tIniKey::getBinary(const char* name, unsigned char** array, int* lengthOut)
{
    tIniEntry* entry = findEntry(name);
    *array = nullptr;
    if (lengthOut)
        *lengthOut = 0;
    if (entry == nullptr || entry->m_type != VT_BINARY)
        return false;
    int length = entry->length();
    *array = VORN_COUNT(TC_BYTE_ARRAY, new unsigned char[length > 0 ? length : 1]);
    memcpy(*array, entry->text(), length);
    if (lengthOut)
        *lengthOut = length;
    return true;
}

bool tIniKey::setString(const char* name, const char* text)
{
    return setString(name, text, -1);
}

bool tIniKey::setString(const char* name, const char* text, int length)
{
    if (length < 0)
        length = text ? (int)strlen(text) : 0;
    return _store(name, VT_STRING, text, length);
}

bool tIniKey::setInt(const char* name, int value)
{
    return _store(name, VT_INT32, &value, sizeof value);
}

bool tIniKey::setInt64(const char* name, long long value)
{
    return _store(name, VT_INT64, &value, sizeof value);
}

bool tIniKey::setReal(const char* name, double value)
{
    return _store(name, VT_REAL, &value, sizeof value);
}

bool tIniKey::setBinary(const char* name, const void* bytes, int length)
{
    VORN_ASSERT(length >= 0);
    return length >= 0 && _store(name, VT_BINARY, bytes, length);
}

// A value that is there already leaves the tree as it was: a run that finds
// everything unchanged then has no file to write.
bool tIniKey::_store(const char* name, tValueType type, const void* data, int length)
{
    tIniEntry* entry = name != nullptr ? findEntry(name) : nullptr;
    if (entry != nullptr && entry->_holds(type, data, length))
        return true;
    entry = getEntry(name, true);
    return entry && entry->setValue(type, data, length, true);
}

bool tIniKey::compareEntry(tIniKey* a, tIniKey* b, const char* nameA, const char* nameB)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    tIniEntry* x = a->findEntry(nameA);
    tIniEntry* y = b->findEntry(nameB ? nameB : nameA);
    if (x == nullptr || y == nullptr)
        return x == y;
    if (x->m_type != y->m_type)
        return false;
    switch (x->m_type) {
    case VT_STRING:
    case VT_BINARY:
        return x->length() == y->length() && memcmp(x->text(), y->text(), x->length()) == 0;
    case VT_INT32:
        return x->m_value.i == y->m_value.i;
    case VT_INT64:
        return x->m_value.i64 == y->m_value.i64;
    case VT_REAL:
        return !(x->m_value.real < y->m_value.real) && !(x->m_value.real > y->m_value.real);
    }
    return true; // both without a type
}

bool tIniKey::copyEntry(tIniKey* destination, tIniKey* source, const char* name, const char* destinationName)
{
    if (destination == nullptr || source == nullptr)
        return false;
    tIniEntry* from = source->findEntry(name);
    if (from == nullptr || from->m_type == tIniEntry::TYPE_UNSET)
        return false;
    tIniEntry* to = destination->getEntry(destinationName ? destinationName : name, true);
    if (to == nullptr)
        return false;
    tValueType type = from->type();
    if (type == VT_STRING || type == VT_BINARY)
        return to->setValue(type, from->text(), from->length(), true);
    return to->setValue(type, &from->m_value, 0, true);
}

// ---- Writing.

void tIniKey::_write(tIniOutput& out, tIniOutput& header) const
{
    size_t mark = header.size();
    if (m_name != nullptr) {
        // A top-level key without a name is quoted: "[]" is the root.
        bool topLevel = m_parent->m_parent == nullptr;
        if (!topLevel)
            header.put('\\');
        appendName(header, m_name, true, topLevel);
        out.put("\r\n\r\n[", 5);
        out.put(header.text(), header.size());
        out.put(']');
        out.endLine();
    }
    // Kept lines go before the entry of their position, the rest at the end.
    size_t line = 0;
    for (int slot = 0; slot < (int)m_slots.size(); ++slot) {
        for (; line < m_lines.size() && m_lines[line]->m_slot <= slot; ++line) {
            m_lines[line]->write(out);
            out.endLine();
        }
        if (m_slots[slot] != nullptr) {
            m_slots[slot]->write(out);
            out.endLine();
        }
    }
    for (; line < m_lines.size(); ++line) {
        m_lines[line]->write(out);
        out.endLine();
    }
    for (size_t i = 0; i < m_subkeys.size() && !out.failed; ++i)
        m_subkeys[i]->_write(out, header);
    header.truncate(mark);
}

// ---------------------------------------------------------------- tIniTree

tIniTree::tIniTree(const char* path)
    : m_valid(false), m_dirty(false), m_unicode(false), m_root(nullptr), m_text(nullptr),
      m_path(tstrdup(path)), m_blockNext(nullptr), m_blockEnd(nullptr), m_freeEntries(nullptr)
{
    m_root = VORN_COUNT(TC_TINIKEY, new tIniKey(this, nullptr, nullptr, 0));
    load(nullptr);
}

tIniTree::~tIniTree()
{
    flush();
    delete VORN_UNCOUNT(TC_TINIKEY, m_root);
    freeText(m_text);
    tstrfree(m_path);
    for (char* block : m_blocks)
        delete[] block;
}

void* tIniTree::_allocEntry()
{
    if (m_freeEntries != nullptr) {
        void* entry = m_freeEntries;
        m_freeEntries = *(void**)entry;
        return entry;
    }
    if (m_blockNext == m_blockEnd) {
        // A block is the tree's storage, like its vectors, and is not
        // counted: the entries made in it are (tIniKey::_newEntry).
        const size_t count = 512;
        char* block = new char[count * sizeof(tIniEntry)];
        m_blocks.push_back(block);
        m_blockNext = block;
        m_blockEnd = block + count * sizeof(tIniEntry);
    }
    void* entry = m_blockNext;
    m_blockNext += sizeof(tIniEntry);
    return entry;
}

// A freed entry keeps the next free one in its first bytes.
void tIniTree::_freeEntry(void* entry)
{
    *(void**)entry = m_freeEntries;
    m_freeEntries = entry;
}

void tIniTree::_empty()
{
    m_root->clear();
    freeText(m_text);
    m_text = nullptr;
}

void tIniTree::load(const char* path)
{
    if (path != nullptr && path != m_path)
        tstrset(m_path, path);
    _empty();
    m_unicode = false;
    m_valid = m_path == nullptr || _readFile(m_path);
    m_dirty = false;
}

// Reads and parses the file; false when it exists but cannot be read whole.
bool tIniTree::_readFile(const char* path)
{
    tFileHandle file;
    bool unicode;
    if (!tfileOpenRead(path, file.put(), &unicode)) {
        DWORD attributes = GetFileAttributesA(path);
        DWORD error = GetLastError();
        if (attributes != INVALID_FILE_ATTRIBUTES ||
            (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
            tAssert::trace(TL_ERR, "tIniTree::load: cannot open \"%s\"; it will not be overwritten", path);
            return false;
        }
        // A crash while the file was replaced by renames left only the old
        // version, under the backup name: that is the file's content.
        tstr backup;
        tfileBackupName(path, backup);
        if (GetFileAttributesA(backup) == INVALID_FILE_ATTRIBUTES ||
            !tfileOpenRead(backup, file.put(), &unicode))
            return true; // a new file, created when the tree is saved
        tAssert::trace(TL_ERR, "tIniTree::load: \"%s\" is missing; reading \"%s\"", path, backup.c_str());
    }
    DWORD size = 0;
    bool readable = tfileWholeSize(file.get(), path, &size);
    int count = 0;
    char* text = nullptr;
    if (readable) {
        // Room for a terminator, and for the in-place UTF-16 conversion.
        text = VORN_COUNT(TC_XCHAR_ARRAY, new char[size + 2]);
        int read = 0;
        while (readable && count < (int)size &&
               (readable = tfileRead(file.get(), text + count, (int)size - count, &read)) && read > 0)
            count += read;
    }
    file.reset();
    if (!readable) {
        freeText(text);
        tAssert::trace(TL_ERR, "tIniTree::load: cannot read \"%s\"; it will not be overwritten", path);
        return false;
    }
    bool whole = true;
    const char* problem = nullptr;
    // Zero bytes at the end are padding (a file extended but never written,
    // after a crash): nothing is lost without them. Text after a zero byte
    // cannot be kept, as the tree's texts end at zero bytes.
    int length = count;
    if (unicode) {
        while (length >= 2 && text[length - 1] == 0 && text[length - 2] == 0)
            length -= 2;
        if (length % 2 != 0) {
            problem = "an odd number of bytes in UTF-16";
            --length;
        }
        for (int i = 0; i < length && problem == nullptr; i += 2)
            if (text[i] == 0 && text[i + 1] == 0)
                problem = "a zero character";
        text[length] = text[length + 1] = 0;
        length = twcstombsInPlace(text, length / 2);
    } else {
        while (length > 0 && text[length - 1] == 0)
            --length;
        text[length] = 0;
        if (count >= 2 && (unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF)
            problem = "big-endian UTF-16";
    }
    m_text = text;
    m_unicode = unicode;
    bool zeroByte = false;
    if (!_parse(text, length, &zeroByte))
        problem = "sections nested too deep";
    else if (zeroByte && problem == nullptr)
        problem = "a zero byte";
    if (problem != nullptr) {
        whole = false;
        tAssert::trace(TL_ERR, "tIniTree::load: \"%s\" holds %s; it will not be overwritten", path, problem);
    }
    return whole;
}

bool tIniTree::parse(char* text, int length)
{
    bool zeroByte;
    return _parse(text, length, &zeroByte);
}

// Text after a zero byte cannot be kept, as the tree's texts end at zero
// bytes: the parse stops there and says so in `*zeroByte`.
bool tIniTree::_parse(char* text, int length, bool* zeroByte)
{
    // What the file holds is no change to it.
    bool dirty = m_dirty;
    bool whole = true;
    tIniKey* key = m_root;
    char* end = text + length;
    *zeroByte = false;
    for (char* p = text; p < end;) {
        char *equal, *reference;
        char* lineEnd = findLineEnd(p, end, &equal, &reference);
        char* next = lineEnd + 1;
        if (lineEnd == end || *lineEnd == 0) {
            *zeroByte = lineEnd != end;
            next = end;
        }
        char* e = lineEnd;
        if (e > p && e[-1] == '\r')
            --e;
        while (p < e && isBlank(*p))
            ++p;
        while (e > p && isBlank(e[-1]))
            --e;
        int n = (int)(e - p);
        if (n > 0) {
            *e = 0;
            if (p[0] == '[' && p[n - 1] == ']') {
                p[n - 1] = 0;
                key = _selectSection(p + 1, n - 2);
                if (key == nullptr) {
                    whole = false;
                    key = m_root;
                }
            } else if (p[0] == ';' || equal == nullptr) {
                key->_newLine(p, n, false);
            } else {
                char* nameEnd = equal;
                while (nameEnd > p && isBlank(nameEnd[-1]))
                    --nameEnd;
                char* value = equal + 1;
                while (value < e && isBlank(*value))
                    ++value;
                int nameLength = readName(p, (int)(nameEnd - p));
                p[nameLength] = 0;
                tIniEntry* entry = key->_newEntry(p, false);
                entry->parseValue(value, (int)(e - value), reference != nullptr);
                key->_appendEntry(entry);
            }
        }
        p = next;
    }
    m_dirty = dirty;
    return whole;
}

// The key of a section header's path (without brackets, zero-terminated),
// created as needed; null when it is nested deeper than a tree may be.
tIniKey* tIniTree::_selectSection(char* path, int length)
{
    if (length == 0)
        return m_root;
    tIniKey* key = m_root;
    bool creating = false;
    int depth = 0;
    for (char* p = path;;) {
        char* separator = (char*)findSeparator(p);
        if (++depth > MAX_SECTION_DEPTH)
            return nullptr;
        int n = readName(p, separator ? (int)(separator - p) : (int)strlen(p));
        tIniKey* next = creating ? nullptr : key->_findSubkey(p, n);
        if (next == nullptr) {
            next = key->_addSubkey(p, n);
            creating = true;
        }
        key = next;
        if (separator == nullptr)
            return key;
        p = separator + 1;
    }
}

void tIniTree::format(std::string& out) const
{
    tIniOutput output, header;
    m_root->_write(output, header);
    output.put("\r\n\r\n", 4);
    out.append(output.text(), output.size());
}

bool tIniTree::save(const char* path)
{
    const char* target = path ? path : m_path;
    if (target == nullptr)
        return false;
    if (!m_valid && m_path != nullptr && TINI_sameName(target, m_path))
        return false; // never over a file that could not be read
    return _writeFile(target);
}

// Writes the tree beside `path` and moves it over `path` once it is complete
// and flushed to the disk: a crash, a full disk or a failed write leaves the
// old file as it was.
bool tIniTree::_writeFile(const char* path) const
{
    tstr temporary;
    tIniOutput output;
    if (!tfileCreateReplacement(path, temporary, output.file.put(), m_unicode))
        return false;
    output.unicode = m_unicode;
    tIniOutput header;
    m_root->_write(output, header);
    output.put("\r\n\r\n", 4);
    output.flush();
    bool written = !output.failed && FlushFileBuffers(output.file.get());
    written = output.file.close() && written; // a failed close may be a lost write
    if (written && treplaceFile(temporary, path))
        return true;
    DeleteFileA(temporary);
    return false;
}

bool tIniTree::flush()
{
    if (!m_valid || !m_dirty)
        return true;
    if (!save(nullptr))
        return false;
    m_dirty = false;
    return true;
}

tIniEntry* tIniTree::getEntry(const char* section, const char* name, bool create)
{
    tIniKey* key = m_root->findPath(section, create);
    return key ? key->getEntry(name, create) : nullptr;
}

// ---------------------------------------------------------------- tIniLineFile

namespace {

// The components of a section path, each read as the parser reads a header's.
void sectionComponents(const char* path, std::vector<std::string>& out)
{
    out.clear();
    if (path == nullptr || *path == 0)
        return;
    for (const char* p = path;;) {
        const char* separator = findSeparator(p);
        std::string component(p, separator ? (size_t)(separator - p) : strlen(p));
        component.resize(readName(&component[0], (int)component.size()));
        out.push_back(component);
        if (separator == nullptr)
            return;
        p = separator + 1;
    }
}

bool sameSection(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameName(a[i].c_str(), (int)a[i].size(), b[i].c_str(), (int)b[i].size()))
            return false;
    return true;
}

} // namespace

tIniLineFile::tIniLineFile() : m_path(nullptr), m_unicode(false), m_header(0)
{
}

tIniLineFile::~tIniLineFile()
{
    tstrfree(m_path);
}

bool tIniLineFile::load(const char* path)
{
    m_bytes.clear();
    m_unicode = false;
    m_header = 0;
    tstrset(m_path, path);
    if (path == nullptr)
        return false;
    tFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD size = 0;
    bool read = tfileWholeSize(file.get(), path, &size);
    if (read) {
        m_bytes.resize(size);
        int count = 0;
        for (int got = 0; read && count < (int)size; count += got)
            read = tfileRead(file.get(), &m_bytes[count], (int)size - count, &got) && got > 0;
    }
    file.reset();
    if (!read) {
        m_bytes.clear();
        return false;
    }
    if (size >= 2 && (unsigned char)m_bytes[0] == 0xFE && (unsigned char)m_bytes[1] == 0xFF) {
        tAssert::trace(TL_ERR, "tIniLineFile::load: \"%s\" is big-endian UTF-16", path);
        m_bytes.clear();
        return false;
    }
    if (size >= 2 && (unsigned char)m_bytes[0] == 0xFF && (unsigned char)m_bytes[1] == 0xFE) {
        m_unicode = true;
        m_header = 2;
    }
    return true;
}

size_t tIniLineFile::_units() const
{
    size_t bytes = m_bytes.size() - m_header;
    return m_unicode ? bytes / 2 : bytes;
}

unsigned tIniLineFile::_unit(size_t index) const
{
    if (!m_unicode)
        return (unsigned char)m_bytes[index];
    size_t at = m_header + 2 * index;
    return (unsigned char)m_bytes[at] | ((unsigned)(unsigned char)m_bytes[at + 1] << 8);
}

size_t tIniLineFile::_offset(size_t unit) const
{
    return m_unicode ? m_header + 2 * unit : unit;
}

// Walks the lines as the parser does: cut at LF, a CR before it dropped,
// blanks trimmed, empty lines skipped, headers, kept lines and entries.
bool tIniLineFile::_find(const char* section, const char* name, Place* place) const
{
    if (name == nullptr)
        return false;
    std::vector<std::string> wanted, header;
    sectionComponents(section, wanted);
    bool inSection = wanted.empty();
    size_t count = _units();
    std::string text;
    for (size_t start = 0; start < count;) {
        size_t lineFeed = start;
        while (lineFeed < count && _unit(lineFeed) != '\n')
            ++lineFeed;
        size_t next = lineFeed < count ? lineFeed + 1 : count;
        size_t s = start, e = lineFeed;
        if (e > s && _unit(e - 1) == '\r')
            --e;
        while (s < e && (_unit(s) == ' ' || _unit(s) == '\t'))
            ++s;
        while (e > s && (_unit(e - 1) == ' ' || _unit(e - 1) == '\t'))
            --e;
        // One character per unit, so that positions in the text are units;
        // a UTF-16 unit outside ASCII stands as a byte no name holds.
        text.clear();
        for (size_t i = s; i < e; ++i) {
            unsigned unit = _unit(i);
            text += (char)(m_unicode && unit >= 0x80 ? 0x7F : unit);
        }
        size_t equal;
        if (text.empty()) {
            // nothing
        } else if (text[0] == '[' && text[text.size() - 1] == ']') {
            sectionComponents(text.substr(1, text.size() - 2).c_str(), header);
            inSection = sameSection(header, wanted);
        } else if (inSection && text[0] != ';' && (equal = text.find('=')) != std::string::npos) {
            size_t nameEnd = equal;
            while (nameEnd > 0 && isBlank(text[nameEnd - 1]))
                --nameEnd;
            std::string entry = text.substr(0, nameEnd);
            entry.resize(readName(&entry[0], (int)entry.size()));
            if (TINI_sameName(entry.c_str(), name)) {
                size_t value = equal + 1;
                while (value < text.size() && isBlank(text[value]))
                    ++value;
                place->lineStart = start;
                place->next = next;
                place->valueStart = s + value;
                place->valueEnd = e;
                place->bodyStart = place->valueStart;
                place->bodyEnd = place->valueEnd;
                if (e - (s + value) >= 2 && text[value] == '"' && text[text.size() - 1] == '"') {
                    ++place->bodyStart;
                    --place->bodyEnd;
                }
                return true;
            }
        }
        start = next;
    }
    return false;
}

// The text in the file's encoding; false when UTF-16 cannot carry it.
bool tIniLineFile::_encode(const char* text, std::string& out) const
{
    out.clear();
    int length = (int)strlen(text);
    if (!m_unicode) {
        out.assign(text, length);
        return true;
    }
    std::vector<wchar_t> wide(length + 1);
    int units = tmbstowcs(&wide[0], length + 1, text, length);
    // Converted back, it must be the same text.
    std::vector<char> back(2 * units + 2);
    int bytes = twcstombs(&back[0], (int)back.size(), &wide[0], units);
    if (bytes != length || memcmp(&back[0], text, length) != 0)
        return false;
    for (int i = 0; i < units; ++i) {
        out += (char)(wide[i] & 0xFF);
        out += (char)((unsigned)wide[i] >> 8);
    }
    return true;
}

bool tIniLineFile::getRaw(const char* section, const char* name, tstr& raw) const
{
    raw.assign("");
    Place place;
    if (!_find(section, name, &place))
        return false;
    size_t begin = _offset(place.valueStart), end = _offset(place.valueEnd);
    if (!m_unicode) {
        raw.assign(m_bytes.data() + begin, (int)(end - begin));
        return true;
    }
    std::vector<wchar_t> wide;
    for (size_t i = place.valueStart; i < place.valueEnd; ++i)
        wide.push_back((wchar_t)_unit(i));
    raw.assign(wide.empty() ? L"" : &wide[0], (int)wide.size());
    return true;
}

bool tIniLineFile::insertBeforeValue(const char* section, const char* name, const char* text)
{
    Place place;
    std::string encoded;
    if (text == nullptr || !_find(section, name, &place) || !_encode(text, encoded))
        return false;
    m_bytes.insert(_offset(place.bodyStart), encoded);
    return true;
}

bool tIniLineFile::removeFromValue(const char* section, const char* name, const char* text)
{
    Place place;
    std::string encoded;
    if (text == nullptr || !_find(section, name, &place) || !_encode(text, encoded))
        return false;
    size_t at = _offset(place.bodyStart);
    if (_offset(place.bodyEnd) - at < encoded.size() || m_bytes.compare(at, encoded.size(), encoded) != 0)
        return false;
    m_bytes.erase(at, encoded.size());
    return true;
}

bool tIniLineFile::deleteEntry(const char* section, const char* name)
{
    Place place;
    if (!_find(section, name, &place))
        return false;
    size_t begin = _offset(place.lineStart);
    m_bytes.erase(begin, _offset(place.next) - begin);
    return true;
}

bool tIniLineFile::save()
{
    if (m_path == nullptr)
        return false;
    tstr temporary;
    tFileHandle file;
    // The bytes go as they are: the mark is among them.
    if (!tfileCreateReplacement(m_path, temporary, file.put(), false))
        return false;
    DWORD written = 0;
    bool ok = (m_bytes.empty() ||
               (WriteFile(file.get(), m_bytes.data(), (DWORD)m_bytes.size(), &written, nullptr) &&
                written == (DWORD)m_bytes.size())) &&
              FlushFileBuffers(file.get());
    ok = file.close() && ok; // closed before the move; a failed close may be a lost write
    if (ok && treplaceFile(temporary, m_path))
        return true;
    DeleteFileA(temporary);
    return false;
}
