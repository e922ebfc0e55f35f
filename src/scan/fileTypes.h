// The file types that start programs: the class each executable extension
// names (the default value of HKEY_CLASSES_ROOT\.ext) and the commands of the
// verbs of that class and of the extension's own key. A type re-pointed to
// another class then shows as a change of the extension's value (the old and
// the new class name) and of its verbs' commands (the old and the new command).
//
// The classes are read through HKEY_CLASSES_ROOT, the view the shell uses: a
// class of the user's hides the machine's of the same name there.
#pragma once

#include <string>
#include <vector>

// A key specification made from the live registry, with the actions of its
// values (KS_DISABLEABLE ... KS_ANY_SUBKEY).
struct FileTypeSpec {
    std::string spec;
    unsigned actions;
};

// The extensions whose files Windows runs, "." included.
extern const char* const EXECUTABLE_EXTENSIONS[];
extern const int EXECUTABLE_EXTENSION_COUNT;

// The specifications of the executable file types as the registry names
// their classes now, three for each extension: its class name, its own
// verbs, the verbs of its class.
std::vector<FileTypeSpec> fileTypeSpecs();

// True when a class name can be a key level of a specification (not empty,
// no "\", "|", "*" or "?").
bool isPlainClassName(const char* name);
