/*
 * Keeps a per-run cache of file signatures, keyed by case-folded path, and reads and writes the
 * entries of the ini section signerSnapshot. signatureOf and verifiedNow both find their cache
 * slot through _slot and fall back on _verify, which checks the file at its native path and counts
 * the call; signatureOf may instead take the snapshot's entry when the version recorded there
 * equals the file's present one. remember stores what signatureOf yields together with the version
 * its slot then holds, and compareWithSnapshot sets a fresh verification against remembered.
 * signerEntryText and parseSignerEntry turn a signature into its entry text and back.
 */
#include "model/signerBook.h"

#include "model/namedPrograms.h"

#include "tprofile.h"
#include "win32/wwow64.h"

#include <stdlib.h>
#include <string.h>

const char KEY_SIGNER_SNAPSHOT[] = "signerSnapshot";

namespace {

// Entry names are paths: "&" and "=" (which an ini entry name cannot hold)
// as character references, as the file records write them.
void entryName(const char* path, tstr& name)
{
    tstrHtmlEncode(name, path, "=");
}

std::string folded(const char* path)
{
    std::string key(path);
    // C:\A.EXE and c:\a.exe thus share one slot; an empty path folds to an empty key and the call
    // changes nothing.
    CharLowerBuffA(&key[0], (DWORD)key.size());
    return key;
}

} // namespace

void signerEntryText(const tSignature& signature, const char* version, tstr& text)
{
    // The signer goes last so that commas inside it survive: parsing splits at the first two
    // commas only, so the version must hold none.
    text.format("%d,%s,%s", (int)signature.state, version, signature.signer.c_str());
}

bool parseSignerEntry(const char* text, tSignature& signature, tstr& version)
{
    // Reset first, so that every rejected text leaves a default signature and an empty version.
    signature = tSignature();
    version.assign("");
    char* end = nullptr;
    long state = strtol(text, &end, 10);
    // The second comma is searched after the first; for "<n>,v1,A, B" the version is "v1" and the
    // signer "A, B".
    const char* comma = end != text && *end == ',' ? strchr(end + 1, ',') : nullptr;
    // Rejects a text that does not start with a number followed by two commas, and states outside
    // the NONE..UNREADABLE range.
    if (comma == nullptr || state < SIGNATURE_NONE || state > SIGNATURE_UNREADABLE)
        return false;
    // A name without a verified signature is nobody's: never taken from a file.
    if (state != SIGNATURE_VERIFIED && comma[1] != 0)
        return false;
    signature.state = (tSignatureState)state;
    signature.signer.assign(comma + 1);
    // The bytes between the two commas, possibly none.
    version.assign(end + 1, (int)(comma - end - 1));
    return true;
}

// A path in the system folder names the real one, as the scanners and the
// system that starts the program mean it; a redirected 32-bit process reaches
// it through Sysnative.
static void nativeVersion(const char* path, tstr& version)
{
    tstr native;
    // The version is read at the same native path that _verify checks, so a cached version always
    // describes the file that was verified.
    WU_nativePath(path, native);
    WSIG_fileVersion(native, version);
}

SignerBook::Known& SignerBook::_slot(const char* path)
{
    // operator[] makes a default Known (empty version, default signature) for a path not seen
    // before.
    return m_known[folded(path)];
}

const tSignature& SignerBook::_verify(Known& known, const char* path, const tstr& version)
{
    // Counted whatever the verification's outcome.
    ++m_verifications;
    tstr native;
    WU_nativePath(path, native);
    WSIG_verifyFile(native, known.signature);
    // The slot keeps the version the caller read, so that a later lookup of the same version
    // reuses this result.
    known.version = version.c_str();
    known.verifiedHere = true;
    return known.signature;
}

const tSignature& SignerBook::verifiedNow(const char* path)
{
    tstr version;
    nativeVersion(path, version);
    Known& known = _slot(path);
    // An entry taken from the snapshot (verifiedHere false) is verified again even when its
    // version matches.
    if (known.verifiedHere && known.version == version.c_str())
        return known.signature;
    return _verify(known, path, version);
}

const tSignature& SignerBook::signatureOf(const char* path)
{
    tstr version;
    nativeVersion(path, version);
    Known& known = _slot(path);
    // Any cached state but UNKNOWN counts here, whether verified by this run or taken from the
    // snapshot.
    if (known.signature.state != SIGNATURE_UNKNOWN && known.version == version.c_str())
        return known.signature;
    tSignature stored;
    tstr storedVersion;
    // An empty version, the file's version not being readable, never matches the snapshot and
    // forces a verification.
    if (!version.isEmpty() && remembered(path, stored, &storedVersion) &&
        strcmp(storedVersion, version) == 0) {
        known.signature = stored;
        known.version = version.c_str();
        known.verifiedHere = false;
        return known.signature;
    }
    return _verify(known, path, version);
}

bool SignerBook::remembered(const char* path, tSignature& signature, tstr* version)
{
    signature = tSignature();
    // Opened anew, read-only, at each call; nothing of the snapshot is cached.
    tProfile snapshot(PF_INI | PF_READONLY, KEY_SIGNER_SNAPSHOT, nullptr);
    tstr name, text, storedVersion;
    entryName(path, name);
    // A missing entry and an empty one both mean nothing is remembered.
    if (!snapshot.getString(name, text, "") || text.isEmpty())
        return false;
    if (!parseSignerEntry(text, signature, storedVersion))
        return false;
    if (version != nullptr)
        version->assign(storedVersion);
    return true;
}

bool SignerBook::remember(const char* path)
{
    if (path == nullptr || !isExecutableName(path))
        return false;
    const tSignature& signature = signatureOf(path);
    // An unreadable signature is not stored, so an earlier entry for the path stays as it was.
    if (signature.state == SIGNATURE_UNREADABLE)
        return false;
    tProfile snapshot(PF_INI, KEY_SIGNER_SNAPSHOT, nullptr);
    tstr name, text;
    entryName(path, name);
    // The version signatureOf has just recorded in the slot, whether cached, taken from the
    // snapshot or verified.
    signerEntryText(signature, _slot(path).version.c_str(), text);
    return snapshot.setString(name, text);
}

SignerChange SignerBook::compareWithSnapshot(const char* path, tstr& before, tstr& now)
{
    tSignature former;
    // The result is not needed: a missing entry leaves the default state, which is not VERIFIED
    // and so gives SIGNER_UNKNOWN_BEFORE below.
    remembered(path, former);
    before.assign(former.signer);
    const tSignature& live = verifiedNow(path);
    now.assign(live.signer);
    // Tested after verifiedNow, so that now holds the live signer even when nothing can be
    // compared.
    if (former.state != SIGNATURE_VERIFIED)
        return SIGNER_UNKNOWN_BEFORE;
    switch (live.state) {
    case SIGNATURE_VERIFIED:
        // lstrcmpA compares case-sensitively: signers that differ only in case count as changed.
        return lstrcmpA(former.signer, live.signer) == 0 ? SIGNER_SAME : SIGNER_CHANGED;
    case SIGNATURE_NONE:
        return SIGNER_LOST;
    // Every other live state, an unreadable signature among them.
    default:
        return SIGNER_BROKEN;
    }
}
