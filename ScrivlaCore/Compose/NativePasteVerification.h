#pragma once
// Line-by-line comparison of a draft before and after a paste, for editors
// that expose only their visible text. Lines are the non-empty pieces between
// newline characters (so blank lines and the style of line breaks do not
// count), compared case- and space-sensitively under canonical equivalence.

#include <QString>

namespace scrivla {

namespace NativePasteVerification {

// True when `after` is `before` with the lines of `inserted` added at exactly
// one place; false when `inserted` has no lines or the place is ambiguous.
bool visibleInsertionMatches(const QString& before, const QString& after, const QString& inserted);

// True when `after` is the lines of `inserted` followed by those of `before`.
bool visiblePrefixMatches(const QString& before, const QString& after, const QString& inserted);

} // namespace NativePasteVerification

} // namespace scrivla
