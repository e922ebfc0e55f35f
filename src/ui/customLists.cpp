// The list editor: text, lines, checks and storing.
#include "ui/customLists.h"

#include "model/messages.h"
#include "model/product.h"
#include "model/settings.h"
#include "model/watchSpec.h"
#include "ui/textEditor.h"

#include "tprofile.h"

#include <string.h>

#include <utility>

namespace {

const int EDITOR_LINES = 10;
const int EDITOR_WIDTH = 600;

// The list's values as they were, to be put back when the file could not
// take the new list (its tree must not keep a list the user never saw saved).
typedef std::vector<std::pair<std::string, std::string>> NamedValues;

void readValues(tProfile& section, NamedValues& values)
{
    tstr name, text;
    for (int i = 0; section.enumValue(i, name); ++i)
        if (section.getString(name, text, nullptr))
            values.push_back(std::make_pair(std::string(name.c_str()), std::string(text.c_str())));
}

void restoreValues(tProfile& section, const NamedValues& values)
{
    section.clear();
    for (const auto& value : values)
        section.setString(value.first.c_str(), value.second.c_str());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

void tell(HWND owner, const char* text, UINT icon)
{
    MessageBoxA(owner, text, PRODUCT_NAME, MB_OK | icon);
}

// Stores the lines in the section of Orvane.ini and writes the file. False,
// the list as it was and the user told, when the file cannot take it.
bool storeAndWrite(const char* sectionName, const std::vector<std::string>& lines, HWND owner)
{
    tProfile settings(PF_INI, nullptr, nullptr);
    tstr problem;
    if (settingsFileProblem(settings, problem)) {
        tell(owner, problem, MB_ICONERROR);
        return false;
    }
    tProfile section(settings, sectionName);
    NamedValues old;
    readValues(section, old);
    if (storeCustomList(section, lines) && settings.flush())
        return true;
    restoreValues(section, old);
    tstr path;
    settingsFilePath(path);
    problem.format(msg(MSG_CANNOT_ACCESS), path.c_str());
    tell(owner, problem, MB_ICONERROR);
    return false;
}

bool saveList(const char* sectionName, const std::vector<std::string>& lines, HWND owner)
{
    SettingsChange change;
    bool saved = storeAndWrite(sectionName, lines, owner);
    // After the profiles are gone: their release may have written the file.
    change.finish();
    return saved;
}

} // namespace

bool isValidKeySpec(const char* line)
{
    MonitoredKeySpec parsed;
    return parseKeySpec(line, parsed);
}

bool isValidFileSpec(const char* line)
{
    FileSpec parsed;
    return parseFileSpec(line, parsed);
}

void customListText(tProfile& section, tstr& text)
{
    text = "";
    NamedValues values;
    readValues(section, values);
    for (const auto& value : values) {
        text.append(value.second.c_str());
        text.append("\r\n");
    }
}

void customListLines(const char* text, std::vector<std::string>& lines)
{
    lines.clear();
    const char* p = text ? text : "";
    while (*p) {
        const char* end = p;
        while (*end && !isLineEnd(*end))
            ++end;
        const char* first = p;
        const char* last = end;
        while (first < last && isBlank(*first))
            ++first;
        while (last > first && isBlank(last[-1]))
            --last;
        if (last > first)
            lines.push_back(std::string(first, last));
        // CR LF is one line end; a lone CR or LF is one too.
        if (end[0] == '\r' && end[1] == '\n')
            ++end;
        p = *end ? end + 1 : end;
    }
}

const char* firstRejectedLine(const std::vector<std::string>& lines, ListLineValidator validator)
{
    for (const std::string& line : lines)
        if (!validator(line.c_str()))
            return line.c_str();
    return nullptr;
}

bool storeCustomList(tProfile& section, const std::vector<std::string>& lines)
{
    bool stored = section.clear();
    int number = 1;
    for (const std::string& line : lines) {
        char name[16];
        tintToStr(name, sizeof name, number++, 10, 4);
        if (!section.setString(name, line.c_str()))
            stored = false;
    }
    return stored;
}

bool editCustomList(const char* sectionName, int titleMessage, ListLineValidator validator, HWND owner)
{
    tstr text;
    {
        tProfile settings(PF_INI | PF_READONLY, nullptr, nullptr);
        tstr problem;
        // A list that could not be read is not shown as empty: storing what
        // the user then typed would replace it.
        if (settings.isUnreadable() && settingsFileProblem(settings, problem)) {
            tell(owner, problem, MB_ICONERROR);
            return false;
        }
        tProfile section(settings, sectionName);
        customListText(section, text);
    }
    for (;;) {
        if (!editUserText(text, "", msg(titleMessage), EDITOR_LINES, EDITOR_WIDTH, -1, owner))
            return false;
        std::vector<std::string> lines;
        customListLines(text, lines);
        if (const char* rejected = firstRejectedLine(lines, validator)) {
            tstr error;
            error.format(msg(MSG_SYNTAX_ERROR_ON), rejected);
            tell(owner, error, MB_ICONWARNING);
            continue;
        }
        if (saveList(sectionName, lines, owner))
            return true;
    }
}
