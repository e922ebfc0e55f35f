// The Authenticode signature of a file as the system verifies it: embedded in
// the file, or (on Windows) in a catalog of the system that lists the file's
// hash. A signature counts as verified only when WinVerifyTrust accepts it
// and the certificate chain it built has no error: some systems (Wine among
// them) accept a file whose chain ends at a root nobody trusts.
//
//     tSignature signature;
//     WSIG_verifyFile("C:\\Program Files\\App\\app.exe", signature);
//     if (signature.state == SIGNATURE_VERIFIED)
//         use(signature.signer);
#pragma once

#include "t_string.h"

#include <windows.h>

enum tSignatureState {
    SIGNATURE_UNKNOWN = 0,   // not verified (yet)
    SIGNATURE_NONE = 1,      // the file carries no signature and no catalog lists it
    SIGNATURE_BAD = 2,       // signed, but the signature does not verify
    SIGNATURE_VERIFIED = 3,  // signed by `signer`, verified up to a trusted root
    SIGNATURE_UNREADABLE = 4 // the file cannot be opened
};

struct tSignature {
    tSignatureState state = SIGNATURE_UNKNOWN;
    // The signer's name (its certificate's simple display name); empty unless
    // verified: the name in a signature that fails is anybody's to write.
    tstr signer;
    // What the system answered: WinVerifyTrust's result, or the chain's
    // error bits when it accepted a chain that has errors.
    unsigned long status = 0;
    bool fromCatalog = false; // verified through a catalog of the system
};

// Verifies the signature of the file `path` (ANSI; converted for the
// system's wide calls). Never goes to the network: revocation is checked
// only where the system has the answer at hand. Fills `signature` and
// returns true when the file could be examined (state NONE, BAD or
// VERIFIED); false with state UNREADABLE when the file cannot be found, or
// UNKNOWN where the system has no verification (wintrust.dll and crypt32.dll
// are loaded when first needed, so that the program starts without them).
bool WSIG_verifyFile(const char* path, tSignature& signature);

// How a file version is told apart cheaply: its size and its last-write and
// creation times, as "size-written-created" in hexadecimal. False (empty)
// when the file cannot be found.
bool WSIG_fileVersion(const char* path, tstr& version);

// The number of verifications made by this process (WSIG_verifyFile calls
// that reached the system), for measurements and tests.
unsigned long WSIG_verificationCount();
