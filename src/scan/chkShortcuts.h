// The shortcuts the user starts every day: those of the user's and the
// common desktop (their top level: a desktop may hold any folder of the
// user's), of both Start menus (every level, the startup folders excepted:
// the file scanner watches them) and of the taskbar's pinned folders. A change of the program or the
// arguments of a shortcut that was there before is reported; new and deleted shortcuts are not, since every
// install and removal makes them: they are taken in and forgotten silently.
//
// Snapshot: "shortcuts" in Orvane.ini, one value per shortcut, named by its
// path (escaped as file entries are), "<program>|<arguments>".
#pragma once

#include "scan/scanner.h"

#include <string>
#include <vector>

class tProfile;

// The slots of a shortcut problem's data (m_texts).
enum ShortcutProblemSlot {
    SHORTCUT_TEXT_ENTRY = 0, // the shortcut's entry name in the snapshot
    SHORTCUT_TEXT_RUNS = 1,  // "<program>|<arguments>" as found
    SHORTCUT_TEXT_PATH = 2   // the shortcut's path
};

// A folder of shortcuts and whether its subfolders count.
struct ShortcutFolder {
    std::string path;
    bool allLevels;
};

class ShortcutScanner : public Scanner {
public:
    // `folders`: the folders to walk; none for the user's own.
    explicit ShortcutScanner(RunContext& run, const std::vector<ShortcutFolder>* folders = nullptr);

    void run() override;
    // Confirm only: what the shortcut runs now goes into the snapshot.
    bool applyAction(Problem* problem) override;

    // The desktops, Start menus and the taskbar's pinned folder of this user.
    static std::vector<ShortcutFolder> userFolders();

private:
    void _walk(tProfile& area, const std::string& folder, bool allLevels, std::string& seen);
    void _check(tProfile& area, const std::string& path, const char* name, std::string& seen);
    void _prune(tProfile& area, const std::string& seen);

    std::vector<ShortcutFolder> m_folders;
    std::vector<std::string> m_skipped; // the startup folders
};
