#include "scan/scanner.h"

#include "main.h"
#include "ui/ui.h"

void Scanner::progress(const char* text)
{
    int position = (int)m_count++;
    if (g_ui != nullptr)
        g_ui->progress(position, m_total, text, nullptr);
    if (g_main != nullptr)
        g_main->pace();
}

RecordingScope::RecordingScope(bool active) : m_active(active && g_main != nullptr), m_was(false)
{
    if (m_active) {
        m_was = g_main->m_creatingSnapshot;
        g_main->m_creatingSnapshot = true;
    }
}

RecordingScope::~RecordingScope()
{
    if (m_active)
        g_main->m_creatingSnapshot = m_was;
}
