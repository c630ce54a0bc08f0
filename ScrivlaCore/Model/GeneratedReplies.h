#pragma once
// The suggestions of one detailed cloud generation with its diagnostics; only
// ever read from the hosted service's answer.

#include "DraftSuggestion.h"
#include "ReplyEngineMetadata.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>

#include <optional>

namespace scrivla {

struct GeneratedReplies {
    QList<DraftSuggestion> suggestions;
    std::optional<ReplyEngineMetadata> diagnostics;

    bool operator==(const GeneratedReplies&) const = default;

    static GeneratedReplies fromJson(const json::Json& value);
};

} // namespace scrivla
