#pragma once
// Hot keys on X11: each registration is a passive key grab on the root
// window, made on a connection of this layer's own (so it works whatever Qt
// platform the program runs on) and read through the main loop.
//
// A combination is grabbed with every set of the lock modifiers (Caps Lock,
// Num Lock's modifier and Scroll Lock's when the keymap has them), so a lit
// lock does not hide the hot key; one failed grab undoes the registration
// whole. A grab held by another client is `hotKeyTaken`. X's
// auto-repeated presses of a held key are not new presses. Without an X
// display (a pure Wayland session) handlers install but every registration
// fails with `hotKeysUnavailable`. Main thread only.

#include "Platform/HotKeys/HotKeys.h"

#include <QString>

#include <memory>

namespace scrivla::platform {

class X11HotKeys final : public HotKeys {
public:
    // Connects to `displayName`, or to $DISPLAY when it is empty.
    explicit X11HotKeys(const QString& displayName = {});
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool hasDisplay() const;

    std::expected<HotKeyHandlerRef, HotKeyStatus> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::expected<HotKeyRef, HotKeyStatus> registerHotKey(quint32 macKeyCode, quint32 carbonModifiers,
                                                      HotKeyID id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::platform
