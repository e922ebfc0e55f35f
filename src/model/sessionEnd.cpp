#include "model/sessionEnd.h"

namespace {

// The session ends for the whole process: one saver at a time, set and
// read on the main thread, where the windows that are told run.
SessionEndSaver* g_saver = nullptr;

} // namespace

SessionEndScope::SessionEndScope(SessionEndSaver& saver) : m_previous(g_saver)
{
    g_saver = &saver;
}

SessionEndScope::~SessionEndScope()
{
    g_saver = m_previous;
}

bool saveForSessionEnd()
{
    return g_saver == nullptr || g_saver->saveAtSessionEnd();
}
