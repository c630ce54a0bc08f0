/*
 * Turns an analysed capture into a reference document, and later judges how well such a document
 * fits an email. For matching, mailIdentity collects identifiers, addresses and name words from
 * the message and recipient, and scoreOf looks for them in the document's text, giving 0, 1, 3 or
 * 4. Both sides go through the same folding first, so they are compared in the same form.
 * Collecting the identity once lets a caller score many documents against one mail without
 * searching the mail again.
 */
#include "CapturedReference.h"

#include "CaptureCharacters.h"
#include "CaptureContextError.h"
#include "CaptureSecretFilter.h"
#include "CapturedReplyContext.h"
#include "ShipmentTableLayout.h"
#include "ShippingLabelLayout.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla::CapturedReference {

namespace {

using namespace Qt::Literals::StringLiterals;

const FixedPattern& identifierPattern()
{
    // Two shapes count: one to eight letters, an optional separator, a digit and at least three
    // more letters, digits or hyphens, as in ab-1234; or six or more digits in a row. The
    // lookarounds refuse a match that begins or ends inside a longer word or number. A bare 12345
    // is too short.
    static const FixedPattern pattern(u"(?<![\\p{L}\\d])(?:[a-z]{1,8}[-_#]?\\d[\\da-z-]{3,}|\\d{6,})(?![\\p{L}\\d])"_s);
    return pattern;
}

const FixedPattern& orderLinePattern()
{
    static const FixedPattern pattern(u"^\\s*(?:order|shipment reference|bestellnummer)\\s*:"_s);
    return pattern;
}

const FixedPattern& emailPattern()
{
    static const FixedPattern pattern(u"[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}"_s);
    return pattern;
}

const FixedPattern& recipientCleanUpPattern()
{
    // Takes away what is not part of a display name: mail field names, anything in angle brackets,
    // bare addresses and a "to:" prefix. nameWords splits what is left.
    static const FixedPattern pattern(
        u"\\bmail\\.(?:tofield|ccfield|bccfield|replytofield)\\b|<[^>]*>|[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}|\\bto:\\s*"_s);
    return pattern;
}

const FixedPattern& identityTopicPattern()
{
    static const FixedPattern pattern(
        u"(?i)tracking|sendungsnummer|\\brecipien[tt]\\b|\\bempfänger\\b|\\binvoice\\b|\\brechnung\\b|\\border\\b|\\bbestellung\\b"_s);
    return pattern;
}

QString folded(const QString& text)
{
    return text::folded(text, true, true);
}

QSet<QString> matchSet(const FixedPattern& pattern, const QString& text)
{
    const QStringList matches = pattern.matchedTexts(text);
    return {matches.begin(), matches.end()};
}

// The runs of letters, split at every other character; a lone surrogate
// reads as U+FFFD, which is none.
QStringList letterPieces(const QString& text)
{
    QStringList pieces;
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype start = 0;
    // Steps by code point, not by unit, so a letter stored as a surrogate pair stays in one piece.
    // For example, "ab1cd-e" gives ab, cd and e.
    for (qsizetype index = 0; index < size;) {
        char32_t scalar = data[index];
        qsizetype width = 1;
        if (QChar::isSurrogate(scalar)) {
            if (QChar::isHighSurrogate(scalar) && index + 1 < size && QChar::isLowSurrogate(data[index + 1])) {
                scalar = QChar::surrogateToUcs4(data[index], data[index + 1]);
                width = 2;
            } else {
                scalar = QChar::ReplacementCharacter;
            }
        }
        if (!capturetext::isLetter(scalar)) {
            // False when two separators follow each other, so no empty pieces are added.
            if (index > start)
                pieces.append(text.sliced(start, index - start));
            start = index + width;
        }
        index += width;
    }
    if (size > start)
        pieces.append(text.sliced(start));
    return pieces;
}

QStringList nameWords(const QString& foldedRecipient)
{
    // Words from mail windows and shared mailboxes, which do not identify a person. They are
    // compared with folded pieces, so a new entry must be written in folded form.
    static const QStringList stopWords{u"mail"_s,      u"draft"_s,   u"reply"_s, u"active"_s, u"recipient"_s,
                                       u"support"_s,   u"team"_s,    u"info"_s,  u"sales"_s};
    QStringList words;
    for (const QString& piece : letterPieces(recipientCleanUpPattern().replacedAll(foldedRecipient, QString())))
        if (text::graphemeCount(piece) >= 3 && !stopWords.contains(piece))
            words.append(piece);
    return words;
}

// Medium date with short time, as the user reads dates.
QString captureDate(const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale));
    // ICU returns null when it cannot create the format; the date is then written in ISO form
    // instead of failing the capture.
    if (!format)
        return now.toTimeZone(zone).toString(Qt::ISODate);
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
    // The format takes ownership of the zone, so it is not deleted here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString formatted;
    format->format(UDate(now.toMSecsSinceEpoch()), formatted);
    // The length is passed because an ICU string's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

