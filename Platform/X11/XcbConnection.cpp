/*
 * Small helpers around xcb for a private connection: open it, give it a window, look up atoms. The
 * latter two expect a connection that connectToDisplay() returned non-null.
 */
#include "XcbConnection.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace scrivla::platform {

xcb_connection_t* connectToDisplay(const QString& displayName)
{
    // Without a display name xcb would fail anyway; asking costs a timeout.
    if (displayName.isEmpty() && !std::getenv("DISPLAY"))
        return nullptr;
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for,
    // and the failed object still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_window_t createHiddenWindow(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return XCB_WINDOW_NONE;
    const xcb_window_t window = xcb_generate_id(connection);
    // Only queued here; it goes out with the next flush or when a reply is awaited.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    return window;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create an atom that does not exist yet. This waits for a full round
    // trip.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace scrivla::platform
