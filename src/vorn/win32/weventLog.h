// An event source of the Windows Event Log: events of the Application log
// under one source name, each with its type (information, warning, error),
// its id and its texts as insertion strings. Event Viewer reads an id's text
// from the message table named by the source's registration
// (HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>,
// value EventMessageFile), which a setup writes. Without one the events are
// written all the same and shown with their bare strings.
//
//     tEventSource events("Orvane");
//     events.report(EVENTLOG_WARNING_TYPE, 1001, {"item", "description"});
//
// The texts are UTF-8 and reach the log as UTF-16 (ReportEventW), so no
// character is lost to the code page.
#pragma once

#include "t_handle.h"

#include <windows.h>

#include <string>
#include <vector>

// RegisterEventSource: empty is null.
struct tEventSourceTraits {
    typedef HANDLE type;
    static HANDLE empty() { return nullptr; }
    static bool close(HANDLE handle) { return DeregisterEventSource(handle) != 0; }
};

class tEventSource {
public:
    // Opens the source `name` on this computer; isOpen() tells whether the
    // system took it.
    explicit tEventSource(const char* name);

    bool isOpen() const { return m_handle.valid(); }
    // Writes one event; false when the source is not open or the system
    // refused the event.
    bool report(WORD type, DWORD id, const std::vector<std::string>& utf8Strings);

private:
    tOwnedHandle<tEventSourceTraits> m_handle;
};
