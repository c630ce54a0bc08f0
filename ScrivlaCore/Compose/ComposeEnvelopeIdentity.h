#pragma once
// Comparing two envelopes (lists of header identity lines, see
// ComposeHeaderIdentity.h) of one draft. Mail shows an empty Cc, Bcc or
// Reply-To field with nothing but its label, and may show or hide such a field
// between two readings: a line that holds only the field's own label says
// nothing about the draft and is dropped before comparing.
//
// Pure functions; any thread.

#include <QStringList>

namespace scrivla::ComposeEnvelopeIdentity {

// The lines that say something about the draft, in Unicode scalar order. A
// Cc, Bcc or Reply-To line is dropped when its field identity is empty or
// holds only titles naming the field itself ("cc", "cc:", in any letter
// case); every other line, and every line that cannot be interpreted, stays.
QStringList normalized(const QStringList& envelope);

// The two envelopes describe the same header state: their normalised lists
// are equal line by line.
bool sameHeaderState(const QStringList& first, const QStringList& second);

} // namespace scrivla::ComposeEnvelopeIdentity
