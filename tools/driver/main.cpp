// orvane_driver.exe: runs orvane.exe once, answers every dialog it shows,
// prints what each one said and ends with the program's exit code.
//
//   orvane_driver [--appdata FOLDER] [--set NAME=VALUE]... [--answer TEXT=BUTTON]...
//                 [--timeout SECONDS] [--linger MILLISECONDS] [--screenshots FOLDER]
//                 ORVANE.EXE [ARGUMENTS...]
//
// BUTTON is a command id or one of ok, cancel, abort, retry, ignore, yes, no,
// hold. Dialogs that no --answer matches get their default button; windows of
// the program's other threads (the gauge, the about box at logon) are left
// alone. With --screenshots every window is saved there as a PNG.
#include "driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const DWORD DEFAULT_TIMEOUT_S = 60;

struct ButtonName {
    const char* name;
    int id;
};

const ButtonName BUTTONS[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                              {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                              {"no", IDNO},       {"hold", DRIVER_HOLD}};

const char* buttonName(int id)
{
    for (const ButtonName& button : BUTTONS)
        if (button.id == id && id != DRIVER_HOLD)
            return button.name;
    return id == DRIVER_HOLD ? "none (left open)" : "";
}

// "TEXT=BUTTON"; false when the button is not understood.
bool parseAnswer(const char* argument, DriverAnswer& answer)
{
    const char* equal = strrchr(argument, '=');
    if (equal == nullptr || equal == argument)
        return false;
    answer.text.assign(argument, equal - argument);
    for (const ButtonName& button : BUTTONS) {
        if (_stricmp(equal + 1, button.name) == 0) {
            answer.button = button.id;
            return true;
        }
    }
    char* end = nullptr;
    long id = strtol(equal + 1, &end, 0);
    answer.button = (int)id;
    return end != equal + 1 && *end == 0;
}

// One argument as the program's command line needs it: quoted when it holds
// a blank or a quote, with its quotes escaped.
std::string quoteArgument(const char* argument)
{
    if (*argument != 0 && strpbrk(argument, " \t\"") == nullptr)
        return argument;
    std::string quoted = "\"";
    for (const char* p = argument; *p; ++p) {
        if (*p == '"')
            quoted += '\\';
        quoted += *p;
    }
    return quoted + "\"";
}

// The text with every line after the first indented, as it follows a label.
std::string indented(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += "    ";
    }
    return out;
}

int usage()
{
    fprintf(stderr,
            "usage: orvane_driver [--appdata FOLDER] [--set NAME=VALUE]... [--answer TEXT=BUTTON]...\n"
            "                     [--timeout SECONDS] [--linger MILLISECONDS] [--screenshots FOLDER]\n"
            "                     ORVANE.EXE [ARGUMENTS...]\n");
    return (int)DRIVER_USAGE;
}

void report(const Driver& driver)
{
    int n = 0;
    for (const DriverWindow& window : driver.windows()) {
        printf("window %d: \"%s\"\n    %s\n", ++n, window.caption.c_str(), indented(window.text).c_str());
        printf("  pressed %d %s%s\n", window.button, buttonName(window.button),
               window.byDefault ? " (default button)" : " (answer)");
    }
    for (const DriverWindow& window : driver.passiveWindows()) {
        printf("window %d (another thread): \"%s\"\n    %s\n", ++n, window.caption.c_str(),
               indented(window.text).c_str());
        if (window.button != DRIVER_HOLD)
            printf("  pressed %d %s (answer)\n", window.button, buttonName(window.button));
    }
}

} // namespace

int main(int argc, char** argv)
{
    Driver driver;
    DWORD timeoutS = DEFAULT_TIMEOUT_S;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char* option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (strcmp(option, "--appdata") == 0) {
            driver.setAppData(value);
        } else if (strcmp(option, "--set") == 0) {
            const char* equal = strchr(value, '=');
            if (equal == nullptr || equal == value)
                return usage();
            driver.setVariable(std::string(value, equal - value), equal + 1);
        } else if (strcmp(option, "--answer") == 0) {
            DriverAnswer answer;
            if (!parseAnswer(value, answer))
                return usage();
            driver.answer(answer.text, answer.button);
        } else if (strcmp(option, "--timeout") == 0) {
            timeoutS = (DWORD)atoi(value);
        } else if (strcmp(option, "--linger") == 0) {
            driver.setLinger((DWORD)atoi(value));
        } else if (strcmp(option, "--screenshots") == 0) {
            driver.setScreenshots(value, "run");
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();
    const char* exe = argv[i++];
    std::string arguments;
    for (; i < argc; ++i)
        arguments += (arguments.empty() ? "" : " ") + quoteArgument(argv[i]);

    setvbuf(stdout, nullptr, _IONBF, 0);
    printf("driver: %s %s\n", exe, arguments.c_str());
    if (!driver.start(exe, arguments)) {
        printf("driver: %s\n", driver.error().c_str());
        return (int)DRIVER_NOT_STARTED;
    }
    bool ended = driver.wait(timeoutS * 1000);
    report(driver);
    if (!ended) {
        printf("driver: time-out after %lu s; the program was terminated\n", (unsigned long)timeoutS);
        return (int)DRIVER_TIMED_OUT;
    }
    printf("exit code 0x%08lX\n", (unsigned long)driver.exitCode());
    return (int)driver.exitCode();
}
