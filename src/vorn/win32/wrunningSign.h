// A sign, seen by the programs of every user, that a program runs: a named
// mutex that each running instance holds open, first in the machine-wide
// namespace ("Global\NAME"), else in the session's ("NAME"). A program of
// another user, such as a setup run with an administrator's rights, opens it
// by name with SYNCHRONIZE access to learn whether the program runs anywhere.
//
// Only the existence of the name counts: nobody owns the mutex or waits on
// it, and the program's own single-instance lock stays what it is. A name
// taken by someone else (another kind of object, or a mutex whose security
// keeps us out) never stops the program: it then holds the session's sign,
// or none, and a checker takes the foreign name for a running program.
#pragma once

#include "t_handle.h"

// Where the sign was taken.
enum WU_RunningSign {
    WU_SIGN_NONE,    // neither namespace took it: the program runs without a sign
    WU_SIGN_GLOBAL,  // "Global\NAME", for every session
    WU_SIGN_SESSION, // "NAME": the session's namespace (the only one on Windows 9x and NT 4)
};

// Opens the sign `name` (no backslash in it) or creates it, and leaves its
// handle in `sign` for as long as the program runs. A sign this creates lets
// every user open it for SYNCHRONIZE and nothing else. On WU_SIGN_NONE
// `sign` is empty.
WU_RunningSign WU_holdRunningSign(const char* name, tHandle& sign);

// True when the name `name` is taken in the machine-wide or this session's
// namespace: a sign held by a running program (of any user, when global), or
// an object of that name that keeps us out.
bool WU_isRunningSignHeld(const char* name);
