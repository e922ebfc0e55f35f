#include "scan/scanner.h"
#include "ui/ui.h"
#include "version.h"
void step() { g_ui->progress(); }
