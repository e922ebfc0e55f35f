#pragma once
#include "model/problem.h"
