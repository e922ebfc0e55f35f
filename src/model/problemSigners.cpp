/*
 * Finds the programs that a problem's texts name, records each one's signature, sums them up for
 * the Signer column and for the pane lines, and decides whether the startup review may hide the
 * problem. describeSigners must run first, because signerPaneLines and hiddenAsTrusted read only
 * the m_programs it fills. signatureText turns a signature state into the message shown in both
 * places.
 */
#include "model/problemSigners.h"

#include "model/messages.h"
#include "model/namedPrograms.h"
#include "model/signerBook.h"

namespace {

// The states from the least trustworthy: the column shows the worst, so that
// a signed loader never hides an unsigned library it is made to run.
int distrust(tSignatureState state)
{
    switch (state) {
    case SIGNATURE_BAD:
        return 4;
    case SIGNATURE_NONE:
        return 3;
    case SIGNATURE_UNREADABLE:
    case SIGNATURE_UNKNOWN:
        return 2;
    case SIGNATURE_VERIFIED:
        return 1;
    }
    // A value outside the listed states ranks 2, the same as an unknown signature.
    return 2;
}

} // namespace

void signatureText(const tSignature& signature, tstr& text)
{
    switch (signature.state) {
    case SIGNATURE_VERIFIED:
        text.format(msg(MSG_SIGNED_BY), signature.signer.c_str());
        return;
    case SIGNATURE_NONE:
        text.assign(msg(MSG_NOT_SIGNED));
        return;
    case SIGNATURE_BAD:
        text.assign(msg(MSG_SIGNATURE_BAD));
        return;
    default:
        text.assign(msg(MSG_SIGNER_UNKNOWN));
        return;
    }
}

void describeSigners(Problem& problem, SignerBook& book)
{
    std::vector<std::string> paths;
    // The description goes in before the item, and programsNamedIn adds a path only once (case
    // ignored). A program named in both texts therefore appears once, in the description's place.
    programsNamedIn(problem.m_description, paths);
    programsNamedIn(problem.m_item, paths);
    problem.m_programs.clear();
    const NamedProgram* worst = nullptr;
    for (const std::string& path : paths)
        problem.m_programs.push_back(NamedProgram{path, book.signatureOf(path.c_str())});
    // Pointers into m_programs are taken only after every push_back, so no later growth of the
    // vector can move what worst points at. The strict ">" keeps the first of equal rank: with
    // verified, none, none, the first "none" is the worst.
    for (const NamedProgram& program : problem.m_programs)
        if (worst == nullptr || distrust(program.signature.state) > distrust(worst->signature.state))
            worst = &program;
    // When no program is named, the column stays empty.
    if (worst != nullptr)
        signatureText(worst->signature, problem.m_signer);
    else
        problem.m_signer.assign("");
}

void signerPaneLines(const Problem& problem, tstr& lines)
{
    lines.assign("");
    for (const NamedProgram& program : problem.m_programs) {
        tstr state;
        signatureText(program.signature, state);
        // A program that is not signed, or whose signature fails, stands out.
        tSignatureState s = program.signature.state;
        if (s == SIGNATURE_NONE || s == SIGNATURE_BAD)
            lines.append("!! ");
        lines.appendFormat(msg(MSG_SIGNER_LINE), program.path.c_str(), state.c_str());
        lines.append("\r\n");
    }
}

bool hiddenAsTrusted(const Problem& problem, const char* const* publishers)
{
    // A problem that names no program is never hidden.
    if (problem.m_programs.empty() || publishers == nullptr)
        return false;
    for (const NamedProgram& program : problem.m_programs) {
        // A single unverified program or interpreter is enough to keep the problem shown.
        if (program.signature.state != SIGNATURE_VERIFIED || isInterpreter(program.path.c_str()))
            return false;
        bool listed = false;
        // The scan stops at the null entry or at the first match. An empty publisher name never
        // matches, and case is ignored.
        for (const char* const* publisher = publishers; *publisher != nullptr && !listed; ++publisher)
            listed = **publisher != 0 && lstrcmpiA(*publisher, program.signature.signer) == 0;
        if (!listed)
            return false;
    }
    return true;
}
