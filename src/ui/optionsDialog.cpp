// The options dialog: the fields, their checks and their storing.
#include "ui/optionsDialog.h"

#include "model/messages.h"
#include "model/product.h"
#include "ui/optionsDialogRes.h"
#include "model/settings.h"
#include "ui/ui.h"
#include "ui/customLists.h"
#include "ui/regionalOptions.h"

#include "t_assert.h"
#include "t_count.h"
#include "tprofile.h"
#include "win32/wtooltip.h"
#include "win32/wwindowUtil.h"

#include <string.h>

const char TC_DLGOPTIONS[] = "DlgOptions";

namespace {

const char TEMPLATE[] = "dlgOptions";
// The name under which the framework keeps the dialog's placement.
const char PLACEMENT_NAME[] = "dlgOptions";
const int HELP_OPTIONS = -100; // misc.html#100

// Posted to itself once shown, to tell the user what could not be read.
const UINT WM_TELL_UNREADABLE = WM_APP + 1;

// The number fields, in the order they are checked.
struct NumberField {
    int id;
    const NumberSetting* setting;
};
// Each entry pairs an edit control with the setting that gives its name, range and stored value;
// _readNumbers and _writeSettingsFile index numbers[] in this same order.
const NumberField NUMBER_FIELDS[] = {
    {IDC_OPTIONS_LOGON_SPEED, &SETTING_LOGON_SPEED},
    {IDC_OPTIONS_SPEED, &SETTING_CHECKING_SPEED},
    {IDC_OPTIONS_DELAY, &SETTING_LOGON_DELAY},
};
const int NUMBER_COUNT = sizeof NUMBER_FIELDS / sizeof NUMBER_FIELDS[0];

struct CheckField {
    int id;
    const char* name;
    bool defaultValue;
};
// Check boxes are stored as 1 or 0 under their names in the settings file; the default applies
// when the file has no value, so a fresh file shows the gauge, event-log and same-signer boxes
// checked.
const CheckField CHECK_FIELDS[] = {
    {IDC_OPTIONS_SHOW_GAUGE, KEY_SHOW_GAUGE_AT_LOGON, true},
    {IDC_OPTIONS_RESET_COUNTERS, KEY_RESET_PROCESS_COUNTERS, false},
    {IDC_OPTIONS_MONITOR_DELETED, KEY_MONITOR_DELETED_FILES, false},
    {IDC_OPTIONS_EVENT_LOG, KEY_EVENT_LOG, true},
    {IDC_OPTIONS_SAME_SIGNER, KEY_TAKE_IN_SAME_SIGNER, true},
};
const int CHECK_COUNT = sizeof CHECK_FIELDS / sizeof CHECK_FIELDS[0];

// A text field left at its default is not stored: a later language file's
// default then applies.
struct TextField {
    int id;
    const char* name;
    bool inRegistry; // else in the settings file
    int defaultMessage;
};
// inRegistry separates the two look-up commands, stored by _storeCommands in the program's
// registry key, from the three lists stored in the settings file by _writeSettingsFile; m_defaults
// is indexed in this same order.
const TextField TEXT_FIELDS[] = {
    {IDC_OPTIONS_WEB_SEARCH, KEY_WEB_SEARCH_COMMAND, true, MSG_DEFAULT_WEB_SEARCH_COMMAND},
    {IDC_OPTIONS_SHOW_CONTENT, KEY_SHOW_CONTENT_COMMAND, true, MSG_DEFAULT_SHOW_CONTENT_COMMAND},
    {IDC_OPTIONS_VOLATILE, KEY_VOLATILE_FILES, false, MSG_DEFAULT_VOLATILE_FILES},
    {IDC_OPTIONS_IGNORED, KEY_IGNORED_FILES, false, MSG_DEFAULT_IGNORED_FILES},
    {IDC_OPTIONS_PUBLISHERS, KEY_TRUSTED_PUBLISHERS, false, MSG_DEFAULT_TRUSTED_PUBLISHERS},
};
const int TEXT_COUNT = sizeof TEXT_FIELDS / sizeof TEXT_FIELDS[0];
// m_defaults in the header is sized by TEXT_FIELD_COUNT, so a field added here without raising
// that count fails to compile.
static_assert(TEXT_COUNT == DlgOptions::TEXT_FIELD_COUNT, "one default text per text field");

// The labels come from the template (translated by the language file); the
// tooltips from the catalogue.
const tControlText TIPS[] = {
    {IDC_OPTIONS_SPEED, 0, MSG_TIP_SPEED},
    {IDC_OPTIONS_WEB_SEARCH, 0, MSG_TIP_WEB_SEARCH_COMMAND},
    {IDC_OPTIONS_SHOW_CONTENT, 0, MSG_TIP_SHOW_CONTENT_COMMAND},
    {IDC_OPTIONS_VOLATILE, 0, MSG_TIP_VOLATILE_FILES},
    {IDC_OPTIONS_IGNORED, 0, MSG_TIP_IGNORED_FILES},
    {IDC_OPTIONS_LOGON_SPEED, 0, MSG_TIP_SPEED},
    {IDC_OPTIONS_DELAY, 0, MSG_TIP_LOGON_DELAY},
    {IDC_OPTIONS_SHOW_GAUGE, 0, MSG_TIP_SHOW_GAUGE},
    {IDC_OPTIONS_RESET_COUNTERS, 0, MSG_TIP_RESET_COUNTERS},
    {IDC_OPTIONS_EVENT_LOG, 0, MSG_TIP_EVENT_LOG},
    {IDC_OPTIONS_SAME_SIGNER, 0, MSG_TIP_SAME_SIGNER},
    {IDC_OPTIONS_PUBLISHERS, 0, MSG_TIP_TRUSTED_PUBLISHERS},
};

// A value of the settings file as it was before OK, to be put back when the
// file could not take the new ones: the tree must not keep values the user
// was told were not stored (a later save would write them).
struct SavedValue {
    const char* name;
    tValueType type;
    int number;
    long long number64;
    double real;
    tstr text;
    unsigned char* bytes;
    int length;

