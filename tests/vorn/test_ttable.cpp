// tTable: rows, cells, windows, find, write-back, and bad files.
#include "ttable.h"

#include "assert_capture.h"
#include "temp_folder.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

void writeBytes(const std::string& path, const std::string& bytes)
{
    // A failed write ends this helper through ASSERT_TRUE, but the caller keeps running. Callers
    // that must stop check HasFailure() themselves, as the random-file loop does.
    ASSERT_TRUE(writeFile(path, bytes)) << path;
}

// The file's bytes, or "<missing>".
std::string readBytes(const std::string& path)
{
    // The "<missing>" marker lets EXPECT_EQ tell a file that does not exist from one that exists
    // but is empty.
    return fileExists(path) ? readFile(path) : "<missing>";
}

std::string fixture(const char* name)
{
    // Builds a backslash path under the test data folder's "table" subfolder. Tests that change a
    // fixture first copy it with copyFixture.
    return std::string(ORVANE_TEST_DATA) + "\\table\\" + name;
}

// A fixture copied into the temporary folder, so that tests may change it.
std::string copyFixture(const TempFolder& temp, const char* name)
{
    // If the fixture cannot be found, the copy holds the text "<missing>" rather than failing
    // here.
    std::string copy = temp.file(name);
    writeBytes(copy, readBytes(fixture(name)));
    return copy;
}

std::vector<std::string> rowsOf(tTable& table)
{
    std::vector<std::string> rows;
    // Goes through getRowCount and getRow, so when a window is set it returns only the visible
    // rows.
    for (int i = 0; i < table.getRowCount(); ++i)
        rows.push_back(table.getRow(i));
    return rows;
}

std::string cell(const tTable& table, int column, int row)
{
    tstr text;
    if (!table.getCell(column, row, text))
        return "<none>";
    return text.c_str();
}

// A table of `count` rows "row0" ... in a new file.
std::string numberedTable(const TempFolder& temp, int count)
{
    std::string content;
    for (int i = 0; i < count; ++i)
        content += "row" + std::to_string(i) + "\r\n";
    // The name is always numbered.txt, so a second call in the same folder overwrites the first
    // table.
    std::string path = temp.file("numbered.txt");
    writeBytes(path, content);
    return path;
}

// The rows that both crlf.txt and lf.txt must give. getRow returns a row in its stored form, so
// row 4 still holds its "&amp;" and "&#9;" references. getCell decodes them, so column 0 of that
// row reads back as "amp & tab \t end", as the first test checks.
const std::vector<std::string> FIXTURE_ROWS = {"#messages\tfirst", "#messages2\tsecond", "plain\tcells\there",
                                               "", "amp &amp; tab &#9; end\tlast"};

} // namespace

// ---- Reading

TEST(TableRead, CrLfAndLfGiveTheSameRows)
{
    tTable crlf(fixture("crlf.txt").c_str(), TM_READ);
    tTable lf(fixture("lf.txt").c_str(), TM_READ);
    // A file opened with TM_READ reports TS_READ, and a file without a byte-order mark is not
    // Unicode.
    EXPECT_EQ(crlf.state(), tTable::TS_READ);
    EXPECT_FALSE(crlf.isUnicode());
    EXPECT_EQ(rowsOf(crlf), FIXTURE_ROWS);
    EXPECT_EQ(rowsOf(lf), FIXTURE_ROWS);
    // The decoded "&#9;" tab stays inside column 0 rather than splitting the cell, and "last" is
    // column 1.
    EXPECT_EQ(cell(lf, 0, 4), "amp & tab \t end");
    EXPECT_EQ(cell(lf, 1, 4), "last");
    EXPECT_EQ(cell(lf, 2, 2), "here");
    // Row 2 has three cells, so column 3 does not exist, while the empty row 3 still has one empty
    // cell.
    EXPECT_EQ(cell(lf, 3, 2), "<none>");
    EXPECT_EQ(cell(lf, 0, 3), "");
    EXPECT_EQ(cell(lf, 0, 5), "<none>");
    // Indexes past the last row and below zero both give nullptr.
    EXPECT_EQ(lf.getRow(5), nullptr);
    EXPECT_EQ(lf.getRow(-1), nullptr);
}

