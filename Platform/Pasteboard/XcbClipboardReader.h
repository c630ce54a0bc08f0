#pragma once
// Reads the X11 CLIPBOARD selection of another program on a connection of its
// own, bounding each conversion and the whole read, so an owner that never
// answers, or answers the list of targets and then stalls, costs the caller
// at most the bound and reads as unreadable, never as an empty clipboard.
//
// The content is one item whose types are named as Qt names them (UTF8_STRING,
// STRING and TEXT are "text/plain" as UTF-8; every other target keeps its
// name), so Qt serves each type back under its target when the content is
// written again. Protocol targets (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS and the side-effect targets DELETE, INSERT_SELECTION,
// INSERT_PROPERTY) are not content and are never converted. Large data
// arrives in pieces (INCR) within the same bounds.

#include "ClipboardPasteboard.h"

#include <QString>

#include <chrono>
#include <memory>

namespace scrivla::platform {

// How long a read of another program's clipboard may hold the caller.
struct XcbClipboardBounds {
    // One conversion: the owner's answer, with every piece of it.
    std::chrono::milliseconds conversion{500};
    // The whole read: the list of targets and every conversion.
    std::chrono::milliseconds total{1500};
};

class XcbClipboardReader final : public ClipboardReader {
public:
    using Bounds = XcbClipboardBounds;
    // Whose windows are this program's.
    enum class ProgramWindows {
        // Those of Qt's own connection, when the application runs on xcb.
        application,
        // None: every owner is another program (a reader that stands in for
        // another program).
        none,
    };

    // `displayName` empty: the display in DISPLAY. Without a display every
    // owner is `unknown`.
    explicit XcbClipboardReader(const QString& displayName = {}, Bounds bounds = {},
                                ProgramWindows programWindows = ProgramWindows::application);
    ~XcbClipboardReader() override;
    XcbClipboardReader(const XcbClipboardReader&) = delete;
    XcbClipboardReader& operator=(const XcbClipboardReader&) = delete;

    ClipboardOwner owner() override;
    std::optional<PasteboardItem> read(const ClipboardOwner& owner) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::platform
