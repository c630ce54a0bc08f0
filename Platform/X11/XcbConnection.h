#pragma once

#include <QString>

#include <xcb/xcb.h>

namespace scrivla::platform {

// A connection of our own to the X server named `displayName` (empty: the
// one in DISPLAY), or nullptr when there is none or it fails. Close it with
// xcb_disconnect.
xcb_connection_t* connectToDisplay(const QString& displayName);

// A 1×1 input-only window on the first screen, never mapped: an address for
// selection traffic. XCB_WINDOW_NONE when the server names no screen.
xcb_window_t createHiddenWindow(xcb_connection_t* connection);

// The atom of `name`, or XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

} // namespace scrivla::platform
