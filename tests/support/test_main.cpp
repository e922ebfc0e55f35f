// The main function of every test program.
//
// A failed assertion that no AssertCapture expects fails the running test
// with its text, instead of showing a box that nobody would answer. Started
// with "--child MODE ...", the program runs a child mode of its tests instead.
//
// The last line a test program prints says that it came to its end with every
// test passed; ctest looks for that line rather than at the exit code, since
// Wine ends a process that crashed after it had shown a window with exit code 0.
//
// Every test program stands for the product, as its WinMain sets it up: the
// library's folders, keys and message boxes carry the product's names, and a
// crash is reported into the debug log.
#include "t_assert.h"
#include "t_central.h"
#include "win32/wcrashReport.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace {

bool reportUnexpectedAssertion(const char* file, unsigned line, const char* text)
{
    ADD_FAILURE_AT(file ? file : "?", (int)line) << "assertion failed: " << (text ? text : "(no text)");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    VORN_installCrashReport();
    VORN_setProductNames("Pellmark", "Orvane", "Orvane");
    // A test program started again by one of its tests runs that test's mode.
    int exitCode = 0;
    if (runChildMode(argc, argv, &exitCode))
        return exitCode;
    testing::InitGoogleTest(&argc, argv);
    tAssert::setHook(&reportUnexpectedAssertion);
    int result = RUN_ALL_TESTS();
    printf("%s\n", result == 0 ? "test program ended: all passed" : "test program ended: some failed");
    fflush(stdout);
    return result;
}
