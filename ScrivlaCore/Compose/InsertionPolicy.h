#pragma once
// The two rules every insertion into a Mail draft passes. A reply goes only
// to the very start of the body, at a caret with nothing selected, in a
// writable editor whose safe insertion has been verified, and only into the
// draft state it was made for.

#include "ComposeSnapshot.h"

#include <QString>

namespace scrivla::InsertionPolicy {

// The longest reply that may be inserted, in UTF-16 units.
inline constexpr qint64 maximumTextLength = 32'768;

// Throws the first `InsertionRefusal` that keeps `snapshot` from taking an
// insertion.
void check(const ComposeSnapshot& snapshot);

// Throws the first `InsertionRefusal` that keeps `text`, made for the draft
// as it was in `expected`, from going into the draft as it is in `current`.
void validate(const ComposeSnapshot& expected, const ComposeSnapshot& current, const QString& text);

} // namespace scrivla::InsertionPolicy
