// Orvane's message catalogue: the default texts of messages 1 to TMSG_COUNT,
// the names of the message numbers that the code uses by meaning, and the
// accessor through which every shown or logged text is read.
//
// The library keeps the current texts (tmsg.h): at start-up every slot gets
// its default from DEFAULT_MESSAGES, then a localization file may replace
// texts by number. Read a message at the moment of use with msg(id), never
// keep the pointer across a reload of the localization file.
#pragma once

#include "tmsg.h"

// The default texts, indexed by message number; slot 0 is not a message
// (null). Static data: nobody frees it, and it lives until the process ends.
extern const char* const DEFAULT_MESSAGES[TMSG_COUNT + 1];

// Message numbers with a meaning beyond their text.
enum MessageId {
    // Check areas: a message number names an area and holds its display name.
    MSG_AREA_CUSTOM_KEYS = 12,       // custom keys in the registry
    MSG_AREA_QUICK_FILE_SCAN = 31,   // files, quick scan by file times
    MSG_AREA_DEEP_FILE_SCAN = 32,    // files, deep scan by content
    MSG_AREA_PROCESSES = 33,         // running processes
    MSG_AREA_STARTUP_KEYS = 34,      // startup keys in the registry
    MSG_AREA_SERVICES_KEYS = 35,     // services keys in the registry
    MSG_AREA_OTHER_KEYS = 36,        // other sensitive keys in the registry
    MSG_AREA_INI_ENTRIES = 48,       // entries of win.ini and system.ini
    MSG_AREA_STARTUP_FOLDERS = 49,   // startup folders of the Start menu
    MSG_AREA_LOGON_PROCESSES = 72,   // processes running at logon time
    MSG_AREA_SCHEDULED_TASKS = 93,   // scheduled tasks
    MSG_AREA_GENERAL_WARNINGS = 113, // problems that belong to no area

    // Defaults of settings, so that a localization file can change them.
    MSG_DEFAULT_WEB_SEARCH_COMMAND = 67,       // WebSearchCommand: address, "%s" = searched text
    MSG_DEFAULT_IGNORED_FILES = 95,            // IgnoredFiles: file patterns
    MSG_DEFAULT_REG_MONITORED_EXTENSIONS = 96, // RegMonitoredExtensions: extensions
    MSG_DEFAULT_VOLATILE_FILES = 97,           // VolatileFiles: file patterns
    MSG_DEFAULT_REG_MONITORED_KEYWORDS = 98,   // RegMonitoredKeywords: keywords
    MSG_DEFAULT_REG_IGNORED_ENTRIES = 99,      // RegIgnoredEntries: value names
    MSG_DEFAULT_HELP_ONLINE_URL = 109,         // helpOnlineUrl: base address, no final "/"
    MSG_DEFAULT_SHOW_CONTENT_COMMAND = 116,    // ShowContentCommand: "%s" = file path

    // Name suffixes stored in users' files and registry: never translated.
    MSG_MARKER_DISABLED = 64,        // an item disabled by the user
    MSG_MARKER_DISABLED_ALWAYS = 69, // an item disabled again each time it comes back
    MSG_MARKER_VOLATILE = 114        // the snapshot value of a volatile item
};

// Hands the default texts to the library; called once, before VORN_Init.
inline void installDefaultMessages()
{
    TMSG_setDefaults(DEFAULT_MESSAGES, TMSG_COUNT);
}

// The current text of message `id` (1..TMSG_COUNT; "" for another number).
// The text belongs to the catalogue.
inline const char* msg(int id)
{
    return TMSG_text(id);
}
