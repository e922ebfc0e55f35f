// Test support: runs this test program again as a child process, in a mode
// chosen by its arguments, and returns its exit code.
//
// A test program that has child modes calls childMain(argc, argv) style
// dispatch itself: when the first argument is "--child", the test's own
// registered function runs instead of the tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// Starts this executable with `arguments` (after the "--child" marker) and an
// environment of the parent's plus `environment` ("NAME=value" entries), waits
// at most `timeoutMs` and returns the exit code (-2 on time-out: the child is
// ended; -3 when it cannot start).
int runChild(const std::string& arguments, const std::vector<std::string>& environment = {},
             int timeoutMs = 60000);

// Child modes: a name and the function that runs in the child with the
// remaining arguments; its result is the exit code.
typedef std::function<int(const std::vector<std::string>&)> ChildMode;
void registerChildMode(const std::string& name, ChildMode mode);

// Called by the test main: when argv is "--child NAME args...", runs the mode
// and returns true with its exit code in *exitCode.
bool runChildMode(int argc, char** argv, int* exitCode);
