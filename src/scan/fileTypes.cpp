#include "scan/fileTypes.h"

#include "model/watchSpec.h"

#include "t_string.h"
#include "tprofile.h"

#include <string.h>

const char* const EXECUTABLE_EXTENSIONS[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr",
                                             ".hta", ".js",  ".jse", ".vbs", ".vbe", ".wsf",
                                             ".wsh", ".ps1", ".msi", ".cpl", ".reg", ".lnk"};
const int EXECUTABLE_EXTENSION_COUNT = (int)(sizeof EXECUTABLE_EXTENSIONS / sizeof EXECUTABLE_EXTENSIONS[0]);

bool isPlainClassName(const char* name)
{
    return name != nullptr && *name != 0 && strpbrk(name, "\\|*?") == nullptr;
}

std::vector<FileTypeSpec> fileTypeSpecs()
{
    std::vector<FileTypeSpec> specs;
    for (int i = 0; i < EXECUTABLE_EXTENSION_COUNT; ++i) {
        const char* extension = EXECUTABLE_EXTENSIONS[i];
        // The class name only: a marker in it, or its absence, would leave
        // every file of the type without a program.
        specs.push_back({std::string("HKEY_CLASSES_ROOT\\") + extension + "\\|classes-type-" + extension, 0});
        // Verbs of the extension's own key, which the shell reads too. A
        // marker in front of a command leaves a program that does not exist.
        specs.push_back({std::string("HKEY_CLASSES_ROOT\\") + extension +
                             "\\shell\\*\\command\\*|classes-type-" + extension + "-ownVerbs",
                         KS_DISABLEABLE | KS_ANY_SUBKEY});
        tProfile type(HKEY_CLASSES_ROOT, extension, PF_READONLY);
        tstr name;
        if (!type.isOpen() || !type.getString("", name, "") || !isPlainClassName(name))
            continue;
        specs.push_back({std::string("HKEY_CLASSES_ROOT\\") + name.c_str() +
                             "\\shell\\*\\command\\*|classes-type-" + extension + "-verbs",
                         KS_DISABLEABLE | KS_ANY_SUBKEY});
    }
    return specs;
}
