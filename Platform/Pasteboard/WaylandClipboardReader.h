#pragma once
// Reads another program's clipboard on a Wayland desktop without an X server,
// through Qt, which reads each offered type from the other program with a
// bounded wait of its own. Qt cannot tell a failed read from empty data, so
// an offered type read as nothing makes the content unreadable: written back,
// it would empty the user's clipboard. Qt's clipboard belongs to the main
// thread, so these reads wait there.

#include "ClipboardPasteboard.h"

namespace scrivla::platform {

class WaylandClipboardReader final : public ClipboardReader {
public:
    ClipboardOwner owner() override;
    QCoro::Task<std::optional<PasteboardItem>> read(ClipboardOwner owner) override;
};

} // namespace scrivla::platform
