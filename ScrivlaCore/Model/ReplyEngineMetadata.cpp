/*
 * Checks the diagnostics of a generation against fixed bounds and converts them to and from JSON.
 * Reading does not call valid(), so a report can parse and still be refused afterwards.
 */
#include "ReplyEngineMetadata.h"

#include "ScrivlaCore/Support/Json.h"

#include <cmath>

namespace scrivla {

bool ReplyEngineMetadata::valid() const
{
    // A default-constructed value is not valid, because its `attempts` is 0. The text limits count
    // UTF-8 bytes, not characters: a model name of 41 two-byte letters takes 82 bytes and fails
    // the limit of 80.
    return (attempts == 1 || attempts == 2)
        && inputTokens >= 0 && inputTokens <= 200'000
        && outputTokens >= 0 && outputTokens <= 8'192
        && estimatedNanodollars >= 0
        && std::isfinite(completeMs) && completeMs >= 0 && completeMs <= 120'000
        && model.toUtf8().size() <= 80
        && promptVersion.toUtf8().size() <= 100;
}

json::Json ReplyEngineMetadata::toJson() const
{
    // The keys must stay the same as those fromJson() asks for; a key renamed on one side only
    // would no longer be found on reading.
    return json::ObjectWriter()
        .set("promptVersion", promptVersion)
        .set("route", route)
        .set("initialSlot", initialSlot)
        .set("finalSlot", finalSlot)
        .set("model", model)
        .set("attempts", attempts)
        .setOptional("fallback", fallback)
        .setOptional("validation", validation)
        .set("inputTokens", inputTokens)
        .set("outputTokens", outputTokens)
        .set("estimatedNanodollars", estimatedNanodollars)
        .set("spendKnown", spendKnown)
        .setOptional("firstOutputMs", firstOutputMs)
        .setOptional("firstPreviewMs", firstPreviewMs)
        .set("completeMs", completeMs)
        .set("success", success)
        .take();
}

ReplyEngineMetadata ReplyEngineMetadata::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Designated initialisers must follow the order in which the struct declares its fields, so
    // moving a field there means moving it here too. They also need the struct to stay an
    // aggregate, without constructors of its own.
    return {
        .promptVersion = reader.required<QString>("promptVersion"),
        .route = reader.required<QString>("route"),
        .initialSlot = reader.required<QString>("initialSlot"),
        .finalSlot = reader.required<QString>("finalSlot"),
        .model = reader.required<QString>("model"),
        .attempts = reader.required<qint64>("attempts"),
        .fallback = reader.optional<QString>("fallback"),
        .validation = reader.optional<QString>("validation"),
        .inputTokens = reader.required<qint64>("inputTokens"),
        .outputTokens = reader.required<qint64>("outputTokens"),
        .estimatedNanodollars = reader.required<qint64>("estimatedNanodollars"),
        .spendKnown = reader.required<bool>("spendKnown"),
        .firstOutputMs = reader.optional<double>("firstOutputMs"),
        .firstPreviewMs = reader.optional<double>("firstPreviewMs"),
        .completeMs = reader.required<double>("completeMs"),
        .success = reader.required<bool>("success"),
    };
}

} // namespace scrivla
