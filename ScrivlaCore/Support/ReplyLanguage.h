#pragma once
// The part of a mail text written by the sender of the message being
// answered: no quoted history, forwarded headers, attribution lines or
// sign-off. Language detection, keyword rules and research queries look at
// this sample rather than at the whole mail.

#include <QString>

namespace scrivla::ReplyLanguage {

// `isComposeDraft`: the text is the body of an open Mail draft (the user's
// reply above a quoted message), so the quoted message is what is sampled;
// false for the text of a received message. The sample may be empty.
QString sample(const QString& text, bool isComposeDraft);

// The text carries a quoted conversation: an attribution or separator line,
// a quoted line with content, or a forwarded header block.
bool hasQuotedConversation(const QString& text);

} // namespace scrivla::ReplyLanguage
