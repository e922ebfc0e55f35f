// The user-interface entry points of the application core: the gauge, message
// boxes, the review dialog, the about box, the options dialog and help. The
// program's windows are in ui/; the toolkit's standard dialogs in vorn/win32.
#include "ui/ui.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"
#include "model/product.h"
#include "ui/aboutBox.h"
#include "ui/dlgProblem.h"
#include "ui/optionsDialog.h"

#include "t_assert.h"
#include "t_file.h"
#include "t_util.h"
#include "t_count.h"
#include "tprofile.h"
#include "win32/wdlgGauge.h"
#include "win32/wutil.h"

const char TC_UI[] = "Ui";


Ui::Ui() : m_problemDialog(nullptr), m_gauge(nullptr)
{
}

Ui::~Ui()
{
    showProgress(false);
}

void Ui::showProgress(bool on)
{
    if (!on) {
        delete VORN_UNCOUNT(TC_DLGGAUGE, m_gauge);
        m_gauge = nullptr;
        return;
    }
    if (m_gauge != nullptr)
        return;
    m_gauge = VORN_COUNT(TC_DLGGAUGE, new DlgGauge(PRODUCT_NAME, nullptr));
    if (!m_gauge->open()) {
        // The run goes on without a gauge.
        tAssert::trace(TL_ERR, " Ui::showGauge: the gauge could not be opened");
        delete VORN_UNCOUNT(TC_DLGGAUGE, m_gauge);
        m_gauge = nullptr;
    }
}

bool Ui::progress(int position, int range, const char* text, const char* caption)
{
    if (m_gauge == nullptr)
        return true;
    if (m_gauge->isCancelled())
        return false;
    if (caption)
        m_gauge->setTitle(caption);
    m_gauge->setProgress(position, range, text);
    return true;
}

int Ui::ask(const char* text, unsigned style)
{
    return tmessageBox(text, PRODUCT_NAME, style | MB_SETFOREGROUND);
}

// The dialog is made while the gauge is still up, so that it comes to the
// foreground as the gauge's successor; it belongs to no window (a window of
// the gauge's thread would go with the gauge).
void Ui::review(std::vector<Problem*>& problems, const RunOptions& options, bool trayMode)
{
    if (problems.empty())
        return;
    DlgProblem* dialog = VORN_COUNT(TC_DLGPROBLEM, new DlgProblem(problems));
    dialog->m_startupReview = options.review;
    dialog->m_runTime = options.started;
    if (options.regMonitoredExtensions.count() > 0)
        dialog->m_extensions = options.regMonitoredExtensions.array();
    if (options.trustedPublishers.count() > 0)
        dialog->m_trustedPublishers = options.trustedPublishers.array();
    m_problemDialog = dialog;
    bool opened = dialog->open(trayMode);
    showProgress(false);
    if (opened)
        dialog->run();
    m_problemDialog = nullptr;
    delete VORN_UNCOUNT(TC_DLGPROBLEM, dialog);
}

void Ui::about(bool atStartup)
{
    showAboutBox(atStartup);
}

void Ui::options()
{
    showOptions();
}

void Ui::help(bool online, int topic)
{
    showHelp(online, topic);
}

void Ui::term()
{
    showProgress(false);
    finishAboutBox(ABOUT_BOX_WAIT_LIMIT_MS);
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
    runAboutBox(atStartup);
}

void showOptions()
{
    DlgOptions* dialog = VORN_COUNT(TC_DLGOPTIONS, new DlgOptions());
    dialog->run(nullptr);
    delete VORN_UNCOUNT(TC_DLGOPTIONS, dialog);
}
