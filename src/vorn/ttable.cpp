// tTable: rows and cells of a text file, read whole and written back whole.
#include "ttable.h"

#include "t_assert.h"
#include "t_file.h"

#include <ctype.h>
#include <string.h>

#include <utility>

namespace {

const char CELL_SPECIALS[] = "\t\r\n";
// A whole row keeps its TABs: they are the separators.
const char ROW_SPECIALS[] = "\r\n";
// A table is never written larger than it could be read back.
const DWORD MAX_FILE_SIZE = TFILE_MAX_WHOLE_READ;

// The cell `column` of `row`: where it starts and how long it is. False when
// the row has fewer than `column` separators.
bool _locateCell(const char* row, char separator, int column, const char** begin, int* length)
{
    if (column < 0)
        return false;
    const char* p = row;
    for (int c = 0; c < column; ++c) {
        p = strchr(p, separator);
        if (p == nullptr)
            return false;
        ++p;
    }
    const char* end = strchr(p, separator);
    *begin = p;
    *length = end ? (int)(end - p) : (int)strlen(p);
    return true;
}

int _countSeparators(const char* row, char separator)
{
    int count = 0;
    for (const char* p = strchr(row, separator); p; p = strchr(p + 1, separator))
        ++count;
    return count;
}

// Byte-wise comparison, case folded like the string module's searches.
bool _sameBytes(const char* a, const char* b, int length, bool matchCase)
{
    if (matchCase)
        return memcmp(a, b, (size_t)length) == 0;
    for (int i = 0; i < length; ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

bool _cellMatches(const char* cell, int cellLength, const char* text, int textLength, int flags)
{
    bool matchCase = (flags & TF_MATCHCASE) != 0;
    if (!(flags & TF_SUBSTRING))
        return cellLength == textLength && _sameBytes(cell, text, textLength, matchCase);
    for (int i = 0; i + textLength <= cellLength; ++i)
        if (_sameBytes(cell + i, text, textLength, matchCase))
            return true;
    return false;
}

int _clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

tTable::tTable()
    : m_path(nullptr), m_state(TS_CLOSED), m_unicode(false), m_text(nullptr), m_windowStart(-1),
      m_windowEnd(-1), m_separator('\t'), m_special(tstrdup(CELL_SPECIALS)), m_faithful(true)
{
}

tTable::tTable(const char* path, int mode, bool unicode) : tTable()
{
    open(path, mode, unicode);
}

tTable::~tTable()
{
    close(); // a failed write-back is an assertion there
    _clearRows();
    tstrfree(m_path);
    tstrfree(m_special);
}

// ---- Opening and closing

bool tTable::open(const char* path, int mode, bool unicode)
{
    VORN_ASSERT_MSG(m_state == TS_CLOSED, "tTable::open: the table is already open");
    close();
    VORN_ASSERT(path != nullptr && path[0] != 0);
    if (path == nullptr || path[0] == 0)
        return false;
    if (mode < TM_READ || mode > TM_CREATE) {
        VORN_ASSERT_MSG(false, "invalid table open mode");
        return false;
    }
    // `path` may be this table's own path().
    char* copy = tstrdup(path);
    tstrfree(m_path);
    m_path = copy;
    m_unicode = unicode;
    _clearRows();
    m_windowStart = m_windowEnd = -1;
    switch (mode) {
    case TM_READ:
        return _attachToFileR();
    case TM_UPDATE:
        return _attachToFileR() && makeWritable();
    default:
        return create();
    }
}

bool tTable::_attachToFileR()
{
    close();
    _clearRows();
    tFileHandle handle;
    bool unicode;
    if (!tfileOpenRead(m_path, handle.put(), &unicode))
        return false;
    tAssert::trace(TL_CALLS, "+tTable::_attachToFileR(%s)", m_path);
    DWORD size = 0;
    if (!tfileWholeSize(handle.get(), m_path, &size))
        return false; // too large to be a table: unreadable, and so never written back
    // Three bytes more than the file: room for the terminator after whole units.
    m_text = tstralloc((int)size + 2);
    int length = 0;
    bool read = tfileReadText(handle.get(), unicode, m_text, (int)size + 3, &length);
    VORN_ASSERT_MSG(read, "tTable::_attachToFileR: the file could not be read");
    if (!read) {
        handle.reset();
        _clearRows();
        return false;
    }
    m_file = std::move(handle);
    m_unicode = unicode;
    m_state = TS_READ;
    m_faithful = _checkFaithful(length);
    if (!m_faithful)
        tAssert::trace(TL_ERR, "tTable::_attachToFileR: %s could not be read as it is; it stays read-only",
                       m_path);
    _cutRows(length);
    return true;
}

// The text in memory is the file's own, so that writing it back loses
// nothing: no big-endian mark, no zero byte, UTF-16 that converts back to the
// same units, and the whole file read. Uses the open handle.
bool tTable::_checkFaithful(int length)
{
    DWORD size = GetFileSize(m_file.get(), nullptr);
    if (!m_unicode) {
        bool bigEndian = length >= 2 && (unsigned char)m_text[0] == 0xFE && (unsigned char)m_text[1] == 0xFF;
        return !bigEndian && (DWORD)length == size && (int)strlen(m_text) == length;
    }
    int bytes = (int)size - 2;
    if (bytes % 2 != 0)
        return false;
    std::vector<char> raw(bytes + 2);
    SetFilePointer(m_file.get(), 2, nullptr, FILE_BEGIN);
    if (bytes > 0 && !tfileRead(m_file.get(), &raw[0], bytes))
        return false;
    int units = bytes / 2;
    std::vector<wchar_t> back(units + 1);
    int converted = tmbstowcs(&back[0], units + 1, m_text, length);
    return converted == units && memcmp(&back[0], &raw[0], (size_t)bytes) == 0;
}

// Cuts the text at each LF (and a CR right before it). The text after the
// last LF is a row only when it is not empty.
void tTable::_cutRows(int length)
{
    char* p = m_text;
    char* end = m_text + length;
    while (p < end) {
        char* lf = (char*)memchr(p, '\n', (size_t)(end - p));
        m_rows.push_back(p);
        m_owned.push_back(false);
        if (lf == nullptr)
            break; // the text is terminated at `end`
        *lf = 0;
        if (lf > p && lf[-1] == '\r')
            lf[-1] = 0;
        p = lf + 1;
    }
}

bool tTable::makeWritable()
{
    VORN_ASSERT_MSG(m_state != TS_CLOSED, "tTable::makeWritable: the table is closed");
    if (m_state == TS_CLOSED)
        return false;
    if (m_state == TS_WRITE)
        return true;
    if (!m_faithful)
        return false;
    DWORD attributes = GetFileAttributesA(m_path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // Our own read handle does not share writing: it must go first.
    m_file.reset();
    tFileHandle handle(CreateFileA(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        m_file.reset(CreateFileA(m_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return false;
    }
    m_file = std::move(handle);
    m_state = TS_WRITE;
    return true;
}

bool tTable::create()
{
    VORN_ASSERT(m_path != nullptr);
    if (m_path == nullptr)
        return false;
    DWORD attributes = GetFileAttributesA(m_path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    close();
    tFileHandle handle;
    if (!tfileCreate(m_path, handle.put(), m_unicode))
        return false;
    m_file = std::move(handle);
    m_state = TS_WRITE;
    m_faithful = true;
    return true;
}

bool tTable::close()
{
    bool ok = true;
    if (m_state == TS_WRITE)
        ok = _writeBack();
    m_file.reset();
    m_state = TS_CLOSED;
    return ok;
}

// Writes every row (also those outside the window) followed by CR LF. The
// text goes to a file beside the table's and replaces it only once it is
// complete and flushed: a full disk or a failed write leaves the old file as
// it was.
bool tTable::_writeBack()
{
    size_t total = 0;
    for (const char* row : m_rows)
        total += strlen(row) + 2;
    VORN_ASSERT_MSG(total < MAX_FILE_SIZE, "tTable: the table is too large to be written");
    if (total >= MAX_FILE_SIZE)
        return false;
    char* text = tstralloc((int)total);
    char* p = text;
    for (const char* row : m_rows) {
        size_t length = strlen(row);
        memcpy(p, row, length);
        p += length;
        *p++ = '\r';
        *p++ = '\n';
    }
    *p = 0;

    m_file.reset();
    tstr temporary;
    tFileHandle handle;
    bool ok = tfileCreateReplacement(m_path, temporary, handle.put(), m_unicode);
    if (ok) {
        ok = tfileWriteText(handle.get(), m_unicode, text, (int)total) && FlushFileBuffers(handle.get());
        ok = handle.close() && ok; // closed before the move; a failed close may be a lost write
        ok = ok && treplaceFile(temporary, m_path);
        if (!ok)
            DeleteFileA(temporary);
    }
    tstrfree(text);
    VORN_ASSERT_MSG(ok, "tTable::close: the table could not be written back; the file is unchanged");
    return ok;
}

void tTable::_clearRows()
{
    // Every allocated row is freed, whatever the state: cells may be changed
    // in memory also in a table that was only read.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_owned[i])
            tstrfree(m_rows[i]);
    m_rows.clear();
    m_owned.clear();
    tstrfree(m_text);
    m_text = nullptr;
    m_faithful = true;
}

// ---- Window and rows

int tTable::_start() const
{
    int size = (int)m_rows.size();
    return m_windowStart < 0 ? 0 : (m_windowStart > size ? size : m_windowStart);
}

int tTable::_end() const
{
    int size = (int)m_rows.size();
    int end = m_windowEnd < 0 ? size : (m_windowEnd > size ? size : m_windowEnd);
    return end < _start() ? _start() : end;
}

int tTable::getRowCount() const
{
    return _end() - _start();
}

int tTable::_listIndex(int row) const
{
    if (row < 0 || row >= getRowCount())
        return -1;
    return _start() + row;
}

void tTable::setWindow(int first, int last, bool reset)
{
    VORN_ASSERT_MSG(m_state != TS_CLOSED, "tTable::setWindow: the table is closed");
    if (m_state == TS_CLOSED)
        return;
    if (reset)
        m_windowStart = m_windowEnd = -1;
    int count = getRowCount();
    int start = _start();
    first = _clamp(first, -1, count);
    last = _clamp(last, -1, count);
    m_windowStart = first == -1 ? -1 : first + start;
    m_windowEnd = last == -1 ? -1 : last + start;
}

const char* tTable::getRow(int index) const
{
    VORN_ASSERT_MSG(m_state != TS_CLOSED, "tTable::getRow: the table is closed");
    if (m_state == TS_CLOSED)
        return nullptr;
    int listIndex = _listIndex(index);
    return listIndex < 0 ? nullptr : m_rows[listIndex];
}

void tTable::_replaceRow(int index, char* text)
{
    if (m_owned[index])
        tstrfree(m_rows[index]);
    m_rows[index] = text;
    m_owned[index] = true;
}

// ---- Cells

bool tTable::getCell(int column, int row, char* buffer, int size) const
{
    VORN_ASSERT(buffer != nullptr && size > 0);
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = 0;
    const char* text = getRow(row);
    const char* begin;
    int length;
    if (text == nullptr || !_locateCell(text, m_separator, column, &begin, &length))
        return false;
    return tstrHtmlDecode(buffer, size, begin, length) < size;
}

bool tTable::getCell(int column, int row, tstr& out) const
{
    out.assign("");
    const char* text = getRow(row);
    const char* begin;
    int length;
    if (text == nullptr || !_locateCell(text, m_separator, column, &begin, &length))
        return false;
    if (length == 0)
        return true;
    // A decoded cell is never longer than its encoded form.
    out.reserve(length, 0);
    tstrHtmlDecode(out.buffer(), out.capacity() + 1, begin, length);
    return true;
}

bool tTable::setCell(int column, int row, const char* text, bool insert)
{
    VORN_ASSERT_MSG(m_state != TS_CLOSED, "tTable::setCell: the table is closed");
    VORN_ASSERT(text != nullptr);
    int index = _listIndex(row);
    if (m_state == TS_CLOSED || text == nullptr || column < -1 || index < 0)
        return false;
    tstr encoded;
    tstrHtmlEncode(encoded, text, m_special);
    int encodedLength = encoded.length();
    char* old = m_rows[index];
    const char* begin;
    int length;
    char* newRow;
    if (_locateCell(old, m_separator, column, &begin, &length)) {
        int offset = (int)(begin - old);
        if (!insert && encodedLength <= length) {
            // Not longer: the row changes where it is.
            memcpy(old + offset, encoded.c_str(), (size_t)encodedLength);
            memmove(old + offset + encodedLength, old + offset + length, strlen(old + offset + length) + 1);
            return true;
        }
        const char* rest = insert ? begin : begin + length;
        int restLength = (int)strlen(rest);
        newRow = tstralloc(offset + encodedLength + 1 + restLength);
        memcpy(newRow, old, (size_t)offset);
        memcpy(newRow + offset, encoded.c_str(), (size_t)encodedLength);
        char* p = newRow + offset + encodedLength;
        if (insert)
            *p++ = m_separator;
        memcpy(p, rest, (size_t)restLength + 1);
    } else {
        // The row is too short: separators up to the column, then the text.
        int separators = _countSeparators(old, m_separator);
        if (column == -1)
            column = separators + 1;
        int added = column - separators;
        int oldLength = (int)strlen(old);
        newRow = tstralloc(oldLength + added + encodedLength);
        memcpy(newRow, old, (size_t)oldLength);
        memset(newRow + oldLength, m_separator, (size_t)added);
        memcpy(newRow + oldLength + added, encoded.c_str(), (size_t)encodedLength + 1);
    }
    _replaceRow(index, newRow);
    return true;
}

// ---- Rows

int tTable::appendRow(const char* text)
{
    VORN_ASSERT(text != nullptr);
    if (text == nullptr || !makeWritable())
        return -1;
    tstr encoded;
    tstrHtmlEncode(encoded, text, ROW_SPECIALS);
    int size = (int)m_rows.size();
    int position = size;
    if (m_windowEnd >= 0 && m_windowEnd < size)
        position = m_windowEnd;
    if (m_windowEnd >= 0)
        m_windowEnd = position + 1;
    m_rows.insert(m_rows.begin() + position, tstrdup(encoded));
    m_owned.insert(m_owned.begin() + position, true);
    return position - _start();
}

bool tTable::deleteRow(int index)
{
    int listIndex = _listIndex(index);
    if (listIndex < 0 || !makeWritable())
        return false;
    if (m_owned[listIndex])
        tstrfree(m_rows[listIndex]);
    m_rows.erase(m_rows.begin() + listIndex);
    m_owned.erase(m_owned.begin() + listIndex);
    if (m_windowEnd >= 0)
        --m_windowEnd;
    return true;
}

bool tTable::find(const char* text, int* column, int* row, int flags) const
{
    int startColumn = column ? *column : 0;
    int startRow = row ? *row : 0;
    if (column)
        *column = -1;
    if (row)
        *row = -1;
    VORN_ASSERT_MSG(m_state != TS_CLOSED, "tTable::find: the table is closed");
    VORN_ASSERT(text != nullptr);
    int count = getRowCount();
    // Starting right after the last row is allowed: it finds nothing.
    VORN_ASSERT_MSG(startRow >= 0 && startRow <= count && startColumn >= 0, "tTable::find: invalid start");
    if (m_state == TS_CLOSED || text == nullptr || startRow < 0 || startColumn < 0)
        return false;
    tstr encoded;
    tstrHtmlEncode(encoded, text, m_special);
    int encodedLength = encoded.length();
    for (int r = startRow; r < count; ++r) {
        const char* rowText = m_rows[_start() + r];
        int c = (r == startRow || !(flags & TF_ALLCOLUMNS)) ? startColumn : 0;
        for (;; ++c) {
            const char* begin;
            int length;
            if (!_locateCell(rowText, m_separator, c, &begin, &length))
                break;
            if (_cellMatches(begin, length, encoded.c_str(), encodedLength, flags)) {
                if (column)
                    *column = c;
                if (row)
                    *row = r;
                return true;
            }
            if (!(flags & TF_ALLCOLUMNS))
                break;
        }
    }
    return false;
}
