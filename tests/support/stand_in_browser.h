// Test support: points the "http" class (the user's web browser, as the
// program finds it) to a stand-in program for the life of the object, and
// puts back what was there. The stand-in (tools/driver/browser_stub.cpp)
// appends its command line to the file named by ORVANE_BROWSER_LOG.
//
//     StandInBrowser browser(ORVANE_BROWSER_STUB);
//     SetEnvironmentVariableA("ORVANE_BROWSER_LOG", log.c_str());
//     ... the program opens a page ...
//     std::string opened = waitForBrowserLines(log, 1, 10000);
#pragma once

#include <windows.h>

#include <string>

class StandInBrowser {
public:
    explicit StandInBrowser(const std::string& stubPath);
    ~StandInBrowser();

private:
    StandInBrowser(const StandInBrowser&);

    // The open command of one root, and what it held before.
    class Command {
    public:
        Command() : m_root(nullptr), m_had(false) {}
        void set(HKEY root, const std::string& command);
        void restore();

    private:
        HKEY m_root;
        bool m_had;
        std::string m_previous;
    };

    std::string m_command;
    Command m_user;
    Command m_machine;
};

// The browser is started without waiting for it: its lines may come late.
// The file's content once it has `lines` lines, or after `timeoutMs`.
std::string waitForBrowserLines(const std::string& path, size_t lines, DWORD timeoutMs);
