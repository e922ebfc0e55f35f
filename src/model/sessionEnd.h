// When Windows ends the session (logoff, shutdown) it may end the process
// soon after it has told the process's windows: what the run has decided by
// then must be on disk. The run registers what saves it while a window of it
// may be told; the window that is told calls saveForSessionEnd.
#pragma once

class SessionEndSaver {
public:
    virtual ~SessionEndSaver() {}
    // Writes what the run has decided so far, quickly and without asking
    // anything; false when it could not.
    virtual bool saveAtSessionEnd() = 0;
};

// Registers `saver` for its lifetime (the one before comes back after it).
class SessionEndScope {
public:
    explicit SessionEndScope(SessionEndSaver& saver);
    ~SessionEndScope();
    SessionEndScope(const SessionEndScope&) = delete;
    SessionEndScope& operator=(const SessionEndScope&) = delete;

private:
    SessionEndSaver* m_previous;
};

// Saves through the registered saver; true when there is none to call.
bool saveForSessionEnd();
