/*
 * Checks one day's usage counts and converts them to and from JSON. fromJson does not call
 * valid(), so a value that was read can still be out of range until the caller checks it.
 */
#include "PreDraftUsage.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"

namespace scrivla {

bool PreDraftUsage::valid() const
{
    // Static, so the pattern is built once and reused by later calls.
    static const Regex dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const auto isCount = [](qint64 count) { return count >= 0 && count <= 10'000; };
    return dayPattern.matches(day) && maxDaily == 50 && isCount(attempts) && isCount(successful)
        && isCount(pending) && isCount(queued);
}

json::Json PreDraftUsage::toJson() const
{
    return json::ObjectWriter()
        .set("day", day)
        .set("attempts", attempts)
        .set("successful", successful)
        .set("pending", pending)
        .set("queued", queued)
        .set("maxDaily", maxDaily)
        .take();
}

// Each key must be spelled as in toJson, or a written value can't be read back. All six are read
// as required, with no fallback to the field defaults.
PreDraftUsage PreDraftUsage::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .day = reader.required<QString>("day"),
        .attempts = reader.required<qint64>("attempts"),
        .successful = reader.required<qint64>("successful"),
        .pending = reader.required<qint64>("pending"),
        .queued = reader.required<qint64>("queued"),
        .maxDaily = reader.required<qint64>("maxDaily"),
    };
}

} // namespace scrivla
