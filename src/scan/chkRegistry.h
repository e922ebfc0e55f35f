// The registry scanner: watches the string values of a fixed table of keys
// from which programs start themselves or take over file types and services
// (four areas: startup, services, other and the user's custom keys), reports
// new and changed values, prunes the vanished ones from the snapshot (and
// reports those whose deletion starts or hides code, deletionPlaces.h), and
// carries out the user's actions on the live values.
//
// The snapshot lives under "regSnapshot" of Orvane.ini, one key per area;
// each key specification stores its values under its snapshot name.
//
// On 64-bit Windows HKEY_LOCAL_MACHINE\Software has two views (WOW64). The
// area keys hold the 32-bit view, the one that 32-bit Windows and the 32-bit
// program have always stored there, and every other key; the 64-bit view of
// the HKEY_LOCAL_MACHINE\Software specs has its own area keys under
// "regSnapshot\view64", each with its own "snapshotDate", so that a view
// seen for the first time is recorded as a new area is. The layout is the
// same whichever build reads it.
#pragma once

#include "model/watchSpec.h"
#include "scan/numberValues.h"
#include "scan/scanner.h"
#include "model/util.h"

#include "t_string.h"
#include "win32/wwideNames.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>
#include <string.h>

class tProfile;

// Orders names without regard to ASCII case.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    }
};

// The kind of the registry scanner's problems.
enum { KIND_REGISTRY_VALUE = 4096 };

// Help topics of the registry scanner's problems.
enum RegistryHelpTopic {
    HELP_REGISTRY_NEW = 10,
    HELP_REGISTRY_CHANGED = 11,
    HELP_REGISTRY_REVIEW = 12,
    HELP_REGISTRY_DELETED = 13 // a value gone where its deletion starts or hides code (deletionPlaces.h)
};

// The slots of a registry problem's data, for its actions.
enum RegistryProblemSlot {
    REG_NUMBER_ROOT = 0,         // m_numbers: the root key, as a number
    REG_NUMBER_RESOLVED = 1,     // m_numbers: 1 when the text names a resolved class identifier
    REG_NUMBER_VIEW = 2,         // m_numbers: the registry view (PF_VIEW64, PF_VIEW32 or 0)
    REG_NUMBER_WIDE = 3,         // m_numbers: 1 for a value reached by its UTF-16 name (a name or key the
                                 // code page cannot write): REG_TEXT_KEY_PATH holds the key path in UTF-8,
                                 // REG_TEXT_NAME the name as shown ("[U+XXXX]")
    REG_NUMBER_RULE = 4,         // m_numbers: the ValueRule of the value (actionRules.h)
    REG_NUMBER_FORMER_START = 5, // m_numbers: a service's start type before Disable, plus one; 0 unknown
    REG_TEXT_KEY_PATH = 0,       // m_texts: the key below the root
    REG_TEXT_NAME = 1,           // m_texts: the value's name
    REG_TEXT_SNAPSHOT_NAME = 2,  // m_texts: its name in the snapshot
    REG_TEXT_SNAPSHOT_KEY = 3,   // m_texts: the snapshot key that holds it
    REG_TEXT_WIDE_NAME = 4       // m_texts: with REG_NUMBER_WIDE, the value's name in UTF-8
};

class RegistryScanner : public Scanner {
public:
    explicit RegistryScanner(RunContext& run);

    // The snapshot key of the 64-bit view's areas, below "regSnapshot".
    static const char* const VIEW64_KEY;
    // A key path as the 64-bit registry editor names it: the 32-bit view of
    // HKEY_LOCAL_MACHINE\Software lies under Software\Wow6432Node. `view` is
    // PF_VIEW32, PF_VIEW64 or 0.
    static void displayKeyPath(const char* keyPath, int view, tstr& out);

    void run() override;
    // Confirm, Disable, Enable, Remove and Volatile on a problem of this scanner.
    bool applyAction(Problem* problem) override;

