// The user's own lists of watched items, edited as text: the custom registry
// keys (MonitoredRegistryKeys) and the directories and files (MonitoredFiles)
// of Orvane.ini, one spec per line. Each line is checked by the scanner that
// reads it, with the scanner's own spec parser; the list is stored as values
// "0001", "0002", ... in the order of its lines.
#pragma once

#include "t_string.h"

#include <windows.h>

#include <string>
#include <vector>

class tProfile;

// True when the scanner accepts `line` as a spec of its list.
typedef bool (*ListLineValidator)(const char* line);
// A registry key spec, as parseKeySpec accepts it.
bool isValidKeySpec(const char* line);
// A directory or file spec, as the file scanner's parseFileSpec accepts it.
bool isValidFileSpec(const char* line);

// The values of `section` in their stored order, each followed by CR LF.
void customListText(tProfile& section, tstr& text);
// The lines of an edited text: split at line ends (CR LF, or a lone LF or CR),
// each trimmed of blanks and tabs, the empty ones left out.
void customListLines(const char* text, std::vector<std::string>& lines);
// The first line `validator` refuses; null when it accepts them all.
const char* firstRejectedLine(const std::vector<std::string>& lines, ListLineValidator validator);
// Replaces everything `section` holds (values and subsections) by the lines,
// as "0001", "0002", ... False when a value could not be written.
bool storeCustomList(tProfile& section, const std::vector<std::string>& lines);

// The list editor of the options dialog: the list of section `sectionName`
// of Orvane.ini as text in the text editor, titled by message `titleMessage`,
// owned by `owner`. A line the validator refuses is shown with message 144
// and the editor opens again with the user's text; Cancel leaves the list as
// it was. An accepted list is stored at once and the file written (the
// digest kept in step, see SettingsChange); when the file cannot take it, the
// user is told and the editor opens again with the text. True when a new list
// was stored.
bool editCustomList(const char* sectionName, int titleMessage, ListLineValidator validator, HWND owner);
