#pragma once
// What a running generation reports to its progress callback: the stage it is
// in, a partial suggestion to show meanwhile, or that the previews shown so far
// are to be discarded.

#include "DraftSuggestion.h"

#include <QString>

#include <variant>

namespace scrivla {

struct DraftProgress {
    struct Stage {
        QString text;
        bool operator==(const Stage&) const = default;
    };
    struct Preview {
        DraftSuggestion suggestion;
        bool operator==(const Preview&) const = default;
    };
    struct Reset {
        bool operator==(const Reset&) const = default;
    };

    std::variant<Stage, Preview, Reset> event;

    static DraftProgress stage(QString text) { return {Stage{std::move(text)}}; }
    static DraftProgress preview(DraftSuggestion suggestion) { return {Preview{std::move(suggestion)}}; }
    static DraftProgress reset() { return {Reset{}}; }

    bool operator==(const DraftProgress&) const = default;
};

} // namespace scrivla
