// The registration of the user who runs Orvane: the start at logon (the
// user's Run value), the Start-menu shortcuts and the language chosen in the
// setup.
//
// The setup runs with administrator rights; when a standard user types an
// administrator's password, whatever it wrote to HKEY_CURRENT_USER and to the
// user's Start menu would be the administrator's. So the setup only writes
// down its choices for the machine (UR_SETUP_KEY under HKEY_LOCAL_MACHINE),
// and the program registers them for each user at the first run of that user
// from the installation folder. Once per user and installation folder: a user
// who deleted the Run value afterwards does not get it back.
#pragma once

// The setup's choices, under HKEY_LOCAL_MACHINE. Values: InstallFolder, the
// language file (localizeFile, may be missing) and the names and tips of the
// shortcuts (Shortcut*, *Tip).
#define UR_SETUP_KEY "Software\\Pellmark\\Orvane\\Setup"
// Under HKEY_CURRENT_USER: the installation folder registered for the user.
#define UR_USER_KEY "Software\\Pellmark\\Orvane"
#define UR_REGISTERED_VALUE "userRegistration"

enum UR_Result {
    UR_NOT_INSTALLED, // no setup's choices, or the program runs from elsewhere
    UR_DONE_BEFORE,   // this user has already been registered for the folder
    UR_REGISTERED,    // registered now
    UR_FAILED         // part of it could not be written; tried again next time
};

// Registers the user when `program` (the running orvane.exe) lies in the
// installation folder the setup wrote down and the user has not been
// registered for it. The shortcuts go into `menuFolder` (the user's Start
// menu programs folder followed by "\Orvane"). COM must be initialised.
UR_Result UR_registerUser(const char* program, const char* menuFolder);
