#include "model/monitoredExtensions.h"

#include "model/messages.h"
#include "model/settings.h"

#include "t_assert.h"
#include "tprofile.h"

#include <string.h>

#include <string>

const char KEY_REG_MONITORED_EXTENSIONS[] = "RegMonitoredExtensions";
const char KEY_REG_MONITORED_EXTENSIONS_LEVEL[] = "RegMonitoredExtensionsLevel";

namespace {

// Level 2: what runs a script or a command through its interpreter, a
// shortcut, and the add-ins that Excel and Word load at their start.
const char* const ADDED_EXTENSIONS[] = {".cmd", ".ps1", ".wsf", ".vbe", ".jse", ".lnk", ".xll", ".wll"};

bool listHas(const char* list, const char* extension)
{
    size_t length = strlen(extension);
    for (const char* item = list; item != nullptr;) {
        const char* comma = strchr(item, ',');
        size_t itemLength = comma != nullptr ? (size_t)(comma - item) : strlen(item);
        if (itemLength == length && _strnicmp(item, extension, length) == 0)
            return true;
        item = comma != nullptr ? comma + 1 : nullptr;
    }
    return false;
}

} // namespace

bool isAddedExtension(const char* extension)
{
    for (const char* added : ADDED_EXTENSIONS)
        if (_stricmp(extension, added) == 0)
            return true;
    return false;
}

void withAddedExtensions(const char* list, tstr& out)
{
    std::string text = list != nullptr ? list : "";
    for (const char* added : ADDED_EXTENSIONS)
        if (!listHas(text.c_str(), added)) {
            if (!text.empty())
                text += ',';
            text += added;
        }
    out.assign(text.c_str());
}

void readMonitoredExtensions(tProfile& settings, xstr_array& extensions, bool store)
{
    tstr stored, text;
    bool isStored = settings.getString(KEY_REG_MONITORED_EXTENSIONS, stored, nullptr);
    int level = 1;
    settings.getInt(KEY_REG_MONITORED_EXTENSIONS_LEVEL, &level, 1);
    if (isStored && level >= MONITORED_EXTENSIONS_LEVEL) {
        // The user's list as the user left it.
        extensions.split(stored, ",");
        return;
    }
    withAddedExtensions(isStored ? stored.c_str() : msg(MSG_DEFAULT_REG_MONITORED_EXTENSIONS), text);
    extensions.split(text, ",");
    if (!isStored || !store || settings.isUnreadable())
        return;
    // Written by the program itself: a file whose digest was in step stays
    // so, and one changed outside before is still told.
    tstr digest, kept;
    bool inStep = settingsFileDigest(digest) && storedSettingsDigest(kept) && strcmp(digest, kept) == 0;
    bool written = settings.setString(KEY_REG_MONITORED_EXTENSIONS, text) &&
                   settings.setInt(KEY_REG_MONITORED_EXTENSIONS_LEVEL, MONITORED_EXTENSIONS_LEVEL) &&
                   settings.flush();
    if (written && inStep && settingsFileDigest(digest))
        storeSettingsDigest(digest);
    tAssert::trace(TL_CALLS, " readMonitoredExtensions: the stored list %s level %d: %s",
                   written ? "is now at" : "could not be written at", (int)MONITORED_EXTENSIONS_LEVEL,
                   text.c_str());
}
