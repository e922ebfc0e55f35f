// The test root of the signed test files (tests/signing/make_signed_files.sh)
// trusted in the current user's Root store while an object lives, and taken
// out again when it ends, so that no test leaves a trusted root behind.
//
//     TrustedRoot root(ORVANE_SIGNED_DIR "\\root.der");
//     ASSERT_TRUE(root.trusted());
#pragma once

#include <string>

class TrustedRoot {
public:
    explicit TrustedRoot(const char* derFile);
    ~TrustedRoot();
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;

    bool trusted() const { return !m_thumbprint.empty(); }
    // The root's SHA-1 thumbprint in upper-case hexadecimal, as the store names it.
    const std::string& thumbprint() const { return m_thumbprint; }

    // True when the current user's Root store holds a certificate of this thumbprint.
    static bool inStore(const std::string& thumbprint);

private:
    std::string m_thumbprint;
};
