#pragma once
// What the compose session detector knows of Mail's focused compose window:
// the window with its stable identity (`ComposeWindow`) and, once its body
// editor was read, the draft (`ComposeTarget`). Both are plain values; copies
// share the element handles. Main thread only.

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Compose/ComposeSnapshot.h"
#include "ScrivlaCore/Compose/NativeDraftContextRepresentation.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace scrivla {

struct ComposeWindow {
    QUuid identity;
    qint32 processID = 0;
    platform::AXUIElement window;

    // Whether this is still Mail's focused window: false when that Mail no
    // longer runs, absent when Mail has no readable focused window.
    std::optional<bool> isFocused(platform::Accessibility& accessibility, const platform::Workspace& workspace) const;

    bool operator==(const ComposeWindow&) const = default;
};

struct ComposeTarget {
    // Equal to the snapshot's `sessionID`.
    QUuid windowIdentity;
    platform::AXUIElement window;
    // The window's one web area.
    platform::AXUIElement body;
    ComposeSnapshot snapshot;
    std::optional<platform::AXRect> frame;
    QString subject;
    // Header identity lines in Unicode scalar order.
    QStringList envelope;
    bool headersReadable = true;
    // Mail's focused element when it is the body or lies within it.
    std::optional<platform::AXUIElement> focusedEditor;

    // How the body reads back as `context`: its complete text, its visible
    // text, or neither.
    std::optional<NativeDraftContextRepresentation> contextRepresentation(platform::Accessibility& accessibility,
                                                                          const QString& context,
                                                                          const Clock& clock) const;

    bool operator==(const ComposeTarget&) const = default;
};

} // namespace scrivla
