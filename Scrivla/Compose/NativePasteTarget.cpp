/*
 * Turns the target's optional accessibility ranges into text selections and bundles three of them;
 * a missing range stays missing instead of becoming position zero.
 */
#include "NativePasteTarget.h"

namespace scrivla {

std::optional<TextSelection> textSelection(const std::optional<platform::AXRange>& range)
{
    if (!range)
        return std::nullopt;
    return TextSelection{range->location, range->length};
}

NativeCaretPosition NativePasteTarget::caretPosition() const
{
    return NativeCaretPosition{textSelection(bodySelection), textSelection(markerSelection), textSelection(selection)};
}

} // namespace scrivla
