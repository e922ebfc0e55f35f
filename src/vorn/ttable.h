// tTable: a text file seen as a table. Each line is a row, and the cells of a
// row are separated by TAB. Cell texts are stored with "&", TAB, CR, LF and
// zero bytes written as character references, so that any text fits in a
// cell. The file is read into memory whole, changed there, and written back
// whole (every row followed by CR LF, in the encoding it was read with) when
// a table that was made writable is closed: first beside it as "<path>.new",
// which then replaces the file.
//
// A window restricts the visible rows to a stretch of the file: row index i
// of every operation is then the list row windowStart + i.
//
// A file whose text could not be read faithfully (a big-endian UTF-16 mark,
// zero bytes, UTF-16 that does not convert to this code page and back) can
// be read, but the table refuses to become writable, so that writing it back
// cannot damage it.
#pragma once

#include "t_handle.h"
#include "t_string.h"

#include <windows.h>

#include <vector>

// Open modes.
enum {
    TM_READ = 0,   // read the file; it stays open for reading
    TM_UPDATE = 1, // read the file; it stays open for writing, rows written back on close
    TM_CREATE = 2  // start empty with a new file (replacing one), open for writing
};

// Find flags.
enum {
    TF_ALLCOLUMNS = 1, // search every column of a row, not only the given one
    TF_SUBSTRING = 2,  // the text may occur anywhere in the cell
    TF_MATCHCASE = 4   // compare with case
};

class tTable {
public:
    // States.
    enum { TS_CLOSED = -1, TS_READ = 0, TS_WRITE = 1 };

    tTable();
    // Constructs and opens; see open().
    tTable(const char* path, int mode, bool unicode = false);
    // Closes (writing back a writable table; a failure is an assertion).
    ~tTable();

    // Opens `path` in `mode`; `unicode` is the encoding of a created file
    // (a file that is read keeps its own). The table must be closed
    // (assertion). False when the file cannot be read, or for TM_UPDATE and
    // TM_CREATE when it cannot be written.
    bool open(const char* path, int mode, bool unicode = false);
    // Reopens the attached file for reading and writing. False when it
    // cannot be written or was not read faithfully; the table then stays readable.
    bool makeWritable();
    // Creates or truncates the file and opens it for writing. False when it
    // exists and cannot be written.
    bool create();
    // Writes a writable table back and closes it; nothing for a closed table.
    // False when writing failed (also an assertion).
    bool close();

    // Sets the window to rows first to last (exclusive) of the current
    // window, -1 meaning unbounded; `reset` starts from the whole list.
    void setWindow(int first, int last, bool reset = false);
    // The number of visible rows.
    int getRowCount() const;

    // The encoded text of a visible row, or null. The text belongs to the
    // table and is valid until the row is changed or the table destroyed.
    const char* getRow(int index) const;
    // The decoded cell into `buffer` of `size` bytes (empty on failure).
    // False when the row or column is missing, or the cell was cut.
    bool getCell(int column, int row, char* buffer, int size) const;
    // The decoded cell; false (and empty) when the row or column is missing.
    bool getCell(int column, int row, tstr& out) const;
    // Sets (or, with `insert`, inserts before) the cell; column -1 appends a
    // cell after the last one. False when the row is missing or column < -1.
    bool setCell(int column, int row, const char* text, bool insert = false);
    // Adds a row (cells separated by TAB, texts not encoded) at the end of
    // the window; makes the table writable first. Returns the row's visible
    // index, or -1.
    int appendRow(const char* text);
    // Removes a visible row; makes the table writable first.
    bool deleteRow(int index);
    // Searches from (*column, *row) (0 when null) for a cell holding `text`.
    // Out: the matching column and row, or -1 and -1.
    bool find(const char* text, int* column, int* row, int flags = 0) const;

    int state() const { return m_state; }
    bool isUnicode() const { return m_unicode; }
    const char* path() const { return m_path ? m_path : ""; }
    int windowStart() const { return m_windowStart; }
    int windowEnd() const { return m_windowEnd; }

private:
    tTable(const tTable&);
    tTable& operator=(const tTable&);

    bool _attachToFileR();
    void _cutRows(int length);
    bool _checkFaithful(int length);
    void _clearRows();
    bool _writeBack();
    int _start() const;
    int _end() const;
    // The list index of a visible row, or -1.
    int _listIndex(int row) const;
    void _replaceRow(int index, char* text);

    char* m_path;
    tFileHandle m_file; // open while the table is
    int m_state;
    bool m_unicode;
    char* m_text;              // the whole file, rows point into it
    std::vector<char*> m_rows; // encoded row texts
    std::vector<bool> m_owned; // per row: an allocated copy, not a part of m_text
    int m_windowStart;         // -1: from the first row
    int m_windowEnd;           // -1: to the last row
    char m_separator;
    char* m_special; // characters written as references in cells
    bool m_faithful; // the memory holds the file's exact text
};
