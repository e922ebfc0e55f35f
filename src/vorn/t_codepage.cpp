#include "t_codepage.h"

#include <windows.h>

const tCodePage& tCodePage::ansi()
{
    static const tCodePage table;
    return table;
}

tCodePage::tCodePage() : m_doubleByte(false)
{
    for (int c = 0; c < 256; ++c) {
        m_lead[c] = c != 0 && IsDBCSLeadByte((BYTE)c) != 0;
        m_doubleByte = m_doubleByte || m_lead[c];
        char one[2] = {(char)c, 0};
        if (c != 0 && !m_lead[c])
            CharLowerBuffA(one, 1);
        m_fold[c] = (unsigned char)one[0];
    }
}

void tCodePage::lower(char* text, size_t length) const
{
    // A double-byte character may have a lower case of its own (full-width
    // letters): the system folds those.
    if (m_doubleByte) {
        if (length > 0)
            CharLowerBuffA(text, (DWORD)length);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        text[i] = (char)m_fold[(unsigned char)text[i]];
}
