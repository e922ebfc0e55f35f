// Per-user Active Setup. At each logon Windows runs the StubPath of every
// installed component of the machine whose copy in the user's key is
// missing or has a lower Version, then writes the machine's Version into the
// user's key. A user's Version lowered below the machine's is therefore a way
// to have a component's command run again at the next logon: this rule
// reports it, rather than every change of the two values (which installs and
// Windows itself make all the time).
//
// On 64-bit Windows the 32-bit components (the 32-bit view of the machine's
// key) keep their user copies under Software\Wow6432Node of the user.
//
// Snapshot: "activeSetup" in Orvane.ini, one value per component reported
// and confirmed, "<view>-<component>" = "<user version>|<machine version>";
// it goes when the user's version is no longer lower.
#pragma once

#include "scan/scanner.h"

#include <string>

class tProfile;

// Compares two Active Setup versions ("1,2,0,3"; "." is read as ","), part by
// part as numbers, a missing part counting 0: <0, 0 or >0.
int compareSetupVersions(const char* a, const char* b);

// The slots of an Active Setup problem's data (m_texts).
enum ActiveSetupProblemSlot {
    SETUP_TEXT_NAME = 0,    // the component's name in the snapshot
    SETUP_TEXT_VERSIONS = 1 // "<user version>|<machine version>"
};

class ActiveSetupScanner : public Scanner {
public:
    explicit ActiveSetupScanner(RunContext& run);

    void run() override;
    // Confirm only: the pair of versions goes into the snapshot. Setting the
    // user's version would change what Windows knows of the user's setup.
    bool applyAction(Problem* problem) override;

private:
    // One view: the machine's components (`view` 0, PF_VIEW64 or PF_VIEW32)
    // against the user's key `userKey`.
    void _checkView(tProfile& area, int view, const char* userKey, const char* prefix, std::string& seen);
    void _prune(tProfile& area, const std::string& seen);
};