    // Versions before 1.500 kept "regSnapshot" in the program's registry
    // key: copies it into Orvane.ini. True when nothing was to be done or the
    // copy succeeded.
    static bool upgradeSnapshot(const char* oldVersion);

protected:
    void checkKeySpec(tProfile& area, const char* spec, unsigned areaFlags);
    void walkKey(unsigned flags, const char* keyPath, tProfile& live, tProfile& area,
                 const char* snapshotSubkey);
    void checkValue(unsigned flags, const char* keyPath, tProfile& live, tProfile& snapshot,
                    const char* snapshotSubkey, bool& snapshotOpened, const char* name,
                    const char* snapshotName, bool* removed);
    // Names of live values or subkeys seen by the walk, so that the pruning
    // asks the registry only about the others.
    typedef std::set<std::string, NameLess> NameSet;
    void pruneSnapshot(tProfile& live, tProfile& area, const char* snapshotSubkey,
                       const NameSet* liveValues = nullptr, const NameSet* liveSubkeys = nullptr);

private:
    void _runBuiltInArea(tProfile& root, int index, bool view64);
    void _runCustomArea(tProfile& root, bool view64);
    void _checkAnySubkey(tProfile& area, const MonitoredKeySpec& parsed, unsigned flags, const char* prefix,
                         const char* rest, const char* snapshotPath);
    void _checkKey(tProfile& area, const MonitoredKeySpec& parsed, unsigned flags, const char* keyPath,
                   const char* snapshotPath);
    bool _hasTwoViews(const MonitoredKeySpec& parsed) const;
    // Values and keys whose names the code page cannot write (chkRegistryNames.cpp).
    void _listValues(tProfile& live, std::vector<WU_KeyName>& names);
    void _listSubkeys(tProfile& live, std::vector<WU_KeyName>& names);
    static void _storedName(const WU_KeyName& name, tstr& stored);
    void _checkWideKey(unsigned flags, HKEY parent, const std::wstring& parentPath, const wchar_t* subkey,
                       tProfile& area, const char* snapshotPath, const MonitoredKeySpec* single);
    void _checkWideValue(unsigned flags, HKEY key, const std::wstring& keyPath, const std::wstring& name,
                         tProfile& snapshot, const char* snapshotSubkey, bool& snapshotOpened,
                         const char* storedName);
    void _reportWide(unsigned flags, const std::wstring& keyPath, const std::wstring& name, const char* text,
                     bool isNew, bool reviewItem, const char* snapshotText, tProfile& snapshot,
                     const char* storedName);
    void _pruneStored(tProfile& area, const char* snapshotPath, const NameSet& values,
                      const NameSet& subkeys);
    bool _applyWideAction(Problem* problem);
    void _report(unsigned flags, const char* keyPath, const char* name, const char* text, int regType,
                 bool resolved, bool isNew, bool reviewItem, const char* snapshotText, tProfile& snapshot,
                 const char* snapshotName);
    static bool _storedEquals(tProfile& snapshot, const char* snapshotName, const char* liveText);
    bool _redisable(tProfile& live, tProfile& snapshot, const char* keyPath, const char* name,
                    const char* snapshotName, bool* removed);
    // The values that go by their number or record (numberValues.h;
    // chkRegistryNumbers.cpp): true when checked here.
    bool _checkNumber(const char* keyPath, tProfile& live, tProfile& snapshot, const char* snapshotSubkey,
                      bool& snapshotOpened, const char* name, const char* snapshotName);
    void _reportNumber(NumberValueKind kind, const char* keyPath, const char* name, const NumberValue* former,
                       const NumberValue& now, tProfile& snapshot, const char* snapshotName);
    bool _applyNumberAction(Problem* problem, NumberValueKind kind);
    // The value `name` of the key `keyPath` (open in `live`, or not when the
    // key is gone) is no longer there; `snapshot` holds its record as
    // `snapshotName`. Where the deletion itself starts or hides code it is
    // reported and the record stays until the user decides: true. False when
    // the record may go.
    bool _keepDeletion(tProfile& live, const char* keyPath, tProfile& snapshot, const char* name,
                       const char* snapshotName);

    HKEY m_root; // root of the key specification being checked
    const char* m_rootName;
    int m_view;          // its registry view: PF_VIEW64, PF_VIEW32, or 0 for a key with one view
    bool m_view64;       // this pass reads the 64-bit view of the keys that have two
    bool m_64BitWindows; // the system has two registry views
    int m_numberLayout;  // the layout level of the built-in area being checked; -1 elsewhere (no numbers)
    // The area's snapshot predates the filter's command kinds: a value that
    // only they let through is taken in silently.
    bool m_commandKindsNew;
    // While checkValue reports a value: the live key it read the value from
    // and that key's path, so that a problem taken in at once (a recording
    // run) copies the value from there without opening the key again.
    tProfile* m_reportingLive;
    const char* m_reportingKeyPath;
    ClsidResolver m_clsids;  // the values that name a COM class
};

// True when the value name is one of the run's RegIgnoredEntries (ignoring case).
bool isIgnoredEntry(const RunOptions& options, const char* name);
// The filter of "%" specs: the name holds a keyword of the run's
// RegMonitoredKeywords, or the text holds "." and 1 to 3 letters, digits or
// "_" that form an extension of its RegMonitoredExtensions (ignoring case),
// or the text is a command line that starts an interpreter or a loader
// (startsInterpreter, commandLines.h).
bool isMonitoredEntry(const RunOptions& options, const char* name, const char* text);
