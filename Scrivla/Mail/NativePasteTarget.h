#pragma once
// The caret, selection and body text of a Mail draft captured before a
// paste. A reply is pasted only into a draft that still matches the target
// captured when the reply was prepared. A plain value; copies share the
// element handles. Main thread only.

#include "ComposeTarget.h"

#include "Platform/Accessibility/Accessibility.h"
#include "ScrivlaCore/Compose/NativeCaretPosition.h"
#include "ScrivlaCore/Compose/NativeDraftContextRepresentation.h"
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"

#include <QString>

#include <optional>

namespace scrivla {

struct NativePasteTarget {
    ComposeTarget target;
    // The body text the reply was made for.
    QString context;
    // The body's selected range, else the editor's.
    std::optional<platform::AXRange> selection;
    // The editor's selected text, else the body's.
    std::optional<QString> selectedText;
    // The body's raw text-marker selection, kept only for comparison.
    std::optional<platform::AXValue> selectionMarker;
    // Mail's menu says nothing is selected; consulted only when the selection
    // itself cannot be read.
    bool nativeSelectionEmpty = false;
    std::optional<platform::AXRange> bodySelection;
    // The selection computed from the body's text markers.
    std::optional<platform::AXRange> markerSelection;
    // The body's complete text equals `context`.
    bool exactBodyContext = false;
    // Which reading of the body equals `context`.
    std::optional<NativeDraftContextRepresentation> contextRepresentation;

    NativeCaretPosition caretPosition() const;
    // The draft as the insertion rules compare it, with `context` as its text.
    NativeDraftReading reading(const QString& context) const;

    bool operator==(const NativePasteTarget&) const = default;
};

// How the editor of `fresh` relates to the one of `saved`.
NativeEditorMatch editorMatch(const NativePasteTarget& saved, const NativePasteTarget& fresh);

// A range as the insertion rules take it.
std::optional<TextSelection> textSelection(const std::optional<platform::AXRange>& range);

} // namespace scrivla