TEST(TableRead, AfterWritingBothEndInCrLf)
{
    TempFolder temp("orvane_ttable");
    std::string crlf = copyFixture(temp, "crlf.txt");
    std::string lf = copyFixture(temp, "lf.txt");
    for (const std::string& path : {crlf, lf}) {
        // TM_UPDATE gives TS_WRITE, and close writes the rows back even without edits. The LF copy
        // therefore comes out byte for byte like crlf.txt.
        tTable table(path.c_str(), TM_UPDATE);
        EXPECT_EQ(table.state(), tTable::TS_WRITE);
        EXPECT_TRUE(table.close());
    }
    EXPECT_EQ(readBytes(lf), readBytes(fixture("crlf.txt")));
    EXPECT_EQ(readBytes(crlf), readBytes(fixture("crlf.txt")));
}

TEST(TableRead, RowRules)
{
    TempFolder temp("orvane_ttable");
    // Each case pairs raw file bytes with the rows expected. Only LF ends a row, and only one CR
    // right before that LF is dropped. A CR elsewhere stays: "a\r\r\nb\rc\n" gives "a\r" and
    // "b\rc". A last line without LF still counts, and a final LF adds no empty row.
    struct Case {
        std::string bytes;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        {"  x \t y  \n", {"  x \t y  "}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, and the bytes are streamed into the failure
        // message.
        writeBytes(temp.file("rows.txt"), c.bytes);
        tTable table(temp.file("rows.txt").c_str(), TM_READ);
        EXPECT_EQ(rowsOf(table), c.rows) << c.bytes;
    }
}

TEST(TableRead, Utf16FileIsConvertedAndKeepsItsEncoding)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "utf16.txt");
    tTable table(path.c_str(), TM_UPDATE);
    ASSERT_EQ(table.state(), tTable::TS_WRITE);
    EXPECT_TRUE(table.isUnicode());
    // Cells of a UTF-16 file come back as narrow text.
    EXPECT_EQ(cell(table, 0, 0), "caf\xE9");
    EXPECT_EQ(cell(table, 1, 0), "cr\xE8me");
    EXPECT_TRUE(table.setCell(1, 1, "r\xF4w"));
    EXPECT_TRUE(table.close());
    // The expectation is the FF FE byte-order mark, then each byte of the narrow text followed by
    // a zero byte. That is the little-endian unit form for these characters, so the file keeps its
    // encoding.
    std::string expected("\xFF\xFE", 2);
    for (char c : std::string("caf\xE9\tcr\xE8me\r\nsecond\tr\xF4w\r\n"))
        expected += std::string(1, c) + std::string(1, '\0');
    EXPECT_EQ(readBytes(path), expected);
}

TEST(TableRead, MissingFile)
{
    TempFolder temp("orvane_ttable");
    tTable table;
    // Neither TM_READ nor TM_UPDATE creates a missing file. Both fail and leave the table
    // TS_CLOSED, and the check below confirms that no file appeared.
    EXPECT_FALSE(table.open(temp.file("missing.txt").c_str(), TM_READ));
    EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    EXPECT_FALSE(table.open(temp.file("missing.txt").c_str(), TM_UPDATE));
    EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    EXPECT_EQ(readBytes(temp.file("missing.txt")), "<missing>");
}

// ---- Modes and states

TEST(TableModes, ReadOnlyChangesStayInMemory)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    {
        tTable table(path.c_str(), TM_READ);
        // Under TM_READ, setCell still succeeds in memory and close still returns true, yet the
        // file keeps its original bytes.
        EXPECT_TRUE(table.setCell(0, 0, "changed"));
        EXPECT_EQ(cell(table, 0, 0), "changed");
        EXPECT_TRUE(table.close());
    }
    EXPECT_EQ(readBytes(path), readBytes(fixture("lf.txt")));
}

