#pragma once
// Drafting a reply nobody asked for in words: the note the assistant uses
// for it, and whether a draft is still an untouched reply it may fill.

#include <QString>

namespace scrivla::AutomaticReplyDrafting {

// The user's note of an automatic draft; like any note, the request's tone
// and length directions come before it.
extern const QString directions;

// Nothing has been written above the quoted message yet, and there is a
// quoted message to answer.
bool isFreshReply(const QString& body);

} // namespace scrivla::AutomaticReplyDrafting
