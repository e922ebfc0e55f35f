// The main function of every test program.
//
// A failed assertion that no AssertCapture expects fails the running test
// with its text, instead of showing a box that nobody would answer.
#include "t_assert.h"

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
    testing::InitGoogleTest(&argc, argv);
    tAssert::setHook(&reportUnexpectedAssertion);
    return RUN_ALL_TESTS();
}
