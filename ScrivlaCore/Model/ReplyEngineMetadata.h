#pragma once
// The diagnostics of one cloud generation as the hosted service reports them.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

#include <optional>

namespace scrivla {

struct ReplyEngineMetadata {
    QString promptVersion;
    QString route;
    QString initialSlot;
    QString finalSlot;
    QString model;
    qint64 attempts = 0;
    std::optional<QString> fallback;
    std::optional<QString> validation;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 estimatedNanodollars = 0;
    bool spendKnown = false;
    std::optional<double> firstOutputMs;
    std::optional<double> firstPreviewMs;
    double completeMs = 0;
    bool success = false;

    bool operator==(const ReplyEngineMetadata&) const = default;

    // Within the bounds a trustworthy report keeps; the service client refuses
    // a generation whose diagnostics are present but not valid.
    bool valid() const;

    json::Json toJson() const;
    static ReplyEngineMetadata fromJson(const json::Json& value);
};

} // namespace scrivla
