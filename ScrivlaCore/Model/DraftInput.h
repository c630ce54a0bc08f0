#pragma once
// The one generation request that every reply engine and every content request
// of the hosted service takes.
//
// The message and the directions never begin or end with white space or line
// breaks: the constructor trims them. Validation is separate: callers run
// `validate()` before they start work, and the service client again before it
// sends.

#include "ScrivlaCore/Learning/AuthorizedWritingExample.h"
#include "ScrivlaCore/Library/CapturedReplyContext.h"
#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/PreDraft/PreDraftQueueJob.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace scrivla {

// How much work a generation may spend: a standard or a careful draft.
enum class DraftEffort { standard, careful };

QString rawValue(DraftEffort effort);
std::optional<DraftEffort> fromRawValue(std::type_identity<DraftEffort>, const QString& raw);
constexpr std::array<DraftEffort, 2> allCases(std::type_identity<DraftEffort>)
{
    return {DraftEffort::standard, DraftEffort::careful};
}

// Whether a generated text answers as an e-mail or as a letter.
enum class ReplyFormat { email, letter };

QString rawValue(ReplyFormat format);
std::optional<ReplyFormat> fromRawValue(std::type_identity<ReplyFormat>, const QString& raw);
constexpr std::array<ReplyFormat, 2> allCases(std::type_identity<ReplyFormat>)
{
    return {ReplyFormat::email, ReplyFormat::letter};
}
QString title(ReplyFormat format);

class DraftInput {
public:
    static constexpr qsizetype maximumMessageLength = 16'000;
    static constexpr qsizetype maximumDirectionsLength = 2'000;
    static constexpr qsizetype maximumWritingStyleLength = 1'000;
    static constexpr qsizetype maximumExampleCount = 4;
    static constexpr qsizetype maximumExampleLength = 800;
    static constexpr qsizetype maximumExampleLanguageCharacters = 3;

    // Every argument is required; `effort` comes before `includeAlternative`.
    DraftInput(const QString& message, const QString& directions, QList<DocumentContext> documents, ReplyFormat format,
               std::optional<QString> writingStyle, DraftEffort effort, bool includeAlternative,
               QList<CapturedReplyContext> capturedContext, QList<AuthorizedWritingExample> historicalExamples,
               std::optional<QString> expectedLanguage, bool backgroundPreparation,
               std::optional<PreDraftQueueJob> preDraftJob);

    const QString& message() const { return m_message; }
    const QString& directions() const { return m_directions; }
    const QList<DocumentContext>& documents() const { return m_documents; }
    ReplyFormat format() const { return m_format; }
    const std::optional<QString>& writingStyle() const { return m_writingStyle; }
    bool includeAlternative() const { return m_includeAlternative; }
    DraftEffort effort() const { return m_effort; }
    const QList<CapturedReplyContext>& capturedContext() const { return m_capturedContext; }
    const QList<AuthorizedWritingExample>& historicalExamples() const { return m_historicalExamples; }
    const std::optional<QString>& expectedLanguage() const { return m_expectedLanguage; }
    bool backgroundPreparation() const { return m_backgroundPreparation; }
    const std::optional<PreDraftQueueJob>& preDraftJob() const { return m_preDraftJob; }

    // Throws AIProviderError, DocumentError or CaptureContextError for the
    // first limit the request breaks; captures are checked against the
    // clock's current time.
    void validate(const Clock& clock) const;

    // The request for refining the drafted reply `previous` with the new
    // instructions `directions`; validated before it is returned.
    DraftInput refining(const QString& previous, const QString& directions, const Clock& clock) const;

    bool operator==(const DraftInput&) const = default;

private:
    QString m_message;
    QString m_directions;
    QList<DocumentContext> m_documents;
    ReplyFormat m_format;
    std::optional<QString> m_writingStyle;
    bool m_includeAlternative;
    DraftEffort m_effort;
    QList<CapturedReplyContext> m_capturedContext;
    QList<AuthorizedWritingExample> m_historicalExamples;
    std::optional<QString> m_expectedLanguage;
    bool m_backgroundPreparation;
    std::optional<PreDraftQueueJob> m_preDraftJob;
};

} // namespace scrivla
