// Command lines recognised by the program they start: an interpreter or a
// loader (powershell, cmd, rundll32 ...) runs what its arguments say, so a
// value that starts one is a command whatever extension it names, or none
// ("powershell -enc ..."). The registry scanner's filter counts such values
// as commands; the signer column never trusts such a program's signature.
//
//     startsInterpreter("\"C:\\Windows\\System32\\cmd.exe\" /c x")  // true
//     startsInterpreter("C:\\tools\\cmdkey.exe /list")              // false
#pragma once

// True when the file name of `path` (after its last "\" or "/"), without an
// ".exe" at its end, is one of the interpreters and loaders: rundll32,
// regsvr32, mshta, powershell, pwsh, cmd, wscript, cscript, msiexec. Case is
// ignored. "%ComSpec%", the variable that names the command interpreter,
// counts as cmd.
bool isInterpreterName(const char* path);

// True when the program that the command line `text` starts is such an
// interpreter or loader. The program is read as the system reads it: the
// text between the quotes at its start, or its first word; a first word that
// is a path may go on past blanks ("C:\Program Files\...\pwsh.exe -c x") up
// to a name ending in ".exe". Leading blanks are skipped.
bool startsInterpreter(const char* text);