    SavedValue() : name(nullptr), type(VT_NONE), number(0), number64(0), real(0), bytes(nullptr), length(0) {}
    ~SavedValue()
    {
        if (bytes != nullptr)
            delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, bytes);
    }

    // Records the entry's current type and its value in the matching member; a type outside these
    // five keeps only the type, and putBack then only deletes the entry.
    void take(tProfile& settings, const char* valueName)
    {
        name = valueName;
        type = settings.getType(name);
        switch (type) {
        case VT_INT32:
            settings.getInt(name, &number, 0);
            break;
        case VT_INT64:
            settings.getInt64(name, &number64, 0);
            break;
        case VT_REAL:
            settings.getReal(name, &real, 0);
            break;
        case VT_STRING:
            settings.getString(name, text, "", 0);
            break;
        case VT_BINARY:
            settings.getBinary(name, &bytes, &length);
            break;
        default:
            break;
        }
    }

    // Deleting first lets the old value go back with its old type even when the new write changed
    // the entry's type.
    void putBack(tProfile& settings) const
    {
        settings.deleteValue(name);
        switch (type) {
        case VT_INT32:
            settings.setInt(name, number);
            break;
        case VT_INT64:
            settings.setInt64(name, number64);
            break;
        case VT_REAL:
            settings.setReal(name, real);
            break;
        case VT_STRING:
            settings.setString(name, text);
            break;
        case VT_BINARY:
            settings.setBinary(name, bytes, length);
            break;
        default:
            break;
        }
    }
};

// Writes a value whatever type the entry held before (a hand-edited file may
// hold a text where a number belongs).
bool writeInt(tProfile& settings, const char* name, int value)
{
    // An entry of another type is removed first so that setInt creates it afresh as a number.
    if (settings.getType(name) != VT_INT32)
        settings.deleteValue(name);
    return settings.setInt(name, value);
}

bool writeText(tProfile& settings, const char* name, const char* text)
{
    if (settings.getType(name) != VT_STRING)
        settings.deleteValue(name);
    return settings.setString(name, text);
}

void fieldText(HWND dialog, int id, tstr& text)
{
    WU_getWindowText(GetDlgItem(dialog, id), text);
}

} // namespace

