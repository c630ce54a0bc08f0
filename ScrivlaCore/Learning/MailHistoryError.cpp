/*
 * Picks the user's text for a failed read of Mail from the error's case; only mailError also shows
 * its number.
 */
#include "MailHistoryError.h"

namespace scrivla {

QString MailHistoryError::message() const
{
    switch (m_code) {
    case Case::mailError:
        return QStringLiteral("Apple Mail couldn\u2019t complete this read (error ") + QString::number(m_number)
            + QStringLiteral("). Open Mail, let it finish syncing, then try again.");
    case Case::permission:
        return QStringLiteral("Allow Scrivla to read Apple Mail in Scrivla Settings \u2192 Privacy & Permissions \u2192 "
                              "Apple Mail Automation, then try again.");
    case Case::unavailable:
        return QStringLiteral("Apple Mail couldn\u2019t read this folder. Open Mail, let it finish syncing, then try "
                              "again.");
    case Case::timeout:
        return QStringLiteral("Apple Mail didn\u2019t answer this request in time. Keep Mail open, then choose Resume "
                              "scan. Completed batches are saved.");
    case Case::tooLarge:
        // The figure is written out here and has to match MailIndexCheckpoint::maximumIDs, whose
        // overflow raises this case.
        return QStringLiteral("This period contains more than 100,000 messages. Choose a shorter period.");
    case Case::invalidResponse:
        return QStringLiteral("Apple Mail returned an unreadable result. Open Mail and try again.");
    }
    // Reached only if m_code holds no named case; with no default above, a compiler can warn when
    // a new case lacks its text.
    return {};
}

} // namespace scrivla
