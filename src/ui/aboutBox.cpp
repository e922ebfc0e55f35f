// The program's about box.
#include "ui/aboutBox.h"

#include "model/messages.h"
#include "model/product.h"

#include "t_assert.h"
#include "tprofile.h"

const char ABOUT_AT_STARTUP_VALUE[] = "showAboutBoxAtStartup";

namespace {

// Seconds the box stays up when shown at start-up; a box shown on request is passed 0.
const int STARTUP_TIMEOUT_S = 4;

// A timed box with the check box was shown by this run.
bool g_shownAtStartup = false;

// A missing value reads as true, so the box shows at start-up until the user turns it off.
bool readAtStartup()
{
    tProfile registry(PF_READONLY, nullptr, nullptr);
    bool atStartup = true;
    registry.getBool(ABOUT_AT_STARTUP_VALUE, &atStartup, true);
    return atStartup;
}

void storeAtStartup(bool atStartup)
{
    tProfile registry(0, nullptr, nullptr);
    if (!registry.setInt(ABOUT_AT_STARTUP_VALUE, atStartup ? 1 : 0))
        tAssert::trace(TL_ERR, " storeAtStartup: %s could not be stored", ABOUT_AT_STARTUP_VALUE);
}

} // namespace

void aboutBoxTexts(tAboutTexts& texts)
{
    texts.title.format(msg(MSG_TITLE_ABOUT), PRODUCT_NAME);
    texts.name = PRODUCT_NAME;
    texts.version.format("Version %s", ORVANE_VERSION);
    texts.rights = PRODUCT_RIGHTS;
    texts.description = msg(MSG_SLOGAN);
    texts.showAtStartup = msg(MSG_SHOW_ABOUT_AT_STARTUP);
}

void runAboutBox(bool atStartup)
{
    bool flag = readAtStartup();
    tAboutTexts texts;
    aboutBoxTexts(texts);
    if (atStartup) {
        if (!flag)
            return;
        // The check box's later state is not stored here: g_shownAtStartup lets finishAboutBox
        // store it once the box has closed.
        DlgAbout::show(texts, nullptr, STARTUP_TIMEOUT_S, &flag, nullptr);
        g_shownAtStartup = true;
        return;
    }
    // On request the box is passed a timeout of 0, and the check box's state is stored as soon as
    // show returns.
    DlgAbout::show(texts, nullptr, 0, &flag, nullptr);
    storeAtStartup(flag);
}

void finishAboutBox(DWORD limitMs)
{
    DlgAbout::waitUntilClosed(limitMs);
    if (g_shownAtStartup)
        storeAtStartup(DlgAbout::showAtStartup());
    // Cleared so that a second call stores nothing more.
    g_shownAtStartup = false;
}
