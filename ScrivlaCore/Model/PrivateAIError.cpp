/*
 * Turns each error of the on-device engines and Private Mode into the sentence a user reads. The
 * readiness and Private Mode availability texts are taken from here too, so a new wording shows up
 * in both.
 */
#include "PrivateAIError.h"

namespace scrivla {

QString userMessage(PrivateAIErrorCase code)
{
    switch (code) {
    case PrivateAIErrorCase::incompatible:
        return QStringLiteral("Private AI needs a compatible Apple Silicon Mac with macOS 26 or later.");
    case PrivateAIErrorCase::intelligenceOff:
        return QStringLiteral("Enable Apple Intelligence in System Settings to use Private AI.");
    case PrivateAIErrorCase::modelNotReady:
        return QStringLiteral("The on-device model isn’t ready. Finish downloading Apple Intelligence, then try again.");
    case PrivateAIErrorCase::unsupportedLanguage:
        return QStringLiteral("Private AI currently supports English and German when available on this computer.");
    case PrivateAIErrorCase::contextTooLong:
        return QStringLiteral("This conversation is too long for the local model. Select a shorter email or fewer references.");
    case PrivateAIErrorCase::busy:
        return QStringLiteral("The local model is finishing another reply. Try again shortly.");
    case PrivateAIErrorCase::refused:
        return QStringLiteral("Apple’s on-device safety filter blocked this draft. Rephrase your note slightly, or use Cloud AI for this message.");
    // Private Mode also reports this case when the engine is a cloud one, so the wording has to
    // suit that situation as well.
    case PrivateAIErrorCase::unavailable:
        return QStringLiteral("The local model is unavailable. Your content has stayed on this computer.");
    case PrivateAIErrorCase::timedOut:
        return QStringLiteral("Local drafting took too long. Try again with shorter context.");
    // This case and the next concern what Private Mode keeps from going online, not the state of
    // the local model.
    case PrivateAIErrorCase::cloudBlocked:
        return QStringLiteral("Private AI is on. Email content cannot be sent to cloud services.");
    case PrivateAIErrorCase::researchUnavailable:
        return QStringLiteral("Tovin Engine uses online AI. Confirm the data-sharing warning before researching from Private Mode.");
    case PrivateAIErrorCase::backgroundPaused:
        return QStringLiteral("Local Pre-Drafts are paused to save power or let this computer cool down.");
    // The text promises that nothing was inserted and that the content stayed local, so code
    // raising this case must keep both true.
    case PrivateAIErrorCase::qualityCheckFailed:
        return QStringLiteral("The local reply didn’t pass its language or instruction checks. Nothing was inserted. Rephrase your instructions and try again; your content stayed on this computer.");
    }
    // Only a value outside the enumerators gets here, and it yields a null string.
    return {};
}

} // namespace scrivla
