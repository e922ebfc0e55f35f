// Command-line parser: searching the line, blanking what was recognised.
//
// Every walk over the line stops at its terminator; nothing here looks past
// it, whatever the line holds (open quotes, a lone prefix or separator at the
// end, bytes above 127).
#include "tcmdline.h"

#include "t_assert.h"
#include "t_string.h"

#include <ctype.h>
#include <string.h>

namespace {

// Longest option name the parser takes, mark included.
const int MAX_SPEC = 79;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// strchr finds the terminator too, so 0 is tested apart: the end of the line
// is never a prefix or a separator.
bool isOneOf(const char* set, char c)
{
    return c != 0 && strchr(set, c) != nullptr;
}

// Through unsigned char: a byte above 127 is a negative char, which the
// character-type functions must not get.
bool isAlphaNumeric(char c)
{
    return isalnum((unsigned char)c) != 0;
}

// Silent bounded copy of `length` bytes with a terminator (see the header).
void copyOut(char* out, int size, const char* text, int length)
{
    if (length > size - 1)
        length = size - 1;
    memcpy(out, text, (size_t)length);
    out[length] = 0;
}

void copyDefault(char* out, int size, const char* defaultValue)
{
    if (defaultValue == nullptr)
        defaultValue = "";
    copyOut(out, size, defaultValue, (int)strlen(defaultValue));
}

// An out-buffer that can take at least the terminator.
bool isOutBuffer(char* out, int size)
{
    return size > 0 && tisWritable(out, (size_t)size);
}

}  // namespace

tCmdLine::tCmdLine(const char* prefixes, const char* separators, char abbrevMark)
    : m_scan(nullptr), m_rest(nullptr), m_prefixes(prefixes), m_separators(separators),
      m_abbrevMark(abbrevMark), m_error(false), m_leftovers(nullptr)
{
    bool readable = tisText(prefixes);
    VORN_ASSERT_MSG(readable, "tCmdLine: no prefixes");
    if (!readable)
        m_prefixes = "";
    readable = tisText(separators);
    VORN_ASSERT_MSG(readable, "tCmdLine: no separators");
    if (!readable)
        m_separators = "";
}

tCmdLine::~tCmdLine()
{
    clear();
}

void tCmdLine::set(const char* text)
{
    bool readable = tisText(text);
    VORN_ASSERT_MSG(readable, "tCmdLine::set: no command line");
    clear();
    if (!readable)
        text = "";
    m_scan = tstrdup(text);
    m_rest = tstrdup(text);
}

void tCmdLine::clear()
{
    tstrfree(m_scan);
    tstrfree(m_rest);
    tstrfree(m_leftovers);
    m_scan = nullptr;
    m_rest = nullptr;
    m_leftovers = nullptr;
    m_error = false;
}

bool tCmdLine::_isSeparator(char c) const
{
    return isOneOf(m_separators, c);
}

bool tCmdLine::_isPrefix(char c) const
{
    return isOneOf(m_prefixes, c);
}

// Finds the first occurrence of the option in m_scan, trying the prefixes in
// their order. Gives the offset of its prefix and the length of the name as
// written, prefix included.
bool tCmdLine::_find(const char* spec, int* start, int* length) const
{
    bool readable = tisText(spec);
    VORN_ASSERT_MSG(readable, "tCmdLine: no option name");
    if (!readable || m_scan == nullptr)
        return false;

    // The name with room for a prefix in front: needle = prefix + mandatory part.
    char needle[1 + MAX_SPEC + 1];
    char* name = needle + 1;
    tstrcpy(name, MAX_SPEC + 1, spec);
    const char* optional = "";
    char* mark = m_abbrevMark != 0 ? strchr(name, m_abbrevMark) : nullptr;
    if (mark != nullptr) {
        *mark = 0;
        optional = mark + 1;
    }
    // An empty mandatory part would take any lone prefix for the option.
    VORN_ASSERT_MSG(name[0] != 0, "tCmdLine: option name without a mandatory part");
    if (name[0] == 0)
        return false;

    int needleLength = 1 + (int)strlen(name);
    for (const char* prefix = m_prefixes; *prefix != 0; ++prefix) {
        needle[0] = *prefix;
        for (const char* hit = strstr(m_scan, needle); hit != nullptr; hit = strstr(hit + 1, needle)) {
            const char* end = hit + needleLength;
            for (const char* o = optional; *o != 0 && *end == *o; ++o)
                ++end;
            // /logonx is another word, not an abbreviation of "l.ogon".
            if (isAlphaNumeric(*end))
                continue;
            *start = (int)(hit - m_scan);
            *length = (int)(end - hit);
            return true;
        }
    }
    return false;
}

