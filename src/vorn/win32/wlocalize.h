// Localization of windows and menus from the localization file (tmsg.h).
//
// A window's section in the file is keyed by its dialog template's name:
//
//     #window <template>  <TAB> translated title <TAB> reference title
//     <control id>        <TAB> translation      <TAB> reference text
//     -1                  <TAB> translation      <TAB> reference text
//     #menu
//     <command id>        <TAB> translation      <TAB> reference text
//     <parent key>><pos>  <TAB> translation      <TAB> reference text
//     #end
//
// "-1" is a control without id, found by its reference text. A pop-up item
// is keyed by its parent's key, ">" and its position: ">1" is the second
// pop-up of the menu bar, ">1>0" the first pop-up inside that one.
//
// Static and button controls are translated, so are the menu items. A text
// that begins with "%" is a placeholder that the window's own code replaces:
// it is neither recorded nor translated; a window whose title begins with
// "%%" is left alone entirely. An empty translation falls back to the
// reference text.
#pragma once

#include <windows.h>

// The window framework calls this twice for each dialog: with `firstPass`
// right after the window has its handle, which only acts in recording mode
// (the window's texts are written into the file as reference texts), and
// without it from every refresh, which translates. Safe from any thread.
void TMSG_localizeWindow(HWND window, const char* templateName, bool firstPass);
