// Orvane's message catalogue: the default texts of messages 1 to MESSAGE_COUNT,
// the names of the message numbers that the code uses by meaning, and the
// accessor through which every shown or logged text is read.
//
// The library keeps the current texts (tmsg.h): at start-up every slot gets
// its default from DEFAULT_MESSAGES, then a localization file may replace
// texts by number. Read a message at the moment of use with msg(id), never
// keep the pointer across a reload of the localization file.
#pragma once

#include "tmsg.h"

// The number of messages; the library's catalogue is sized by it.
enum { MESSAGE_COUNT = 251 };

// The default texts, indexed by message number; slot 0 is not a message
// (null). Static data: nobody frees it, and it lives until the process ends.
extern const char* const DEFAULT_MESSAGES[MESSAGE_COUNT + 1];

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
    MSG_MARKER_VOLATILE = 114,       // the snapshot value of a volatile item

    // Every other message by what it says, for the code that shows or logs it.
    MSG_SHOW_ABOUT_AT_STARTUP = 1,
    MSG_WRONG_COMMAND_LINE = 2,
    MSG_SYSTEM_PROBLEM = 3,
    MSG_ANOTHER_INSTANCE = 4,
    MSG_CANNOT_ACCESS_EXECUTABLE = 5,
    MSG_PROCESS_ITEM = 6,
    MSG_PROCESS_ITEM_WITH_PATH = 7,
    MSG_PROCESS_PATH_CHANGED = 8,
    MSG_PROCESS_FILE_MODIFIED = 9,
    MSG_PROCESS_SAME_NAME_OTHER_FILE = 10,
    MSG_LOGON_TIME = 11,
    MSG_CONFIRM_RESET = 13,
    MSG_LOG_WARNING = 14,
    MSG_ALL_CHECKS_PERFORMED = 15,
    MSG_SYSTEM_PROBLEM_CODE = 16,
    MSG_SETTINGS_CHANGED_OUTSIDE = 17,
    MSG_NO_EXECUTABLE_PATH = 18,
    MSG_USER_REFUSED = 19,
    MSG_INVALID_CONFIGURATION = 20,
    MSG_REGISTRY_ENTRY = 21,
    MSG_NEW_ENTRY_SET = 22,
    MSG_ENTRY_CHANGED = 23,
    MSG_CONFIRM_ACTION = 24,
    MSG_CREATION_OF_SNAPSHOT = 25,
    MSG_FILE_CREATED = 26,
    MSG_FILE_MODIFIED = 27,
    MSG_FILE_UNREADABLE = 28,
    MSG_DIRECTORY_CREATED = 29,
    MSG_PROCESS_FIRST_SEEN = 30,
    MSG_ITEM_DISABLED = 37,
    MSG_ITEM_DELETED = 38,
    MSG_ITEMS_SELECTED = 39,
    MSG_NO_ITEM_SELECTED = 40,
    MSG_COLUMN_MAKER = 41,
    MSG_COLUMN_ITEM = 42,
    MSG_COLUMN_DESCRIPTION = 43,
    MSG_COLUMN_AREA = 44,
    MSG_USER_ACTION = 45,
    MSG_COLUMN_STATUS = 46,
    MSG_AREA_SNAPSHOT_CREATION = 47,
    MSG_OTHER_FILES = 50,
    MSG_INI_ENTRY_ITEM = 51,
    MSG_HOVER_HINT = 52,
    MSG_CHECKS_NEVER_COMPLETED = 53,
    MSG_CHECKING_AREA = 54,
    MSG_CREATED = 55,
    MSG_USER_CLOSED_WARNINGS = 56,
    MSG_HIDDEN = 57,
    MSG_SYSTEM = 58,
    MSG_DISABLED = 59,
    MSG_TITLE_STARTUP_REVIEW = 60,
    MSG_TITLE_WARNING = 61,
    MSG_FAILED_TO_RENAME = 62,
    MSG_FAILED_TO_DELETE = 63,
    MSG_ITEM_REENABLED = 65,
    MSG_BUTTON_ENABLE = 66,
    MSG_ENTER_VALUE_BETWEEN = 68,
    MSG_DISABLED_EARLIER = 70,
    MSG_CHECKING = 71,
    MSG_TIP_CONFIRM = 73,
    MSG_TIP_HELP = 74,
    MSG_TIP_SELECT_ALL = 75,
    MSG_BUTTON_DISABLE = 76,
    MSG_TIP_EXPLORER = 77,
    MSG_TIP_DISABLE = 78,
    MSG_TIP_REMOVE = 79,
    MSG_TIP_RESET_COUNTERS = 80,
    MSG_TIP_WEB_SEARCH = 81,
    MSG_TIP_VOLATILE_FILES = 82,
    MSG_INSTANCES_CHANGED = 83,
    MSG_INSTANCES_AT_LOGON = 84,
    MSG_STARTING_LOGON_CHECKS = 85,
    MSG_TIP_WEB_SEARCH_COMMAND = 86,
    MSG_TIP_LOGON_DELAY = 87,
    MSG_TIP_SHOW_GAUGE = 88,
    MSG_TIP_SPEED = 89,
    MSG_AVAILABLE_ACTIONS = 90,
    MSG_TIP_VOLATILE = 91,
    MSG_CONFIRM_NOT_AVAILABLE = 92,
    MSG_TIP_IGNORED_FILES = 94,
    MSG_TITLE_CUSTOM_KEYS = 100,
    MSG_TITLE_DIRECTORIES_AND_FILES = 101,
    MSG_TASK_ITEM = 102,
    MSG_TASK_NEW = 103,
    MSG_TASK_CHANGED = 104,
    MSG_WORKING_DIR = 105,
    MSG_TASK_PARAMETERS_CHANGED = 106,
    MSG_TITLE_ABOUT = 107,
    MSG_SLOGAN = 108,
    MSG_TITLE_REGIONAL_OPTIONS = 110,
    MSG_TITLE_SELECT_LANGUAGE_FILE = 111,
    MSG_GENERAL_WARNING = 112,
    MSG_SHOW_CONTENT = 115,
    MSG_TIP_SHOW_CONTENT_COMMAND = 117,
    MSG_USER_ABORTED = 118,
    MSG_TIP_ENABLE = 119,
    MSG_TIP_REGISTRY = 120,
    MSG_TIP_SERVICES = 121,
    MSG_SHORTCUT_RUNNING = 122,
    MSG_DIRECTORY_ITEM = 123,
    MSG_FILE_ITEM = 124,
    MSG_SHORTCUT_ITEM = 125,
    MSG_FILE_DISABLED = 126,
    MSG_FILE_RECYCLED = 127,
    MSG_FILE_REENABLED = 128,
    MSG_TRAY_BALLOON = 129,
    MSG_UNRETRIEVABLE_PATH = 130,
    MSG_CONFIRM_TERMINATE = 131,
    MSG_BUTTON_WEB_SEARCH = 132,
    MSG_BUTTON_HELP = 133,
    MSG_BUTTON_EXPLORER = 134,
    MSG_BUTTON_REGISTRY = 135,
    MSG_BUTTON_SERVICES = 136,
    MSG_BUTTON_SELECT_ALL = 137,
    MSG_BUTTON_CONFIRM = 138,
    MSG_BUTTON_REMOVE = 139,
    MSG_BUTTON_VOLATILE = 140,
    MSG_COMMAND_FAILED = 141,
    MSG_CANNOT_ACCESS = 142,
    MSG_FILE_DELETED = 143,
    MSG_SYNTAX_ERROR_ON = 144,
    MSG_DIRECTORY_DELETED = 145,
    MSG_INSTANCE_COUNT = 146,
    MSG_INSTANCES_SUFFIX = 147,
    MSG_BUTTON_CANCEL = 148,
    MSG_BUTTON_OK = 149,
    MSG_FIRST_RUN = 150,
    MSG_UPGRADED = 151,
    MSG_UPGRADE_LINE = 152,
    MSG_ACTIVE_SETUP_RERUN = 153,
    MSG_AREA_SHORTCUTS = 154,
    MSG_BUTTON_RESTORE = 155,
    MSG_TIP_RESTORE = 156,
    MSG_ITEM_RESTORED = 157,
    MSG_SYSTEM_FILE_NOTE = 158,
    MSG_SERVICE_DISABLED = 159,
    MSG_SERVICE_ENABLED = 160,
    MSG_CLASS_OVERRIDE_DELETED = 161,
    MSG_NO_DISPLAY = 162,
    MSG_SESSION_ENDING = 163,
    MSG_DELETE_PERMANENTLY = 164,
    MSG_FILE_DELETED_PERMANENTLY = 165,
    MSG_NAME_TAKEN = 166,
    MSG_EVENT_RUN_COMPLETE = 167,   // the summary event: the run checked every area
    MSG_EVENT_RUN_INCOMPLETE = 168, // the summary event: the run was cancelled
    MSG_TIP_EVENT_LOG = 169,        // options: the Event Log check box
    MSG_TITLE_EXPORT = 170,         // the review's export: the Save dialog's title
    MSG_EXPORT_FILTER = 171,        // the review's export: the Save dialog's file types
    MSG_SERVICES_CONSOLE_FAILED = 172,
    MSG_FONT_DESCRIPTION = 173,
    MSG_CHARSET_DEFAULT = 174,
    // The signers of the programs an item names.
    MSG_COLUMN_SIGNER = 175,
    MSG_SIGNED_BY = 176,
    MSG_NOT_SIGNED = 177,
    MSG_SIGNATURE_BAD = 178,
    MSG_SIGNER_UNKNOWN = 179,
    MSG_SIGNER_LINE = 180,
    MSG_SIGNER_CHANGED = 181,
    MSG_SIGNATURE_LOST = 182,
    MSG_SIGNATURE_BROKEN = 183,
    MSG_SAME_SIGNER_TAKEN_IN = 184,
    MSG_OPTION_SAME_SIGNER = 185,
    MSG_TIP_SAME_SIGNER = 186,
    MSG_LABEL_TRUSTED_PUBLISHERS = 187,
    MSG_TIP_TRUSTED_PUBLISHERS = 188,
    MSG_DEFAULT_TRUSTED_PUBLISHERS = 189,
    MSG_HIDE_TRUSTED = 190,
    MSG_TIP_HIDE_TRUSTED = 191,
    MSG_TASK_DEFINITION_CHANGED = 192,
    MSG_TASK_TRIGGER_ADDED = 193,
    MSG_TASK_TRIGGER_REMOVED = 194,
    MSG_TASK_ACTION_ADDED = 195,
    MSG_TASK_ACTION_REMOVED = 196,
    MSG_TASK_RUNS_AS = 197,
    MSG_TASK_LOGON_TYPE = 198,
    MSG_TASK_NOW_HIDDEN = 199,
    MSG_TASK_NO_LONGER_HIDDEN = 200,
    MSG_TASK_RUN_LEVEL_RAISED = 201,
    MSG_TASK_RUN_LEVEL_LOWERED = 202,
    MSG_TASK_NOW_ENABLED = 203,
    MSG_TASK_NOW_DISABLED = 204,
    MSG_TASK_AT_LOGON = 205,
    MSG_TASK_ANY_USER = 206,
    MSG_TASK_AT_BOOT = 207,
    MSG_TASK_ONCE_AT = 208,
    MSG_TASK_DAILY = 209,
    MSG_TASK_WEEKLY = 210,
    MSG_TASK_MONTHLY = 211,
    MSG_TASK_ON_EVENT = 212,
    MSG_TASK_WHEN_IDLE = 213,
    MSG_TASK_AT_REGISTRATION = 214,
    MSG_TASK_ON_SESSION_CHANGE = 215,
    MSG_TASK_OTHER_TRIGGER = 216,
    MSG_TASK_AFTER_DELAY = 217,
    MSG_TASK_REPEATED = 218,
    MSG_TASK_TRIGGER_OFF = 219,
    MSG_TASK_ACCOUNT_USER = 220,
    MSG_TASK_ACCOUNT_GROUP = 221,
    MSG_TASK_ACCOUNT_NONE = 222,
    MSG_TASK_CACHE_ONLY = 223,
    MSG_TASK_SD_REMOVED = 224,
    MSG_NUMBER_SET = 225,
    MSG_NUMBER_CHANGED = 226,
    MSG_START_TYPE_CHANGED = 227,
    MSG_WINSOCK_PROVIDER_NEW = 228,
    MSG_WINSOCK_PROVIDER_CHANGED = 229,
    MSG_FLAG_SILENT_PROCESS_EXIT = 230,
    MSG_FLAG_APPLICATION_VERIFIER = 231,
    MSG_APPINIT_LOADED = 232,
    MSG_APPINIT_NOT_LOADED = 233,
    MSG_START_BOOT = 234,
    MSG_START_SYSTEM = 235,
    MSG_START_AUTOMATIC = 236,
    MSG_START_DEMAND = 237,
    MSG_START_DISABLED = 238,
    // A deleted registry value where the deletion itself starts or hides code.
    MSG_DELETED_WAS = 239,      // the item's end: "deleted; it was %s"
    MSG_ENTRY_DELETED = 240,    // the description's start, with the former text
    MSG_KNOWN_DLL_DELETED = 241, // what a KnownDLLs entry's deletion does
    // The WMI event subscriptions and the BITS jobs.
    MSG_AREA_WMI = 242,
    MSG_WMI_ITEM = 243,
    MSG_WMI_NEW = 244,
    MSG_WMI_CHANGED = 245,
    MSG_WMI_FILTER = 246,
    MSG_WMI_UNBOUND = 247,
    MSG_AREA_BITS = 248,
    MSG_BITS_ITEM = 249,
    MSG_BITS_NEW = 250,
    MSG_BITS_CHANGED = 251
};

// Hands the default texts, and the title of the language-file chooser, to
// the library; called once, before VORN_Init.
inline void installDefaultMessages()
{
    TMSG_setDefaults(DEFAULT_MESSAGES, MESSAGE_COUNT);
    TMSG_setChooserTitle(MSG_TITLE_SELECT_LANGUAGE_FILE);
}

// The current text of message `id` (1..MESSAGE_COUNT; "" for another number).
// The text belongs to the catalogue.
inline const char* msg(int id)
{
    return TMSG_text(id);
}
