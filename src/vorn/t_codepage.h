// The ANSI code page of the process, read once: which bytes lead a
// double-byte character and what each single byte is in lower case. Paths and
// names are walked and compared per character many thousand times a run; a
// table lookup costs nothing beside a call into the system per byte.
#pragma once

#include <stddef.h>

class tCodePage {
public:
    // The table of the process's ANSI code page (which cannot change while
    // the process runs).
    static const tCodePage& ansi();

    bool isLeadByte(unsigned char c) const { return m_lead[c]; }
    // Some byte leads a double-byte character (a code page of East Asia).
    bool hasLeadBytes() const { return m_doubleByte; }
    // `c` in lower case; a lead byte and the terminator stay as they are.
    unsigned char fold(unsigned char c) const { return m_fold[c]; }
    // The character after the one at `p`: a lead byte and its second byte
    // are one character (a lead byte before the terminator is one alone).
    const char* next(const char* p) const { return m_lead[(unsigned char)*p] && p[1] != 0 ? p + 2 : p + 1; }
    // `length` bytes of `text` in lower case, as CharLowerBuffA makes them.
    void lower(char* text, size_t length) const;

private:
    tCodePage();
    bool m_lead[256];
    unsigned char m_fold[256];
    bool m_doubleByte; // the code page has lead bytes
};
