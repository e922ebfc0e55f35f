#pragma once
#include "t_core.h"
