#pragma once
// One owner's record of the writing time saved on this machine: when tracking
// began, a summary per calendar month, and the drafts already counted, so
// each draft counts once. Months are keyed "2026-3" (year, "-", month, no
// padding) in the caller's calendar and time zone.

#include "WritingTimeEstimate.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QCalendar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <map>

namespace scrivla {

// The user's calendar and time zone, which decide a date's month.
struct UserCalendar {
    QCalendar calendar;
    QTimeZone timeZone;

    // The system's calendar (Gregorian) in the system's time zone now.
    static UserCalendar current();
    // "2026-3"; a year or month the calendar cannot give is 0.
    QString monthKey(const QDateTime& date) const;
};

class TimeSavingsLedger {
public:
    static constexpr qsizetype maximumMonths = 2400;
    static constexpr qsizetype maximumMonthKeyLength = 20;
    static constexpr double maximumSeconds = 1e12;
    static constexpr qint64 maximumCount = 1'000'000'000;
    static constexpr qsizetype maximumRecentDrafts = 10'000;
    static constexpr qint64 maximumReplyWordsPerDraft = 100'000;

    struct Summary {
        double seconds = 0;
        qint64 draftsUsed = 0;
        qint64 replyWords = 0;

        bool operator==(const Summary&) const = default;
        json::Json toJson() const;
        static Summary fromJson(const json::Json& value);
    };

    explicit TimeSavingsLedger(QDateTime now);

    const QDateTime& trackingSince() const { return m_trackingSince; }
    const std::map<QString, Summary>& months() const { return m_months; }
    // Oldest first.
    const QList<QUuid>& recentDrafts() const { return m_recentDrafts; }

    // The sum over all months; zero for a new ledger.
    Summary total() const;
    // The month of `at` in `calendar`; zero when nothing was counted then.
    Summary month(const QDateTime& at, const UserCalendar& calendar) const;

    // Counts one draft in the month of `at`; false, leaving the ledger as it
    // was, for an estimate out of bounds, a draft already counted, an invalid
    // date, or a month that would leave its bounds.
    bool record(const QUuid& id, const WritingTimeEstimate& estimate, const QDateTime& at, const UserCalendar& calendar);

    bool valid() const;

    json::Json toJson() const;
    // Every key is required; throws JsonError otherwise.
    static TimeSavingsLedger fromJson(const json::Json& value);

    bool operator==(const TimeSavingsLedger&) const = default;

private:
    QDateTime m_trackingSince;
    std::map<QString, Summary> m_months;
    QList<QUuid> m_recentDrafts;
};

} // namespace scrivla