// The end (exclusive) of the token that starts at `start`: after the closing
// quote of a quoted token, else at the next blank or the end of the line. A
// quote that is never closed runs to the end of the line.
int tCmdLine::_tokenEnd(int start, bool* unterminated) const
{
    *unterminated = false;
    const char* token = m_scan + start;
    if (*token == '"') {
        const char* close = strchr(token + 1, '"');
        if (close == nullptr) {
            *unterminated = true;
            return start + (int)strlen(token);
        }
        return (int)(close - m_scan) + 1;
    }
    int end = start;
    while (m_scan[end] != 0 && !isBlank(m_scan[end]))
        ++end;
    return end;
}

// Skips an option word that starts with a prefix at `start`: its name up to
// a blank or a separator, and after a separator its value token.
int tCmdLine::_skipOption(int start) const
{
    int p = start + 1;
    while (m_scan[p] != 0 && !isBlank(m_scan[p]) && !_isSeparator(m_scan[p]))
        ++p;
    if (_isSeparator(m_scan[p])) {
        bool unterminated;
        p = _tokenEnd(p + 1, &unterminated);
    }
    return p;
}

void tCmdLine::_blank(int start, int end)
{
    memset(m_rest + start, ' ', (size_t)(end - start));
}

int tCmdLine::flag(const char* spec)
{
    int start, length;
    if (!_find(spec, &start, &length))
        return 0;
    int end = start + length;
    char next = m_scan[end];
    if (next == 0 || isBlank(next)) {
        _blank(start, end);
        return 1;
    }
    if (next == '+') {
        _blank(start, end + 1);
        return 1;
    }
    if (next == '-') {
        _blank(start, end + 1);
        return -1;
    }
    // A value nobody asked for: the option stays over and is reported.
    if (_isSeparator(next))
        return 1;
    m_error = true;
    return 0;
}

void tCmdLine::boolOption(const char* spec, bool* out, bool absentValue, bool offValue)
{
    bool writable = tisWritable(out, sizeof *out);
    VORN_ASSERT(writable);
    int given = flag(spec);
    if (!writable)
        return;
    if (given == 0)
        *out = absentValue;
    else if (given < 0)
        *out = offValue;
    else
        *out = !offValue;
}

bool tCmdLine::value(const char* spec, char* out, int size, const char* defaultValue)
{
    bool writable = isOutBuffer(out, size);
    VORN_ASSERT_MSG(writable, "tCmdLine::value: no room for the value");
    if (!writable)
        return false;
    int start, length;
    if (!_find(spec, &start, &length) || !_isSeparator(m_scan[start + length])) {
        copyDefault(out, size, defaultValue);
        return false;
    }
    int token = start + length + 1;
    bool unterminated;
    int end = _tokenEnd(token, &unterminated);
    if (unterminated) {
        // Left in m_rest, so that the caller shows what was wrong.
        m_error = true;
        copyDefault(out, size, defaultValue);
        return false;
    }
    if (m_scan[token] == '"')
        copyOut(out, size, m_scan + token + 1, end - token - 2);
    else
        copyOut(out, size, m_scan + token, end - token);
    _blank(start, end);
    return true;
}

bool tCmdLine::positional(int index, char* out, int size, const char* defaultValue)
{
    bool writable = isOutBuffer(out, size);
    VORN_ASSERT_MSG(writable, "tCmdLine::positional: no room for the argument");
    VORN_ASSERT_MSG(index >= 1, "tCmdLine::positional: arguments count from 1");
    if (!writable)
        return false;

    int count = 0;
    int p = 0;
    while (m_scan != nullptr) {
        while (isBlank(m_scan[p]))
            ++p;
        if (m_scan[p] == 0)
            break;
        if (_isPrefix(m_scan[p])) {
            p = _skipOption(p);
            continue;
        }
        bool unterminated;
        int end = _tokenEnd(p, &unterminated);
        if (++count == index) {
            if (unterminated) {
                m_error = true;
                break;
            }
            if (m_scan[p] == '"')
                copyOut(out, size, m_scan + p + 1, end - p - 2);
            else
                copyOut(out, size, m_scan + p, end - p);
            _blank(p, end);
            return true;
        }
        p = end;
    }
    copyDefault(out, size, defaultValue);
    return false;
}

// Rebuilds m_leftovers from m_rest: no leading or trailing blanks, one blank
// between words. m_rest keeps its offsets, so queries made afterwards still
// blank the right text. True when a word is left.
bool tCmdLine::_compact()
{
    tstrfree(m_leftovers);
    m_leftovers = tstrdup(m_rest != nullptr ? m_rest : "");
    char* write = m_leftovers;
    const char* read = m_leftovers;
    for (;;) {
        while (isBlank(*read))
            ++read;
        if (*read == 0)
            break;
        if (write != m_leftovers)
            *write++ = ' ';
        while (*read != 0 && !isBlank(*read))
            *write++ = *read++;
    }
    *write = 0;
    return write != m_leftovers;
}

bool tCmdLine::hasLeftovers()
{
    if (_compact())
        m_error = true;
    return m_error;
}

const char* tCmdLine::leftovers()
{
    VORN_ASSERT_MSG(m_error, "tCmdLine::leftovers: the command line had no error");
    _compact();
    return m_leftovers;
}
