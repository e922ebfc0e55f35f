// Command-line parser of the VORN library.
//
// Parses one Windows command line, the whole text with the program path, for
// flag options (/logon, /logon-, /logon+), options with a value (/cmd=about,
// -cmd:"about") and positional arguments. An option name is given as a
// pattern such as "l.ogon": the part before the abbreviation mark must be
// written, the part after it may be written in full or in part, so /l, /lo,
// /log, /logo and /logon all match, while /logonx, /lx and /Logon do not. A
// name without the mark ("cmd", "vc") must be written whole.
//
// The parser keeps two copies of the line. Options are searched in the first,
// which never changes, so a query may be repeated and queries may come in any
// order. Whatever a query recognises is blanked out in the second copy at the
// same offsets; what is still not blank at the end was not recognised, and
// the caller reports it (hasLeftovers, leftovers). The parser itself shows
// nothing.
//
// Blanks are spaces and tabs. The search runs over the whole line, program
// path included, and is case-sensitive.
//
// value and positional copy into the caller's buffer of `size` bytes, the
// terminator included. A longer text is cut silently to size - 1 bytes: it
// comes from the user, and a long argument is no programming error worth an
// assertion. The caller picks a size that fits every text it accepts.
#pragma once

class tCmdLine {
public:
    // prefixes: the characters that may start an option; separators: those
    // that may stand between an option's name and its value; abbrevMark: the
    // character that ends the mandatory part of a name (0: names are never
    // abbreviated). Both texts are kept by pointer and must outlive the parser.
    tCmdLine(const char* prefixes = "/-", const char* separators = "=:", char abbrevMark = '.');
    ~tCmdLine();

    // Takes a copy of the command line (not null: assertion, then an empty
    // line) and forgets the earlier one and its error.
    void set(const char* text);
    // Frees the copies; the parser then holds an empty line.
    void clear();

    // 1 when the option is given (alone or followed by '+'), -1 when it is
    // given with a trailing '-', 0 when it is absent. The option followed by
    // a separator counts as given but stays over, as it carries a value that
    // nobody asked for. Any other character right after the name sets the
    // error and gives 0.
    int flag(const char* spec);
    // flag() as a bool: *out = absentValue when absent, offValue when given
    // with '-', !offValue when given.
    void boolOption(const char* spec, bool* out, bool absentValue, bool offValue);
    // Copies the value written after the option's separator: a token in
    // double quotes (copied without them) or up to the next blank. Copies
    // `defaultValue` (null: empty) and returns false when the option is
    // absent, has no separator after its name, or its quote is not closed
    // (which also sets the error and leaves the option over).
    bool value(const char* spec, char* out, int size, const char* defaultValue);
    // Copies the index-th positional argument, counted from 1 (the program
    // path is the first); option words and their values are not counted.
    // Copies `defaultValue` (null: empty) and returns false when there are
    // fewer, or when that argument's quote is not closed (which also sets the
    // error and leaves it over).
    bool positional(int index, char* out, int size, const char* defaultValue);

    // True when something in the line was not recognised: a character that
    // spoilt an option, an open quote, or text that no query took.
    bool hasLeftovers();
    // The text that no query took, words separated by one blank. Only when
    // there was an error (assertion). The text belongs to the parser and lives
    // until the next hasLeftovers, leftovers, set or clear.
    const char* leftovers();

private:
    tCmdLine(const tCmdLine&);
    tCmdLine& operator=(const tCmdLine&);

    bool _find(const char* spec, int* start, int* length) const;
    int _tokenEnd(int start, bool* unterminated) const;
    int _skipOption(int start) const;
    void _blank(int start, int end);
    bool _compact();
    bool _isSeparator(char c) const;
    bool _isPrefix(char c) const;

    char* m_scan;              // the line as given; options are searched here
    char* m_rest;              // the same length; recognised text is blanked
    const char* m_prefixes;
    const char* m_separators;
    char m_abbrevMark;
    bool m_error;
    char* m_leftovers;         // the compacted m_rest, made on demand
};
