/*
 * Maps each reason for refusing captured text to the sentence the user reads, which also says what
 * to do next. The limits named in the sentences are plain text, so a changed limit needs its
 * sentence changed as well.
 */
#include "CaptureContextError.h"

namespace scrivla {

QString userMessage(CaptureContextErrorCase code)
{
    // Without a default branch, compilers that check enum switches can warn when a new case has no
    // sentence.
    switch (code) {
    case CaptureContextErrorCase::empty:
        return QStringLiteral("No useful text was found. Capture a closer view or enter a correction.");
    case CaptureContextErrorCase::tooLarge:
        return QStringLiteral("Too much screen text was found. Show a smaller section and capture again; saved captures support up to 12,000 characters.");
    case CaptureContextErrorCase::tooMany:
        return QStringLiteral("Use up to five captures for one reply. Remove one before adding another.");
    case CaptureContextErrorCase::sensitive:
        return QStringLiteral("Remove or redact the detected secret before using this context.");
    case CaptureContextErrorCase::expired:
        return QStringLiteral("This capture is too old or expired. Capture the current information again.");
    case CaptureContextErrorCase::differentReply:
        return QStringLiteral("Confirm which email should use these captures before generating.");
    case CaptureContextErrorCase::uncertain:
        return QStringLiteral("Review the highlighted text and confirm the numbers and dates before using it.");
    case CaptureContextErrorCase::ambiguousShipment:
        return QStringLiteral("The captured shipment details are not a unique, readable match for this recipient or order. Review the capture in Library and keep only the correct shipment before drafting.");
    }
    // Reached only by a value outside the named cases, which yields an empty message.
    return {};
}

} // namespace scrivla
