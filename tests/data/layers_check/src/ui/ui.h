#pragma once
#include "model/problem.h"
#include "main.h"
