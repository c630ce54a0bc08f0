/*
 * Detects the language of the message and translates it for reading. translate() validates the
 * text, snapshots the state and starts runTranslation(), which publishes the answer only if
 * message, context kind, owner and request ID are still the same. The values the translation was
 * made from are stored beside the result, and currentTranslation() compares them with the live
 * model. Translation shares m_requestID, m_isGenerating and the task with research, so starting
 * one clears what the other left.
 */
#include "DraftComposerModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "ScrivlaCore/Translation/TranslationMode.h"

namespace scrivla {

// Holds two inputs: request is what gets translated, while draftInput is the whole draft state at
// the start, kept for m_translationInput.
struct DraftComposerModel::Translation {
    DraftInput request;
    QString targetLanguage;
    QString replyLanguage;
    QUuid requestID;
    QString owner;
    QString message;
    bool isCompose = false;
    DraftInput draftInput;
};

// A recognizer set on this model takes precedence over the account store's.
const platform::LanguageRecognizer& DraftComposerModel::recognizer() const
{
    return m_recognizer ? *m_recognizer : m_ai.languageRecognizer();
}

// A received message is judged by its own text. For a new message the sample may be empty, and
// then the user's directions stand in for it, so a language can be found before there is any mail
// text.
std::optional<QString> DraftComposerModel::messageLanguage() const
{
    if (!m_isNewMessage)
        return TranslationLanguages::detected(m_message, m_isComposeContext, recognizer());
    QString sample = ReplyLanguage::sample(m_message, m_isComposeContext);
    if (sample.isEmpty())
        sample = ReplyContextPlan::retrievalDirections(m_directions);
    return PersonalWriting::language(sample, m_directions, recognizer());
}

// False as well when no native language is set or the language can't be detected, so an uncertain
// result never asks for a translation.
bool DraftComposerModel::needsTranslation() const
{
    if (m_nativeLanguages.isEmpty())
        return false;
    const std::optional<QString> language = messageLanguage();
    return language && !TranslationLanguages::isNative(*language, m_nativeLanguages);
}

void DraftComposerModel::translate(const QString& targetLanguage, const QString& replyLanguage,
                                   const std::optional<QString>& text)
{
    assertMainThread();
    if (m_isGenerating)
        return;
    const DraftInput draftInput = makeDraftInput();
    const QString message = m_message;
    const bool isCompose = m_isComposeContext;
    // Without an explicit text the sample of the message is translated, not the raw message.
    const QString source = text.value_or(ReplyLanguage::sample(message, isCompose));
    // A bare request: no directions, documents, style or examples, so only the source text goes
    // into it.
    const DraftInput request(source, QString(), {}, ReplyFormat::email, std::nullopt, DraftEffort::standard, true, {},
                             {}, std::nullopt, false, std::nullopt);
    // Validation precedes the sign-in check, so unusable text is reported first. Both come before
    // any state is cleared, and a refused call keeps the earlier translation.
    try {
        request.validate(m_clock);
    } catch (const std::exception& error) {
        setError(describe(error));
        return;
    }
    const std::optional<QString> owner = currentOwner();
    if (!m_ai.isSignedIn() || !owner) {
        setError(userMessage(ManagedServiceErrorCase::signInRequired));
        return;
    }
    m_requestID = QUuid::createUuid();
    // Must run before the flags are raised: with m_isTranslating already true, clearTranslation()
    // would cancel work. Both calls also reset the error.
    clearTranslation();
    clearResearch();
    m_usageTiming.reset();
    forgetReplyChoice();
    setIsGenerating(true);
    setIsTranslating(true);
    auto job = std::make_shared<const Translation>(
        Translation{request, targetLanguage, replyLanguage, m_requestID, *owner, message, isCompose, draftInput});
    m_task.start([this, job](CancellationToken token) {
        return runTranslation(job, std::move(token));
    });
}

QCoro::Task<void> DraftComposerModel::runTranslation(std::shared_ptr<const Translation> job, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    TranslatedEmail result;
    try {
        QCoro::Task<TranslatedEmail> translation = m_ai.translate(
            job->request, TranslationMode::read, job->targetLanguage, job->replyLanguage, job->requestID, alive);
        result = co_await std::move(translation);
    } catch (const CancellationError&) {
        // Cancellation ends the run without a message; other failures are described to the user.
        // Either way the flags may be touched only while the model exists.
        if (!alive.ownerGone())
            endTranslation(job->requestID, std::nullopt);
        co_return;
    } catch (const std::exception& error) {
        if (!alive.ownerGone())
            endTranslation(job->requestID, describe(error));
        co_return;
    }
    // The staleness test below reads members, so the lifetime has to be settled first.
    if (alive.ownerGone())
        co_return;
    // Directions, tone and documents are not compared, since they don't alter what the message
    // says. Changing only the tone during the request still lets the translation through.
    const bool stale = token.isCancelled() || m_requestID != job->requestID
                       || currentOwner() != std::optional<QString>(job->owner) || m_message != job->message
                       || m_isComposeContext != job->isCompose;
    if (stale) {
        endTranslation(job->requestID, std::nullopt);
        co_return;
    }
    // Message, context kind and owner are recorded before the result is set, so
    // currentTranslation() already finds them matching when the result appears.
    m_translationReadMessage = job->message;
    m_translationReadIsCompose = job->isCompose;
    m_translationInput = job->draftInput;
    m_translationOwner = job->owner;
    setTranslationResult(std::move(result));
    setIsGenerating(false);
    setIsTranslating(false);
}

// Does nothing for an outdated request ID, which keeps an older run from ending the busy state of
// its successor.
void DraftComposerModel::endTranslation(const QUuid& requestID, const std::optional<QString>& failure)
{
    if (m_requestID != requestID)
        return;
    setIsGenerating(false);
    setIsTranslating(false);
    if (failure)
        setError(*failure);
}

// True only while the same owner is signed in and the message and context kind are those that were
// translated. Going back to the exact earlier message makes a kept result current again.
bool DraftComposerModel::currentTranslation() const
{
    if (!m_translationResult || !m_ai.isSignedIn())
        return false;
    if (m_translationOwner != currentOwner())
        return false;
    return m_translationReadMessage && m_message == *m_translationReadMessage &&
           m_isComposeContext == m_translationReadIsCompose;
}

void DraftComposerModel::clearTranslation()
{
    // Only a running translation is cancelled; other work goes on.
    if (m_isTranslating)
        cancelWork();
    setTranslationResult(std::nullopt);
    m_translationInput.reset();
    m_translationOwner.reset();
    m_translationReadMessage.reset();
    setError(std::nullopt);
}

} // namespace scrivla
