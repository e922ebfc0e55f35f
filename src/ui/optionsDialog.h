// DlgOptions: the options dialog. It edits the settings the user may change
// (speeds, the logon delay, the gauge, the file filters, the look-up
// commands), and through its menu "&More options" the two lists of custom
// watched items and the regional options. Changes take effect at the next
// run. The settings file's values are stored with OK; the lists, by their
// editor, as soon as the user confirms them there.
//
//     DlgOptions dialog;
//     dialog.run(nullptr);   // IDOK when the settings were stored
#pragma once

#include "win32/twindow.h"

class tTooltip;

extern const char TC_DLGOPTIONS[]; // "DlgOptions", for the resource counters

// Reads a number field's text: a whole decimal number within low..high,
// blanks around it allowed, at most 30 characters. False otherwise
// (*value then 0).
bool readNumberField(const char* text, int low, int high, int* value);

class DlgOptions : public tWindowHandler {
public:
    // The text fields: the two commands, the two file lists, the trusted publishers.
    enum { TEXT_FIELD_COUNT = 5 };
    DlgOptions();
    ~DlgOptions();

    // Runs the dialog modally, owned by `owner` (null: the program's main
    // window). IDOK when the settings were stored, IDCANCEL when not, -1
    // when the dialog could not be made.
    int run(HWND owner);

    // The text fields hold at most this many characters (a longer stored
    // value is shown whole, so that OK does not cut it).
    enum { TEXT_LIMIT = 400, NUMBER_TEXT_LIMIT = 30 };

private:
    DlgOptions(const DlgOptions&);
    DlgOptions& operator=(const DlgOptions&);

    void onInit() override;
    void onLocalize() override;
    bool onCommand(int id, int code) override;
    bool onHelp() override;
    bool canClose(bool systemShutdown) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    void _fillFields();
    void _followNewDefaults();
    void _accept();
    bool _readNumbers(int values[]);
    bool _storeSettings(const int numbers[]);
    bool _writeSettingsFile(const int numbers[]);
    bool _storeCommands();
    void _editList(int id);
    void _regionalOptions();
    void _tellUnreadable();
    void _tell(const char* text, unsigned icon);

    tWindow m_window;
    tTooltip* m_tips;
    bool m_filled;      // the fields hold the stored settings (or the user's edits of them)
    bool m_unreadable;  // Orvane.ini could not be read when they were filled
    tstr m_defaults[TEXT_FIELD_COUNT]; // the default texts the text fields were filled with
};
