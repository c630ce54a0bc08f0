/*
 * Holds the user-facing text of each service error case and decides which cases allow the same
 * draft to be tried again. Both functions depend on nothing but the case passed in, and
 * ManagedServiceError::canRetryDraft() forwards its own code to the free function here. They
 * differ for a newly added case: userMessage() falls back to the general "unavailable" text, while
 * canRetryDraft() answers false.
 */
#include "ManagedServiceError.h"

namespace scrivla {

QString userMessage(ManagedServiceErrorCase code)
{
    using C = ManagedServiceErrorCase;
    // There is no default label, so a compiler with switch warnings turned on can point out an
    // enumerator that has no message yet.
    switch (code) {
    case C::researchUnavailable:
        return QStringLiteral("Tovin Engine research is unavailable right now. Try again later, or draft without research.");
    case C::researchNoSources:
        return QStringLiteral("Tovin Engine could not verify useful sources. Add the exact product model or refine the research question.");
    // "Nothing was inserted" is a promise this function cannot check. Use the cases that say so
    // only for failures raised before any text has been inserted.
    case C::researchIncomplete:
        return QStringLiteral("Tovin Engine did not finish its research. Try a shorter question with the exact product model. Nothing was inserted.");
    case C::researchInvalidSources:
        return QStringLiteral("Tovin Engine could not verify the reply’s source citations. Nothing was inserted. Refine the question or draft without research.");
    case C::researchConfiguration:
        return QStringLiteral("Tovin Engine’s research connection needs attention from Scrivla. You can still draft without research.");
    case C::researchTimeout:
        return QStringLiteral("Research took too long. Try a more focused question, or draft without research. Nothing was inserted.");
    case C::translationUnavailable:
        return QStringLiteral("Translation is unavailable right now. Try again later or use the ordinary reply editor.");
    case C::translationMultipleReplies:
        return QStringLiteral("The translation returned more than one reply. Nothing was inserted. Create the reply again to get one clear version.");
    case C::clarificationRequired:
        return QStringLiteral("The reply needs a fact that is not in the chosen context. Add it, or ask for a clarification reply.");
    case C::preDraftDailyLimit:
        return QStringLiteral("Today’s pre-draft allowance or attempt safeguard has been reached. You can still draft replies manually.");
    case C::preDraftQueueBusy:
        return QStringLiteral("Another pre-draft is being prepared. The queue will continue shortly.");
    case C::preDraftQueueStale:
        return QStringLiteral("This email has already been queued or handled. Scrivla skipped a duplicate generation.");
    // Chosen for the service code global_daily_limit; the user's own daily limit leads to
    // limitReached instead.
    case C::sharedDailyLimit:
        return QStringLiteral("Scrivla’s shared daily reply limit has been reached. Please try again tomorrow (UTC).");
    case C::notConfigured:
        return QStringLiteral("Scrivla’s shared service is still being configured. Please try again after setup is complete.");
    case C::signInRequired:
        return QStringLiteral("Sign in to your Scrivla account to continue.");
    case C::invalidCallback:
        return QStringLiteral("Sign-in couldn’t be verified. Please start again.");
    case C::emailVerificationRequired:
        return QStringLiteral("Verify your email using the link from Scrivla’s sign-in provider, then sign in again.");
    // Both user_daily_limit and rate_limited lead here, so the wording has to suit a daily
    // allowance as well as a short-term limit and names no period.
    case C::limitReached:
        return QStringLiteral("You’ve reached your reply limit. Please try again later.");
    // Shared by the codes budget_exhausted and service_paused.
    case C::budgetExhausted:
        return QStringLiteral("Shared usage is temporarily paused. Please try again later.");
    // Also the fallback of mapFailure() for a failure without a recognized code, and of this
    // function itself, so the text has to stay general.
    case C::unavailable:
        return QStringLiteral("Scrivla’s service is temporarily unavailable. Please try again later.");
    case C::authenticationUnavailable:
        return QStringLiteral("The account service is temporarily unavailable. Your saved login is unchanged; please try again shortly.");
    // Besides the code invalid_provider_response, this covers bodies the client itself rejects,
    // for example when decodeServiceReply() cannot decode one.
    case C::invalidResponse:
        return QStringLiteral("The service returned an unexpected reply. Please try again.");
    case C::refused:
        return QStringLiteral("A reply couldn’t be generated. Please clarify your request.");
    // No service code maps to this case: generation_timeout, reported by the service, becomes
    // generationInterrupted.
    case C::timeout:
        return QStringLiteral("The request took too long. Please try again when you’re ready.");
    case C::offline:
        return QStringLiteral("Couldn’t reach Scrivla. Check your connection and try again.");
    case C::connectionLost:
        return QStringLiteral("The connection to Scrivla was interrupted. Your instructions and documents are still here; try again.");
    // Covers invalid_draft, invalid_research, invalid_translation and payload_too_large, hence
    // advice on both length and content.
    case C::invalidInput:
        return QStringLiteral("Shorten or check the email text and try again.");
    case C::accessDenied:
        return QStringLiteral("Your account doesn’t have access to drafting. Please contact Scrivla support.");
    case C::providerBusy:
        return QStringLiteral("The AI service is busy. Your instructions are saved; try again shortly.");
    case C::providerConfiguration:
        return QStringLiteral("Scrivla couldn’t access its AI provider. Please contact Scrivla support.");
    case C::generationFailed:
        return QStringLiteral("The AI service couldn’t finish this reply. Your instructions are saved; please try again.");
    case C::incompleteReply:
        return QStringLiteral("The AI service returned an unfinished reply. Please try again.");
    case C::replyValidationFailed:
        return QStringLiteral("The reply didn’t pass its factual or language checks. Your instructions are saved; please try again.");
    case C::generationInterrupted:
        return QStringLiteral("Reply generation was interrupted or took too long. Your instructions are saved; please try again.");
    case C::requestInProgress:
        return QStringLiteral("This request was already received. Wait for it to finish before generating again.");
    }
    // Reached only by a value that matches no enumerator, such as a cast integer. The call goes
    // one level deep because unavailable has its own case above; without that case it would
    // recurse forever.
    return userMessage(C::unavailable);
}

// Answers for drafts only, so the research and translation cases yield false even where their
// message suggests trying later.
bool canRetryDraft(ManagedServiceErrorCase code)
{
    using C = ManagedServiceErrorCase;
    switch (code) {
    case C::unavailable:
    case C::invalidResponse:
    case C::timeout:
    case C::offline:
    case C::connectionLost:
    case C::providerBusy:
    case C::generationFailed:
    case C::incompleteReply:
    case C::replyValidationFailed:
    case C::generationInterrupted:
        return true;
    // Covers cases that the same instructions would meet again, such as clarificationRequired,
    // where a fact is still absent, or signInRequired. requestInProgress belongs here too, since
    // the first request may still be running.
    default:
        return false;
    }
}

} // namespace scrivla
