// The signers of a problem's programs as the review shows them: found in the
// problem's texts, verified through the run's signer book, summed up in the
// Signer column and listed one line per program in the information pane;
// and the startup review's rule for hiding entries of trusted publishers.
#pragma once

#include "model/problem.h"

class SignerBook;

// Fills problem.m_programs and problem.m_signer from the programs that its
// description and item name (the description first: it holds the new text
// of a changed item). Verifies what the book does not know yet.
void describeSigners(Problem& problem, SignerBook& book);

// "signed by NAME", "not signed", "signature does not verify", "signer unknown".
void signatureText(const tSignature& signature, tstr& text);

// One line per program: "Signer of PATH: STATE", each ending with "\r\n";
// "" when the item names no program.
void signerPaneLines(const Problem& problem, tstr& lines);

// True when the startup review may hide the problem: it names at least one
// program, every one verifies as signed by a publisher of `publishers`
// (null-terminated; names compared without regard to case), and none is an
// interpreter or loader whose arguments decide what runs.
bool hiddenAsTrusted(const Problem& problem, const char* const* publishers);
