// The regional options with Orvane's title.
#include "ui/regionalOptions.h"

#include "model/messages.h"
#include "model/product.h"

#include "t_string.h"
#include "win32/wdlgLocal.h"

// The title is the text of MSG_TITLE_REGIONAL_OPTIONS with PRODUCT_NAME put into it. The font and
// charset texts come from messages too, and the dialog's result is returned as it is.
bool runRegionalOptions(HWND owner)
{
    tstr title;
    title.format(msg(MSG_TITLE_REGIONAL_OPTIONS), PRODUCT_NAME);
    DlgLocal dialog;
    dialog.m_title = title;
    dialog.m_owner = owner;
    dialog.m_fontFormat = msg(MSG_FONT_DESCRIPTION);
    dialog.m_defaultCharset = msg(MSG_CHARSET_DEFAULT);
    return dialog.execute();
}
