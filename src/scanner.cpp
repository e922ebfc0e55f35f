/*
 * Counts each scanned item onto the gauge and lets Main pace the run.
 */
#include "scanner.h"

#include "main.h"
#include "ui.h"

void Scanner::progress(const char* text)
{
    int position = (int)m_count++;
    if (g_ui != nullptr)
        g_ui->progress(position, m_total, text, nullptr);
    if (g_main != nullptr)
        g_main->pace();
}
