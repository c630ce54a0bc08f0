#pragma once
// How far back style learning reads the user's sent mail. Stored as its
// number of months.

#include "ScrivlaCore/Support/Enum.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>

namespace scrivla {

enum class HistoryWindow { month, sixMonths, year, threeYears };

// The number of months: 1, 6, 12 or 36.
int rawValue(HistoryWindow window);
std::optional<HistoryWindow> fromRawValue(std::type_identity<HistoryWindow>, int months);
constexpr std::array<HistoryWindow, 4> allCases(std::type_identity<HistoryWindow>)
{
    return {HistoryWindow::month, HistoryWindow::sixMonths, HistoryWindow::year, HistoryWindow::threeYears};
}
QString title(HistoryWindow window);
// Its identity: the raw value.
inline int id(HistoryWindow window) { return rawValue(window); }

// Where the period ending at `from` starts: `from` moved back by the window's
// months in `zone`'s calendar (clamped to the month's end, as the calendar
// does) at the same time of day; `from` itself when no such date exists.
QDateTime cutoff(HistoryWindow window, const QDateTime& from, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Whether `date` lies in the period that ends at `now`, both ends included.
bool contains(HistoryWindow window, const QDateTime& date, const QDateTime& now,
              const QTimeZone& zone = QTimeZone::systemTimeZone());

// The same period as instants, for testing many dates against one moment:
// the calendar is asked once, and each test compares two numbers.
class WindowPeriod {
public:
    WindowPeriod(HistoryWindow window, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone())
        : m_from(cutoff(window, now, zone).toMSecsSinceEpoch()), m_to(now.toMSecsSinceEpoch())
    {
    }
    bool contains(const QDateTime& date) const
    {
        const qint64 instant = date.toMSecsSinceEpoch();
        return m_from <= instant && instant <= m_to;
    }

private:
    qint64 m_from;
    qint64 m_to;
};

} // namespace scrivla
