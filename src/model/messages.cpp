// The default texts of the message catalogue.
//
// One entry per message number, written as C literals; the number in the
// comment before each text is its index. tools/make_loc_fr.py reads the texts
// from this table as the reference texts of the French localization file, so
// keep one "/* number */" comment before each entry.
#include "model/messages.h"

// Indexed by message number, so an entry's position is its number. Slot 0 is nullptr because no
// message has number 0, and each text sits at the index its number comment shows; inserting or
// removing an entry shifts every later number. Texts with %s or %d are printf-style formats filled
// where they are shown. Entries 64, 69 and 114 are name markers, and 67, 95–99, 109, 116 and 189
// are setting defaults, as messages.h names them.
const char* const DEFAULT_MESSAGES[MESSAGE_COUNT + 1] = {
    /*   0 */ nullptr,
    /*   1 */ "Show this about box at startup",
    /*   2 */ "Wrong command line parameter(s): \"%s\"",
    /*   3 */ "System problem",
    /*   4 */
    "Another instance of Orvane is already running. Wait until it is finished before running Orvane again.",
    /*   5 */ "Cannot access the executable file",
    /*   6 */ "Process %s",
    /*   7 */ "Process %s <%s>",
    /*   8 */ "Path has changed to <%s>",
    /*   9 */ "File has been modified",
    /*  10 */ "Another process is using the same name but a different executable file: <%s>",
    /*  11 */ "logon time",
    /*  12 */ "Custom keys in registry",
    /*  13 */
    "Command 'reset': do you confirm you want to reset the existing snapshot?\n"
    "(choose 'No' if you are not sure)",
    /*  14 */ "*** warning: %s: %s",
    /*  15 */ "All checks performed. Status=%x.",
    /*  16 */ "System problem (code %d)",
    /*  17 */
    "Settings have been changed outside Orvane. This is highly suspicious. Please check documentation.",
    /*  18 */ "Cannot obtain executable file's path",
    /*  19 */ "User refused",
    /*  20 */ "Invalid configuration parameter",
    /*  21 */ "Registry entry",
    /*  22 */ "New entry was set to <%s>",
    /*  23 */ "Entry was changed to <%s>",
    /*  24 */ "'%s': do you confirm this action?\n(items selected: %d)",
    /*  25 */ "Creation of the snapshot",
    /*  26 */ "File was created",
    /*  27 */ "File has been modified",
    /*  28 */ "File cannot be read",
    /*  29 */ "Directory was created",
    /*  30 */ "Process detected for the first time",
    /*  31 */ "Quick scan of files",
    /*  32 */ "Deep scan of files",
    /*  33 */ "Running processes",
    /*  34 */ "Startup keys in registry",
    /*  35 */ "Services keys in registry",
    /*  36 */ "Other keys in registry",
    /*  37 */ "\"%s\" was disabled.",
    /*  38 */ "\"%s\" was deleted.",
    /*  39 */ "%d items selected.\r\n",
    /*  40 */ "No item selected.\r\n",
    /*  41 */ "Application/maker",
    /*  42 */ "Item",
    /*  43 */ "Description",
    /*  44 */ "Area",
    /*  45 */ "User action: \"%s\" %s",
    /*  46 */ "Status",
    /*  47 */ "-- Creation of the snapshot for the area: \"%s\"",
    /*  48 */ "Entries in .ini files",
    /*  49 */ "Startup folders in Start menu",
    /*  50 */ "Other files",
    /*  51 */ "Ini file entry %s-[%s]-%s",
    /*  52 */ "Hover mouse over buttons for description. See Help menu (F1) for details.",
    /*  53 */ "Previous checks were never completed",
    /*  54 */ "Checking \"%s\"",
    /*  55 */ "created",
    /*  56 */ "User exited by closing the warning window",
    /*  57 */ "hidden",
    /*  58 */ "system",
    /*  59 */ "disabled",
    /*  60 */ "Orvane - Startup review",
    /*  61 */ "Warning from Orvane",
    /*  62 */ "Failed to rename %s",
    /*  63 */ "Failed to delete %s",
    /*  64 */ "orvane_disabled",
    /*  65 */ "\"%s\" was reenabled.",
    /*  66 */ "E&nable",
    /*  67 */ "https://www.google.com/search?q=%s&hl=en&lr=&ie=UTF-8&oe=UTF-8",
    /*  68 */ "Please enter a value between %d and %d",
    /*  69 */ "orvane_disable_always",
    /*  70 */
    "\r\nThis item was disabled earlier (and probably reenabled by the same program).\r\n"
    "Choosing 'Disable' now will disable it automatically in the future.",
    /*  71 */ "checking...",
    /*  72 */ "Running processes at logon time",
    /*  73 */ "\"Item is normal. Never ask me again about it unless it changes\" (add to snapshot)",
    /*  74 */ "Read specific advices about one item",
    /*  75 */ "Select all items in the list (action on more than one item is possible)",
    /*  76 */ "&Disable",
    /*  77 */ "Open an Explorer",
    /*  78 */ "Disable the selected items (can be undone)",
    /*  79 */ "Remove the selected items (cannot be undone)",
    /*  80 */ "To reset process instance counters before next logon time checks",
    /*  81 */ "Search for the selected text on Google",
    /*  82 */
    "These files' content changes frequently and it is normal. Orvane will only signal their creation",
    /*  83 */ "Number of running instances during logon time changed: %d instead of %d",
    /*  84 */ "Running instances during logon time: %d",
    /*  85 */ "Starting logon time checks in %ds...",
    /*  86 */
    "URL given to your browser for the 'Web search' action. %s will be replaced by the searched string",
    /*  87 */
    "Useful to wait that all startup processes have started or that transient processes have terminated",
    /*  88 */ "Check here if gauge should be displayed during logon time checks",
    /*  89 */
    "100=fastest; 1=slowest. A slower speed allows Orvane to use less resources (CPU/hard disk) while it "
    "works in the background",
    /*  90 */ "\r\nAvailable actions for this item: ",
    /*  91 */ "\"Item is volatile. Never ask me again about it even if it changes\"",
    /*  92 */ "\r\n** 'Confirm' action is not available because this item is never normal **",
    /*  93 */ "Scheduled tasks",
    /*  94 */ "These files will be completely ignored by Orvane",
    /*  95 */
    "*.avi,*.bak,*.bmp,*.dep,*.h,*.hlp,*.gif,*.inf,*.jpg,*.map,*.mib,*.nls,*.pdb,*.srg,*.txt,*.uce,*.wav,"
    "Perflib_Perfdata_*.dat,desktop.ini",
    /*  96 */
    ".bat,.com,.cpl,.dll,.drv,.exe,.hta,.job,.js,.ocx,.pif,.rll,.scr,.sys,.tsp,.vbs,.vdx,"
    ".cmd,.ps1,.wsf,.vbe,.jse,.lnk,.xll,.wll",
    /*  97 */ "*.acl,*.dat,*.ini,*.log,*.tmp,*.vue,save2dsk.bin,ShellIconCache,wpa.dbl",
    /*  98 */ "dir,dll,driver,file,library,path",
    /*  99 */ "SpecialPollTimeRemaining",
    /* 100 */ "Custom registry keys",
    /* 101 */ "Directories and files",
    /* 102 */ "Scheduled task \"%s\"",
    /* 103 */ "New scheduled task: <%s>",
    /* 104 */ "Scheduled task was changed to <%s>",
    /* 105 */ "; working dir=%s",
    /* 106 */ "Scheduled task parameters were changed to <%s>",
    /* 107 */ "About %s",
    /* 108 */ "Keep your Windows clean",
    /* 109 */ "https://www.orvane.org/help",
    /* 110 */ "%s - Regional options",
    /* 111 */ "Select the language file",
    /* 112 */ "General warning",
    /* 113 */ "General warnings",
    /* 114 */ "orvane_volatile",
    /* 115 */ "Show content",
    /* 116 */ "\"NOTEPAD.EXE\" \"%s\"",
    /* 117 */ "Command used for 'Show content'. %s will be replaced by the file path",
    /* 118 */ "User aborted the checks",
    /* 119 */ "Re-enable the selected items",
    /* 120 */ "Open the registry editor (regedit)",
    /* 121 */ "Open the Services snap-in (services.msc)",
    /* 122 */ "Shortcut is now running ",
    /* 123 */ "Directory %s",
    /* 124 */ "File %s",
    /* 125 */ "Shortcut %s (%s)",
    /* 126 */ "\"%s\" was disabled (renamed).",
    /* 127 */ "\"%s\" was removed (sent to recycle bin).",
    /* 128 */ "\"%s\" was reenabled (renamed back to initial name).",
    /* 129 */ "Orvane detected suspicious items. Click on systray icon to see full details.",
    /* 130 */ "unretrievable path",
    /* 131 */
    "CAUTION: this will abruptly terminate the process. You should do this only if you strongly suspect "
    "the process of being a malware. Remember that in this case you will also need other cleanup actions "
    "to get rid of a malware for good. See help for more details.\n\n"
    "Choose \"Yes\" to terminate the process.",
    /* 132 */ "&Web search",
    /* 133 */ "&Help",
    /* 134 */ "E&xplorer",
    /* 135 */ "R&egistry",
    /* 136 */ "&Services",
    /* 137 */ "Select &all",
    /* 138 */ "&Confirm",
    /* 139 */ "&Remove",
    /* 140 */ "&Volatile",
    /* 141 */ "Command failed:\n%s",
    /* 142 */ "Cannot access \"%s\". You might need administrator privilege.",
    /* 143 */ "File was deleted",
    /* 144 */ "Syntax error on \"%s\"\r\nPlease see help for details.",
    /* 145 */ "Directory was deleted",
    /* 146 */ "%d instance(s)",
    /* 147 */ " (%d instances)",
    /* 148 */ "&Cancel",
    /* 149 */ "&OK",
    /* 150 */
    "Orvane version %s is running for the first time. A snapshot of your system will be built now. It can "
    "take up to a few minutes.",
    /* 151 */
    "Orvane has been upgraded from version %s to version %s. Your snapshot will be migrated now. It can take "
    "up to a few minutes.",
    /* 152 */ "Orvane upgrade - %s : %s",
    /* 153 */
    "Windows will run <%s> again at the next logon: the user's version %s of this component is lower "
    "than the machine's %s",
    /* 154 */ "Shortcuts on the desktops, in the Start menu and the taskbar",
    /* 155 */ "Res&tore",
    /* 156 */ "Write back the text the snapshot holds for the selected items, as it was when confirmed",
    /* 157 */ "\"%s\" was restored to its confirmed text.",
    /* 158 */
    "\r\nThis is a file of Windows: updates replace such files, and renaming or removing one can stop "
    "Windows from starting. To repair the files of Windows, run the System File Checker (sfc /scannow) as an "
    "administrator.",
    /* 159 */ "Service \"%s\" was disabled (its start type was %d).",
    /* 160 */ "Service \"%s\" was enabled again (start type %d).",
    /* 161 */ "\"%s\" was deleted: the machine's registration applies again.",
    /* 162 */
    "No window can be shown (%s): the findings are saved and will be shown by the next run that can show "
    "them.",
    /* 163 */ "Windows is ending the session: the decisions taken in the review are saved.",
    /* 164 */
    "%s cannot go to the recycle bin (network or removable drive, too large, or the bin is turned "
    "off).\n\nDelete it permanently? This cannot be undone.",
    /* 165 */ "\"%s\" was deleted permanently (the recycle bin could not take it).",
    /* 166 */ "%s cannot get its name back: another file now has that name (%s). Nothing was changed.",
    /* 167 */ "complete",
    /* 168 */ "not complete (the checks were cancelled)",
    /* 169 */
    "Write each finding and a summary of each run to the Windows Event Log (Application log, source "
    "\"Orvane\"), where administrators can collect them",
    /* 170 */ "Export the list",
    /* 171 */ "CSV files, UTF-8 (*.csv)\tJSON files (*.json)",
    /* 172 */ "The services console could not be started:\r\n%s",
    /* 173 */ "%s,%d (%s charset)",
    /* 174 */ "default",
    /* 175 */ "Signer",
    /* 176 */ "signed by %s",
    /* 177 */ "not signed",
    /* 178 */ "signature does not verify",
    /* 179 */ "signer unknown",
    /* 180 */ "Signer of %s: %s",
    /* 181 */ " (it was signed by %s, now by %s)",
    /* 182 */ " (it was signed by %s and is no longer signed)",
    /* 183 */ " (it was signed by %s; its signature no longer verifies)",
    /* 184 */ "Update signed by the same publisher (%s) taken into the snapshot: %s",
    /* 185 */ "Take in &updates signed by the same publisher",
    /* 186 */
    "A changed program whose old and new versions both verify with the same signer is taken into the "
    "snapshot without asking, and logged. Never a program that lost its signature or changed signer",
    /* 187 */ "Trusted publishers:",
    /* 188 */
    "Publishers whose verified entries the startup review can hide, separated by commas. Entries started "
    "through rundll32, regsvr32, mshta, powershell, pwsh, cmd, wscript, cscript or msiexec are never hidden",
    /* 189 */ "Microsoft Windows,Microsoft Corporation,Microsoft Windows Publisher",
    /* 190 */ "Hide entries signed by trusted &publishers",
    /* 191 */
    "Hides the entries whose programs all verify as signed by a trusted publisher of the options; never "
    "an entry started through an interpreter or loader",
    /* 192 */ "deleted; it was %s",
    /* 193 */ "Entry was deleted; it was <%s>. ",
    /* 194 */
    "Windows no longer takes this library from the system folder alone: a program may now load a file of "
    "the same name from its own folder.",
};
