// Localization of the message catalogue, and the character-type locale.
//
// The catalogue is a table of numbered texts, 1 to the number of default texts
// the application gives the library before VORN_Init; at start-up
// every slot receives its default, and a localization file "<app>_*.loc"
// beside the executable replaces texts by number. Code reads a message by
// number at the moment of use, so a replacement applies everywhere.
#pragma once

// The application's default texts: `texts[id]` for id 1..count (slot 0 is
// not a message). The table must live until the process ends; `count` sizes
// the catalogue from the next TMSG_init on.
void TMSG_setDefaults(const char* const* texts, int count);
// The message that titles the chooser of a localization file (0: no title).
void TMSG_setChooserTitle(int id);
// The number of messages of the catalogue (the count of its defaults).
int TMSG_count();

// The current text of message `id`; "" for an id without text.
const char* TMSG_text(int id);

// At VORN_Init: defaults, finding the file, recording mode, loading.
void TMSG_init();
// At VORN_Term: frees every replaced text.
void TMSG_term();

// The path of the current localization file ("" for none); owned by the library.
const char* TMSG_getLocalizeFile();
// True when this run records the program's texts into the file.
bool TMSG_isRecording();
// The folder searched for localization files instead of the executable's
// (tests use their own); null restores the executable's folder.
void TMSG_setSearchFolder(const char* folder);
// Asks the user for a localization file and stores it as localizeFile.
bool TMSG_selectLocalizeFile();
// TMSG_selectLocalizeFile, then loads the messages again, falling back to the
// reference texts of untranslated rows. The caller refreshes its windows.
bool TMSG_reload();

// Loads the messages of the current file again, falling back to the
// reference texts of untranslated rows (after the locale changed).
void TMSG_reloadMessages();
// The message box that tells the user the localization file is malformed.
void TMSG_syntaxError();

// The mbcsLocale setting, or "system".
void TMSG_getMbcsLocale(char* buffer, int size);
// Sets the run time's character-type locale ("system": the system's default
// code page) and stores the setting. False when the run time rejects it.
bool TMSG_setMbcsLocale(const char* name);
