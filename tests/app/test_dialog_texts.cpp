// The texts of every dialog and menu of the program's resources, in English
// and in French (the localization file that ships beside the program): each
// "&" accelerator is unique within a dialog (its controls and the texts its
// code puts on them) and within each pop-up of a menu, and the French file
// translates the windows it names.
//
// A dialog whose code sets texts of its own on its controls lists them in
// RUNTIME_TEXTS, so that they are checked with the template's.
//
// The ids too: each dialog's controls lie in a range of its own and its menu
// commands in another, since the language file names controls and menu items
// by id within a window and the code tells a command from a button by it.
#include "model/messages.h"
#include "ui/resource.h"

#include "t_central.h"
#include "tmsg.h"
#include "win32/wlocalize.h"
#include "win32/wresource.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_dialog_texts");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

const char FRENCH_FILE[] = ORVANE_TEST_DATA "/../../loc/Orvane_fr.loc";

// The messages that a dialog's code puts on its controls, by template name
// (upper case, as the resources keep it).
const std::map<std::string, std::vector<int>> RUNTIME_TEXTS = {
    {"TBLANKDLG", {MSG_BUTTON_OK, MSG_BUTTON_CANCEL}},
    {"WDLGABOUT", {MSG_SHOW_ABOUT_AT_STARTUP}},
    // The review dialog's buttons, the toggle button in both of its states.
    {"DLGPROBLEM",
     {MSG_BUTTON_WEB_SEARCH, MSG_BUTTON_HELP, MSG_BUTTON_EXPLORER, MSG_BUTTON_REGISTRY, MSG_BUTTON_SERVICES,
      MSG_BUTTON_SELECT_ALL, MSG_BUTTON_CONFIRM, MSG_BUTTON_DISABLE, MSG_BUTTON_ENABLE, MSG_BUTTON_REMOVE,
      MSG_BUTTON_VOLATILE}},
};

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

BOOL CALLBACK collectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    if (!IS_INTRESOURCE(name))
        ((std::vector<std::string>*)list)->push_back(name);
    return TRUE;
}

std::vector<std::string> dialogTemplates()
{
    std::vector<std::string> names;
    EnumResourceNamesA(nullptr, RT_DIALOG, &collectName, (LONG_PTR)&names);
    return names;
}

// The accelerator of a text, lower case; 0 when it has none ("&&" is a plain "&").
char accelerator(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return (char)std::tolower((unsigned char)text[i + 1]);
    }
    return 0;
}

// Texts that share an accelerator, as "a / b"; empty when none do.
std::vector<std::string> clashes(const std::vector<std::string>& texts)
{
    std::map<char, std::string> seen;
    std::vector<std::string> found;
    for (const std::string& text : texts) {
        char key = accelerator(text);
        if (key == 0)
            continue;
        if (seen.count(key))
            found.push_back(seen[key] + " / " + text);
        else
            seen[key] = text;
    }
    return found;
}

std::string textOf(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool isStaticOrButton(HWND child)
{
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    return _stricmp(name, "Static") == 0 || _stricmp(name, "Button") == 0;
}

// One dialog's texts: its controls' and its code's, and its menu's by pop-up.
struct DialogTexts {
    std::vector<std::string> controls;
    std::map<std::string, std::vector<std::string>> popups;
};

void collectMenu(HMENU menu, const std::string& key, DialogTexts& texts)
{
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        char text[301] = "";
        GetMenuStringA(menu, (UINT)position, text, sizeof text, MF_BYPOSITION);
        if (text[0] != 0)
            texts.popups[key].push_back(text);
        HMENU sub = GetSubMenu(menu, position);
        if (sub)
            collectMenu(sub, key + ">" + std::to_string(position), texts);
    }
}

// Creates the dialog hidden, localized by the current localization file.
DialogTexts readDialog(const std::string& name)
{
    DialogTexts texts;
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), name.c_str(), nullptr, &quietDialog, 0);
    EXPECT_NE(dialog, nullptr) << name;
    if (dialog == nullptr)
        return texts;
    TMSG_localizeWindow(dialog, name.c_str(), false);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string text = textOf(child);
        if (isStaticOrButton(child) && !text.empty() && text[0] != '%')
            texts.controls.push_back(text);
    }
    auto runtime = RUNTIME_TEXTS.find(name);
    if (runtime != RUNTIME_TEXTS.end())
        for (int id : runtime->second)
            texts.controls.push_back(msg(id));
    if (HMENU menu = GetMenu(dialog))
        collectMenu(menu, "", texts);
    DestroyWindow(dialog);
    return texts;
}

void expectUniqueAccelerators(const char* language)
{
    std::vector<std::string> names = dialogTemplates();
    ASSERT_GE(names.size(), 4u) << "the toolkit's dialogs at least";
    for (const std::string& name : names) {
        DialogTexts texts = readDialog(name);
        EXPECT_EQ(clashes(texts.controls), std::vector<std::string>()) << language << ", dialog " << name;
        for (const auto& popup : texts.popups)
            EXPECT_EQ(clashes(popup.second), std::vector<std::string>())
                << language << ", dialog " << name << ", menu "
                << (popup.first.empty() ? "bar" : popup.first);
    }
}

