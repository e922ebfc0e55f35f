// The text editor with the product's labels.
#include "ui/textEditor.h"

#include "model/messages.h"
#include "model/product.h"

#include "win32/wdlgEdit.h"

// Each call builds a fresh local DlgEdit, so its labels, default title, length limit and owner are
// set anew for every edit.
bool editUserText(tstr& result, const char* prompt, const char* title, int lines, int width, int maxLength,
                  HWND owner)
{
    DlgEdit editor;
    editor.m_okText = msg(MSG_BUTTON_OK);
    editor.m_cancelText = msg(MSG_BUTTON_CANCEL);
    editor.m_defaultTitle = PRODUCT_NAME;
    editor.m_maxLength = maxLength;
    editor.m_owner = owner;
    // The prompt, title and size go to editText as arguments, while the fields set above configure
    // the dialog around them.
    return editor.editText(result, prompt, title, lines, width);
}
