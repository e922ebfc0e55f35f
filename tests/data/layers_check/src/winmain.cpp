#include "main.h"
#include "ui/ui.h"
