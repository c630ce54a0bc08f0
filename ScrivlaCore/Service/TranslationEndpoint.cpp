/*
 * Sends a mail to be translated and returns the decoded result once it has passed every check
 * here. `translate` first validates the input and both languages, so a bad argument fails before a
 * request goes out. It then builds a body that depends on the mode, waits for the reply and tests
 * it in three steps: limits, alternative drafts, and validity for the mode.
 */
#include "ManagedServiceClient.h"

#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Translation/ReplyTextValidation.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

namespace scrivla {

namespace {

const QString translatePath = QStringLiteral("v1/translate");

// In read mode only the message travels: directions are empty and the
// reply-only parts are left out whatever the input holds.
struct TranslationDraft {
    // A field that an initializer leaves out keeps the default given here. A read draft therefore
    // carries empty directions and the model "automatic", and its three optional parts stay unset.
    QString message;
    QString directions = {};
    QString model = QStringLiteral("automatic");
    std::optional<QList<DocumentContext>> documents = std::nullopt;
    std::optional<QString> writingStyle = std::nullopt;
    std::optional<QList<CapturedReplyContext>> capturedContext = std::nullopt;

    json::Json toJson() const
    {
        return json::ObjectWriter()
            .set("message", message)
            .set("directions", directions)
            .set("model", model)
            .setOptional("documents", documents)
            .setOptional("writingStyle", writingStyle)
            .setOptional("capturedContext", capturedContext)
            .take();
    }
};

// The body of the translation request.
struct TranslationRequest {
    TranslationMode mode = TranslationMode::read;
    QString targetLanguage;
    QString replyLanguage;
    TranslationDraft draft;

    json::Json toJson() const
    {
        return json::ObjectWriter()
            .set("mode", mode)
            .set("targetLanguage", targetLanguage)
            .set("replyLanguage", replyLanguage)
            .set("draft", draft)
            .take();
    }
};

TranslationDraft translationDraft(const DraftInput& input, TranslationMode mode)
{
    if (mode == TranslationMode::read)
        return {.message = input.message()};
    // An empty captured context becomes a missing one, so its key is left out of the body instead
    // of holding an empty list. The model is not set from the input in either mode.
    return {
        .message = input.message(),
        .directions = input.directions(),
        .documents = input.documents(),
        .writingStyle = input.writingStyle(),
        .capturedContext = input.capturedContext().isEmpty() ? std::nullopt : std::optional(input.capturedContext()),
    };
}

} // namespace

QCoro::Task<TranslatedEmail> ManagedServiceClient::translate(DraftInput input, TranslationMode mode,
                                                             QString targetLanguage, QString replyLanguage,
                                                             QString accessToken, QUuid requestID,
                                                             CancellationToken token) const
{
    input.validate(*m_clock);
    if (input.backgroundPreparation() || !TranslationLanguages::valid(targetLanguage))
        throw ManagedServiceError(ManagedServiceErrorCase::invalidInput);
    // Unlike the target language, the reply language has one extra value, "auto", which is
    // accepted without asking `TranslationLanguages`.
    if (replyLanguage != QStringLiteral("auto") && !TranslationLanguages::valid(replyLanguage))
        throw ManagedServiceError(ManagedServiceErrorCase::invalidInput);

    const TranslationRequest request{mode, targetLanguage, replyLanguage, translationDraft(input, mode)};
    QCoro::Task<QByteArray> sent = sendRequest({.path = translatePath,
                                                .accessToken = std::move(accessToken),
                                                .body = json::encodeToBytes(request),
                                                .requestID = requestID},
                                               token);
    const QByteArray body = co_await std::move(sent);
    const TranslatedEmail translated = decodeServiceReply<TranslatedEmail>(body);
    // The limits come first, so a reply that exceeds them is not searched for alternative drafts.
    if (!translated.repliesWithinLimits())
        throwInvalidResponse();
    // One clear reply or nothing: a labelled pair of options is its own failure.
    if (ReplyTextValidation::containsAlternativeDrafts(translated.reply)
        || ReplyTextValidation::containsAlternativeDrafts(translated.replyTranslation))
        throw ManagedServiceError(ManagedServiceErrorCase::translationMultipleReplies);
    // Tested last on purpose of the error reported: a reply that holds several drafts and is also
    // invalid for the mode fails as `translationMultipleReplies`.
    if (!translated.valid(mode))
        throwInvalidResponse();
    co_return translated;
}

} // namespace scrivla
