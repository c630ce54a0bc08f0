#include "XClipboardOwner.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace scrivla::test {

struct XClipboardOwner::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    bool owns = false;
    std::atomic<bool> stop = false;
    std::thread answering;

    void answer(const std::array<xcb_atom_t, 3>& offered, xcb_atom_t targets)
    {
        while (!stop) {
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST) {
                    const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                    xcb_selection_notify_event_t notify{};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.time = request->time;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.property = XCB_ATOM_NONE;
                    if (request->target == targets) {
                        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                                            request->property, XCB_ATOM_ATOM, 32, offered.size(), offered.data());
                        notify.property = request->property;
                    }
                    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&notify));
                    xcb_flush(connection);
                }
                std::free(event);
            }
        }
    }
};

XClipboardOwner::XClipboardOwner(const QString& display, Mode mode) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.connection = platform::connectToDisplay(display);
    if (!impl.connection)
        return;
    impl.window = platform::createHiddenWindow(impl.connection);
    impl.clipboard = platform::internAtom(impl.connection, "CLIPBOARD");
    const xcb_atom_t targets = platform::internAtom(impl.connection, "TARGETS");
    const std::array<xcb_atom_t, 3> offered{targets, platform::internAtom(impl.connection, "TIMESTAMP"),
                                            platform::internAtom(impl.connection, "UTF8_STRING")};
    xcb_set_selection_owner(impl.connection, impl.window, impl.clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        impl.connection, xcb_get_selection_owner(impl.connection, impl.clipboard), nullptr);
    impl.owns = owner && owner->owner == impl.window;
    std::free(owner);
    // A silent owner reads nothing: requests wait on the server for ever.
    if (mode == Mode::answering)
        impl.answering = std::thread([&impl, offered, targets] { impl.answer(offered, targets); });
}

XClipboardOwner::~XClipboardOwner()
{
    m_impl->stop = true;
    if (m_impl->answering.joinable())
        m_impl->answering.join();
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

bool XClipboardOwner::owns() const
{
    return m_impl->owns;
}

} // namespace scrivla::test
