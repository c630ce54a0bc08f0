#pragma once
// Checks that keep a generated or translated reply to one clear text.

#include <QString>

namespace scrivla::ReplyTextValidation {

// True when `text` holds two labelled reply options side by side: a line that
// is only an A heading ("A", "Option A", "Version B:"…) and one that is only a
// B heading, or a "Natural" heading line and an "Alternative" one.
bool containsAlternativeDrafts(const QString& text);

} // namespace scrivla::ReplyTextValidation
