// The user-interface entry points of the application core.
//
// The progress gauge, the review dialog, the about box and the options dialog
// are windows of their own; until they exist, the run goes on without a
// gauge and the review lists the problems in the main log.
#include "ui.h"

#include "main.h"
#include "messages.h"
#include "problem.h"

#include "t_assert.h"
#include "t_file.h"
#include "t_util.h"
#include "tprofile.h"
#include "win32/wutil.h"

const char TC_UI[] = "Ui";

Ui* g_ui = nullptr;

Ui::Ui() {}

Ui::~Ui()
{
    showGauge(false);
}

void Ui::showGauge(bool on)
{
    // No gauge window yet: the run goes on without one.
    (void)on;
}

bool Ui::isGaugeShown() const
{
    return false;
}

void Ui::progress(int position, int range, const char* text, const char* caption)
{
    (void)position;
    (void)range;
    (void)text;
    (void)caption;
}

int Ui::messageBox(const char* text, unsigned style)
{
    return tmessageBox(text, "Orvane", style | MB_SETFOREGROUND);
}

// Every problem goes to the main log as a warning line, except in a startup
// review, where nothing has changed.
void Ui::showProblems(std::vector<Problem*>& problems, bool trayMode)
{
    (void)trayMode;
    if (g_main != nullptr && g_main->m_review)
        return;
    for (const Problem* problem : problems)
        VORN_log(msg(MSG_LOG_WARNING), problem->m_item.c_str(), problem->m_description.c_str());
}

void Ui::term()
{
    showGauge(false);
}

void helpAddress(bool online, int topic, tstr& address)
{
    tstr base;
    tProfile registry(PF_READONLY, nullptr, nullptr);
    if (online) {
        registry.getString("helpOnlineUrl", base, msg(MSG_DEFAULT_HELP_ONLINE_URL));
    } else if (!registry.getString("helpPath", base, nullptr) || base.isEmpty()) {
        base.format("file:///%s/%s", texeFolder(), "help");
    }
    if (topic == 0)
        address.format("%s/%s", base.c_str(), "index.html");
    else if (topic > 0)
        address.format("%s/%s#%d", base.c_str(), "warnings.html", topic);
    else
        address.format("%s/%s#%d", base.c_str(), "misc.html", -topic);
}

void showHelp(bool online, int topic)
{
    tstr address;
    helpAddress(online, topic, address);
    WU_openDocument(address, true);
}

void showAboutBox(bool atStartup)
{
    // The about box is a window of its own, not there yet.
    tAssert::trace(TL_CALLS, " showAboutBox(%d): no about box in this build", atStartup ? 1 : 0);
}

void showOptions()
{
    // The options dialog is a window of its own, not there yet.
    tAssert::trace(TL_CALLS, " showOptions: no options dialog in this build");
}
