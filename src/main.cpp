// Main: command line, settings, version record, check run and its end.
#include "main.h"

#include "model/finding.h"
#include "model/findingEvents.h"
#include "model/messages.h"
#include "model/namedPrograms.h"
#include "model/monitoredExtensions.h"
#include "model/problemSigners.h"
#include "scan/chkFile.h"
#include "scan/chkProcess.h"
#include "scan/scanner.h"
#include "scanners.h"
#include "model/settings.h"
#include "model/userRegistration.h"
#include "model/userPort.h"
#include "version.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "t_handle.h"
#include "tcmdline.h"
#include "tmsg.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include <shlobj.h>
#include <string.h>
#include <time.h>

#include <algorithm>

const char TC_MAIN[] = "Main";

namespace {

// Settings of the settings file that only Main reads (settings.h has the
// ones the options dialog shares).
const char* const KEY_VERSION = "version";
const char* const KEY_REG_IGNORED_ENTRIES = "RegIgnoredEntries";
const char* const KEY_REG_MONITORED_KEYWORDS = "RegMonitoredKeywords";
const char* const KEY_SNAPSHOT_DATE = "snapshotDate";

// Values of the program's registry key.
const char* const KEY_CHECKS_PENDING = "checksPending";

// The settings file, Orvane.ini in the data folder.
tProfile* openSettings()
{
    return new tProfile(PF_INI, nullptr, nullptr);
}

// Reads a comma-separated list setting, its message as default.
void readList(tProfile& settings, const char* name, int defaultMessage, xstr_array& list)
{
    tstr text;
    settings.getString(name, text, msg(defaultMessage));
    list.split(text, ",");
}

}  // namespace

Main::Main(UserPort* port)
    : m_reset(false), m_creatingSnapshot(false), m_upgradeMode(false), m_migrated(false), m_currentArea(0),
      m_aborted(false), m_incomplete(true), m_quietStart(false), m_logonDelay(0), m_showGauge(false),
      m_checkingSpeed(0), m_lastTick(0), m_status(EXIT_CHECKS_RUN), m_reporting(false), m_eventLog(true),
      m_runSettings(nullptr), m_holdsLog(false), m_keepOldSnapshot(false), m_port(port), m_started(0)
{
}

Main::~Main()
{
    _releaseLog();
    delete m_runSettings;
    // The remaining problems, last first.
    while (!m_problems.empty()) {
        delete TCOUNT::uncount(TC_PROBLEM, m_problems.back());
        m_problems.pop_back();
    }
}

// ---- Start

bool Main::_init(HINSTANCE instance, const char* commandLine)
{
    tAssert::trace(TL_CALLS, "+Main::_init(pzCmdLine=%s)", commandLine ? commandLine : "");
    (void)instance;
    WU_comInit();

    tCmdLine line("/-", "=:", '.');
    line.set(commandLine ? commandLine : "");
    char program[MAX_PATH + 1];
    line.positional(1, program, sizeof program, "");
    _readReportOption(line);
    if (!m_reporting) {
        storeScannerDefaults();
        _registerUser();
    }

    if (!_handleCommand(line)) {
        m_status |= EXIT_NO_CHECKS;
        tAssert::trace(TL_CALLS, "-Main::_init: no checks");
        return false;
    }
    if (m_reporting)
        return _initReport();

    if (m_options.logon)
        VORN_log("======== %s %s, %s ========", PRODUCT_NAME, ORVANE_VERSION, msg(MSG_LOGON_TIME));
    if (_loadSettings() || m_reset) {
        tstr log;
        tjoinPath(tdataFolder(0), "Orvane.log", log);
        if (GetFileAttributesA(log) != INVALID_FILE_ATTRIBUTES)
            WU_recycle(log, false);
        VORN_log("###### %s %s, %s ######", PRODUCT_NAME, ORVANE_VERSION, msg(MSG_CREATION_OF_SNAPSHOT));
    }
    if (m_options.logon && !m_quietStart && m_port != nullptr)
        m_port->about(true);
    if (!m_quietStart && m_showGauge && m_port != nullptr)
        m_port->showProgress(true);
    if (m_options.logon && m_logonDelay != 0)
        _waitLogonDelay();
    _enableDebugPrivilege();

    m_incomplete = false;
    tAssert::trace(TL_CALLS, "-Main::_init");
    return true;
}

