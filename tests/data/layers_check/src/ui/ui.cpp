/*
 * Defines the global Ui pointer, null at start, that the scanner's step() calls through.
 */
#include "ui/ui.h"
Ui* g_ui = nullptr;
