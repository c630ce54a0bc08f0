#pragma once
// Reads the X11 CLIPBOARD selection of another program on a connection of its
// own. What is bounded is the owner's silence, not the size of what it sends:
// an owner that keeps answering (the pieces of a large answer arriving) is
// read to the end, one that falls silent for the bound reads as unreadable,
// never as an empty clipboard. A cap on the whole read and on what it holds
// is the last resort against an owner that never stops sending.
//
// The content is one item whose types are named as Qt names them (UTF8_STRING,
// STRING and TEXT are "text/plain" as UTF-8; every other target keeps its
// name), so Qt serves each type back under its target when the content is
// written again. Protocol targets (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS and the side-effect targets DELETE, INSERT_SELECTION,
// INSERT_PROPERTY) are not content and are never converted. A target the
// owner refuses to convert (GTK lists the icon formats of any image and
// refuses them for large ones) is left out of the item; a target it does not
// answer in time makes the whole content unreadable, since its data may exist.
//
// A copy made while the content is read makes it unreadable: Qt and GTK
// programs own the clipboard with one window for every copy, so the read
// watches the selection's owner events (XFixes) over its whole span rather
// than compare windows. Without XFixes on the server copies cannot be told
// apart, and another program's clipboard is never readable.
//
// A read waits for the owner on a thread of the reader's own, one read at a
// time; `owner` is a short question on another connection.

#include "ClipboardPasteboard.h"

#include <QString>

#include <chrono>
#include <memory>

namespace scrivla::platform {

// How long a read of another program's clipboard may go on.
struct XcbClipboardBounds {
    // The owner's silence before it answers a request. A Qt or GTK program
    // encodes the format asked for on its GUI thread, which a slow format of
    // a large image (XPM, PIXMAP) keeps busy for seconds on a busy desktop;
    // Qt's own clipboard waits as long.
    std::chrono::milliseconds answer{5000};
    // The owner's silence between the pieces of a large answer: it sends
    // data it has already encoded.
    std::chrono::milliseconds piece{2000};
    // The whole read, however busy the owner keeps it: room for several
    // formats that each take most of `answer`. A 1920 x 1080 image offered
    // in all of Qt's formats (28.4 MB) reads in well under a second when the
    // owner is quick.
    std::chrono::milliseconds total{30000};
    // What the read may hold, text as UTF-8: far above what a paste keeps,
    // so it only guards memory against an owner that never stops sending.
    qint64 bytes = 64 * 1024 * 1024;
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
    QCoro::Task<std::optional<PasteboardItem>> read(ClipboardOwner owner) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::platform
