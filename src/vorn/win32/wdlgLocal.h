// DlgLocal: the regional options: the interface font, the localization file
// and the character-type locale of the run time.
//
//     DlgLocal dialog;
//     dialog.m_title = "Program - Regional options";   // the program's title
//     if (dialog.execute()) window.refresh();          // something changed
#pragma once

#include "win32/twindow.h"

class DlgLocal : public tWindowHandler {
public:
    // Result bits of run().
    enum { FONT_CHANGED = 1, FILE_CHANGED = 2, LOCALE_CHANGED = 4 };

    DlgLocal();

    // Runs the dialog modally: the bits of what changed, -1 when the dialog
    // cannot be created.
    int run();
    // run(); after a locale change the messages are loaded again from the
    // localization file. True when something changed or the dialog could not
    // be made: the caller then refreshes its windows.
    bool execute();

    // The description of a font: `format` (by default "%s,%d (%s charset)")
    // with its face, height and character set, whose name for the default
    // set is `defaultName` (by default "default").
    static void fontDescription(const LOGFONTA& font, tstr& out, const char* format = nullptr,
                                const char* defaultName = nullptr);
    // The name of a character set ("Western", "Cyrillic", ...; "#<n>" for
    // one without a name).
    static void charsetName(int charSet, tstr& out);

    // Inputs.
    const char* m_title; // the window title
    HWND m_owner;        // null: the program's main window
    // The font line in the program's language (null: English): the format
    // of fontDescription and the name of the default character set.
    const char* m_fontFormat;
    const char* m_defaultCharset;

private:
    DlgLocal(const DlgLocal&);
    DlgLocal& operator=(const DlgLocal&);

    void onInit() override;
    void onLocalize() override;
    bool onCommand(int id, int code) override;

    void _changeFont();
    void _selectFile();
    void _close();
    bool _applyLocale();
    void _setBit(int bit);
    void _showFont();

    tWindow m_window;
    int m_bits;
};
