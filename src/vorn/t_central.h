// The library's start-up and shut-down, and the identity of the running module.
//
// The application calls VORN_Init first and VORN_Term last. In between, the
// library's settings file vorn.ini is held by the ini cache, the resource
// counters count, the two logs are written and the messages are localized.
#pragma once

// The four texts that identify the running module in reports and logs; they
// read "?" before VORN_Init. The texts are the caller's and must live until
// VORN_Term.
struct tModuleIdentity {
    const char* maintainer;  // whom the user is asked to notify
    const char* appName;     // short name: names the logs and the section in vorn.ini
    const char* exeName;     // the executable's file name
    const char* version;     // version text of reports and section names
};

// Brings the library up: settings file, counters, logs, locale, localization.
void VORN_Init(const char* maintainer, const char* appName, const char* exeName, const char* version);
// Takes it down again: localization, ini cache (writing back), leak report.
void VORN_Term();
bool VORN_isInitialized();
const tModuleIdentity& VORN_identity();
