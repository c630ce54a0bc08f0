/*
 * Keeps two pick counts that fade with age and turns them into a preferred suggestion. Both
 * preferred() and observe() start from decayed(), which works out today's counts from the stored
 * ones and `updatedAt` without storing anything; observe() then writes them back with a new date.
 * The list of events makes a repeated pick count once and lets revise() move a pick it knows.
 * Neither the constructors nor fromJson() check ranges, so a record that was read in needs
 * valid().
 */
#include "ReplyChoicePreference.h"

#include "ScrivlaCore/Support/Json.h"

#include "DraftSuggestion.h"

#include <cmath>
#include <limits>

namespace scrivla {

namespace {

constexpr double halfLifeSeconds = 5'184'000; // 60 days
constexpr double preferenceShare = 0.8;
constexpr qint64 minimumPicks = 3;
// Once the two counts together reach this, observe() halves both before adding a pick: 30 and 10
// become 15 and 5, then 16 and 5. The ratio stays about the same, while new picks weigh more.
constexpr qint64 halvingTotal = 40;
constexpr qint64 maximumCount = 100;

// Rounded to the nearest integer, halves away from zero; stays in range for
// counts read from a damaged record.
qint64 scaled(qint64 count, double factor)
{
    const double value = std::round(static_cast<double>(count) * factor);
    // Converting a double outside the range of qint64 is undefined, so the limits are tested
    // first. The largest qint64 becomes exactly 2^63 as a double, hence `>=` here and a strict `<`
    // for the lower limit, which does fit.
    if (value >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (value < -0x1p63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

QString rawValue(ReplyVariant variant)
{
    switch (variant) {
    case ReplyVariant::natural: return DraftSuggestion::naturalLabel;
    case ReplyVariant::alternative: return DraftSuggestion::alternativeLabel;
    }
    return {};
}

std::optional<ReplyVariant> fromRawValue(std::type_identity<ReplyVariant>, const QString& raw)
{
    return caseWithRawValue<ReplyVariant>(raw);
}

ReplyChoicePreference::ReplyChoicePreference(QDateTime now) : updatedAt(std::move(now)) {}

ReplyChoicePreference::ReplyChoicePreference(qint64 natural, qint64 alternative, QDateTime updatedAt,
                                             QList<QUuid> events)
    : natural(natural), alternative(alternative), updatedAt(std::move(updatedAt)), events(std::move(events))
{
}

bool ReplyChoicePreference::valid() const
{
    const auto inRange = [](qint64 count) { return count >= 0 && count <= maximumCount; };
    if (!inRange(natural) || !inRange(alternative) || events.size() > maximumEvents)
        return false;
    // indexOf() finds the first occurrence, so a repeated event fails at its second position. The
    // size check above keeps this pairwise search short.
    for (qsizetype index = 0; index < events.size(); ++index)
        if (events.indexOf(events[index]) != index)
            return false;
    return updatedAt.isValid() && updatedAt.toMSecsSinceEpoch() > 0;
}

ReplyChoicePreference::Counts ReplyChoicePreference::decayed(const QDateTime& now) const
{
    // A `now` before `updatedAt` counts as age 0; a negative age would make the counts grow.
    const double age = std::max(0.0, static_cast<double>(updatedAt.msecsTo(now)) / 1000.0);
    // After exactly 60 days the factor is 0.5, so a count of 5 becomes 2.5 and is rounded to 3.
    const double factor = std::exp2(-age / halfLifeSeconds);
    return {scaled(natural, factor), scaled(alternative, factor)};
}

std::optional<ReplyVariant> ReplyChoicePreference::preferred(const QDateTime& now) const
{
    const Counts counts = decayed(now);
    // Added as doubles, since the sum of two huge counts from a damaged record could overflow
    // qint64.
    const double n = static_cast<double>(counts.natural);
    const double a = static_cast<double>(counts.alternative);
    const double total = n + a;
    if (total < minimumPicks)
        return std::nullopt;
    if ((n + 1) / (total + 2) >= preferenceShare)
        return ReplyVariant::natural;
    if ((a + 1) / (total + 2) >= preferenceShare)
        return ReplyVariant::alternative;
    return std::nullopt;
}

bool ReplyChoicePreference::observe(ReplyVariant variant, const QUuid& event, const QDateTime& now)
{
    if (events.contains(event))
        return false;
    Counts counts = decayed(now);
    if (static_cast<double>(counts.natural) + static_cast<double>(counts.alternative) >= halvingTotal) {
        // Arithmetic shift: division by two rounding down.
        counts.natural >>= 1;
        counts.alternative >>= 1;
    }
    qint64& picked = variant == ReplyVariant::natural ? counts.natural : counts.alternative;
    if (picked < std::numeric_limits<qint64>::max())
        ++picked;
    // The faded counts and the new date must be stored together: with the old date, the next call
    // would apply the same fading again.
    natural = counts.natural;
    alternative = counts.alternative;
    updatedAt = now;
    events.append(event);
    // Drops the oldest events, which stand at the front; the one just appended stays.
    if (events.size() > maximumEvents)
        events.remove(0, events.size() - maximumEvents);
    return true;
}

bool ReplyChoicePreference::revise(ReplyVariant earlier, ReplyVariant variant, const QUuid& event,
                                   const QDateTime& now)
{
    if (!events.contains(event))
        return observe(variant, event, now);
    // References to the stored counts, so both are checked below before either is changed.
    qint64& from = earlier == ReplyVariant::natural ? natural : alternative;
    qint64& to = variant == ReplyVariant::natural ? natural : alternative;
    if (earlier == variant || from <= 0 || to == std::numeric_limits<qint64>::max())
        return false;
    // A correction of a counted pick, not a new one: no decay, same date.
    --from;
    ++to;
    return true;
}

json::Json ReplyChoicePreference::toJson() const
{
    return json::ObjectWriter()
        .set("natural", natural)
        .set("alternative", alternative)
        .set("updatedAt", updatedAt)
        .set("events", events)
        .take();
}

ReplyChoicePreference ReplyChoicePreference::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The order must match the constructor's parameters; the two counts have the same type, so
    // swapping them would still compile.
    return {reader.required<qint64>("natural"), reader.required<qint64>("alternative"),
            reader.required<QDateTime>("updatedAt"), reader.required<QList<QUuid>>("events")};
}

} // namespace scrivla
