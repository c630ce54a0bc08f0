#pragma once
// The disposable Mail draft on which the insertion self-check proves the
// native paste: how it is recognised (its subject, and the marker line of the
// test signature pasted into its body), the script that creates it, and the
// one text the check pastes.
//
// The recipient and the link of the test signature use reserved names that
// can never deliver mail or resolve.

#include <QString>

namespace scrivla::MailInsertionFixture {

extern const QString subject; // "Scrivla insertion check — DO NOT SEND"
extern const QString marker;  // "SCRIVLA INSERTION FIXTURE"
// The draft's only recipient.
extern const QString testRecipient;
// Where the test signature's link points.
extern const QString testLinkURL;
// The AppleScript that makes the draft, visible and with `testRecipient` as
// its To recipient, and brings Mail to the front. Sent to Mail as it is.
extern const QString createScript;
// The text the check pastes: non-Latin letters and an emoji with a skin-tone
// modifier and a zero-width joiner, then two line feeds.
extern const QString pasteTestText;

} // namespace scrivla::MailInsertionFixture
