// The look-up tools of the review dialog that start other programs on what
// its information pane names: the paths in the pane, the user's show-content
// and web-search commands, Explorer on a path. (The item actions themselves
// are carried out by the scanners; the registry editor is driven by
// registryEditor.h.)
//
// The commands are settings the user may edit (WebSearchCommand,
// ShowContentCommand): their argument is put in by plain text substitution,
// never by a printf format, so no stored text can make the program read or
// write what it should not.
#pragma once

#include "t_string.h"

#include <windows.h>

// Kinds of path for findPanePath.
enum PanePathKind { PANE_FILES = 1, PANE_FOLDERS = 2, PANE_ANY_PATH = 3 };

// The `index`-th (from 0) existing path of `kind` named in `text`: each
// "X:\" after the text's first character starts a candidate that ends before
// the next : * ? " < > | TAB CR or LF and is shortened from its end until it
// names a file or folder that exists. Doubled backslashes and slashes of the
// result become single. False ("c:\") when there is none.
bool findPanePath(const char* text, int kind, int index, tstr& result);

// `commandTemplate` with `argument` in place of each "%s" ("%%" stands for
// "%", any other "%" stays as it is); without "%s" the argument is appended
// after a blank.
void substituteArgument(const char* commandTemplate, const char* argument, tstr& result);

// `text` percent-encoded as a URL query value: every byte outside the
// letters, digits and "-", "_", ".", "~" written as "%" and two upper-case
// hexadecimal digits.
void percentEncode(const char* text, tstr& result);

// The address of a web search for `text` with the WebSearchCommand `commandTemplate`.
void webSearchAddress(const char* commandTemplate, const char* text, tstr& result);

// The Explorer command line for `path`: the folder opened, or the file (or a
// path that does not exist) selected in its folder.
void explorerCommand(const char* path, bool isFolder, tstr& result);

// Shows message 141: `commandLine` could not be started.
void showCommandFailure(const char* commandLine);

// Starts `commandLine` without waiting, its program named by its full path
// (WU_qualifyCommand: never looked for in the current folder); when it
// cannot start, shows message 141 with it. True when it started.
bool runUserCommand(const char* commandLine);
// The same, giving the new process's handle (the caller closes it), or
// INVALID_HANDLE_VALUE after the message.
HANDLE startUserCommand(const char* commandLine);

// Shows the file `path` with the user's ShowContentCommand (default message 116).
bool showContent(const char* path);
