#pragma once
// The identity of one header field of a Mail compose window, as one stable
// text: what the Accessibility tree shows of the field (its values, titles and
// the addresses in its help and description) as a sorted JSON array of
// tokens "value:…", "title:…" and "address:…".
//
// A header identity line is a compose identifier, one colon and a field
// identity ("Mail.toField:[\"address:bob@example.com\",\"value:Bob\"]"); the
// identifiers hold no colon, so the first colon splits a line. A draft's
// envelope is its list of such lines.
//
// Pure functions; any thread.


#include <QString>

#include "Platform/Accessibility/AXNames.h"
#include <QStringList>

#include <array>

namespace scrivla::ComposeHeaderIdentity {

// Mail's identifiers of the header fields of a compose window.
inline const std::array<QString, 7> composeIdentifiers{
    platform::MailAX::subjectField, platform::MailAX::toField,     platform::MailAX::ccField,
    platform::MailAX::bccField,     platform::MailAX::replyToField, platform::MailAX::fromPopup,
    platform::MailAX::signaturePopup,
};

// The field identity of the texts read from a field's "AXValue" (`values`),
// "AXTitle" (`titles`) and "AXHelp"/"AXDescription" (`help`) attributes, in
// the order the field was walked. Empty texts make no token; each token
// appears once, in Unicode scalar order. Three empty lists give "[]".
QString field(const QStringList& values, const QStringList& titles, const QStringList& help);

// A readable value of a field identity: its addresses joined with ", ", or
// when it has none its values; titles never appear. The empty text when the
// identity is not a JSON array of texts.
QString displayValue(const QString& identity);

// The e-mail addresses in `text`, in order of appearance, as written.
QStringList addresses(const QString& text);

} // namespace scrivla::ComposeHeaderIdentity
