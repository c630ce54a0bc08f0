#pragma once
// One Mail account's overrides of the pre-draft settings.

#include "ScrivlaCore/Model/ReplyTone.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

#include <optional>

namespace scrivla {

struct PreDraftAccountOptions {
    // True: this account's replies use the learned style; false: they do
    // not; none: the global choice applies.
    std::optional<bool> useLearnedStyle;
    std::optional<QString> language;  // replaces the default language
    std::optional<QString> signature; // replaces the default signature

    bool operator==(const PreDraftAccountOptions&) const = default;

    // A known language code and a signature of at most 500 UTF-16 units.
    bool valid() const;
    // The tone this account's prepared replies use.
    ReplyTone replyTone(ReplyTone global, bool learnedStyleEnabled) const;

    json::Json toJson() const;
    static PreDraftAccountOptions fromJson(const json::Json& value);
};

} // namespace scrivla
