/*
 * Finds out whether the program that owns the CLIPBOARD selection is alive and how many data
 * formats it offers. The constructor opens a private connection with a hidden window, and each
 * probe first asks the server who the owner is, then asks that owner for its TARGETS list and
 * waits for the notification. Only after an answer that names a property is the list read back
 * from the window and counted. When the connection could not be made or has failed, a probe ends
 * early with a default answer.
 */
#include "XcbSelectionProbe.h"

#include "Platform/X11/XcbConnection.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace scrivla::platform {

struct XcbSelectionProbe::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    // The property on our own window into which the owner writes its list of targets.
    xcb_atom_t property = XCB_ATOM_NONE;
    // Targets every owner offers about the selection itself, not its data.
    std::array<xcb_atom_t, 4> meta{};
    // The limit for one whole answer, not for each event that arrives meanwhile.
    std::chrono::milliseconds wait{};

    bool connected() const { return connection && !xcb_connection_has_error(connection); }

    // A failure here leaves the connection null, which `connected` reports as unusable, so no
    // caller needs a separate error path.
    void connect(const QString& displayName)
    {
        connection = connectToDisplay(displayName);
        if (!connection)
            return;
        window = createHiddenWindow(connection);
        if (window == XCB_WINDOW_NONE) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        clipboard = internAtom(connection, "CLIPBOARD");
        targets = internAtom(connection, "TARGETS");
        property = internAtom(connection, "SCRIVLA_CLIPBOARD_PROBE");
        meta = {targets, internAtom(connection, "MULTIPLE"), internAtom(connection, "TIMESTAMP"),
                internAtom(connection, "SAVE_TARGETS")};
        xcb_flush(connection);
    }

    // The owner's SelectionNotify for our TARGETS request, within the wait.
    std::optional<xcb_atom_t> awaitAnswer()
    {
        // One fixed deadline keeps unrelated events from extending the wait: with 500 ms, an event
        // after 300 ms leaves 200.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // The queue is drained before sleeping, because events xcb has already read from the
            // socket no longer make the descriptor readable.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                std::optional<xcb_atom_t> answered;
                // The owner delivers this event with SendEvent, which sets the top bit of the
                // type: 159 without 0x80 is 31, SelectionNotify.
                if ((event->response_type & ~0x80) == XCB_SELECTION_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                    if (notify->requestor == window && notify->selection == clipboard && notify->target == targets)
                        answered = notify->property;
                }
                std::free(event);
                if (answered)
                    return answered;
            }
            if (!connected())
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The remainder is cut to whole milliseconds, so less than one millisecond counts as
            // time run out.
            if (left.count() <= 0)
                return std::nullopt;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(left.count()));
        }
    }

    // Reading with the delete flag removes the property, so the next probe does not find an old
    // list. A list of TARGETS, TIMESTAMP, UTF8_STRING and STRING counts as 2, since the first two
    // are in `meta`. A missing reply or another format counts as 0.
    int offeredTargets()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, window, property, XCB_ATOM_ATOM, 0, 4096), nullptr);
        int count = 0;
        if (reply && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < length; ++i)
                if (std::find(meta.begin(), meta.end(), atoms[i]) == meta.end())
                    ++count;
        }
        std::free(reply);
        return count;
    }
};

XcbSelectionProbe::XcbSelectionProbe(const QString& displayName, std::chrono::milliseconds wait)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->wait = wait;
    m_impl->connect(displayName);
}

XcbSelectionProbe::~XcbSelectionProbe()
{
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

ClipboardOwner XcbSelectionProbe::probe()
{
    Impl& impl = *m_impl;
    if (!impl.connected() || impl.clipboard == XCB_ATOM_NONE)
        return {};
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(impl.connection, xcb_get_selection_owner(impl.connection, impl.clipboard),
                                      nullptr);
    const xcb_window_t ownerWindow = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    // A lost connection also yields no owner, so it is ruled out before the absence of an owner is
    // believed.
    if (!impl.connected())
        return {};
    if (ownerWindow == XCB_WINDOW_NONE)
        return {ClipboardOwner::State::none, 0};
    xcb_convert_selection(impl.connection, impl.window, impl.clipboard, impl.targets, impl.property,
                          XCB_CURRENT_TIME);
    // xcb buffers requests; unflushed, this one would not reach the owner and the wait would run
    // out.
    xcb_flush(impl.connection);
    const std::optional<xcb_atom_t> answer = impl.awaitAnswer();
    if (!answer)
        return {ClipboardOwner::State::silent, 0};
    // An owner that refuses the list of targets still answers.
    if (*answer == XCB_ATOM_NONE)
        return {ClipboardOwner::State::answers, 0};
    return {ClipboardOwner::State::answers, impl.offeredTargets()};
}

} // namespace scrivla::platform
