/*
 * Gives the user one sentence or two for each failure, saying what to do before trying again. The
 * wording is chosen from the case alone, so code that throws must pick the case whose advice fits.
 */
#include "SelectedMailError.h"

namespace scrivla {

QString userMessage(SelectedMailErrorCase code)
{
    switch (code) {
    case SelectedMailErrorCase::selection:
        return QStringLiteral("Select exactly one email in Mail, then use your shortcut again.");
    case SelectedMailErrorCase::empty:
        return QStringLiteral("This email has no readable text yet. Let Mail download it, then try again.");
    // The limit applies to the whole prompt text, so the subject, the sender and the labels count
    // as well as the body.
    case SelectedMailErrorCase::tooLong:
        return QStringLiteral("This email is too long for a quick reply. Shorten the quoted history in your Mail reply draft, then try again.");
    case SelectedMailErrorCase::permission:
        return QStringLiteral("Allow Scrivla access to Mail in Scrivla Settings → Privacy & Permissions → Apple Mail Automation, "
                              "then try again.");
    case SelectedMailErrorCase::unavailable:
        return QStringLiteral("Mail couldn’t read the selected email. Open it in your inbox and try again.");
    case SelectedMailErrorCase::viewerRequired:
        return QStringLiteral("Select an email in Mail’s message list for a quick reply. To answer an open draft, use Reply to open Mail draft. For documents or scanned letters, use Write a new email.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace scrivla
