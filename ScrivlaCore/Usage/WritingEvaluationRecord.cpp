/*
 * Turns one evaluation request into a JSON object and back, and forms the keys for its edited
 * drafts. The diagnostics, the time to the first preview and the error may be missing; reading
 * requires all other keys, so a failed request still needs its lists, even though they are empty.
 */
#include "WritingEvaluationRecord.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

QString WritingEvaluationRecord::editKey(const QString& recordID, qsizetype position)
{
    // Positions count from 0, so the first draft of A1 has "A1-0".
    return recordID + QLatin1Char('-') + QString::number(position);
}

json::Json WritingEvaluationRecord::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("fixture", fixture)
        .set("personalized", personalized)
        .set("suggestions", suggestions)
        .set("scores", scores)
        .setOptional("diagnostics", diagnostics)
        .set("elapsedMs", elapsedMs)
        .setOptional("firstPreviewMs", firstPreviewMs)
        .setOptional("error", error)
        .take();
}

WritingEvaluationRecord WritingEvaluationRecord::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Starts from the defaults, then takes each field under the key that toJson gives it.
    WritingEvaluationRecord record;
    record.id = reader.required<QString>("id");
    record.fixture = reader.required<QString>("fixture");
    record.personalized = reader.required<bool>("personalized");
    record.suggestions = reader.required<QList<DraftSuggestion>>("suggestions");
    record.scores = reader.required<QList<WritingEvaluationScore>>("scores");
    record.diagnostics = reader.optional<ReplyEngineMetadata>("diagnostics");
    record.elapsedMs = reader.required<double>("elapsedMs");
    record.firstPreviewMs = reader.optional<double>("firstPreviewMs");
    record.error = reader.optional<QString>("error");
    return record;
}

} // namespace scrivla
