#pragma once
// The three readings of the caret in a draft taken before a paste: the body's
// selected range, the range its text-marker selection stands for, and the
// focused editor's selected range. Mail answers some of them only for some
// editors, so each may be absent.

#include "TextSelection.h"

#include <optional>

namespace scrivla {

struct NativeCaretPosition {
    std::optional<TextSelection> body;
    std::optional<TextSelection> marker;
    std::optional<TextSelection> editor;

    bool operator==(const NativeCaretPosition&) const = default;
};

} // namespace scrivla
