// The WMI event subscriptions: the permanent consumers of the namespace
// root\subscription that start code (CommandLineEventConsumer runs a command
// line, ActiveScriptEventConsumer a script), each with the bindings
// (__FilterToConsumerBinding) that tie it to event filters (__EventFilter)
// and their queries. New and changed consumers are reported; a consumer that
// goes is forgotten without a word. Remove deletes the consumer's bindings,
// the consumer, and each of its filters that no other binding uses.
//
// Where WMI or the namespace does not exist (Windows without WMI, Wine),
// there is nothing to report: that counts as a reading of an empty
// namespace, so consumers that appear there later are new. Where WMI is
// there but cannot be read now (service stopped, access denied), the
// snapshot is left as it is.
//
// Snapshot: the section "wmiSnapshot" of Orvane.ini, with "snapshotDate",
// the value "read" = 1 once the namespace has been read in full (or found
// absent), and one subsection per consumer, named by its relative path with
// "/" for "\" ('CommandLineEventConsumer.Name="x"'):
//   command   what it runs ("orvane_volatile" for a volatile one)
//   filters   the filters that start it
// Both in the same words in every language, so that a change of language
// changes nothing.
#pragma once

#include "scan/scanner.h"

#include <windows.h>

#include <string>
#include <vector>

struct IWbemServices;
class tProfile;

// The identifiers of WMI the scanner uses, written here so that no import
// library is needed for them.
extern const CLSID CLSID_WbemLocatorObject; // {4590F811-1D3A-11D0-891F-00AA004B2E24}
extern const IID IID_WbemLocator;           // IWbemLocator
extern const IID IID_WbemServices;          // IWbemServices
extern const IID IID_WbemClassObject;       // IWbemClassObject
extern const IID IID_EnumWbemClassObject;   // IEnumWbemClassObject

// The kind of every WMI problem.
enum { KIND_WMI = 0x4000000 };

// Help topics of the WMI problems.
enum WmiHelpTopic { HELP_WMI_NEW = 70, HELP_WMI_CHANGED = 71, HELP_WMI_REVIEW = 72 };

// The slots of a WMI problem's data (m_texts).
enum WmiProblemSlot {
    WMI_TEXT_KEY = 0,     // the consumer's subsection in the snapshot
    WMI_TEXT_PATH = 1,    // its relative path, as WMI names it
    WMI_TEXT_COMMAND = 2, // what it runs
    WMI_TEXT_FILTERS = 3  // the filters that start it
};

// A filter that starts a consumer: its name and query.
struct WmiFilter {
    std::string name;
    std::string query;
};

// A consumer as read: what it runs and what starts it.
struct WmiConsumer {
    std::string path;               // relative path, 'CommandLineEventConsumer.Name="x"'
    std::string name;               // its Name
    std::string type;               // its class
    std::string command;            // the command line, or "[engine] " and the script text or file
    std::vector<WmiFilter> filters; // of its bindings, sorted

    // The filters as one text, '"name": query' each, separated by "; ".
    std::string filterText() const;
    // The filters as the user reads them (the current language).
    std::string shownFilters() const;
};

class WmiScanner : public Scanner {
public:
    explicit WmiScanner(RunContext& run);

    // Checks the consumers (area MSG_AREA_WMI); in a startup review lists them all.
    void run() override;
    // Confirm and Volatile (the snapshot), Remove (bindings, consumer and
    // unshared filters deleted through WMI).
    bool applyAction(Problem* problem) override;

protected:
    // Connects to root\subscription (S_OK and an interface the caller
    // releases). Tests replace it with a namespace of their own.
    virtual HRESULT _connect(IWbemServices** services);

private:
    void _check(tProfile& area, const WmiConsumer& consumer);
    void _report(int helpTopic, const char* item, const char* description, unsigned flags,
                 const WmiConsumer& consumer);
    void _prune(tProfile& area, const std::vector<std::string>& seen);
    bool _remove(Problem* problem);
};

// The consumers of a namespace that start code, with their filters; false
// when they cannot be read in full. A namespace without the consumer classes
// (Windows XP has no ActiveScriptEventConsumer there) holds none of them.
bool readWmiConsumers(IWbemServices* services, std::vector<WmiConsumer>& consumers);
