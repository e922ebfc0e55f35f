// The main function of every test program.
//
// A failed assertion that no AssertCapture expects fails the running test
// with its text, instead of showing a box that nobody would answer. Started
// with "--child MODE ...", the program runs a child mode of its tests instead.
#include "t_assert.h"

#include "child_process.h"

#include <gtest/gtest.h>

namespace {

bool reportUnexpectedAssertion(const char* file, unsigned line, const char* text)
{
    ADD_FAILURE_AT(file ? file : "?", (int)line) << "assertion failed: " << (text ? text : "(no text)");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A test program started again by one of its tests runs that test's mode.
    int exitCode = 0;
    if (runChildMode(argc, argv, &exitCode))
        return exitCode;
    testing::InitGoogleTest(&argc, argv);
    tAssert::setHook(&reportUnexpectedAssertion);
    return RUN_ALL_TESTS();
}
