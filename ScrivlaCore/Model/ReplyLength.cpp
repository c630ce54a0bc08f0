/*
 * Gives each reply length a raw text, a display title and the instruction that goes into a
 * request. ReplyPreferences::defaultDirections() builds the instruction into its text unless the
 * style is automatic, and directionsLimit() subtracts the size of that text. A longer instruction
 * here therefore leaves the user less room for a note.
 */
#include "ReplyLength.h"

namespace scrivla {

// Kept apart from title(), so the wording on screen can change without changing the raw value:
// `adaptive` is shown as "As needed".
QString rawValue(ReplyLength length)
{
    switch (length) {
    case ReplyLength::adaptive: return QStringLiteral("adaptive");
    case ReplyLength::brief: return QStringLiteral("brief");
    case ReplyLength::detailed: return QStringLiteral("detailed");
    }
    return {};
}

std::optional<ReplyLength> fromRawValue(std::type_identity<ReplyLength>, const QString& raw)
{
    return caseWithRawValue<ReplyLength>(raw);
}

QString title(ReplyLength length)
{
    switch (length) {
    case ReplyLength::adaptive: return QStringLiteral("As needed");
    case ReplyLength::brief: return QStringLiteral("Brief");
    case ReplyLength::detailed: return QStringLiteral("Detailed");
    }
    return {};
}

QString instruction(ReplyLength length)
{
    switch (length) {
    case ReplyLength::adaptive: return QStringLiteral("Match the length to the question.");
    case ReplyLength::brief: return QStringLiteral("Keep the reply brief while addressing the important points.");
    // The adjacent literals are joined into one string with nothing between them, so each piece
    // but the last has to end with its own space. This is by far the longest of the three
    // instructions, so it leaves the least room for a note.
    case ReplyLength::detailed:
        // Overrides terse learned habits explicitly: a learned style would
        // otherwise shrink a detailed reply to a line or two.
        return QStringLiteral(
            "Selected length: Detailed. For BOTH suggestions, write a fuller email, normally 120–200 words in 4–6 "
            "short paragraphs when the context supports it. This explicitly overrides terse learned length habits. "
            "Start with Hello/Hi and the recipient, then a warm opening such as 'I hope you are doing well', "
            "naturally in the conversation's language. Acknowledge the request and apologise when a delay or "
            "inconvenience is described. For tracking, include the supplied carrier and exact parcel number, "
            "explain how to use its tracking service, and give useful next steps. Include a supplied tracking URL "
            "if available; never invent links, status, dates or completed actions. Address the other questions and "
            "close helpfully without duplicating Mail's signature. Do not reduce Detailed to one or two sentences, "
            "repeat filler to hit a word count, or invent facts.");
    }
    return {};
}

} // namespace scrivla