// The library up with the program's catalogue, and the French file beside
// "the program" when asked.
class Catalogue {
public:
    explicit Catalogue(bool french) : m_folder("orvane_dialog_texts")
    {
        installDefaultMessages();
        if (french)
            CopyFileA(FRENCH_FILE, m_folder.file("Orvane_fr.loc").c_str(), FALSE);
        TMSG_setSearchFolder(m_folder.c_str());
        VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    }
    ~Catalogue()
    {
        VORN_Term();
        TMSG_setSearchFolder(nullptr);
    }

private:
    TempFolder m_folder;
};

} // namespace

TEST(DialogTexts, AcceleratorsAreUniqueInEnglish)
{
    Catalogue catalogue(false);
    expectUniqueAccelerators("English");
}

TEST(DialogTexts, AcceleratorsAreUniqueInFrench)
{
    Catalogue catalogue(true);
    ASSERT_NE(std::string(TMSG_getLocalizeFile()).find("Orvane_fr.loc"), std::string::npos);
    expectUniqueAccelerators("French");
}

// The French file reaches the windows: the gauge's button, the regional
// options' labels, the options dialog and its menu are French.
TEST(DialogTexts, TheFrenchFileTranslatesTheWindows)
{
    Catalogue catalogue(true);
    DialogTexts gauge = readDialog("WDLGGAUGE");
    EXPECT_EQ(gauge.controls, std::vector<std::string>({"Annuler"}));
    DialogTexts local = readDialog("WDLGLOCAL");
    for (const char* text :
         {"Police :", "&Modifier...", "Fichier de langue :", "&S\xE9lectionner...", "Fermer"})
        EXPECT_NE(std::find(local.controls.begin(), local.controls.end(), text), local.controls.end())
            << text;
    DialogTexts editor = readDialog("TBLANKDLG");
    EXPECT_EQ(editor.controls, std::vector<std::string>({"&OK", "&Annuler"}));
    DialogTexts options = readDialog("DLGOPTIONS");
    for (const char* text : {"Vitesse d'anal&yse :", "&V\xE9rifications \xE0 l'ouverture de session", "&Aide",
                             "A&nnuler", "R\xE9initialiser les &compteurs d'instances"})
        EXPECT_NE(std::find(options.controls.begin(), options.controls.end(), text), options.controls.end())
            << text;
    EXPECT_EQ(options.popups[""], std::vector<std::string>({"&Plus d'options"}));
    EXPECT_EQ(options.popups[">0"],
              std::vector<std::string>({"&Cl\xE9s de registre personnalis\xE9\x65s...",
                                        "&Dossiers et fichiers...", "Options &r\xE9gionales...", "&Aide"}));
}

namespace {

// A dialog's own ranges: its controls' ids and its menu's commands
// (0, 0: it has none).
struct IdRanges {
    int firstControl, lastControl;
    int firstCommand, lastCommand;
};

const std::map<std::string, IdRanges> ID_RANGES = {
    {"DLGPROBLEM", {1000, 1099, 40000, 40199}}, {"DLGOPTIONS", {1100, 1199, 40200, 40299}},
    {"WDLGABOUT", {2000, 2099, 0, 0}},          {"WDLGLOCAL", {2100, 2199, 0, 0}},
    {"TBLANKDLG", {2200, 2299, 0, 0}},          {"WDLGGAUGE", {0, 0, 0, 0}},
};

// The ids every dialog may use: a static without id and the standard buttons.
bool isCommonId(int id)
{
    return id == -1 || id == 0xFFFF || (id >= IDOK && id <= IDHELP);
}

void collectCommands(HMENU menu, std::vector<int>& commands)
{
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        if (HMENU sub = GetSubMenu(menu, position)) {
            collectCommands(sub, commands);
            continue;
        }
        UINT id = GetMenuItemID(menu, position);
        if (id != 0 && id != (UINT)-1)
            commands.push_back((int)id);
    }
}

} // namespace

TEST(DialogIds, EachDialogHasRangesOfItsOwn)
{
    for (const std::string& name : dialogTemplates()) {
        auto found = ID_RANGES.find(name);
        ASSERT_NE(found, ID_RANGES.end()) << "dialog " << name << " has no id ranges here";
        const IdRanges& ranges = found->second;
        HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), name.c_str(), nullptr, &quietDialog, 0);
        ASSERT_NE(dialog, nullptr) << name;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            int id = GetDlgCtrlID(child);
            EXPECT_TRUE(isCommonId(id) || (id >= ranges.firstControl && id <= ranges.lastControl))
                << "dialog " << name << ", control " << id;
        }
        std::vector<int> commands;
        if (HMENU menu = GetMenu(dialog))
            collectCommands(menu, commands);
        for (int command : commands)
            EXPECT_TRUE(command >= ranges.firstCommand && command <= ranges.lastCommand)
                << "dialog " << name << ", menu command " << command;
        DestroyWindow(dialog);
    }
}

// The text editor makes its controls at run time, from the toolkit's ids.
TEST(DialogIds, TheTextEditorsControlsInItsRange)
{
    for (int id : {IDC_EDIT_PROMPT, IDC_EDIT_TEXT})
        EXPECT_TRUE(id >= 2200 && id <= 2299) << id;
}
