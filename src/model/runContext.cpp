/*
 * Turns the run's recording on while an active scope lives, then restores the state it had before.
 */
#include "model/runContext.h"

RecordingScope::RecordingScope(RunContext& run, bool active) : m_run(run), m_active(active), m_was(false)
{
    if (m_active) {
        m_was = m_run.recording();
        m_run.setRecording(true);
    }
}

RecordingScope::~RecordingScope()
{
    if (m_active)
        m_run.setRecording(m_was);
}
