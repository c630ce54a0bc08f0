#pragma once
// Ties saved screen captures to the mail being answered.

#include <QString>

namespace scrivla::CapturedReference {

// The text a mail is matched against: its language sample, followed by
// "\nCurrent email subject: " and the subject when a subject line stands in
// the header block at the top of the text (within its first 30 lines; the
// last such line wins).
QString matchingText(const QString& text, bool isComposeDraft);

} // namespace scrivla::CapturedReference