TEST(TableModes, CreateUnicodeAndAnsi)
{
    TempFolder temp("orvane_ttable");
    std::string path = temp.file("new.txt");
    writeBytes(path, "old content\n");
    {
        // TM_CREATE drops the old content and starts with zero rows. The third argument picks
        // Unicode, and the destructor at the end of this block writes the file.
        tTable table(path.c_str(), TM_CREATE, true);
        EXPECT_EQ(table.state(), tTable::TS_WRITE);
        EXPECT_EQ(table.getRowCount(), 0);
        EXPECT_EQ(table.appendRow("a\tb"), 0);
    }
    // 12 bytes: the two-byte mark plus "a\tb\r\n", five units of two bytes each.
    EXPECT_EQ(readBytes(path), std::string("\xFF\xFE"
                                           "a\0\t\0b\0\r\0\n\0",
                                           12));
    {
        tTable table(path.c_str(), TM_CREATE, false);
        // On write, "&" becomes "&amp;" and the newline inside a cell becomes "&#10;", while the
        // tab stays a column separator. Reading back decodes them again.
        EXPECT_EQ(table.appendRow("x & y"), 0);
        EXPECT_EQ(table.appendRow("line\nbreak\tz"), 1);
    }
    EXPECT_EQ(readBytes(path), "x &amp; y\r\nline&#10;break\tz\r\n");
    tTable table(path.c_str(), TM_READ);
    EXPECT_EQ(cell(table, 0, 1), "line\nbreak");
    EXPECT_EQ(cell(table, 1, 1), "z");
}

TEST(TableModes, ReadOnlyFileCannotBeWritten)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    // With the read-only attribute set, the update open fails but keeps the rows readable in
    // TS_READ. Every change that needs writing is then refused.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        tTable table;
        EXPECT_FALSE(table.open(path.c_str(), TM_UPDATE));
        EXPECT_EQ(table.state(), tTable::TS_READ);
        EXPECT_EQ(rowsOf(table), FIXTURE_ROWS);
        EXPECT_FALSE(table.makeWritable());
        EXPECT_EQ(table.appendRow("new"), -1);
        EXPECT_FALSE(table.deleteRow(0));
        EXPECT_TRUE(table.close());
        // TM_CREATE on the read-only file fails outright and leaves the table closed, with no
        // fallback to reading.
        EXPECT_FALSE(table.open(path.c_str(), TM_CREATE));
        EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    }
    EXPECT_EQ(readBytes(path), readBytes(fixture("lf.txt")));
}

TEST(TableModes, WritableTableLetsOthersOnlyRead)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    tTable table(path.c_str(), TM_UPDATE);
    ASSERT_EQ(table.state(), tTable::TS_WRITE);
    // A second writer must be refused while the table holds the file open for update, because the
    // table lets other handles only read.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}

TEST(TableModes, InvalidModeAndClosedTable)
{
    AssertCapture capture;
    // Mode 3 is not a valid mode. It raises the captured assertion and leaves the table closed.
    tTable table(fixture("lf.txt").c_str(), 3);
    EXPECT_EQ(capture.last(), "invalid table open mode");
    EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    capture.reset();
    EXPECT_EQ(table.getRow(0), nullptr);
    EXPECT_FALSE(table.setCell(0, 0, "x"));
    EXPECT_FALSE(table.makeWritable());
    int column = 0, row = 0;
    EXPECT_FALSE(table.find("x", &column, &row));
    table.setWindow(0, 1);
    // After the reset, each of the five calls on the closed table raises one assertion: getRow,
    // setCell, makeWritable, find and setWindow.
    EXPECT_EQ(capture.count(), 5);
    EXPECT_TRUE(table.close());
}

TEST(TableModes, OpenOnAnOpenTableIsAnAssertion)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    tTable table(path.c_str(), TM_UPDATE);
    table.setCell(0, 0, "kept");
    AssertCapture capture;
    // Opening a table that is already open counts as one assertion, yet open still succeeds. The
    // unsaved edit survives the reopen in read mode.
    EXPECT_TRUE(table.open(table.path(), TM_READ)); // its own path
    EXPECT_EQ(capture.count(), 1);
    EXPECT_EQ(cell(table, 0, 0), "kept"); // written back before reopening
}

TEST(TableModes, FailedWriteBackLeavesTheFile)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    {
        tTable table(path.c_str(), TM_UPDATE);
        // An ordinary update-and-close leaves no ".new" file beside the table.
        EXPECT_TRUE(table.close());
    }
    EXPECT_EQ(readBytes(path + ".new"), "<missing>");
    // Folders in the way of every name the new file may take make the
    // write-back fail.
    const char* const names[] = {".new", ".ne1", ".ne2", ".ne3", ".ne4",
                                 ".ne5", ".ne6", ".ne7", ".ne8", ".ne9"};
    for (const char* name : names)
        ASSERT_TRUE(CreateDirectoryA((path + name).c_str(), nullptr));
    std::string before = readBytes(path);
    {
        tTable table(path.c_str(), TM_UPDATE);
        table.setCell(0, 0, "lost");
        AssertCapture capture;
        // With every candidate name blocked by a folder, close returns false, raises one assertion
        // and still leaves the table closed. The edit is lost and the original bytes stay.
        EXPECT_FALSE(table.close());
        EXPECT_EQ(capture.count(), 1);
        EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    }
    for (const char* name : names)
        RemoveDirectoryA((path + name).c_str());
    EXPECT_EQ(readBytes(path), before);
}

