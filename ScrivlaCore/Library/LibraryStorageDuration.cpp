/*
 * Converts a storage duration to and from its number of days, into a label and into a time span,
 * where the label and the span both take their figure from the day count.
 */
#include "LibraryStorageDuration.h"

namespace scrivla {

int rawValue(LibraryStorageDuration duration)
{
    switch (duration) {
    case LibraryStorageDuration::sevenDays: return 7;
    case LibraryStorageDuration::thirtyDays: return 30;
    case LibraryStorageDuration::ninetyDays: return 90;
    case LibraryStorageDuration::untilRemoved: return 0;
    }
    return 0;
}

std::optional<LibraryStorageDuration> fromRawValue(std::type_identity<LibraryStorageDuration>, int days)
{
    return caseWithRawValue<LibraryStorageDuration>(days);
}

QString title(LibraryStorageDuration duration)
{
    if (duration == LibraryStorageDuration::untilRemoved)
        return QStringLiteral("Until I delete them");
    return QStringLiteral("%1 days").arg(rawValue(duration));
}

std::optional<std::chrono::seconds> period(LibraryStorageDuration duration)
{
    // Split off first: its raw value 0 would otherwise give a period of zero seconds instead of
    // none.
    if (duration == LibraryStorageDuration::untilRemoved)
        return std::nullopt;
    return std::chrono::days(rawValue(duration));
}

} // namespace scrivla