// Over-long text is rejected before the copy, so the 31-byte buffer always fits; with low 0 and
// high 100, the text " 12 " trims to "12" and gives 12, while "120" gives false and 0.
bool readNumberField(const char* text, int low, int high, int* value)
{
    *value = 0;
    if (text == nullptr || strlen(text) > DlgOptions::NUMBER_TEXT_LIMIT)
        return false;
    char number[DlgOptions::NUMBER_TEXT_LIMIT + 1];
    tstrcpy(number, sizeof number, text);
    tstrTrim(number);
    int read = 0;
    if (!tstrToInt(number, &read) || read < low || read > high)
        return false;
    *value = read;
    return true;
}

DlgOptions::DlgOptions() : m_window(this), m_tips(nullptr), m_filled(false), m_unreadable(false)
{
}

DlgOptions::~DlgOptions()
{
    delete m_tips;
}

int DlgOptions::run(HWND owner)
{
    tAssert::trace(TL_CALLS, "+DlgOptions::run");
    int result = -1;
    if (m_window.create(TEMPLATE, this, owner))
        result = m_window.execute(false, true);
    tAssert::trace(TL_CALLS, "-DlgOptions::run: %d", result);
    return result;
}

void DlgOptions::onInit()
{
    m_window.setResult(IDCANCEL); // the close box cancels
    m_tips = new tTooltip();
    // Centred by its template until the user has placed it.
    RECT frame;
    GetWindowRect(m_window.handle(), &frame);
    tProfile registry(PF_READONLY, nullptr, nullptr);
    m_window.restorePosition(registry, 1, PLACEMENT_NAME, frame.left, frame.top);
}

void DlgOptions::onLocalize()
{
    // This can run more than once: the first call fills the fields, later ones keep the user's
    // edits and only follow changed defaults, since refilling would lose unsaved changes.
    m_window.applyTexts(TIPS, sizeof TIPS / sizeof TIPS[0], msg, m_tips);
    HWND publishers = m_window.control(IDC_OPTIONS_PUBLISHERS);
    // The publishers field's label is the control just before it in the dialog, and its text comes
    // from the catalogue rather than from the template.
    SetWindowTextA(GetWindow(publishers, GW_HWNDPREV), msg(MSG_LABEL_TRUSTED_PUBLISHERS));
    if (m_filled) {
        _followNewDefaults();
        return;
    }
    _fillFields();
    m_filled = true;
    if (m_unreadable)
        PostMessageA(m_window.handle(), WM_TELL_UNREADABLE, 0, 0);
}

