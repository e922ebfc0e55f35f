// What the run knows of the signers of programs, and how a signer is compared
// with the one the snapshot remembers.
//
// A file's signature is verified at most once per version of the file (its
// size and times, WSIG_fileVersion) and run: the book keeps what it verified,
// and reuses the signature that the snapshot remembers for the same version.
// Nothing is verified until asked for: a run that reports nothing verifies
// nothing.
//
// The snapshot keeps, in the section "signerSnapshot" of Orvane.ini, one
// entry per program taken into it: the program's path (escaped as file
// records are) = "<state>,<version>,<signer>". A snapshot without the section
// (written by an earlier version) knows no signer: its programs' signers are
// unknown until they are taken in again.
#pragma once

#include "win32/wsignature.h"

#include <map>
#include <string>

extern const char KEY_SIGNER_SNAPSHOT[]; // "signerSnapshot"

// What a file update did to its signature, from the snapshot's version to
// the live one.
enum SignerChange {
    SIGNER_UNKNOWN_BEFORE, // the snapshot remembers no verified signer: nothing to compare
    SIGNER_SAME,           // both verify with the same signer
    SIGNER_CHANGED,        // both verify, with other signers
    SIGNER_LOST,           // the new version carries no signature
    SIGNER_BROKEN          // the new version's signature does not verify (or it cannot be read)
};

class SignerBook {
public:
    SignerBook() {}
    SignerBook(const SignerBook&) = delete;
    SignerBook& operator=(const SignerBook&) = delete;

    // The signature of the file as it is now: from this run's verifications
    // or from the snapshot's entry of the same version; verified otherwise.
    const tSignature& signatureOf(const char* path);
    // The same, never taken from the snapshot: for a decision that a stale
    // entry must not sway (the file's content changed, so its times may lie).
    const tSignature& verifiedNow(const char* path);

    // The signature the snapshot remembers for `path` (state UNKNOWN when it
    // has none or cannot read it), and the version it was verified on.
    static bool remembered(const char* path, tSignature& signature, tstr* version = nullptr);
    // Takes the file's present signature into the snapshot (verified if the
    // run has not done so yet); a path that is no program is left alone.
    // False when nothing could be stored.
    bool remember(const char* path);

    // Compares the live file's signature (verified now) with the snapshot's;
    // `before` and `now` receive the signers' names.
    SignerChange compareWithSnapshot(const char* path, tstr& before, tstr& now);

    // The verifications this book asked the system for.
    unsigned long verifications() const { return m_verifications; }

private:
    struct Known {
        std::string version;
        tSignature signature;
        bool verifiedHere = false; // by this run, not taken from the snapshot
    };
    Known& _slot(const char* path);
    const tSignature& _verify(Known& known, const char* path, const tstr& version);

    std::map<std::string, Known> m_known; // by path, folded to lower case
    unsigned long m_verifications = 0;
};

// The entry text of a signature ("<state>,<version>,<signer>") and back; a
// text that does not parse reads as UNKNOWN (false).
void signerEntryText(const tSignature& signature, const char* version, tstr& text);
bool parseSignerEntry(const char* text, tSignature& signature, tstr& version);
