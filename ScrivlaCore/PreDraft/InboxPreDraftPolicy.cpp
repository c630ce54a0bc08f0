/*
 * Supplies the stateless rules the other pre-draft classes share: digests, address search, the
 * tests for automatic mail and eligible messages, day keys and owner ids. The current time is
 * always an argument, so a caller can judge several messages against the same moment.
 */
#include "InboxPreDraftPolicy.h"

#include "InboxEnvelope.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <array>

namespace scrivla::InboxPreDraftPolicy {

const QString& directions()
{
    static const QString text = QStringLiteral(
        "Prepare a tentative best-guess reply in this person's voice. Infer likely wording and a helpful next step, "
        "not unknown decisions or business facts. Do not invent availability, acceptance, payment, approval, refunds, "
        "delivery estimates or completed actions. If intent or facts are uncertain, use a neutral reply asking for "
        "the missing detail. Return drafts for review; do not imply anything has been sent.");
    return text;
}

QString digest(const QString& text)
{
    return crypto::sha256Hex(text);
}

// Trimming first makes " hello " and "hello" give the same digest; white space inside the text
// still counts.
QString requestDigest(const QString& text)
{
    return digest(text::trimmed(text));
}

std::optional<QString> address(const QString& text)
{
    // Tried once per run of the characters before the "@".
    static const FixedPattern pattern = FixedPattern::openingRun(
        QStringLiteral("[A-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Z0-9.-]+\\.[A-Z]{2,63}"), Regex::caseInsensitive,
        QStringLiteral("[A-Z0-9.!#$%&'*+/=?^_`{|}~-]"));
    const auto match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    // The pattern ignores case, so lowering the match makes spellings that differ only in case
    // compare equal.
    return text::lowercased(match->captured(text));
}

bool automated(const QString& headers)
{
    static const std::array<QString, 4> bulkNames{
        QStringLiteral("list-unsubscribe:"), QStringLiteral("list-id:"), QStringLiteral("x-autoreply:"),
        QStringLiteral("x-autorespond:")};
    static const QString autoSubmitted = QStringLiteral("auto-submitted:");
    static const QString precedence = QStringLiteral("precedence:");

    const QString lower = text::lowercased(headers);
    qsizetype start = 0;
    // `start` may equal the size, which gives one last empty line; `start = end + 1` then passes
    // the size and ends the loop. Empty headers take this path once and return false.
    while (start <= lower.size()) {
        qsizetype end = start;
        while (end < lower.size() && lower[end] != u'\n' && lower[end] != u'\r')
            ++end;
        const QString line = text::trimmed(lower.sliced(start, end - start));
        start = end + 1;
        // CR LF ends a line twice, leaving an empty line between the two characters, which is
        // skipped here.
        if (line.isEmpty())
            continue;
        for (const QString& name : bulkNames)
            if (line.startsWith(name))
                return true;
        // The value "no" marks mail sent by a person; other values, an empty one included, count
        // as automatic.
        if (line.startsWith(autoSubmitted) && text::trimmed(line.sliced(autoSubmitted.size())) != u"no")
            return true;
        if (line.startsWith(precedence)
            && (line.contains(u"bulk") || line.contains(u"list") || line.contains(u"junk")))
            return true;
    }
    return false;
}

bool eligible(const InboxEnvelope& envelope, const QDateTime& since, const QDateTime& now)
{
    static const std::array<QString, 6> systemSenders{
        QStringLiteral("no-reply"),      QStringLiteral("noreply"),    QStringLiteral("do-not-reply"),
        QStringLiteral("donotreply"),    QStringLiteral("mailer-daemon"), QStringLiteral("postmaster")};
    if (envelope.id <= 0 || !envelope.unread || envelope.replied || envelope.junk)
        return false;
    // Up to 60 seconds ahead of `now` is accepted, so slightly uneven clocks do not exclude new
    // mail.
    if (envelope.receivedAt < since || envelope.receivedAt > now.addSecs(60))
        return false;
    if (envelope.receivedAt.msecsTo(now) > 21'600'000)
        return false;
    const QString sender = text::lowercased(envelope.sender);
    // The marker may stand anywhere in the sender text, so a display name containing "noreply"
    // excludes the message too.
    for (const QString& marker : systemSenders)
        if (sender.contains(marker))
            return false;
    return true;
}

QString day(const QDateTime& date)
{
    // Converting first matters near midnight: 23:30 in a zone five hours behind UTC is 04:30 UTC
    // and counts for the next day.
    return date.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// `filePath` builds a file name from this id, so only digits and a to f may pass: no separator or
// dot can reach the path. Upper-case digits are refused, which leaves one spelling per owner.
bool isOwner(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace scrivla::InboxPreDraftPolicy