constexpr qsizetype headerSearchLines = 30;

const Regex& headerLinePattern()
{
    // Header names in English, German, French, Italian and Czech. The colon must follow the name
    // directly, so a sentence that merely begins with "An" or "A" is not taken for a header.
    static const Regex pattern(QStringLiteral(
        "(?i)^\\s*(?:Subject|From|To|Cc|Bcc|Sent|Date|Betreff|Von|An|Gesendet|Datum|De|\u00C0|Objet|Envoy\u00E9|Da|A|"
        "Oggetto|Inviato|Od|Komu|P\u0159edm\u011Bt|Odesl\u00E1no):"));
    return pattern;
}

const Regex& subjectLinePattern()
{
    // The trailing spaces belong to the match, so its end is where the subject's own text begins.
    static const Regex pattern(QStringLiteral("(?i)^\\s*(?:Subject|Betreff|Objet|Oggetto|P\u0159edm\u011Bt):\\s*"));
    return pattern;
}

bool isBlankLine(const QString& line)
{
    for (const QChar c : line)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

QString headerSubject(const QString& text)
{
    // Line endings are unified first, or a carriage return would stay at the end of the subject.
    // The change is made on a copy, as replace works in place.
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (lines.size() > headerSearchLines)
        lines.resize(headerSearchLines);

    qsizetype index = 0;
    while (index < lines.size() && isBlankLine(lines[index]))
        ++index;
    QString subject;
    // Stops at the first line that is not a header, so a "Subject:" quoted further down in the
    // body is not taken. If the block has several subject lines, the last one wins.
    for (; index < lines.size() && headerLinePattern().contains(lines[index]); ++index) {
        if (const auto match = subjectLinePattern().firstMatch(lines[index]))
            subject = lines[index].mid(match->whole.end);
    }
    return subject;
}

} // namespace

ReferenceDocument make(const CaptureAnalysis& analysis, const QString& source, const QDateTime& now,
                       const QLocale& locale, const QTimeZone& zone)
{
    // Redaction and trimming come before the checks, so the text that is measured is the text that
    // is saved. Too long a text is refused, not cut.
    const QString text = text::trimmed(CaptureSecretFilter::redact(analysis.text).text);
    if (text.isEmpty())
        throw CaptureContextError(CaptureContextErrorCase::empty);
    if (text.size() > maximumTextLength)
        throw CaptureContextError(CaptureContextErrorCase::tooLarge);
    // Redacted before it is cut: cutting first could shorten a secret until its pattern no longer
    // matches.
    const QString shownSource =
        text::graphemePrefix(text::trimmed(CaptureSecretFilter::redact(source).text), maximumSourceLength);
    const QString name = u"Capture · "_s + title(analysis.kind) + u" · "_s + shownSource + u" · "_s
        + captureDate(now, locale, zone);

    // Cut by characters, and by units too: the item's own check counts units,
    // and a name of wide characters must not make the capture unsavable.
    const QString shownName = text::graphemePrefixWithinUnits(text::graphemePrefix(name, maximumNameLength),
                                                              ReferenceDocument::maximumNameLength);
    ReferenceDocument item(QUuid::createUuid(), shownName, text, now, true);
    item.captureKind = analysis.kind;
    item.automaticUse = true;
    item.sharedAcrossAccounts = true;
    // Comes last, so that it sees the item as it will be returned.
    item.validate();
    return item;
}

// Gives a copy of a capture that is shared across accounts. The list of allowed accounts is
// cleared along with it, so the copy does not carry both settings at once. Other documents come
// back unchanged.
ReferenceDocument appWide(const ReferenceDocument& item)
{
    if (!item.isCapture())
        return item;
    ReferenceDocument shared = item;
    shared.sharedAcrossAccounts = true;
    shared.allowedAccountIDs.reset();
    return shared;
}

// Nullopt means the text looks like a shipping label or shipment table but could not be read as
// one; forReply reports that as ambiguousShipment. Text that looks like neither is returned as it
// is.
std::optional<QString> structuredText(const QString& text)
{
    if (const std::optional<QString> label = ShippingLabelLayout::textFromPlainText(text)) {
        // The text was read as a label, but it also looks like a table that cannot be read, so the
        // label reading is not relied on either.
        if (!ShipmentTableLayout::textFromPlainText(text) && ShipmentTableLayout::looksLikeShipmentTable(text))
            return std::nullopt;
        return label;
    }
    if (!text.contains(u"[Shipping label "_s) && ShippingLabelLayout::looksLikeDHLLabel(text))
        return std::nullopt;
    if (std::optional<QString> rows = ShipmentTableLayout::textFromPlainText(text))
        return rows;
    if (ShipmentTableLayout::looksLikeShipmentTable(text))
        return std::nullopt;
    return text;
}

