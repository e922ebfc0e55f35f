#include "t_core.h"
#include "win32/wcrash.h"
#include <windows.h>
