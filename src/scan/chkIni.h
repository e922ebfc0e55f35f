// The ini-entry scanner: watches the four legacy start-up entries of the
// Windows folder's win.ini ("load" and "run" of [windows]) and system.ini
// ("shell" and "scrnsave.exe" of [boot]). New and changed entries are
// reported; an entry that is gone is dropped from the snapshot silently. A
// file that exists but cannot be read is reported as a general warning, and
// its entries keep their snapshot.
//
// The snapshot is the area "iniEntries" of Orvane.ini: one value per entry
// found, named "<file>-<section>-<entry>".
#pragma once

#include "scan/scanner.h"

class tProfile;
class tstr;

// The kind of the ini scanner's problems.
enum { KIND_INI_ENTRY = 65536 };

// Help topics of the ini scanner's problems.
enum IniHelpTopic { HELP_INI_NEW = 20, HELP_INI_CHANGED = 21, HELP_INI_REVIEW = 22 };

// The slots of an ini problem's data, for its actions.
enum IniProblemSlot {
    INI_NUMBER_ENTRY = 1, // m_numbers: the index of the watched entry
    INI_TEXT_FILE = 1     // m_texts: the path of the ini file
};

class IniScanner : public Scanner {
public:
    explicit IniScanner(RunContext& run);

    void run() override;
    // Confirm, Disable, Enable and Remove on a problem of this scanner.
    bool applyAction(Problem* problem) override;

    // The number of watched entries, and the path of the ini file of entry
    // `index` in the Windows folder.
    static int entryCount();
    static void iniPath(int index, tstr& path);

private:
    void _checkEntry(int index, tProfile& area, tProfile& live, const char* snapshotName, const char* path);
};
