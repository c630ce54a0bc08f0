/*
 * Maps each error code to the one sentence shown to the user. The texts are fixed English literals
 * that take no details from the failure, so whatever raises an error must pick the code whose
 * advice fits.
 */
#include "AIProviderError.h"

namespace scrivla {

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new case without a text.
QString userMessage(AIProviderErrorCase code)
{
    switch (code) {
    case AIProviderErrorCase::missingKey:
        return QStringLiteral("Add your OpenAI API key in Settings → OpenAI.");
    // Concerns the form of the pasted key, while `invalidCredentials` is for a key that OpenAI
    // itself turned down.
    case AIProviderErrorCase::invalidKey:
        return QStringLiteral("Paste the API key without spaces or line breaks.");
    case AIProviderErrorCase::emptyInput:
        return QStringLiteral("Paste a message or import the letter you’d like to reply to.");
    case AIProviderErrorCase::inputTooLong:
        // Both limits are plain text here, so changing a limit elsewhere does not change this
        // message.
        return QStringLiteral("Use up to 16,000 characters of email context and 2,000 characters of instructions.");
    case AIProviderErrorCase::invalidCredentials:
        return QStringLiteral("OpenAI didn’t accept this key. Check or replace it in Settings.");
    case AIProviderErrorCase::modelUnavailable:
        return QStringLiteral("This model isn’t available to your OpenAI project. Try the other model or check project access.");
    case AIProviderErrorCase::rateLimited:
        return QStringLiteral("OpenAI is receiving too many requests. Wait a moment and try again.");
    // Kept apart from `rateLimited` because waiting helps there, while here the user has to look
    // at billing.
    case AIProviderErrorCase::quotaExceeded:
        return QStringLiteral("Your OpenAI API quota is exhausted. Check your API billing and spending limits.");
    case AIProviderErrorCase::offline:
        return QStringLiteral("Couldn’t reach OpenAI. Check your internet connection and try again.");
    case AIProviderErrorCase::timeout:
        return QStringLiteral("OpenAI took too long to respond. Try again when you’re ready.");
    case AIProviderErrorCase::providerUnavailable:
        return QStringLiteral("OpenAI is temporarily unavailable. Try again later.");
    case AIProviderErrorCase::contextTooLong:
        return QStringLiteral("OpenAI couldn’t fit this context. Shorten the email and try again.");
    case AIProviderErrorCase::invalidResponse:
        return QStringLiteral("OpenAI returned an unexpected response. Try generating again.");
    case AIProviderErrorCase::refused:
        return QStringLiteral("OpenAI couldn’t draft this reply. Try clarifying what you need.");
    case AIProviderErrorCase::incomplete:
        return QStringLiteral("The reply was incomplete. Try again with shorter context.");
    case AIProviderErrorCase::accessDenied:
        return QStringLiteral("Your OpenAI project doesn’t allow this request. Check the key’s permissions.");
    case AIProviderErrorCase::requestFailed:
        return QStringLiteral("OpenAI couldn’t complete the request. Check your model and project settings.");
    }
    // A value outside the enum gives a null string, so the caller would have no text to show.
    return {};
}

} // namespace scrivla