// The stored settings with their defaults, the numbers in their ranges.
void DlgOptions::_fillFields()
{
    HWND dialog = m_window.handle();
    tProfile settings(PF_INI | PF_READONLY, nullptr, nullptr);
    // Kept for _storeSettings, which refuses to write while it is set.
    m_unreadable = settings.isUnreadable();
    for (const NumberField& field : NUMBER_FIELDS) {
        // The edit limit keeps typing within NUMBER_TEXT_LIMIT, so readNumberField never rejects a
        // typed value only for its length.
        SendDlgItemMessageA(dialog, field.id, EM_LIMITTEXT, NUMBER_TEXT_LIMIT, 0);
        SetDlgItemInt(dialog, field.id, (UINT)readNumberSetting(settings, *field.setting), TRUE);
    }
    for (const CheckField& field : CHECK_FIELDS) {
        int value = 0;
        settings.getInt(field.name, &value, field.defaultValue ? 1 : 0);
        CheckDlgButton(dialog, field.id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    tProfile registry(PF_READONLY, nullptr, nullptr);
    for (int i = 0; i < TEXT_COUNT; ++i) {
        const TextField& field = TEXT_FIELDS[i];
        // The default is remembered per field so that _followNewDefaults can tell whether a field
        // still shows it.
        m_defaults[i] = msg(field.defaultMessage);
        tstr text;
        (field.inRegistry ? registry : settings).getString(field.name, text, m_defaults[i], 0);
        // The limit grows to fit a longer stored text: 520 stored characters give a limit of 520,
        // so the text is shown and saved whole.
        int limit = text.length() > TEXT_LIMIT ? text.length() : (int)TEXT_LIMIT;
        SendDlgItemMessageA(dialog, field.id, EM_LIMITTEXT, (WPARAM)limit, 0);
        SetDlgItemTextA(dialog, field.id, text);
    }
}

// After the regional options loaded another language: what the user typed
// stays; a text field still at its old default shows the new one.
void DlgOptions::_followNewDefaults()
{
    HWND dialog = m_window.handle();
    for (int i = 0; i < TEXT_COUNT; ++i) {
        tstr text;
        fieldText(dialog, TEXT_FIELDS[i].id, text);
        const char* now = msg(TEXT_FIELDS[i].defaultMessage);
        // Example: a field still showing the old default A while the new language's default is B
        // is set to B; a field the user changed stays as typed; either way B becomes the
        // remembered default.
        if (strcmp(text, m_defaults[i]) == 0 && strcmp(text, now) != 0)
            SetDlgItemTextA(dialog, TEXT_FIELDS[i].id, now);
        m_defaults[i] = now;
    }
}

bool DlgOptions::onCommand(int id, int code)
{
    (void)code;
    switch (id) {
    // OK may leave the dialog open when a number is out of range or a write fails; _accept closes
    // it only on success.
    case IDOK:
        _accept();
        return true;
    case IDCANCEL:
        m_window.close(IDCANCEL, false);
        return true;
    case IDC_OPTIONS_HELP:
    case IDM_OPTIONS_HELP:
        return onHelp();
    case IDM_OPTIONS_CUSTOM_KEYS:
    case IDM_OPTIONS_DIRECTORIES:
        _editList(id);
        return true;
    case IDM_OPTIONS_REGIONAL:
        _regionalOptions();
        return true;
    }
    return false;
}

bool DlgOptions::onHelp()
{
    showHelp(false, HELP_OPTIONS);
    return true;
}

// Runs on every close, OK or Cancel alike, and never refuses; the placement is written to the
// registry, opened here for writing.
bool DlgOptions::canClose(bool systemShutdown)
{
    (void)systemShutdown;
    tProfile registry(0, nullptr, nullptr);
    m_window.savePosition(registry, PLACEMENT_NAME);
    return true;
}

LRESULT DlgOptions::onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    (void)wParam;
    (void)lParam;
    // Only the private message is claimed; every other message is left unhandled for the
    // framework.
    handled = message == WM_TELL_UNREADABLE;
    if (handled)
        _tellUnreadable();
    return 0;
}

void DlgOptions::_tellUnreadable()
{
    tstr path, problem;
    settingsFilePath(path);
    // The file's path goes on the first line and the problem on the next.
    problem.format("%s\r\n%s", path.c_str(), msg(MSG_FILE_UNREADABLE));
    _tell(problem, MB_ICONERROR);
}

// OK: nothing is stored unless every number is right; the dialog stays open
// with the user's values when something could not be stored.
void DlgOptions::_accept()
{
    int numbers[NUMBER_COUNT];
    // Short-circuit order matters: nothing is stored unless all numbers were read, and a failed
    // store returns without closing.
    if (!_readNumbers(numbers) || !_storeSettings(numbers))
        return;
    m_window.close(IDOK, false);
}

bool DlgOptions::_readNumbers(int values[])
{
    HWND dialog = m_window.handle();
    for (int i = 0; i < NUMBER_COUNT; ++i) {
        const NumberSetting& setting = *NUMBER_FIELDS[i].setting;
        tstr text;
        fieldText(dialog, NUMBER_FIELDS[i].id, text);
        // Stops at the first invalid field in NUMBER_FIELDS order, focusing it with its whole text
        // selected so the user can retype it.
        if (readNumberField(text, setting.low, setting.high, &values[i]))
            continue;
        tstr message;
        message.format(msg(MSG_ENTER_VALUE_BETWEEN), setting.low, setting.high);
        _tell(message, MB_ICONWARNING);
        HWND field = GetDlgItem(dialog, NUMBER_FIELDS[i].id);
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        return false;
    }
    return true;
}

bool DlgOptions::_storeSettings(const int numbers[])
{
    if (m_unreadable) {
        // The fields hold defaults, not what the file holds: storing them
        // would replace settings the user never saw.
        _tellUnreadable();
        return false;
    }
    SettingsChange change;
    bool written = _writeSettingsFile(numbers);
    // After the profile is gone: its release may have written the file.
    change.finish();
    // The registry commands are stored only after the settings file was written, so a failure
    // there shows one message and stores no commands.
    return written && _storeCommands();
}

bool DlgOptions::_writeSettingsFile(const int numbers[])
{
    HWND dialog = m_window.handle();
    tProfile settings(PF_INI, nullptr, nullptr);
    tstr problem;
    // A settings file reported as unusable stops everything before any value is changed.
    if (settingsFileProblem(settings, problem)) {
        _tell(problem, MB_ICONERROR);
        return false;
    }
    // There is room for every field, but only the text fields kept in the file are taken, so count
    // ends at 11 of these 13 slots.
    const int changed = NUMBER_COUNT + CHECK_COUNT + TEXT_COUNT;
    SavedValue saved[changed];
    int count = 0;
    bool written = true;
    for (const CheckField& field : CHECK_FIELDS) {
        saved[count++].take(settings, field.name);
        // writeInt is called before && so every field is still written after an earlier failure;
        // written stays false once any write fails.
        written =
            writeInt(settings, field.name, IsDlgButtonChecked(dialog, field.id) == BST_CHECKED ? 1 : 0) &&
            written;
    }
    for (int i = 0; i < NUMBER_COUNT; ++i) {
        saved[count++].take(settings, NUMBER_FIELDS[i].setting->name);
        written = writeInt(settings, NUMBER_FIELDS[i].setting->name, numbers[i]) && written;
    }
    for (const TextField& field : TEXT_FIELDS) {
        if (field.inRegistry)
            continue;
        saved[count++].take(settings, field.name);
        tstr text;
        fieldText(dialog, field.id, text);
        if (strcmp(text, msg(field.defaultMessage)) == 0)
            settings.deleteValue(field.name);
        else
            written = writeText(settings, field.name, text) && written;
    }
    // Values reach the disk only with flush; when a write or the flush fails, each entry taken
    // above is put back, so the in-memory settings again hold what they held before OK.
    if (written && settings.flush())
        return true;
    for (int i = 0; i < count; ++i)
        saved[i].putBack(settings);
    tstr path;
    settingsFilePath(path);
    problem.format(msg(MSG_CANNOT_ACCESS), path.c_str());
    _tell(problem, MB_ICONERROR);
    return false;
}

// The look-up commands, in the program's registry key.
bool DlgOptions::_storeCommands()
{
    HWND dialog = m_window.handle();
    tProfile registry(0, nullptr, nullptr);
    // Starting from isOpen makes a key that could not be opened count as a failure even when no
    // command differs from its default.
    bool stored = registry.isOpen();
    for (const TextField& field : TEXT_FIELDS) {
        if (!field.inRegistry)
            continue;
        tstr text;
        fieldText(dialog, field.id, text);
        // A command equal to its default is removed only when present, so an absent value never
        // counts as a failed delete.
        if (strcmp(text, msg(field.defaultMessage)) != 0)
            stored = registry.setString(field.name, text) && stored;
        else if (registry.hasValue(field.name))
            stored = registry.deleteValue(field.name) && stored;
    }
    if (!stored) {
        tstr problem;
        tstr key;
        // The message names the key that holds the program's registry settings, built from its
        // maker and name.
        key.format("HKEY_CURRENT_USER\\software\\%s\\%s", PRODUCT_MAKER, PRODUCT_NAME);
        problem.format(msg(MSG_CANNOT_ACCESS), key.c_str());
        _tell(problem, MB_ICONERROR);
    }
    return stored;
}

void DlgOptions::_editList(int id)
{
    // Each list is edited with its own validator, and the editor stores it on its own
    // confirmation, whatever becomes of this dialog's OK.
    if (id == IDM_OPTIONS_CUSTOM_KEYS)
        editCustomList(KEY_MONITORED_REGISTRY_KEYS, MSG_TITLE_CUSTOM_KEYS, isValidKeySpec, m_window.handle());
    else
        editCustomList(KEY_MONITORED_FILES, MSG_TITLE_DIRECTORIES_AND_FILES, isValidFileSpec,
                       m_window.handle());
}

// A new font or language reaches the dialog's texts, tooltips and defaults.
void DlgOptions::_regionalOptions()
{
    // refresh runs only when runRegionalOptions reports a change; onLocalize then follows the new
    // defaults instead of refilling the fields.
    if (runRegionalOptions(m_window.handle()))
        m_window.refresh();
}

void DlgOptions::_tell(const char* text, unsigned icon)
{
    MessageBoxA(m_window.handle(), text, PRODUCT_NAME, MB_OK | icon);
}
