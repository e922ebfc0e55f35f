#include "scan/scanner.h"
#include "ui/ui.h"
#include "version.h"
void step() { g_ui->progress(); }
// CloseHandle(h) in a comment is no release
void stop(void* h) { CloseHandle(h); }
