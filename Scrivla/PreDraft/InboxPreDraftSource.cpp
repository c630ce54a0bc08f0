/*
 * Maps the activity of the pre-draft header to its fixed label, with an empty string for a value
 * outside the enumeration.
 */
#include "InboxPreDraftSource.h"

namespace scrivla {

QString title(PreDraftActivity activity)
{
    switch (activity) {
    case PreDraftActivity::watching:
        return QStringLiteral("Active");
    case PreDraftActivity::idle:
        return QStringLiteral("Paused");
    case PreDraftActivity::working:
        return QStringLiteral("Processing");
    case PreDraftActivity::attention:
        return QStringLiteral("Error");
    }
    return {};
}

} // namespace scrivla
