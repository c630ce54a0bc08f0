#pragma once
// Keyboard layouts through xkbcommon: the current one read from the X server
// (its keymap and active group, fresh at each request), or one compiled from
// layout names ("us", "fr", "de"…), as tests use.

#include "Platform/HotKeys/KeyboardLayout.h"

#include <QString>

#include <memory>

namespace scrivla::platform {

class XkbKeyboardLayoutSource final : public KeyboardLayoutSource {
public:
    // The X server's layout on `displayName` ($DISPLAY when empty). Without
    // a display there is no current layout.
    static std::shared_ptr<XkbKeyboardLayoutSource> fromDisplay(const QString& displayName = {});
    // A fixed layout made from names; none when xkbcommon cannot build it.
    static std::shared_ptr<XkbKeyboardLayoutSource> fromNames(const QString& layout, const QString& variant = {});

    ~XkbKeyboardLayoutSource() override;
    std::shared_ptr<const KeyboardLayout> currentLayout() const override;

    struct Impl;
    explicit XkbKeyboardLayoutSource(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::platform
