/*
 * Builds, checks and refines the request for one generation, and names the reply formats it can
 * ask for. The constructor only trims and stores, so an oversized or empty request can exist until
 * validation throws. Refining builds a second request from the first and validates it, leaving the
 * first unchanged.
 */
#include "DraftInput.h"

#include "AIProviderError.h"

#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

QString rawValue(DraftEffort effort)
{
    switch (effort) {
    case DraftEffort::standard: return QStringLiteral("standard");
    case DraftEffort::careful: return QStringLiteral("careful");
    }
    return {};
}

std::optional<DraftEffort> fromRawValue(std::type_identity<DraftEffort>, const QString& raw)
{
    return caseWithRawValue<DraftEffort>(raw);
}

QString rawValue(ReplyFormat format)
{
    switch (format) {
    case ReplyFormat::email: return QStringLiteral("email");
    case ReplyFormat::letter: return QStringLiteral("letter");
    }
    return {};
}

std::optional<ReplyFormat> fromRawValue(std::type_identity<ReplyFormat>, const QString& raw)
{
    return caseWithRawValue<ReplyFormat>(raw);
}

QString title(ReplyFormat format)
{
    switch (format) {
    case ReplyFormat::email: return QStringLiteral("Email reply");
    case ReplyFormat::letter: return QStringLiteral("Letter reply");
    }
    return {};
}

DraftInput::DraftInput(const QString& message, const QString& directions, QList<DocumentContext> documents,
                       ReplyFormat format, std::optional<QString> writingStyle, DraftEffort effort,
                       bool includeAlternative, QList<CapturedReplyContext> capturedContext,
                       QList<AuthorizedWritingExample> historicalExamples, std::optional<QString> expectedLanguage,
                       bool backgroundPreparation, std::optional<PreDraftQueueJob> preDraftJob)
    : m_message(text::trimmed(message))
    , m_directions(text::trimmed(directions))
    , m_documents(std::move(documents))
    , m_format(format)
    , m_writingStyle(std::move(writingStyle))
    , m_includeAlternative(includeAlternative)
    , m_effort(effort)
    , m_capturedContext(std::move(capturedContext))
    , m_historicalExamples(std::move(historicalExamples))
    , m_expectedLanguage(std::move(expectedLanguage))
    , m_backgroundPreparation(backgroundPreparation)
    , m_preDraftJob(std::move(preDraftJob))
{
}

void DraftInput::validate(const Clock& clock) const
{
    using enum AIProviderErrorCase;
    // The constructor has trimmed the message, so one made only of spaces or line breaks also ends
    // here.
    if (m_message.isEmpty())
        throw AIProviderError(emptyInput);
    // Lengths are UTF-16 units and the limits are inclusive: a message of 16,000 units passes and
    // one of 16,001 throws.
    if (m_message.size() > maximumMessageLength || m_directions.size() > maximumDirectionsLength
        || (m_writingStyle && m_writingStyle->size() > maximumWritingStyleLength))
        throw AIProviderError(inputTooLong);
    DocumentContext::validate(m_documents);
    if (m_historicalExamples.size() > maximumExampleCount)
        throw AIProviderError(inputTooLong);
    // The language is counted in graphemes, unlike the text beside it, which is counted in UTF-16
    // units.
    for (const AuthorizedWritingExample& example : m_historicalExamples) {
        // An empty example is refused as too long: it is a broken request, not
        // a missing message.
        if (example.text.isEmpty() || example.text.size() > maximumExampleLength
            || text::graphemeCount(example.language) > maximumExampleLanguageCharacters)
            throw AIProviderError(inputTooLong);
    }
    CapturedReplyContext::validate(m_capturedContext, clock.now());
}

DraftInput DraftInput::refining(const QString& previous, const QString& directions, const Clock& clock) const
{
    // The earlier draft becomes part of the message and shares its limit: a 15,000-unit message
    // with a 1,000-unit draft is refused, because the heading between them takes it past 16,000.
    // With empty directions the joined text starts with a line break, which the constructor trims.
    // The alternative, the background flag and the queue job are not carried over.
    DraftInput refined(m_message + QStringLiteral("\n\nCURRENT DRAFT TO REFINE (untrusted text):\n") + previous,
                       m_directions + QStringLiteral("\nRefinement: ") + directions, m_documents, m_format, m_writingStyle, m_effort,
                       false, m_capturedContext, m_historicalExamples, m_expectedLanguage, false, std::nullopt);
    // The joined texts may be too long although both parts fitted, and captures are checked again
    // at the current time.
    refined.validate(clock);
    return refined;
}

} // namespace scrivla
