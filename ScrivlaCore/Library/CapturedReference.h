#pragma once
// Ties saved screen captures to the library and to the mail being answered:
// makes a library item of a fresh capture, scores how strongly a capture
// belongs to a mail, narrows it to the parcel the mail is about and puts the
// warning header before its text. An item without a capture kind is an
// imported document and passes through unchanged.

#include "CaptureAnalysis.h"
#include "ReferenceDocument.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace scrivla::CapturedReference {

inline constexpr qsizetype maximumTextLength = 12'000;
inline constexpr qsizetype maximumSourceLength = 80; // graphemes
inline constexpr qsizetype maximumNameLength = 200;  // graphemes

// The library item of a fresh capture; its name carries `now` as a medium
// date with short time in `locale` and `zone`. Throws CaptureContextError
// (empty, tooLarge) or the item's own DocumentError.
ReferenceDocument make(const CaptureAnalysis& analysis, const QString& source, const QDateTime& now,
                       const QLocale& locale, const QTimeZone& zone);

// A capture shared with every account.
ReferenceDocument appWide(const ReferenceDocument& item);

// The capture narrowed to what this mail may use. Throws
// CaptureContextError(ambiguousShipment) when it clearly holds shipment data
// but no single parcel can be chosen.
ReferenceDocument forReply(const ReferenceDocument& item, const QString& recipient, const QString& message);

// What an identity score reads of a mail and its recipient, taken once for
// any number of captures.
struct MailIdentity {
    QSet<QString> identifiers; // folded
    bool hasLetteredIdentifier = false;
    QSet<QString> recipientAddresses;
    QStringList recipientNameWords;
    // A search of the mail ran out of time: what it holds may fall short.
    bool searchTimedOut = false;

    bool operator==(const MailIdentity&) const = default;
};
MailIdentity mailIdentity(const QString& message, const QString& recipient);

// The two steps of `forReply`. A capture's text with a shipping label or a
// shipment table written out as blocks, other text as it is; none when it
// clearly holds shipment data but no single parcel can be chosen. It
// depends on the text alone.
std::optional<QString> structuredText(const QString& text);
// The structured text kept to its one shipment block this mail is tied to
// most strongly; unchanged with fewer than two blocks. Throws
// CaptureContextError(ambiguousShipment) without a unique best block, and
// when the search for the blocks or for what ties a block to the mail runs
// out of time.
QString narrowedText(const QString& structured, const MailIdentity& mail);

// 4: a shared identifier; 3: a shared e-mail address of the recipient;
// 1: every name word of the recipient; 0: no tie, or the capture's order
// lines name another order than a lettered identifier of the mail.
int identityScore(const ReferenceDocument& item, const QString& message, const QString& recipient);
int identityScore(const QString& itemText, const QString& message, const QString& recipient);
// `timedOut`, when given, is set to true (never reset) when a search of the
// text ran out of time or `mail` is short for the same reason: the score may
// then be too low or too high.
int identityScore(const QString& itemText, const MailIdentity& mail, bool* timedOut = nullptr);
bool hasIdentityMatch(const ReferenceDocument& item, const QString& message, const QString& recipient);

// The text a mail is matched against: its language sample, followed by
// "\nCurrent email subject: " and the subject when a subject line stands in
// the header block at the top of the text (within its first 30 lines; the
// last such line wins).
QString matchingText(const QString& text, bool isComposeDraft);

// The capture may only be used for a mail it is tied to.
bool needsIdentity(const ReferenceDocument& item);

// A capture's text behind the header that marks it as an old, recognised
// snapshot; a document's text unchanged.
QString contextText(const ReferenceDocument& item);

} // namespace scrivla::CapturedReference
