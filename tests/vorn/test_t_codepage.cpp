// The code page table against the system's own answers, byte by byte.
#include "t_codepage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Every byte from 1 to 255 is checked against IsDBCSLeadByte and CharLowerBuffA for the ANSI code
// page, one byte at a time. Byte 0 is checked on its own after the loop: it must not be a lead
// byte, and it must fold to itself.
TEST(CodePage, EachByteIsWhatTheSystemSays)
{
    const tCodePage& table = tCodePage::ansi();
    for (int c = 1; c < 256; ++c) {
        SCOPED_TRACE(c);
        bool lead = IsDBCSLeadByte((BYTE)c) != 0;
        EXPECT_EQ(table.isLeadByte((unsigned char)c), lead);
        char one[2] = {(char)c, 0};
        // A lead byte is not lowered on its own, so its expected fold is the byte unchanged.
        if (!lead)
            CharLowerBuffA(one, 1);
        EXPECT_EQ(table.fold((unsigned char)c), (unsigned char)one[0]);
    }
    EXPECT_FALSE(table.isLeadByte(0));
    EXPECT_EQ(table.fold(0), 0);
}

// All 255 nonzero bytes are lowered in one buffer, so each lead byte is lowered together with the
// byte that follows it, just as CharLowerBuffA does.
TEST(CodePage, ATextIsLoweredAsCharLowerBuffLowersIt)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += (char)c;
    std::string expected = all;
    CharLowerBuffA(&expected[0], (DWORD)expected.size());
    std::string lowered = all;
    tCodePage::ansi().lower(&lowered[0], lowered.size());
    EXPECT_EQ(lowered, expected);
    // A null buffer of length zero is accepted, and the test only needs the call to return.
    tCodePage::ansi().lower(nullptr, 0); // nothing to lower
}

TEST(CodePage, NextStepsOverWholeCharacters)
{
    const tCodePage& table = tCodePage::ansi();
    const char* text = "a\\b";
    EXPECT_EQ(table.next(text), text + 1);
    EXPECT_EQ(table.next(text + 1), text + 2);
    // A lead byte takes its second byte along, but not the terminator.
    for (int c = 128; c < 256; ++c) {
        if (!table.isLeadByte((unsigned char)c))
            continue;
        const char pair[] = {(char)c, '\\', 0};
        // With a second byte after it, a lead byte advances by two. With only the terminator after
        // it, it advances by one, so stepping never passes the end of the string.
        EXPECT_EQ(table.next(pair), pair + 2);
        const char alone[] = {(char)c, 0};
        EXPECT_EQ(table.next(alone), alone + 1);
    }
}

} // namespace
