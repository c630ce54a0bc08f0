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
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace scrivla::platform
