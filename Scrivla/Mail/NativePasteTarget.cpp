/*
 * Turns captured draft targets into the plain values the insertion rules compare.
 */
#include "NativePasteTarget.h"

namespace scrivla {

// A missing range stays missing, which differs from an empty one: location 5 with length 0 is a
// caret at 5.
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

NativeDraftReading NativePasteTarget::reading(const QString& text) const
{
    return NativeDraftReading{target.snapshot, text, target.envelope};
}

NativeEditorMatch editorMatch(const NativePasteTarget& saved, const NativePasteTarget& fresh)
{
    // An absent editor or marker on either side counts as no match, even when both are absent.
    // `opaqueMarkerCaptured` looks at `saved` alone, which tells a marker that was not captured
    // from one that changed.
    return NativeEditorMatch{
        .sameBody = saved.target.body == fresh.target.body,
        .sameEditor = saved.target.focusedEditor && fresh.target.focusedEditor
                      && *saved.target.focusedEditor == *fresh.target.focusedEditor,
        .exactBodyContext = saved.exactBodyContext && fresh.exactBodyContext,
        .opaqueMarkerCaptured = saved.selectionMarker.has_value(),
        .opaqueMarkerMatches
        = saved.selectionMarker && fresh.selectionMarker && *saved.selectionMarker == *fresh.selectionMarker,
    };
}

} // namespace scrivla
