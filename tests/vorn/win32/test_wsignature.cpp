// The signature of a file as the system verifies it, on programs signed at
// test time (tests/signing/make_signed_files.sh) under a test root that the
// tests trust only while they run.
#include "win32/wsignature.h"

#include "temp_folder.h"
#include "trusted_root.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string signedFile(const char* name)
{
    return std::string(ORVANE_SIGNED_DIR) + "\\" + name;
}

struct Case {
    const char* file;
    tSignatureState state;
    const char* signer;
};

// The system reads the Root store once per process: every test here trusts
// the test root before its first verification, and the untrusted root is
// the other root of the signed files (untrusted.exe).

// With the test root trusted.
const Case CASES[] = {
    {"unsigned.exe", SIGNATURE_NONE, ""},
    {"signed.exe", SIGNATURE_VERIFIED, "Orvane Test Publisher"},
    {"signed-v2.exe", SIGNATURE_VERIFIED, "Orvane Test Publisher"},
    {"other.exe", SIGNATURE_VERIFIED, "Other Test Publisher"},
    // Signed under a root that nobody trusts: Wine's WinVerifyTrust accepts
    // it, the chain's errors do not.
    {"untrusted.exe", SIGNATURE_BAD, ""},
    // Changed after signing.
    {"tampered.exe", SIGNATURE_BAD, ""},
};

TEST(WSignature, StatesOfTheSignedTestFiles)
{
    TrustedRoot root((signedFile("root.der")).c_str());
    ASSERT_TRUE(root.trusted());
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.file);
        tSignature signature;
        bool examined = WSIG_verifyFile(signedFile(c.file).c_str(), signature);
        EXPECT_TRUE(examined);
        EXPECT_EQ(c.state, signature.state) << std::hex << signature.status;
        EXPECT_STREQ(c.signer, signature.signer.c_str());
        EXPECT_FALSE(signature.fromCatalog);
    }
}

TEST(WSignature, FileThatIsNoProgramIsNotSigned)
{
    TempFolder folder;
    std::string path = folder.file("notes.txt");
    ASSERT_TRUE(writeFile(path, "not a program\r\n"));
    tSignature signature;
    EXPECT_TRUE(WSIG_verifyFile(path.c_str(), signature));
    EXPECT_EQ(SIGNATURE_NONE, signature.state) << std::hex << signature.status;
}

TEST(WSignature, TheTestRootIsTakenOutAgain)
{
    std::string thumbprint;
    {
        TrustedRoot root((signedFile("root.der")).c_str());
        ASSERT_TRUE(root.trusted());
        thumbprint = root.thumbprint();
        ASSERT_TRUE(TrustedRoot::inStore(thumbprint));
    }
    EXPECT_FALSE(TrustedRoot::inStore(thumbprint));
}

TEST(WSignature, MissingFileIsUnreadableAndCostsNoVerification)
{
    unsigned long before = WSIG_verificationCount();
    tSignature signature;
    EXPECT_FALSE(WSIG_verifyFile("C:\\no such folder\\nothing.exe", signature));
    EXPECT_EQ(SIGNATURE_UNREADABLE, signature.state);
    EXPECT_FALSE(WSIG_verifyFile(nullptr, signature));
    EXPECT_EQ(before, WSIG_verificationCount());

    WSIG_verifyFile(signedFile("unsigned.exe").c_str(), signature);
    EXPECT_EQ(before + 1, WSIG_verificationCount());
}

TEST(WSignature, VersionChangesWithTheFile)
{
    TempFolder folder;
    std::string path = folder.path() + "\\program.exe";
    ASSERT_TRUE(CopyFileA(signedFile("signed.exe").c_str(), path.c_str(), FALSE));
    tstr first, again, changed;
    ASSERT_TRUE(WSIG_fileVersion(path.c_str(), first));
    ASSERT_TRUE(WSIG_fileVersion(path.c_str(), again));
    EXPECT_STREQ(first, again);
    ASSERT_TRUE(CopyFileA(signedFile("unsigned.exe").c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(WSIG_fileVersion(path.c_str(), changed));
    EXPECT_STRNE(first, changed);
    EXPECT_FALSE(WSIG_fileVersion((path + ".missing").c_str(), changed));
    EXPECT_STREQ("", changed);
}

} // namespace
