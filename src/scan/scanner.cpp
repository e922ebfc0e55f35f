/*
 * Counts each visited item and hands its position to the run.
 */
#include "scan/scanner.h"

void Scanner::progress(const char* text)
{
    int position = (int)m_count++;
    m_run.progress(position, m_total, text);
}
