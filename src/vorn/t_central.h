// The library's start-up and shut-down, and the identity of the running module.
//
// The application hands the library its product's names before anything
// else (VORN_setProductNames), then calls VORN_Init first and VORN_Term last.
// In between, the library's settings file vorn.ini is held by the ini cache,
// the resource counters count, the two logs are written and the messages are
// localized. The library itself knows no product: every name comes from here.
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

// The names under which the product keeps its data, given before the first
// use of any folder, profile or message box (the data folder is computed
// before VORN_Init: it holds the logs). They read "?" until set. The texts
// are the caller's and must live until the process ends.
struct tProductNames {
    const char* maker;   // <AppData>\<maker>, software\<maker>
    const char* product; // <AppData>\<maker>\<product>, <product>.ini, software\<maker>\<product>
    const char* caption; // caption of the standard message boxes
};

// Sets the product's names; a null caption stands for the product's name.
void VORN_setProductNames(const char* maker, const char* product, const char* caption);
const tProductNames& VORN_productNames();

// Brings the library up: settings file, counters, logs, locale, localization.
void VORN_Init(const char* maintainer, const char* appName, const char* exeName, const char* version);
// Takes it down again: localization, ini cache (writing back), leak report.
void VORN_Term();
bool VORN_isInitialized();
const tModuleIdentity& VORN_identity();
