/*
 * Adds up estimated writing time by calendar month and refuses a draft whose id it still
 * remembers. record does the counting: it makes every check before its first write, so a refusal
 * changes nothing. total and month only read the sums. fromJson restores the fields without
 * applying the limits; valid applies them, and has to be asked before a restored ledger is used.
 */
#include "TimeSavingsLedger.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

#include <cmath>

namespace scrivla {

namespace {

// Both ends are allowed: 0 and 1e12 pass, NaN and infinity do not.
bool secondsInBounds(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= TimeSavingsLedger::maximumSeconds;
}

bool countInBounds(qint64 count)
{
    return count >= 0 && count <= TimeSavingsLedger::maximumCount;
}

} // namespace

UserCalendar UserCalendar::current()
{
    return {QCalendar(), QTimeZone::systemTimeZone()};
}

QString UserCalendar::monthKey(const QDateTime& date) const
{
    // The zone comes first, since it can move the month: 23:30 UTC on 31 March 2026 is already 1
    // April at UTC+2, so the key is "2026-4".
    const QCalendar::YearMonthDay parts = calendar.partsFromDate(date.toTimeZone(timeZone).date());
    const int year = parts.isValid() ? parts.year : 0;
    const int month = parts.isValid() ? parts.month : 0;
    return QStringLiteral("%1-%2").arg(year).arg(month);
}

json::Json TimeSavingsLedger::Summary::toJson() const
{
    return json::ObjectWriter().set("seconds", seconds).set("draftsUsed", draftsUsed).set("replyWords", replyWords).take();
}

TimeSavingsLedger::Summary TimeSavingsLedger::Summary::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<double>("seconds"), reader.required<qint64>("draftsUsed"),
            reader.required<qint64>("replyWords")};
}

TimeSavingsLedger::TimeSavingsLedger(QDateTime now) : m_trackingSince(std::move(now)) {}

TimeSavingsLedger::Summary TimeSavingsLedger::total() const
{
    Summary sum;
    for (const auto& [key, summary] : m_months) {
        sum.seconds += summary.seconds;
        sum.draftsUsed += summary.draftsUsed;
        sum.replyWords += summary.replyWords;
    }
    return sum;
}

TimeSavingsLedger::Summary TimeSavingsLedger::month(const QDateTime& at, const UserCalendar& calendar) const
{
    const auto found = m_months.find(calendar.monthKey(at));
    return found == m_months.end() ? Summary{} : found->second;
}

bool TimeSavingsLedger::record(const QUuid& id, const WritingTimeEstimate& estimate, const QDateTime& at,
                               const UserCalendar& calendar)
{
    // Zero saved seconds are accepted and still count a draft with its words; a reply without
    // words is not.
    if (estimate.replyWords < 1 || estimate.replyWords > maximumReplyWordsPerDraft
        || !std::isfinite(estimate.savedSeconds) || estimate.savedSeconds < 0)
        return false;
    if (m_recentDrafts.contains(id))
        return false;
    // Without this check an invalid date would be counted under the key "0-0".
    if (!at.isValid())
        return false;
    const QString key = calendar.monthKey(at);
    const auto existing = m_months.find(key);
    const Summary current = existing == m_months.end() ? Summary{} : existing->second;
    // The new sums are built apart from the map, so a month that would pass a limit keeps its old
    // ones: at 1,000,000,000 drafts the next is refused.
    const Summary updated{estimate.savedSeconds + current.seconds, current.draftsUsed + 1,
                          current.replyWords + estimate.replyWords};
    if (!secondsInBounds(updated.seconds) || !countInBounds(updated.draftsUsed) || !countInBounds(updated.replyWords))
        return false;
    m_months[key] = updated;
    m_recentDrafts.append(id);
    // New ids go to the end, so the oldest leave from the front: with 10,001 ids the first one is
    // dropped.
    if (m_recentDrafts.size() > maximumRecentDrafts)
        m_recentDrafts.remove(0, m_recentDrafts.size() - maximumRecentDrafts);
    return true;
}

bool TimeSavingsLedger::valid() const
{
    // A start at or before the 1970 epoch counts as invalid.
    if (!m_trackingSince.isValid() || m_trackingSince.toMSecsSinceEpoch() <= 0)
        return false;
    if (qsizetype(m_months.size()) > maximumMonths)
        return false;
    for (const auto& [key, summary] : m_months)
        if (text::graphemeCount(key) > maximumMonthKeyLength)
            return false;
    for (const auto& [key, summary] : m_months)
        if (!secondsInBounds(summary.seconds) || !countInBounds(summary.draftsUsed)
            || !countInBounds(summary.replyWords))
            return false;
    if (m_recentDrafts.size() > maximumRecentDrafts)
        return false;
    // The set merges equal ids, so the sizes agree only when no id is listed twice.
    return QSet<QUuid>(m_recentDrafts.begin(), m_recentDrafts.end()).size() == m_recentDrafts.size();
}

json::Json TimeSavingsLedger::toJson() const
{
    // fromJson requires these three keys, so a name changed here has to change there.
    return json::ObjectWriter()
        .set("trackingSince", m_trackingSince)
        .set("months", m_months)
        .set("recentDrafts", m_recentDrafts)
        .take();
}

TimeSavingsLedger TimeSavingsLedger::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Far beyond any real date the clock's arithmetic would overflow.
    const double since = reader.required<double>("trackingSince");
    // NaN would pass the comparison alone, because comparing it gives false; hence the separate
    // test.
    if (!std::isfinite(since) || std::abs(since) > 1e14)
        throw json::JsonError(json::JsonErrorCase::outOfRange, QStringLiteral("trackingSince"));
    TimeSavingsLedger ledger(json::fromReferenceSeconds(since));
    ledger.m_months = reader.required<std::map<QString, Summary>>("months");
    ledger.m_recentDrafts = reader.required<QList<QUuid>>("recentDrafts");
    return ledger;
}

} // namespace scrivla
