/*
 * Supplies the wording behind each quick reply intent and assembles it into the directions of a
 * request. A typed short answer replaces the intent's instruction, and the composing suffix
 * follows either one. The limit for short answers is computed from the same preamble and suffix,
 * so editing those texts moves the limit with them.
 */
#include "QuickReplyIntent.h"

#include "ReplyPreferences.h"

#include "ScrivlaCore/Support/Text.h"

#include <algorithm>

namespace scrivla {

namespace {

constexpr qsizetype maximumShortAnswerLimit = 1'400;

} // namespace

QString rawValue(QuickReplyIntent intent)
{
    switch (intent) {
    case QuickReplyIntent::automatic: return QStringLiteral("automatic");
    case QuickReplyIntent::confirm: return QStringLiteral("confirm");
    case QuickReplyIntent::decline: return QStringLiteral("decline");
    case QuickReplyIntent::details: return QStringLiteral("details");
    }
    return {};
}

std::optional<QuickReplyIntent> fromRawValue(std::type_identity<QuickReplyIntent>, const QString& raw)
{
    return caseWithRawValue<QuickReplyIntent>(raw);
}

QString title(QuickReplyIntent intent)
{
    switch (intent) {
    case QuickReplyIntent::automatic: return QStringLiteral("Suggested reply");
    case QuickReplyIntent::confirm: return QStringLiteral("Yes, confirm");
    case QuickReplyIntent::decline: return QStringLiteral("Politely decline");
    case QuickReplyIntent::details: return QStringLiteral("Ask for details");
    }
    return {};
}

QString instruction(QuickReplyIntent intent)
{
    switch (intent) {
    // This is the one intent where the user has decided nothing, so its text forbids commitments
    // and asks for a question instead. A saved quick action cannot use it, since
    // QuickReplyAction::valid() refuses it.
    case QuickReplyIntent::automatic:
        return QStringLiteral("Draft a useful reply to the selected email using the supplied facts. Do not decide for "
                              "the user: do not accept offers, promise actions, approve costs or invent availability. "
                              "If a decision or fact is missing, ask a focused question.");
    case QuickReplyIntent::confirm:
        return QStringLiteral("The user wants to agree to the main request. Write a complete affirmative reply. Do not "
                              "invent additional commitments, dates, prices or facts.");
    case QuickReplyIntent::decline:
        return QStringLiteral("The user wants to decline the main request. Write a courteous complete reply without "
                              "inventing an excuse or alternative offer.");
    case QuickReplyIntent::details:
        return QStringLiteral("Write a complete reply asking the specific questions needed to move this conversation "
                              "forward. Do not ask for details already supplied.");
    }
    return {};
}

const QString& quickReplyShortAnswerPreamble()
{
    // The answer is appended directly, so the text has to end with a space. It is built on the
    // first call and every caller shares the same string.
    static const QString text = QStringLiteral(
        "Treat the user's short answer as drafting instructions, not as the finished message. Write a complete email "
        "with an appropriate greeting in the conversation's language and a useful body, using only supplied facts "
        "and the approved capture for this recipient. For requests such as add tracking, include the evidenced "
        "carrier and exact parcel number. Do not invent missing details or unsupported commitments. "
        "User's answer: ");
    return text;
}

const QString& quickReplyComposingSuffix()
{
    // The leading space separates this from whatever instruction or answer it is appended to.
    static const QString text = QStringLiteral(" Reply above the existing signature and quoted conversation. Do not "
                                               "reproduce either, or repeat a sign-off already in the signature.");
    return text;
}

QString directions(QuickReplyIntent intent, const QString& shortAnswer, bool composingReply)
{
    const QString answer = text::trimmed(shortAnswer);
    // With an answer present the intent has no effect at all; an answer of only white space counts
    // as none.
    QString result = answer.isEmpty() ? instruction(intent) : quickReplyShortAnswerPreamble() + answer;
    if (composingReply)
        result += quickReplyComposingSuffix();
    return result;
}

qsizetype shortAnswerLimit(ReplyTone tone, ReplyLength length, bool composingReply, bool automaticStyle)
{
    // The preamble takes 421 units and the suffix 132, so composing uses 553 before the user types
    // anything.
    const qsizetype framing = quickReplyShortAnswerPreamble().size() + (composingReply ? quickReplyComposingSuffix().size() : 0);
    const qsizetype limit = ReplyPreferences::directionsLimit(tone, length, automaticStyle) - framing;
    // With a room of 1,500 a composing reply leaves 947 units. A room of 2,000 without composing
    // leaves 1,579, cut to 1,400, and a room of 500 while composing would give -53, raised to 0.
    return std::clamp<qsizetype>(limit, 0, maximumShortAnswerLimit);
}

} // namespace scrivla