// A file far larger than any table (a language file of hundreds of MB) is
// not read, and so never written back.
TEST(TableModes, HugeFileIsNotRead)
{
    TempFolder temp("orvane_ttable");
    std::string path = temp.file("huge.loc");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LONG high = 0;
    // Moves the pointer to 64 MiB plus one byte and sets the end there, so the file gets that
    // length without any data being written.
    SetFilePointer(file, 64 * 1024 * 1024 + 1, &high, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    AssertCapture capture;
    tTable table;
    EXPECT_FALSE(table.open(path.c_str(), TM_READ));
    EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    EXPECT_FALSE(table.open(path.c_str(), TM_UPDATE));
    EXPECT_EQ(table.state(), tTable::TS_CLOSED);
    // Refusing a file this large raises no assertion, and the checks below show the file keeps its
    // size.
    EXPECT_EQ(capture.count(), 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(64u * 1024 * 1024 + 1, data.nFileSizeLow);
}

// ---- Cells

TEST(TableCells, TabInACellKeepsTheColumns)
{
    TempFolder temp("orvane_ttable");
    std::string path = copyFixture(temp, "lf.txt");
    {
        tTable table(path.c_str(), TM_UPDATE);
        // A tab, CR LF and "&" inside a cell are stored as "&#9;", "&#13;&#10;" and "&amp;". The
        // other columns keep their place and read back unchanged after the destructor writes the
        // file.
        EXPECT_TRUE(table.setCell(0, 2, "a\tb\r\nc & d"));
        EXPECT_EQ(cell(table, 0, 2), "a\tb\r\nc & d");
        EXPECT_STREQ(table.getRow(2), "a&#9;b&#13;&#10;c &amp; d\tcells\there");
    }
    tTable table(path.c_str(), TM_READ);
    EXPECT_EQ(cell(table, 0, 2), "a\tb\r\nc & d");
    EXPECT_EQ(cell(table, 1, 2), "cells");
    EXPECT_EQ(cell(table, 2, 2), "here");
}

TEST(TableCells, SetBeyondTheLastColumn)
{
    TempFolder temp("orvane_ttable");
    // Three rows: "a" with one cell, "b\tc" with two, and an empty row with one empty cell.
    writeBytes(temp.file("t.txt"), "a\nb\tc\n\n");
    tTable table(temp.file("t.txt").c_str(), TM_READ);
    // Setting column 3 of a one-cell row pads it with empty cells, giving three tabs before the
    // text.
    EXPECT_TRUE(table.setCell(3, 0, "text"));
    EXPECT_STREQ(table.getRow(0), "a\t\t\ttext");
    // Column -1 appends after the last cell. "b\tc" has two cells, so "d" becomes the third, and
    // on the empty row "e" becomes the second.
    EXPECT_TRUE(table.setCell(-1, 1, "d"));
    EXPECT_STREQ(table.getRow(1), "b\tc\td");
    EXPECT_TRUE(table.setCell(-1, 2, "e"));
    EXPECT_STREQ(table.getRow(2), "\te");
    // -1 is the only negative column accepted, and row 3 does not exist.
    EXPECT_FALSE(table.setCell(-2, 0, "x"));
    EXPECT_FALSE(table.setCell(0, 3, "x"));
}

TEST(TableCells, ReplaceInPlaceLongerAndInsert)
{
    TempFolder temp("orvane_ttable");
    writeBytes(temp.file("t.txt"), "one\ttwo\tthree\n");
    tTable table(temp.file("t.txt").c_str(), TM_READ);
    EXPECT_TRUE(table.setCell(1, 0, "2"));
    EXPECT_STREQ(table.getRow(0), "one\t2\tthree");
    EXPECT_TRUE(table.setCell(1, 0, "a much longer cell"));
    EXPECT_STREQ(table.getRow(0), "one\ta much longer cell\tthree");
    // With insert true, the new cell goes in front of the existing column and the later cells
    // shift right. Inserting "" at 3 therefore adds an empty cell before "three".
    EXPECT_TRUE(table.setCell(0, 0, "zero", true));
    EXPECT_STREQ(table.getRow(0), "zero\tone\ta much longer cell\tthree");
    EXPECT_TRUE(table.setCell(3, 0, "", true));
    EXPECT_STREQ(table.getRow(0), "zero\tone\ta much longer cell\t\tthree");
    // Without insert, column 4 ("three") is replaced by the empty text, which leaves two trailing
    // tabs.
    EXPECT_TRUE(table.setCell(4, 0, ""));
    EXPECT_STREQ(table.getRow(0), "zero\tone\ta much longer cell\t\t");
}

TEST(TableCells, BufferFormCutsAndEmpties)
{
    tTable table(fixture("lf.txt").c_str(), TM_READ);
    char buffer[8];
    // getCell returns true when the cell fits the buffer with its terminator.
    EXPECT_TRUE(table.getCell(1, 0, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "first");
    // "#messages" has 9 characters, so a 6-byte buffer gets the first 5 plus the terminator, and
    // the call returns false.
    EXPECT_FALSE(table.getCell(0, 0, buffer, 6)); // "#messages" is cut
    EXPECT_STREQ(buffer, "#mess");
    EXPECT_TRUE(table.getCell(0, 0, buffer, 6) == false && strlen(buffer) == 5);
    strcpy(buffer, "junk");
    // A missing column clears the buffer to "" and returns false.
    EXPECT_FALSE(table.getCell(5, 0, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    // A one-byte buffer holds just the terminator, enough for an empty cell.
    EXPECT_TRUE(table.getCell(0, 3, buffer, 1)); // an empty cell fits
}

// ---- Window

TEST(TableWindow, AppendInsertsAtTheWindowEnd)
{
    TempFolder temp("orvane_ttable");
    std::string path = numberedTable(temp, 12);
    tTable table(path.c_str(), TM_READ);
    // The window covers rows 5 to 8, its end being exclusive. getRowCount and getRow then count
    // from the window start.
    table.setWindow(5, 9);
    EXPECT_EQ(table.getRowCount(), 4);
    EXPECT_STREQ(table.getRow(0), "row5");
    EXPECT_STREQ(table.getRow(3), "row8");
    EXPECT_EQ(table.getRow(4), nullptr);
    // appendRow inserts at the window end, absolute row 9, and returns the window-relative index
    // 4. It also moves the table to TS_WRITE and grows the end to 10.
    EXPECT_EQ(table.appendRow("new"), 4);
    EXPECT_EQ(table.state(), tTable::TS_WRITE);
    EXPECT_EQ(table.windowEnd(), 10);
    EXPECT_STREQ(table.getRow(4), "new");
    // Passing true with -1, -1 shows the whole table again. "new" sits at row 9, the old row9
    // moved to 10, and there are 13 rows.
    table.setWindow(-1, -1, true);
    EXPECT_STREQ(table.getRow(9), "new");
    EXPECT_STREQ(table.getRow(10), "row9");
    EXPECT_EQ(table.getRowCount(), 13);
}

TEST(TableWindow, RelativeClampedAndAtTheEnd)
{
    TempFolder temp("orvane_ttable");
    std::string path = numberedTable(temp, 10);
    tTable table(path.c_str(), TM_READ);
    // Start 2 with no end shows rows 2 to 9, which is 8 rows.
    table.setWindow(2, -1);
    EXPECT_EQ(table.getRowCount(), 8);
    // Without true, both bounds count from the current start 2, so the window becomes rows 3 to 5.
    table.setWindow(1, 3); // relative to row 2
    EXPECT_EQ(table.windowStart(), 3);
    EXPECT_EQ(table.windowEnd(), 5);
    EXPECT_STREQ(table.getRow(0), "row3");
    // The end is clamped to the rows now visible: 3 + min(99, 2) = 5.
    table.setWindow(0, 99); // clamped to the visible count
    EXPECT_EQ(table.windowEnd(), 5);
    // An absolute window from 8 with an open end shows row8 and row9. The append lands at index 2
    // and the end stays -1.
    table.setWindow(8, -1, true);
    EXPECT_EQ(table.appendRow("last"), 2);
    EXPECT_EQ(table.windowEnd(), -1);
    // The table now has 11 rows, so rows 8 to 10 are visible. The append returns 3 and moves the
    // end to 12.
    table.setWindow(8, 11, true);
    EXPECT_EQ(table.appendRow("after"), 3);
    EXPECT_EQ(table.windowEnd(), 12);
    EXPECT_TRUE(table.close());
    std::string bytes = readBytes(path);
    // 19 bytes are three rows of 6, 6 and 7 bytes with their CR LF ends.
    EXPECT_EQ(bytes.substr(bytes.size() - 19), "row9\r\nlast\r\nafter\r\n");
}

TEST(TableWindow, DeleteRowMovesTheEnd)
{
    TempFolder temp("orvane_ttable");
    std::string path = numberedTable(temp, 10);
    {
        tTable table(path.c_str(), TM_READ);
        // Rows 2 to 4 are visible. Index 3 and -1 lie outside and are refused.
        table.setWindow(2, 5);
        EXPECT_FALSE(table.deleteRow(3));
        EXPECT_FALSE(table.deleteRow(-1));
        // Deleting index 1 removes row3, pulls the end back to 4, and makes the change reach the
        // file even though the table was opened with TM_READ.
        EXPECT_TRUE(table.deleteRow(1));
        EXPECT_EQ(table.windowEnd(), 4);
        EXPECT_EQ(table.getRowCount(), 2);
        EXPECT_STREQ(table.getRow(1), "row4");
    }
    EXPECT_EQ(readBytes(path).find("row3"), std::string::npos);
    EXPECT_NE(readBytes(path).find("row4"), std::string::npos);
}

// ---- Find

TEST(TableFind, ExactAndSubstring)
{
    tTable table(fixture("lf.txt").c_str(), TM_READ);
    int column = 0, row = 0;
    // By default the search is exact, looks only in column 0 and starts at the given row.
    EXPECT_TRUE(table.find("#messages", &column, &row));
    EXPECT_EQ(row, 0);
    row = 1;
    column = 0;
    // On failure, both output parameters are set to -1, which is why they are reset before the
    // next search.
    EXPECT_FALSE(table.find("#messages", &column, &row));
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    column = 0, row = 0;
    EXPECT_TRUE(table.find("#messages", &column, &row, TF_SUBSTRING));
    EXPECT_EQ(row, 0);
    row = 1;
    // With TF_SUBSTRING, "#messages" also matches "#messages2" at row 1.
    EXPECT_TRUE(table.find("#messages", &column, &row, TF_SUBSTRING));
    EXPECT_EQ(row, 1);
    // Matching ignores case unless TF_MATCHCASE is given. A null column pointer still searches
    // column 0.
    EXPECT_TRUE(table.find("#MESSAGES2", nullptr, &row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(table.find("#MESSAGES2", nullptr, &row, TF_MATCHCASE));
}

TEST(TableFind, AllColumnsAndEncodedText)
{
    tTable table(fixture("lf.txt").c_str(), TM_READ);
    int column = 0, row = 0;
    // "here" lies in column 2, so a column-0 search fails, while TF_ALLCOLUMNS reports column 2,
    // row 2.
    EXPECT_FALSE(table.find("here", &column, &row));
    column = 0, row = 0;
    EXPECT_TRUE(table.find("here", &column, &row, TF_ALLCOLUMNS));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 2);
    column = 1, row = 0;
    // Starting in column 1 searches that column, where "last" is at row 4.
    EXPECT_TRUE(table.find("last", &column, &row));
    EXPECT_EQ(row, 4);
    // The text is compared in its stored form.
    column = 0, row = 0;
    EXPECT_TRUE(table.find("tab \t end", &column, &row, TF_SUBSTRING));
    EXPECT_EQ(row, 4);
    column = 0, row = 5; // right after the last row: nothing, no assertion
    EXPECT_FALSE(table.find("x", &column, &row));
}

TEST(TableFind, BadStartIsAnAssertion)
{
    tTable table(fixture("lf.txt").c_str(), TM_READ);
    AssertCapture capture;
    int column = 0, row = 6;
    // Row 6 lies past the one-past-the-end start that is allowed, and column -1 is invalid. Each
    // raises one assertion and returns false.
    EXPECT_FALSE(table.find("x", &column, &row));
    column = -1, row = 0;
    EXPECT_FALSE(table.find("x", &column, &row));
    EXPECT_EQ(capture.count(), 2);
}

TEST(TableFind, InsideAWindow)
{
    TempFolder temp("orvane_ttable");
    tTable table(numberedTable(temp, 10).c_str(), TM_READ);
    // find reports rows relative to the window, so row6 comes back as 2. row8 lies at the
    // exclusive end and is not found.
    table.setWindow(4, 8);
    int row = 0;
    EXPECT_TRUE(table.find("row6", nullptr, &row));
    EXPECT_EQ(row, 2);
    row = 0;
    EXPECT_FALSE(table.find("row8", nullptr, &row));
}

// ---- Files that cannot be read as they are stay untouched

namespace {

// Opens `bytes` for update and closes again; the file must come out unchanged
// when the table refused to write it.
void expectUntouched(const TempFolder& temp, const std::string& bytes, const char* why)
{
    std::string path = temp.file("bad.txt");
    writeBytes(path, bytes);
    {
        tTable table;
        EXPECT_FALSE(table.open(path.c_str(), TM_UPDATE)) << why;
        // A refused update still leaves the rows readable in TS_READ.
        EXPECT_EQ(table.state(), tTable::TS_READ) << why;
        EXPECT_EQ(table.appendRow("x"), -1) << why;
        // The in-memory change may succeed or not. It must never reach the file.
        table.setCell(0, 0, "changed");
        EXPECT_TRUE(table.close());
    }
    EXPECT_EQ(readBytes(path), bytes) << why;
}

} // namespace

TEST(TableBadFiles, KeptReadOnly)
{
    TempFolder temp("orvane_ttable");
    AssertCapture capture;
    expectUntouched(temp, std::string("\xFE\xFF\0a\0\n", 6), "big-endian mark");
    // The first captured assertion comes from the big-endian case.
    EXPECT_EQ(capture.texts().front(), "big endian Unicode not handled");
    // The other cases are an ANSI file with a zero byte, a UTF-16 unit that cannot be converted,
    // an odd UTF-16 length, and a zero UTF-16 unit.
    expectUntouched(temp, std::string("a\tb\0c\nd\n", 8), "zero byte");
    expectUntouched(temp,
                    std::string("\xFF\xFE"
                                "a\0\x00\x4E\n\0",
                                8),
                    "unconvertible UTF-16");
    expectUntouched(temp,
                    std::string("\xFF\xFE"
                                "a\0b",
                                5),
                    "odd UTF-16 length");
    expectUntouched(temp,
                    std::string("\xFF\xFE"
                                "a\0\0\0b\0",
                                8),
                    "UTF-16 zero unit");
}

namespace {

// The rows that the file format gives for an ANSI text, each cut at a zero
// byte as the table's texts are.
std::vector<std::string> expectedRows(const std::string& bytes)
{
    std::vector<std::string> rows;
    size_t start = 0;
    // Mirrors RowRules. Rows are split on LF, and one CR is dropped only before a found LF. The
    // loop stops once start reaches the size, so a final LF adds no empty row.
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        std::string row = bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (lf != std::string::npos && !row.empty() && row.back() == '\r')
            row.pop_back();
        // c_str() cuts the row at its first zero byte.
        rows.push_back(row.c_str());
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    return rows;
}

std::string randomBytes(std::mt19937& random, int kind)
{
    // The quote, tab and LF appear twice, so they are drawn more often. The minus one leaves out
    // the terminator, giving 16 usable bytes.
    static const char alphabet[] = "ab\"\"\t\t\r\n\n&#;09 \xFE\xFF";
    // Lengths run from 0 to 599 bytes.
    int length = (int)(random() % 600);
    std::string bytes;
    switch (kind) {
    case 0: // binary noise
        for (int i = 0; i < length; ++i)
            bytes += (char)(random() & 0xFF);
        break;
    case 1: // table-like text with quotes, references and stray bytes
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random() % (sizeof alphabet - 1)];
        break;
    case 2: // a huge line
        bytes.assign(200000 + random() % 1000, 'x');
        bytes[random() % bytes.size()] = '\t';
        break;
    case 3: // big-endian mark
        bytes = "\xFE\xFF";
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random() % (sizeof alphabet - 1)];
        break;
    case 4: // little-endian mark, any units, maybe an odd length
        bytes = "\xFF\xFE";
        for (int i = 0; i < length; ++i)
            bytes += (i % 2) ? (char)(random() % 3 == 0 ? random() & 0xFF : 0) : alphabet[random() % 16];
        break;
    default: // a valid table cut anywhere
        for (int i = 0; i < 30; ++i)
            bytes += "key" + std::to_string(i) + "\tvalue &amp; &#9; \"quoted\r\n";
        // Keeps a random prefix shorter than the 30 rows, cutting mid-row or down to nothing.
        bytes.resize(random() % bytes.size());
        break;
    }
    return bytes;
}

bool expectedAssertion(const std::string& text)
{
    // Only the big-endian message and texts starting with these two 9-character prefixes are
    // accepted.
    return text == "big endian Unicode not handled" || text.compare(0, 9, "twcstombs") == 0 ||
           text.compare(0, 9, "tmbstowcs") == 0;
}

// Reads every row and cell of a table, and a few searches.
void walk(const tTable& table, std::mt19937& random)
{
    // setWindow changes the table, so the const parameter is cast to a mutable reference.
    tTable& t = const_cast<tTable&>(table);
    for (int r = 0; r < t.getRowCount(); ++r) {
        const char* row = t.getRow(r);
        ASSERT_NE(row, nullptr);
        // A row holds one more cell than it has tabs.
        int columns = 1;
        for (const char* p = row; *p; ++p)
            columns += *p == '\t';
        for (int c = 0; c <= columns; ++c) {
            tstr text;
            // Every existing column must be found and the one just past it must not.
            EXPECT_EQ(t.getCell(c, r, text), c < columns);
            char small[4];
            t.getCell(c, r, small, sizeof small);
            // Whether cut or empty, the 4-byte buffer must always come back terminated inside its
            // size.
            EXPECT_LT(strlen(small), sizeof small);
        }
    }
    const char* needles[] = {"a", "", "\"", "&", "\t", "key1"};
    int column = 0, row = 0;
    // The result of the search is not checked. Only the assertions it raises are checked, against
    // expectedAssertion below.
    t.find(needles[random() % 6], &column, &row, (int)(random() % 8));
    if (t.getRowCount() > 0) {
        t.setWindow((int)(random() % t.getRowCount()), -1);
        column = 0, row = 0;
        t.find("b", &column, &row, TF_ALLCOLUMNS | TF_SUBSTRING);
    }
}

} // namespace

TEST(TableBadFiles, ThousandsOfRandomAndTruncatedFiles)
{
    TempFolder temp("orvane_ttable");
    // A fixed seed makes the same 2500 files on every run.
    std::mt19937 random(20240611);
    std::string path = temp.file("fuzz.txt");
    // The loop stops after the first failure, since an assertion failing inside a helper only
    // leaves that helper.
    for (int i = 0; i < 2500 && !HasFailure(); ++i) {
        // Every 250th file is the huge line. Otherwise a first draw of 2 picks kind 5 and any
        // other draw picks kind 0 to 5, so cut tables come up more often.
        int kind = i % 250 == 0 ? 2 : (int)(random() % 6 == 2 ? 5 : random() % 6);
        std::string bytes = randomBytes(random, kind);
        writeBytes(path, bytes);
        AssertCapture capture;
        // Files with the FF FE mark are decoded, so their rows cannot be compared with
        // expectedRows.
        bool unicode = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0;
        std::vector<std::string> firstRows;
        {
            tTable table(path.c_str(), TM_READ);
            // Any bytes at all must open for reading.
            ASSERT_EQ(table.state(), tTable::TS_READ) << i;
            if (!unicode) {
                EXPECT_EQ(rowsOf(table), expectedRows(bytes)) << "file " << i;
            }
            firstRows = rowsOf(table);
            walk(table, random);
        }
        bool written;
        {
            tTable table;
            // The update open may succeed or refuse, but the rows must match the first read either
            // way.
            written = table.open(path.c_str(), TM_UPDATE);
            EXPECT_EQ(rowsOf(table), firstRows) << i;
            EXPECT_TRUE(table.close()) << i;
        }
        // A refused file keeps its exact bytes. A written one must read back with the same rows.
        if (!written) {
            EXPECT_EQ(readBytes(path), bytes) << "file " << i << " was changed";
        } else {
            // Written back: nothing lost, only line ends made CR LF.
            tTable table(path.c_str(), TM_READ);
            EXPECT_EQ(rowsOf(table), firstRows) << "file " << i;
        }
        // Every assertion captured for this file must be one of the accepted texts.
        for (const std::string& text : capture.texts())
            EXPECT_TRUE(expectedAssertion(text)) << "file " << i << ": " << text;
    }
}