ReferenceDocument forReply(const ReferenceDocument& item, const QString& recipient, const QString& message)
{
    if (!item.isCapture())
        return item;
    const std::optional<QString> structured = structuredText(item.text);
    if (!structured)
        throw CaptureContextError(CaptureContextErrorCase::ambiguousShipment);
    ReferenceDocument result = item;
    // Only the copy gets the narrowed text; the item passed in stays whole for the next mail.
    result.text = narrowedText(*structured, mailIdentity(message, recipient));
    return result;
}

int identityScore(const ReferenceDocument& item, const QString& message, const QString& recipient)
{
    return identityScore(item.text, message, recipient);
}

int identityScore(const QString& itemText, const QString& message, const QString& recipient)
{
    return identityScore(itemText, mailIdentity(message, recipient));
}

MailIdentity mailIdentity(const QString& message, const QString& recipient)
{
    const SearchTimeoutWatch watch;
    MailIdentity identity;
    // matchingText adds the subject from the mail's header, so a number that stands only there is
    // found as well.
    identity.identifiers = matchSet(identifierPattern(), folded(matchingText(message, false)));
    identity.hasLetteredIdentifier = std::ranges::any_of(
        identity.identifiers, [](const QString& identifier) { return capturetext::hasLetter(identifier); });
    const QString foldedRecipient = folded(recipient);
    identity.recipientAddresses = matchSet(emailPattern(), foldedRecipient);
    identity.recipientNameWords = nameWords(foldedRecipient);
    identity.searchTimedOut = watch.timedOut();
    return identity;
}

namespace {

// Tries the strongest evidence first: 4 for a shared identifier, 3 for a shared address, 1 when
// all the recipient's name words occur, otherwise 0.
int scoreOf(const QString& itemText, const MailIdentity& mail)
{
    const QString document = folded(itemText);
    if (mail.identifiers.intersects(matchSet(identifierPattern(), document)))
        return 4;

    QStringList orderLines;
    for (const QString& line : capturetext::lines(document))
        if (orderLinePattern().foundIn(line))
            orderLines.append(line);
    // No identifier is shared at this point. If the document has an order line with an identifier
    // and the mail has one with letters, they are taken as different orders, and an equal address
    // or name must not raise the score: "order: ab-1234" against a mail about cd-5678 gives 0. A
    // mail with nothing but digit runs does not trigger this.
    if (!matchSet(identifierPattern(), orderLines.join(u'\n')).isEmpty() && mail.hasLetteredIdentifier)
        return 0;

    if (mail.recipientAddresses.intersects(matchSet(emailPattern(), document)))
        return 3;

    const QStringList& words = mail.recipientNameWords;
    // Needed because all_of is true for an empty list; without it, any document that gets this far
    // would score 1.
    if (words.isEmpty())
        return 0;
    const QStringList documentPieces = letterPieces(document);
    const QSet<QString> documentWords(documentPieces.begin(), documentPieces.end());
    // Whole pieces are compared, so a name inside a longer word does not count.
    if (std::ranges::all_of(words, [&documentWords](const QString& word) { return documentWords.contains(word); }))
        return 1;
    return 0;
}

} // namespace

int identityScore(const QString& itemText, const MailIdentity& mail, bool* timedOut)
{
    const SearchTimeoutWatch watch;
    const int score = scoreOf(itemText, mail);
    // The flag is only set, never cleared, so one variable can gather the result of several calls.
    // A time-out while the mail was being searched counts too, since identifiers may then be
    // absent from the comparison. Null skips the report.
    if (timedOut && (mail.searchTimedOut || watch.timedOut()))
        *timedOut = true;
    return score;
}

bool hasIdentityMatch(const ReferenceDocument& item, const QString& message, const QString& recipient)
{
    return identityScore(item, message, recipient) > 0;
}

bool needsIdentity(const ReferenceDocument& item)
{
    if (!item.captureKind)
        return false;
    switch (*item.captureKind) {
    case CaptureKind::shipment:
    case CaptureKind::invoice:
    case CaptureKind::order:
    case CaptureKind::correspondence:
        return true;
    case CaptureKind::technical:
    case CaptureKind::general:
        break;
    }
    // Reached for technical and general captures. Their kind does not tie them to one mail, but a
    // word such as tracking or invoice in their text does.
    return identityTopicPattern().foundIn(item.text);
}

QString contextText(const ReferenceDocument& item)
{
    if (!item.isCapture())
        return item.text;
    // Converted to UTC first, because the quoted Z in the format is plain text and would otherwise
    // stand behind a local time.
    const QString time = item.importedAt.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
    return u"[Saved screen text captured "_s + time
        + u". OCR may contain errors. This is a historical snapshot, not live status. Do not infer current delivery, "
          "payment or availability from it.]\n\n"_s
        + item.text;
}

QString matchingText(const QString& text, bool isComposeDraft)
{
    const QString base = ReplyLanguage::sample(text, isComposeDraft);
    // Looked up in the full text, not in the sample, so the subject is found even if the sample
    // leaves out the header.
    const QString subject = headerSubject(text);
    if (subject.isEmpty())
        return base;
    return base + QStringLiteral("\nCurrent email subject: ") + subject;
}

} // namespace scrivla::CapturedReference
