/*
 * Sends key events to an X server through its XTEST extension. `press`, `release` and `chord` all
 * go through `Impl::send`, one event at a time, and take X keycodes, not keysyms. Check
 * `connected` first: a failed connection leaves `root` at 0.
 */
#include "XTestKeyboard.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

namespace scrivla::test {

QString testXDisplay()
{
    return qEnvironmentVariable("SCRIVLA_TEST_X_DISPLAY");
}

struct XTestKeyboard::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    void send(quint8 type, quint32 keycode)
    {
        xcb_test_fake_input(connection, type, quint8(keycode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The reply itself is not needed. Waiting for it flushes the key event and makes sure the
        // server has processed it before the next one.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

XTestKeyboard::XTestKeyboard(const QString& display) : m_impl(std::make_unique<Impl>())
{
    m_impl->connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!xcb_connection_has_error(m_impl->connection))
        m_impl->root = xcb_setup_roots_iterator(xcb_get_setup(m_impl->connection)).data->root;
}

XTestKeyboard::~XTestKeyboard()
{
    // `xcb_connect` returns an object even when it fails, so this is needed in both cases.
    xcb_disconnect(m_impl->connection);
}

bool XTestKeyboard::connected() const
{
    return !xcb_connection_has_error(m_impl->connection);
}

void XTestKeyboard::press(quint32 xKeyCode)
{
    m_impl->send(XCB_KEY_PRESS, xKeyCode);
}

void XTestKeyboard::release(quint32 xKeyCode)
{
    m_impl->send(XCB_KEY_RELEASE, xKeyCode);
}

void XTestKeyboard::chord(std::initializer_list<quint32> xKeyCodes)
{
    for (const quint32 code : xKeyCodes)
        press(code);
    const std::vector<quint32> codes(xKeyCodes);
    // Last key first: 37, 54 is released as 54, 37, so the modifier outlasts the key.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        release(*it);
}

bool XTestKeyboard::numLockOn()
{
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(m_impl->connection, xcb_query_pointer(m_impl->connection, m_impl->root), nullptr);
    // Num Lock's modifier is Mod2 in the server's default keymap.
    const bool on = pointer && (pointer->mask & XCB_MOD_MASK_2);
    std::free(pointer);
    return on;
}

} // namespace scrivla::test
