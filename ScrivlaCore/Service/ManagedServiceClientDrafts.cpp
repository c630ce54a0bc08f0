/*
 * Turns a draft input into a request for the drafting endpoint and accepts the answer only as two
 * different, correctly labelled replies. generate() wraps generateDetailed(), which validates the
 * input, serializes it with draftRequestBody() and passes the final body to
 * checkGeneratedReplies(). If the caller supplies a progress callback, stream events go through
 * handleDraftEvent() while the request is still running. Previews and final replies share the
 * isSingleDraft() test.
 */
#include "ManagedServiceClient.h"

#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/ReplyTextValidation.h"

namespace scrivla {

namespace {

const QString draftsPath = QStringLiteral("v1/drafts");
// Compared with QString::size(), so it counts UTF-16 units: a character outside the basic plane,
// such as most emoji, uses two of them.
constexpr qsizetype maximumDraftLength = 12'000;

// Languages the service drafts in by name; anything else it is told is "other".
QString serviceLanguage(const QString& code)
{
    // The match is exact: "de" stays "de", while "DE" or "de-AT" becomes "other".
    static const QStringList known = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs"),
                                      QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("it")};
    return known.contains(code) ? code : QStringLiteral("other");
}

// A key that is left out stands for the ordinary case: "format" is written only for a letter and
// "effort" only for careful drafting. A new format or effort value would therefore go unsent until
// it gets its own branch.
QByteArray draftRequestBody(const DraftInput& input, DraftingModel model)
{
    json::ObjectWriter writer;
    writer.set("message", input.message()).set("directions", input.directions()).set("model", rawValue(model));
    if (!input.documents().isEmpty())
        writer.set("documents", input.documents());
    if (input.format() == ReplyFormat::letter)
        writer.set("format", rawValue(ReplyFormat::letter));
    writer.setOptional("writingStyle", input.writingStyle());
    if (input.effort() == DraftEffort::careful)
        writer.set("effort", rawValue(DraftEffort::careful));
    // The service always drafts both replies, whatever the input asks.
    writer.set("includeAlternative", true);
    if (!input.capturedContext().isEmpty())
        writer.set("capturedContext", input.capturedContext());
    if (!input.historicalExamples().isEmpty())
        writer.set("historicalExamples", input.historicalExamples());
    // No expected language means no key at all, whereas a language outside the known list is still
    // sent, as "other".
    if (input.expectedLanguage())
        writer.set("expectedLanguage", serviceLanguage(*input.expectedLanguage()));
    if (input.backgroundPreparation())
        writer.set("backgroundPreparation", true);
    writer.setOptional("preDraftJob", input.preDraftJob());
    return json::serialize(writer.take());
}

// One reply, not two options under headings, and within the length limit.
bool isSingleDraft(const QString& text)
{
    // The limit is inclusive: 12,000 units pass, 12,001 do not. Empty text passes too, so both
    // callers test for that themselves.
    return text.size() <= maximumDraftLength && !ReplyTextValidation::containsAlternativeDrafts(text);
}

} // namespace

// The arguments are taken by value because the coroutine can be suspended long after the caller's
// own variables are gone.
QCoro::Task<GeneratedReplies> ManagedServiceClient::generateDetailed(DraftInput input, QString accessToken,
                                                                     DraftingModel model, QUuid requestID,
                                                                     ReplyEngine::ProgressCallback progress,
                                                                     CancellationToken token) const
{
    // Runs first, so that nothing is built from the input or sent before it has been checked.
    input.validate(*m_clock);

    ServiceRequest request{.path = draftsPath,
                           .accessToken = std::move(accessToken),
                           .body = draftRequestBody(input, model),
                           .requestID = requestID};
    if (progress) {
        // The callback is captured by copy and copied again for each event, because one stream can
        // deliver several events.
        request.receive = [progress](QString name, QByteArray data) {
            return handleDraftEvent(progress, std::move(name), std::move(data));
        };
    }
    // The task gets a name before it is awaited, as at every co_await in these functions; keep the
    // two steps apart.
    QCoro::Task<QByteArray> sent = sendRequest(std::move(request), token);
    const QByteArray body = co_await std::move(sent);
    co_return checkGeneratedReplies(body);
}

QCoro::Task<QList<DraftSuggestion>> ManagedServiceClient::generate(DraftInput input, QString accessToken,
                                                                   DraftingModel model, QUuid requestID,
                                                                   CancellationToken token) const
{
    QCoro::Task<GeneratedReplies> generated
        = generateDetailed(std::move(input), std::move(accessToken), model, requestID, nullptr, token);
    const GeneratedReplies replies = co_await std::move(generated);
    // Only the suggestions are passed on; callers that need the diagnostics use
    // generateDetailed().
    co_return replies.suggestions;
}

// Awaits the callback's task, so an event counts as handled only once its progress report has
// finished. An event name without a branch is ignored, but a malformed preview throws instead of
// being skipped.
QCoro::Task<void> ManagedServiceClient::handleDraftEvent(ReplyEngine::ProgressCallback progress, QString name,
                                                         QByteArray data)
{
    if (name == QStringLiteral("preview")) {
        const DraftSuggestion suggestion = decodeServiceReply<DraftSuggestion>(data);
        // Only the first reply is previewed; an empty preview is not one.
        if (suggestion.label != DraftSuggestion::naturalLabel || suggestion.text.isEmpty()
            || !isSingleDraft(suggestion.text))
            throwInvalidResponse();
        QCoro::Task<void> reported = progress(DraftProgress::preview(suggestion));
        co_await std::move(reported);
    } else if (name == QStringLiteral("reset")) {
        QCoro::Task<void> reported = progress(DraftProgress::reset());
        co_await std::move(reported);
    } else if (name == QStringLiteral("status")) {
        // The event's data is not read; the same text is shown whatever the service sent.
        QCoro::Task<void> reported = progress(DraftProgress::stage(QStringLiteral("Preparing two replies…")));
        co_await std::move(reported);
    }
}

GeneratedReplies ManagedServiceClient::checkGeneratedReplies(const QByteArray& body)
{
    const GeneratedReplies replies = decodeServiceReply<GeneratedReplies>(body);
    // Must precede the indexing below, which is valid only for a list that holds both entries.
    if (replies.suggestions.size() != 2)
        throwInvalidResponse();
    // Missing diagnostics are accepted, but invalid ones reject the whole answer, replies
    // included.
    if (replies.diagnostics && !replies.diagnostics->valid())
        throwInvalidResponse();
    const DraftSuggestion& natural = replies.suggestions[0];
    const DraftSuggestion& alternative = replies.suggestions[1];
    // The labels are tied to positions, so a swapped pair is rejected, not reordered.
    if (natural.label != DraftSuggestion::naturalLabel || alternative.label != DraftSuggestion::alternativeLabel)
        throwInvalidResponse();
    // An exact comparison without trimming: "Yes." and "Yes. " count as different here.
    if (natural.text == alternative.text)
        throwInvalidResponse();
    for (const DraftSuggestion& suggestion : replies.suggestions) {
        if (text::isBlank(suggestion.text) || !isSingleDraft(suggestion.text))
            throwInvalidResponse();
    }
    return replies;
}

} // namespace scrivla
