#pragma once
// The fixed rules of inbox pre-drafts that belong to no stored type.

#include <QString>

namespace scrivla::InboxPreDraftPolicy {

// The directions given to every prepared reply's generation.
const QString& directions();

// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes: equal texts,
// and only they, give equal digests.
QString digest(const QString& text);

} // namespace scrivla::InboxPreDraftPolicy
