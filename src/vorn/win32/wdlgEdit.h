// DlgEdit: a small modal dialog that asks for one text, on the blank
// template "tBlankDlg" with its controls made at run time: a prompt, an edit
// field of one or several lines, OK and Cancel.
//
//     DlgEdit editor;
//     editor.m_okText = "&OK"; editor.m_cancelText = "&Cancel";   // the program's labels
//     editor.m_maxLength = 260;
//     tstr text("initial text");
//     if (editor.editText(text, "Folder to watch:", "Program", 1, 0)) use(text);
#pragma once

#include "win32/twindow.h"

class DlgEdit : public tWindowHandler {
public:
    DlgEdit();

    // Runs the dialog modally (owned by the program's main window) with
    // `result` as the initial text. True when the user confirmed with OK:
    // `result` then holds the typed text; otherwise it is unchanged.
    // `lines` 1 is a single-line field; `width` 0 keeps the default of 350
    // pixels. An empty `title` shows m_defaultTitle.
    bool editText(tstr& result, const char* prompt, const char* title, int lines, int width);

    // Inputs, set before editText.
    const char* m_okText;       // the OK button's label
    const char* m_cancelText;   // the Cancel button's label
    const char* m_defaultTitle; // the title when editText gets none
    int m_maxLength;            // the most characters the field takes; -1: no limit
    HWND m_owner;               // null: the program's main window

    enum { DEFAULT_WIDTH = 350, BUTTON_WIDTH = 84, BUTTON_HEIGHT = 28 };

private:
    DlgEdit(const DlgEdit&);
    DlgEdit& operator=(const DlgEdit&);

    void onInit() override;
    void onLocalize() override;
    bool onCommand(int id, int code) override;

    void _accept();

    tWindow m_window;
    HWND m_edit;
    int m_lines;
    int m_width;
    const char* m_prompt;
    const char* m_title;
    tstr* m_result;
};