// The first run of a user from the installation registers what the setup,
// which ran with an administrator's rights, could not register for this user.
void Main::_registerUser()
{
    char program[MAX_PATH + 1] = "", menu[MAX_PATH + 16] = "";
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program)
        return;
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, menu)))
        return;
    strcat(menu, "\\Orvane");
    // The setup's language takes effect from this run on.
    if (UR_registerUser(program, menu) == UR_REGISTERED)
        TMSG_init();
}

// Handles the commands and options of the command line. False when no
// check is to be run (a command was handled or the line was wrong).
bool Main::_handleCommand(tCmdLine& line)
{
    char command[301];
    line.value("cmd", command, sizeof command, "");
    if (strcmp(command, "about") == 0) {
        if (m_port != nullptr)
            m_port->about(false);
        return false;
    }
    // The report mode never changes the snapshot.
    if (strcmp(command, "reset") == 0 && !m_reporting) {
        int answer = ask(msg(MSG_CONFIRM_RESET), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
        m_reset = answer == IDYES;
    }
    if (line.flag("o.ptions") > 0) {
        if (m_port != nullptr)
            m_port->options();
        return false;
    }
    _readFlags(line);
    if (line.flag("h.elp") > 0) {
        if (m_port != nullptr)
            m_port->help(true, 0);
        return false;
    }
    m_quietStart = line.flag("vc") > 0;
    bool leftovers = line.hasLeftovers();
    if (leftovers || (m_reporting && m_reportPath.isEmpty())) {
        tstr text;
        text.format(msg(MSG_WRONG_COMMAND_LINE), leftovers ? line.leftovers() : "/report=");
        ask(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool isReportCommandLine(const char* commandLine)
{
    tCmdLine line("/-", "=:", '.');
    line.set(commandLine ? commandLine : "");
    char path[2];
    return line.value("report", path, sizeof path, "");
}

void Main::_readReportOption(tCmdLine& line)
{
    char path[1024];
    m_reporting = line.value("report", path, sizeof path, "");
    m_reportPath = path;
}

// A check on demand that shows nothing: the user interface is left out once
// the command line is read (a wrong one still gets its message box), and a
// logon run's settings and counters are not taken.
bool Main::_initReport()
{
    m_port = nullptr;
    m_options.logon = false;
    if (!_canReport()) {
        m_status = EXIT_REPORT_CANNOT_RUN;
        tAssert::trace(TL_CALLS, "-Main::_init: report mode cannot run");
        return false;
    }
    _loadSettings();
    _enableDebugPrivilege();
    m_incomplete = false;
    tAssert::trace(TL_CALLS, "-Main::_init: report mode");
    return true;
}

// The report compares with the snapshot of this version as it stands: a
// first run or an upgrade would have to write one, and a file that cannot
// be read has none to compare with.
bool Main::_canReport()
{
    tProfile settings(PF_INI | PF_READONLY, nullptr, nullptr);
    if (!settings.isOpen() || settings.isUnreadable())
        return false;
    char version[18] = "";
    settings.getString(KEY_VERSION, version, sizeof version, "");
    if (char* star = strchr(version, '*'))
        *star = 0;
    return strcmp(version, ORVANE_VERSION) == 0;
}

void Main::_writeReport()
{
    FindingRun findingRun;
    currentFindingRun(m_started, findingRun);
    findingRun.complete = !m_aborted;
    std::vector<const Problem*> problems(m_problems.begin(), m_problems.end());
    std::string text;
    writeFindings(problems, findingRun, FINDINGS_JSON, text);
    if (!writeFindingsFile(m_reportPath, text)) {
        tAssert::trace(TL_ERR, " Main::_writeReport: %s could not be written", m_reportPath.c_str());
        m_status = EXIT_REPORT_CANNOT_RUN;
        return;
    }
    m_status = m_problems.empty() ? EXIT_REPORT_NOTHING_FOUND : EXIT_REPORT_FINDINGS;
}

// Only a run that compares: the startup review lists what is, not what
// changed.
void Main::_writeEvents()
{
    if (!m_eventLog || m_options.review)
        return;
    RunSummary summary;
    for (int area : m_areasChecked) {
        int count = 0;
        for (const Problem* problem : m_problems)
            count += problem->m_area == area ? 1 : 0;
        summary.areas.push_back(std::make_pair(area, count));
    }
    summary.seconds = (int)(time(nullptr) - m_started);
    summary.complete = !m_aborted;
    writeFindingEvents(m_problems, summary);
}

void Main::_readFlags(tCmdLine& line)
{
    m_options.logon = line.flag("l.ogon") > 0;
    m_options.review = line.flag("r.eview") > 0;
    m_options.quick = line.flag("d.eep") <= 0;
}

void Main::_waitLogonDelay()
{
    time_t end = time(nullptr) + m_logonDelay;
    for (time_t now = time(nullptr); now < end && !m_aborted; now = time(nullptr)) {
        tstr text;
        text.format(msg(MSG_STARTING_LOGON_CHECKS), (int)(end - now));
        _showProgress(0, 100, text, nullptr);
        Sleep(100);
    }
}

// The debug privilege lets the process scanner read the paths of the
// system's own processes; the 9x family has no such thing.
void Main::_enableDebugPrivilege()
{
    if (WU_getWindowsVersion() < 2) {
        m_options.debugPrivilege = true;
        return;
    }
    m_options.debugPrivilege = false;
    tHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
        return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
        AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
        DWORD error = GetLastError();
        if (error == ERROR_SUCCESS)
            m_options.debugPrivilege = true;
        else
            tAssert::trace(TL_CALLS, "AdjustTokenPrivileges failed (%d); cannot inspect some of the system processes",
                           (int)error);
    }
}

// ---- Settings

bool Main::_loadSettings()
{
    tProfile* settings = openSettings();
    tProfile registry(0, nullptr, nullptr);
    // Kept read-only by the tree, which is right, but then nothing the user
    // confirms is ever stored: the user must know.
    if (settings->isUnreadable())
        warnUnreadableFile(settings->getFilePath());
    char version[18] = "";
    if (!settings->getString(KEY_VERSION, version, sizeof version, ""))
        registry.getString(KEY_VERSION, version, sizeof version, "");
    if (char* star = strchr(version, '*'))
        *star = 0;

    m_upgradeMode = false;
    m_migrated = false;
    bool firstRun = version[0] == 0;
    if (strcmp(version, ORVANE_VERSION) != 0) {
        tstr notice;
        if (firstRun) {
            notice.format(msg(MSG_FIRST_RUN), ORVANE_VERSION);
        } else {
            m_keepOldSnapshot = !_upgrade(version);
            notice.format(msg(MSG_UPGRADED), version, ORVANE_VERSION);
        }
        _notice(notice);
        if (!m_keepOldSnapshot)
            registry.deleteValue(KEY_VERSION);
    }
    if (!firstRun)
        _configControl(false);

    settings->getBool(KEY_MONITOR_DELETED_FILES, &m_options.monitorDeletedFiles, false);
    settings->getBool(KEY_EVENT_LOG, &m_eventLog, true);
    settings->getBool(KEY_TAKE_IN_SAME_SIGNER, &m_options.takeInSameSigner, true);
    _readLists(*settings);
    _readNumbers(*settings);
    if (m_options.logon) {
        settings->getBool(KEY_SHOW_GAUGE_AT_LOGON, &m_showGauge, true);
        bool resetCounters = false;
        settings->getBool(KEY_RESET_PROCESS_COUNTERS, &resetCounters, false);
        if (resetCounters) {
            resetProcessCounters();
            settings->deleteValue(KEY_RESET_PROCESS_COUNTERS);
        }
    } else {
        m_showGauge = true;
    }

    bool empty = settings->isEmpty() && registry.isEmpty();
    delete settings;
    // A language file found too large when the library started, say.
    _reportTooLargeFiles();
    return empty;
}

// The delay and the speed of this run, each within its range.
void Main::_readNumbers(tProfile& settings)
{
    if (m_options.logon) {
        m_logonDelay = readNumberSetting(settings, SETTING_LOGON_DELAY);
        m_checkingSpeed = readNumberSetting(settings, SETTING_LOGON_SPEED);
    } else {
        m_checkingSpeed = readNumberSetting(settings, SETTING_CHECKING_SPEED);
    }
}

void Main::warnUnreadableFile(const char* path)
{
    if (path == nullptr)
        path = "";
    for (const std::string& told : m_unreadableFiles)
        if (lstrcmpiA(told.c_str(), path) == 0)
            return;
    m_unreadableFiles.push_back(path);
    tAssert::trace(TL_ERR, " Main::warnUnreadableFile: %s", path);
    reportWarning(nullptr, msg(MSG_FILE_UNREADABLE), path, WARNING_FLAGS);
}

// The files the library refused to read whole, being too large.
void Main::_reportTooLargeFiles()
{
    tstr path;
    while (tfileTakeTooLarge(path))
        warnUnreadableFile(path);
}

void Main::_readLists(tProfile& settings)
{
    readList(settings, KEY_VOLATILE_FILES, MSG_DEFAULT_VOLATILE_FILES, m_options.volatileFiles);
    readList(settings, KEY_IGNORED_FILES, MSG_DEFAULT_IGNORED_FILES, m_options.ignoredFiles);
    // A list stored before the command types is completed once (not by a report, which writes nothing).
    readMonitoredExtensions(settings, m_options.regMonitoredExtensions, !m_reporting);
    readList(settings, KEY_REG_IGNORED_ENTRIES, MSG_DEFAULT_REG_IGNORED_ENTRIES, m_options.regIgnoredEntries);
    readList(settings, KEY_REG_MONITORED_KEYWORDS, MSG_DEFAULT_REG_MONITORED_KEYWORDS,
             m_options.regMonitoredKeywords);
    readList(settings, KEY_TRUSTED_PUBLISHERS, MSG_DEFAULT_TRUSTED_PUBLISHERS, m_options.trustedPublishers);
}

// The first-run or upgrade notice: a general warning, a log line and a box.
void Main::_notice(const char* text)
{
    reportWarning(nullptr, text, nullptr, NOTICE_FLAGS);
    VORN_log("###### %s ######", text);
    ask(text, MB_OK | MB_ICONINFORMATION);
}

// Version comparisons are plain text comparisons, as the versions were
// always written with the same number of digits after the point.
bool Main::_upgrade(const char* oldVersion)
{
    if (strcmp(oldVersion, "1.10") < 0) {
        tProfile settings(PF_INI, nullptr, nullptr);
        settings.clear();
        // The file scanner's defaults went with the rest: store them again,
        // or the next run would find them added and the digest changed.
        storeScannerDefaults();
    }
    if (strcmp(oldVersion, "1.500") < 0) {
        _migrateCommonFolder(oldVersion);
        bool copied = migrateScannerSnapshots(oldVersion);
        m_upgradeMode = true;
        m_migrated = true;
        m_options.quick = false;
        m_options.review = false;
        // The registry's copy goes only once Orvane.ini holds the snapshot
        // on disk: a file that could not be read or written keeps both.
        // Written by the program itself, the file keeps its digest in step,
        // unless it had been changed outside before (then still told).
        tstr digest, stored;
        bool inStep =
            settingsFileDigest(digest) && storedSettingsDigest(stored) && strcmp(digest, stored) == 0;
        tProfile settings(PF_INI, nullptr, nullptr);
        if (!copied || settings.isUnreadable() || !settings.flush()) {
            _reportSaveFailure();
            return false;
        }
        if (inStep && settingsFileDigest(digest))
            storeSettingsDigest(digest);
        tProfile registry(0, nullptr, nullptr);
        registry.deleteKey("regSnapshot", true);
        registry.deleteKey("taskSnapshot", true);
        registry.deleteKey("progSnapshot", true);
    }
    return true;
}

// Versions before 1.500 kept their files in the all-users data folder: the
// old log is kept under its version, the files move to the user's folder.
// They are copied with the file functions, not through a command line built
// from folder paths, and deleted only when every copy succeeded.
void Main::_migrateCommonFolder(const char* oldVersion)
{
    const char* common = tcommonDataFolder(0);
    tstr oldLog, keptLog;
    tjoinPath(common, "orvane.log", oldLog);
    keptLog.format("%s.%s", oldLog.c_str(), oldVersion);
    MoveFileA(oldLog, keptLog);

    const char* data = tdataFolder(0);
    tmakeDirs(data, false);
    bool copied = true;
    tFileFinder finder;
    if (finder.start(common, "*.*")) {
        while (finder.next()) {
            if (finder.isFolder())
                continue;
            tstr source, target;
            tjoinPath(common, finder.name(), source);
            tjoinPath(data, finder.name(), target);
            if (!CopyFileA(source, target, FALSE))
                copied = false;
        }
    }
    finder.end();
    if (copied)
        tdeleteFiles(common, "*.*");
    else
        tAssert::trace(TL_ERR, " Main::_migrateCommonFolder: some files of %s could not be copied", common);
}

bool Main::_configControl(bool save)
{
    tstr digest;
    bool readable = settingsFileDigest(digest);
    if (save) {
        if (!readable) {
            tstr text;
            text.format(msg(MSG_SYSTEM_PROBLEM_CODE), 4096);
            ask(text, MB_OK | MB_ICONERROR);
            return false;
        }
        storeSettingsDigest(digest);
        return true;
    }
    if (readable) {
        tstr stored;
        if (!storedSettingsDigest(stored)) {
            if (m_migrated)
                return true;
        } else if (strcmp(stored, digest) == 0) {
            return true;
        }
    }
    reportWarning(nullptr, msg(MSG_SETTINGS_CHANGED_OUTSIDE), nullptr, WARNING_FLAGS);
    ask(msg(MSG_SETTINGS_CHANGED_OUTSIDE), MB_OK | MB_ICONWARNING);
    return false;
}

bool Main::_saveState()
{
    // Without a check run there is nothing of a run to write, and the digest
    // stays as it is: the program's own changes outside a run (the options
    // dialog, the file scanner's default list) keep it in step themselves,
    // and a change made from outside must still be seen by the next run.
    if (m_runSettings == nullptr)
        return true;
    tProfile* settings = m_runSettings;
    m_runSettings = nullptr;
    _recordVersion(*settings);
    // A failed save gives up the changes: no later release may write a
    // snapshot without its version record, or one whose digest is not kept.
    bool saved = settings->flush(true);
    delete settings;
    if (!saved) {
        _reportSaveFailure();
        return false;
    }
    return _configControl(true);
}

void Main::_recordVersion(tProfile& settings)
{
    if (!m_incomplete && !m_options.review && !m_keepOldSnapshot)
        settings.setString(KEY_VERSION, ORVANE_VERSION);
}

bool Main::saveAtSessionEnd()
{
    VORN_log("%s", msg(MSG_SESSION_ENDING));
    if (m_runSettings == nullptr)
        return true;
    _recordVersion(*m_runSettings);
    tstr digest;
    if (!m_runSettings->flush() || !settingsFileDigest(digest)) {
        tAssert::trace(TL_ERR, " Main::saveAtSessionEnd: Orvane.ini could not be written");
        return false;
    }
    storeSettingsDigest(digest);
    return true;
}

// The old Orvane.ini stays, with its digest: the next run compares with it.
void Main::_reportSaveFailure()
{
    tstr path, text;
    settingsFilePath(path);
    text.format(msg(MSG_CANNOT_ACCESS), path.c_str());
    tAssert::trace(TL_ERR, " Main::_saveState: %s could not be written", path.c_str());
    VORN_log(msg(MSG_LOG_WARNING), msg(MSG_GENERAL_WARNING), text.c_str());
    ask(text, MB_OK | MB_ICONERROR);
}

// ---- The check run

void Main::_createScanners(std::vector<Scanner*>& scanners)
{
    createScanners(*this, scanners);
}

void Main::run()
{
    tAssert::trace(TL_CALLS, "+Main::run()");
    m_started = time(nullptr);
    m_options.started = m_started;
    // Held open for the whole run, so that the scanners share one parsed
    // Orvane.ini and it is written back once, with the version record
    // (_saveState, or saveAtSessionEnd when Windows ends the session first);
    // in report mode never.
    delete m_runSettings;
    m_runSettings = openSettings();
    if (!m_reporting) {
        tProfile registry(0, nullptr, nullptr);
        bool pending = false;
        registry.getBool(KEY_CHECKS_PENDING, &pending, false);
        if (pending)
            reportWarning(nullptr, msg(MSG_CHECKS_NEVER_COMPLETED), nullptr, WARNING_FLAGS);
        registry.setInt(KEY_CHECKS_PENDING, 1);
    }

    std::vector<Scanner*> scanners;
    _createScanners(scanners);
    for (Scanner* scanner : scanners)
        scanner->run();
    _reportTooLargeFiles();
    // The events, the report and the review name each item's maker.
    for (Problem* problem : m_problems)
        problem->computeMaker();

    if (m_reporting) {
        _writeReport();
    } else {
        tProfile registry(0, nullptr, nullptr);
        bool deleted = registry.deleteValue(KEY_CHECKS_PENDING);
        VORN_ASSERT(deleted);
        _writeEvents();
    }
    if (m_aborted) {
        VORN_log("%s", msg(MSG_USER_ABORTED));
    } else {
        if (!m_options.review)
            VORN_log(msg(MSG_ALL_CHECKS_PERFORMED), m_status);
        if (!m_problems.empty() && m_port != nullptr) {
            SessionEndScope sessionEnd(*this);
            m_port->review(m_problems, m_options, !m_showGauge);
        }
    }
    // The scanners stay alive until the review has ended: it applies the
    // user's actions through them.
    for (Scanner* scanner : scanners)
        delete scanner;
    // The report mode keeps nothing of the run: what it found is reported
    // again by the next run.
    if (m_reporting) {
        m_runSettings->discardChanges();
        delete m_runSettings;
        m_runSettings = nullptr;
    }
    tAssert::trace(TL_CALLS, "-Main::run");
}

unsigned Main::_term()
{
    tAssert::trace(TL_CALLS, "+Main::_term(err=%d)", (int)m_status);
    _saveState();
    if (m_port != nullptr)
        m_port->term();
    WU_comTerm();
    tAssert::trace(TL_CALLS, "-Main::_term. err=%d", (int)m_status);
    return m_status;
}

// ---- Reporter

const char* Main::_areaName() const
{
    return m_currentArea ? msg(m_currentArea) : "";
}

bool Main::startSnapshot(tProfile& profile, int area, bool force)
{
    if (m_aborted)
        return false;
    tAssert::trace(TL_CALLS, "Main::startSnapshot(%s)", msg(area));
    if (m_port != nullptr && m_port->isProgressShown()) {
        tstr checking, caption;
        checking.format(msg(MSG_CHECKING_AREA), msg(area));
        caption.format("%s - %s", PRODUCT_NAME, checking.c_str());
        _showProgress(0, 100, msg(MSG_CHECKING), caption);
    }
    // An area logs each item it records: the lines go to the file together.
    if (!m_holdsLog) {
        tAssert::holdMainLog();
        m_holdsLog = true;
    }
    resetPace();
    m_currentArea = area;
    if (std::find(m_areasChecked.begin(), m_areasChecked.end(), area) == m_areasChecked.end())
        m_areasChecked.push_back(area);
    if (m_reset)
        profile.clear();
    m_creatingSnapshot = force || m_reset || !profile.hasValue(KEY_SNAPSHOT_DATE);
    if (m_creatingSnapshot) {
        VORN_log(msg(MSG_AREA_SNAPSHOT_CREATION), msg(area));
        int year = 0, month = 0, day = 0;
        tlocalDate(time(nullptr), &year, &month, &day);
        char date[32];
        tsprintfQuiet(date, sizeof date, "%d/%02d/%02d", year, month, day);
        profile.setString(KEY_SNAPSHOT_DATE, date);
    }
    return true;
}

void Main::endSnapshot()
{
    tAssert::trace(TL_CALLS, "Main::endSnapshot(%s)", _areaName());
    m_currentArea = 0;
    _releaseLog();
}

void Main::_releaseLog()
{
    if (m_holdsLog) {
        m_holdsLog = false;
        tAssert::releaseMainLog();
    }
}

void Main::report(Problem* problem)
{
    VORN_ASSERT(problem != nullptr);
    if (problem == nullptr)
        return;
    const unsigned kept = PROBLEM_UNCHANGED | PROBLEM_NEVER_NORMAL | PROBLEM_NOTICE;
    if ((m_creatingSnapshot || m_upgradeMode) && !(problem->m_flags & kept)) {
        if (m_upgradeMode)
            VORN_log(msg(MSG_UPGRADE_LINE), problem->m_item.c_str(), problem->m_description.c_str());
        else
            VORN_log("%s : %s", problem->m_item.c_str(), problem->m_description.c_str());
        problem->setAction(ACTION_CONFIRM);
        if (problem->m_actions != nullptr && problem->m_actions->applyAction(problem)) {
            delete TCOUNT::uncount(TC_PROBLEM, problem);
            return;
        }
    }
    problem->m_area = m_currentArea;
    // Only what is listed is verified: a run that reports nothing verifies nothing.
    if (problem->m_actions != nullptr && !m_upgradeMode) {
        if (_takeInSignedUpdate(problem))
            return;
        describeSigners(*problem, m_signers);
    }
    m_problems.push_back(problem);
}

bool Main::_takeInSignedUpdate(Problem* problem)
{
    std::string path;
    if (problem->m_kind == KIND_FILE_CHANGED && problem->m_helpTopic == HELP_FILE_MODIFIED) {
        path = problem->m_texts[FILE_TEXT_PATH].c_str();
    } else if (problem->m_kind == KIND_PROCESS_MODIFIED && problem->m_helpTopic == HELP_PROCESS_MODIFIED) {
        // The item names the executable: "Process NAME <PATH>".
        std::vector<std::string> named;
        programsNamedIn(problem->m_item, named);
        if (!named.empty())
            path = named[0];
    }
    if (path.empty() || !isExecutableName(path.c_str()))
        return false;
    tstr before, now;
    switch (m_signers.compareWithSnapshot(path.c_str(), before, now)) {
    case SIGNER_SAME:
        if (!m_options.takeInSameSigner || !problem->setAction(ACTION_CONFIRM) ||
            !problem->m_actions->applyAction(problem))
            return false;
        VORN_log(msg(MSG_SAME_SIGNER_TAKEN_IN), now.c_str(), problem->m_item.c_str());
        delete TCOUNT::uncount(TC_PROBLEM, problem);
        return true;
    case SIGNER_CHANGED:
        problem->m_description.appendFormat(msg(MSG_SIGNER_CHANGED), before.c_str(), now.c_str());
        return false;
    case SIGNER_LOST:
        problem->m_description.appendFormat(msg(MSG_SIGNATURE_LOST), before.c_str());
        return false;
    case SIGNER_BROKEN:
        problem->m_description.appendFormat(msg(MSG_SIGNATURE_BROKEN), before.c_str());
        return false;
    case SIGNER_UNKNOWN_BEFORE:
        break;
    }
    return false;
}

void Main::programTakenIn(const char* path)
{
    if (!m_options.review)
        m_signers.remember(path);
}

void Main::reportWarning(ProblemActions* actions, const char* description, const char* item, unsigned flags)
{
    Problem* problem = new Problem(actions, KIND_GENERAL_WARNING, HELP_GENERAL_WARNING,
                                   item ? item : msg(MSG_GENERAL_WARNING),
                                   description ? description : msg(MSG_SYSTEM_PROBLEM), flags);
    report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

// ---- Talking to the user

void Main::_showProgress(int position, int range, const char* text, const char* caption)
{
    if (m_port == nullptr || m_port->progress(position, range, text, caption))
        return;
    m_aborted = true;
    m_incomplete = true;
}

void Main::progress(int position, int range, const char* text)
{
    _showProgress(position, range, text, nullptr);
    pace();
}

int Main::ask(const char* text, unsigned style)
{
    return m_port != nullptr ? m_port->ask(text, style) : 0;
}

// ---- Pacing

DWORD Main::_tickCount()
{
    return GetTickCount();
}

void Main::_sleep(DWORD milliseconds)
{
    Sleep(milliseconds);
}

void Main::resetPace()
{
    m_lastTick = _tickCount();
}

// Works for about checkingSpeed percent of the wall time: sleeps so that the
// time worked since the last pause is that share of the time since then.
void Main::pace()
{
    DWORD elapsed = _tickCount() - m_lastTick;
    int speed = m_checkingSpeed < 1 ? 1 : m_checkingSpeed;
    int pause = (int)((double)elapsed / ((double)speed * (double)0.01f)) - (int)elapsed;
    int floor = (100 - speed) / 2;
    if (pause < floor)
        pause = floor;
    if (pause > 500)
        pause = 500;
    // At full speed there is nothing to wait for: even a zero pause costs a
    // call into the system per item.
    if (pause <= 0)
        return;
    _sleep((DWORD)pause);
    m_lastTick = _tickCount();
}
