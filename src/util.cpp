// Disabled markers, the value action and the class-identifier lookup.
#include "util.h"

#include "messages.h"

#include "t_assert.h"

#include <windows.h>

#include <string.h>

// ---- Disabled markers

const char* disabledMarker()
{
    return msg(MSG_MARKER_DISABLED);
}

const char* disableAlwaysMarker()
{
    return msg(MSG_MARKER_DISABLED_ALWAYS);
}

int findDisabledMarker(const char* text, int* position)
{
    VORN_ASSERT(tisText(text));
    if (position != nullptr)
        *position = -1;
    if (text == nullptr)
        return 0;
    // The longer marker first: a localization may make one a part of the other.
    const char* markers[] = {disableAlwaysMarker(), disabledMarker()};
    for (const char* marker : markers) {
        const char* found = *marker ? strstr(text, marker) : nullptr;
        if (found != nullptr) {
            if (position != nullptr)
                *position = (int)(found - text);
            return (int)strlen(marker);
        }
    }
    return 0;
}

bool removeDisabledMarker(tstr& text)
{
    int position;
    int length = findDisabledMarker(text, &position);
    if (length == 0)
        return false;
    // The "." that joined the marker to the former text goes with it.
    if (position > 0 && text[position - 1] == '.') {
        --position;
        ++length;
    } else if (text[position + length] == '.') {
        ++length;
    }
    tstr rest(text.c_str() + position + length);
    text.assign(rest, -1, position);
    return true;
}

bool wasDisabledEarlier(const char* liveText, const char* snapshotText)
{
    VORN_ASSERT(tisText(liveText) && tisText(snapshotText));
    if (liveText == nullptr || snapshotText == nullptr)
        return false;
    tstr former(snapshotText);
    return removeDisabledMarker(former) && lstrcmpiA(former, liveText) == 0;
}

bool mustRedisable(const char* liveText, const char* snapshotText)
{
    VORN_ASSERT(tisText(liveText) && tisText(snapshotText));
    if (liveText == nullptr || snapshotText == nullptr)
        return false;
    const char* always = disableAlwaysMarker();
    return *always && strstr(snapshotText, always) != nullptr && strstr(liveText, always) == nullptr;
}
