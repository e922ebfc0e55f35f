// Whether the recycle bin will take a file. The shell, told to recycle
// without questions, deletes for good what its bin does not take (a file on
// a network or removable drive, a drive whose bin is turned off), and says
// nothing about it. So a caller asks before: what the bin does not take is
// deleted for good only once the user has agreed.
#pragma once

#include "t_string.h"

// True when the recycle bin of the drive of `path` takes its files: a local
// fixed drive whose bin is not turned off (NukeOnDelete: the machine's
// setting for every drive or for the drive's letter, the user's for its
// volume). False, with `why` telling which, otherwise.
bool WU_recycleBinTakes(const char* path, tstr* why = nullptr);

// Deletes the file or the folder (with its content) `path` for good, without
// the recycle bin; never expands wildcards. True on success.
bool WU_deletePermanently(const char* path);
