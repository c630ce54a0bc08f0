#pragma once
// The fixed rules of inbox pre-drafts that belong to no stored type.

#include <QString>

namespace scrivla::InboxPreDraftPolicy {

// The directions given to every prepared reply's generation.
const QString& directions();

} // namespace scrivla::InboxPreDraftPolicy
