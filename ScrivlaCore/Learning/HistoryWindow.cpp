#include "HistoryWindow.h"

namespace scrivla {

int rawValue(HistoryWindow window)
{
    switch (window) {
    case HistoryWindow::month: return 1;
    case HistoryWindow::sixMonths: return 6;
    case HistoryWindow::year: return 12;
    case HistoryWindow::threeYears: return 36;
    }
    return 0;
}

std::optional<HistoryWindow> fromRawValue(std::type_identity<HistoryWindow>, int months)
{
    return caseWithRawValue<HistoryWindow>(months);
}

QString title(HistoryWindow window)
{
    switch (window) {
    case HistoryWindow::month: return QStringLiteral("1 month");
    case HistoryWindow::sixMonths: return QStringLiteral("6 months");
    case HistoryWindow::year: return QStringLiteral("1 year");
    case HistoryWindow::threeYears: return QStringLiteral("3 years");
    }
    return {};
}

QDateTime cutoff(HistoryWindow window, const QDateTime& from, const QTimeZone& zone)
{
    const QDateTime local = from.toTimeZone(zone);
    const QDate day = local.date().addMonths(-rawValue(window));
    if (!day.isValid())
        return from;
    const QDateTime result(day, local.time(), zone);
    return result.isValid() ? result : from;
}

bool contains(HistoryWindow window, const QDateTime& date, const QDateTime& now, const QTimeZone& zone)
{
    return cutoff(window, now, zone) <= date && date <= now;
}

} // namespace scrivla
