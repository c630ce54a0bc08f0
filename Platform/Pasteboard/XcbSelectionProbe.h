#pragma once
// Asks the owner of the X11 CLIPBOARD selection, on a connection of its own,
// which targets it offers, and waits a bounded time for the answer. Qt's own
// clipboard read waits seconds for an owner that never answers and then shows
// an empty clipboard; this tells such an owner apart from an empty clipboard
// before anything is read.

#include "ClipboardPasteboard.h"

#include <QString>

#include <chrono>
#include <memory>

namespace scrivla::platform {

class XcbSelectionProbe final : public ClipboardOwnerProbe {
public:
    // `displayName` empty: the display in DISPLAY. Without a display every
    // probe answers `unknown`.
    explicit XcbSelectionProbe(const QString& displayName = {},
                               std::chrono::milliseconds wait = std::chrono::milliseconds(500));
    ~XcbSelectionProbe() override;
    XcbSelectionProbe(const XcbSelectionProbe&) = delete;
    XcbSelectionProbe& operator=(const XcbSelectionProbe&) = delete;

    ClipboardOwner probe() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::platform
