#pragma once
#include "win32/wcrash.h"
#include "scan/scanner.h"
