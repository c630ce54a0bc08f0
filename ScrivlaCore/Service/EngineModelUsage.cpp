/*
 * Reads a usage report from JSON, checks it and adds up its counts. Reading and checking are
 * separate steps: `fromJson` does not apply the limits, so a caller runs `valid` before relying on
 * the values or the sum.
 */
#include "EngineModelUsage.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"

#include <QSet>

namespace scrivla {

bool EngineModelUsage::valid() const
{
    // One leading character plus up to 79 more gives the limit of 80.
    static const Regex modelPattern(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,79}$"));
    // Bounding the list first also bounds the work of the loops below.
    if (days != 30 || models.size() > 100)
        return false;
    QSet<QString> seen;
    for (const Entry& entry : models) {
        if (seen.contains(entry.model))
            return false;
        seen.insert(entry.model);
    }
    for (const Entry& entry : models)
        if (entry.count < 1 || entry.count > 1'000'000 || !modelPattern.matches(entry.model))
            return false;
    return true;
}

qint64 EngineModelUsage::total() const
{
    // For a valid value the sum is at most 100 × 1,000,000 = 100,000,000.
    qint64 sum = 0;
    for (const Entry& entry : models)
        sum += entry.count;
    return sum;
}

EngineModelUsage::Entry EngineModelUsage::Entry::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("model"), reader.required<qint64>("count")};
}

EngineModelUsage EngineModelUsage::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<qint64>("days"), reader.required<QList<Entry>>("models")};
}

} // namespace scrivla
