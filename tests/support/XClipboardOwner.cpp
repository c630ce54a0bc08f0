#include "XClipboardOwner.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace scrivla::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct OfferedTarget {
    xcb_atom_t atom = XCB_ATOM_NONE;
    QByteArray data;
};

} // namespace

XClipboardOwner::Shape XClipboardOwner::qtText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const QByteArray latin1 = text.toLatin1();
    return Shape{{{"TARGETS", {}},
                  {"MULTIPLE", {}},
                  {"TIMESTAMP", {}},
                  {"SAVE_TARGETS", {}},
                  {"text/plain", utf8},
                  {"UTF8_STRING", utf8},
                  {"STRING", latin1},
                  {"TEXT", latin1}}};
}

XClipboardOwner::Shape XClipboardOwner::gtkTextAndImage(const QString& text, const QByteArray& png)
{
    const QByteArray utf8 = text.toUtf8();
    const QByteArray latin1 = text.toLatin1();
    return Shape{{{"TIMESTAMP", {}},
                  {"TARGETS", {}},
                  {"MULTIPLE", {}},
                  {"UTF8_STRING", utf8},
                  {"COMPOUND_TEXT", latin1},
                  {"TEXT", latin1},
                  {"STRING", latin1},
                  {"text/plain;charset=utf-8", utf8},
                  {"text/plain", utf8},
                  {"image/png", png}}};
}

struct XClipboardOwner::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t timestamp = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    bool owns = false;
    std::atomic<bool> stop = false;
    std::atomic<int> answered = 0;
    std::thread answering;

    mutable std::mutex mutex;
    Shape shape;
    std::vector<OfferedTarget> offered;

    // Requests waiting for their answer's time; only the answering thread
    // touches these.
    struct Pending {
        xcb_selection_request_event_t request;
        SteadyClock::time_point due;
    };
    std::deque<Pending> pending;
    bool first = true;
    // Data sent in pieces: the next piece goes when the requestor has
    // deleted the previous one.
    struct Transfer {
        xcb_window_t window;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray data;
        qsizetype sent = 0;
    };
    std::vector<Transfer> transfers;

    void setShape(Shape next)
    {
        std::vector<OfferedTarget> atoms;
        for (const Target& target : next.targets)
            atoms.push_back({platform::internAtom(connection, target.name.constData()), target.data});
        const std::lock_guard lock(mutex);
        shape = std::move(next);
        offered = std::move(atoms);
    }

    void queue(const xcb_selection_request_event_t& request)
    {
        const std::lock_guard lock(mutex);
        if (shape.answers == Answers::nothing)
            return;
        const auto wait = shape.delay + (first ? shape.firstDelay : std::chrono::milliseconds(0));
        first = false;
        pending.push_back({request, SteadyClock::now() + wait});
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        const std::lock_guard lock(mutex);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_ATOM_NONE;
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        const auto found = std::ranges::find(offered, request.target, &OfferedTarget::atom);
        if (request.target == targets) {
            std::vector<xcb_atom_t> list;
            for (const OfferedTarget& target : offered)
                list.push_back(target.atom);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(list.size()), list.data());
            notify.property = property;
        } else if (shape.answers == Answers::targetsOnly) {
            return;
        } else if (request.target == timestamp) {
            const std::uint32_t time = 0;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                                32, 1, &time);
            notify.property = property;
        } else if (found != offered.end() && !found->data.isNull()) {
            if (found->data.size() > pieceSize) {
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
                const std::uint32_t size = std::uint32_t(found->data.size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1,
                                    &size);
                transfers.push_back({request.requestor, property, request.target, found->data});
            } else {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                    8, std::uint32_t(found->data.size()), found->data.constData());
            }
            notify.property = property;
        }
        // Counted before it is sent, so a requestor that has its answer sees
        // it counted.
        ++answered;
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection);
    }

    void sendNextPiece(const xcb_property_notify_event_t& event)
    {
        const auto transfer = std::ranges::find_if(transfers, [&event](const Transfer& candidate) {
            return candidate.window == event.window && candidate.property == event.atom;
        });
        if (transfer == transfers.end())
            return;
        const QByteArray piece = transfer->data.mid(transfer->sent, pieceSize);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer->window, transfer->property, transfer->type,
                            8, std::uint32_t(piece.size()), piece.constData());
        xcb_flush(connection);
        transfer->sent += piece.size();
        // The empty piece just sent ends the data.
        if (piece.isEmpty())
            transfers.erase(transfer);
    }

    void run()
    {
        while (!stop) {
            auto wait = std::chrono::milliseconds(20);
            if (!pending.empty())
                wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - SteadyClock::now()),
                                  std::chrono::milliseconds(0), wait);
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(wait.count()));
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const auto type = event->response_type & ~0x80;
                if (type == XCB_SELECTION_REQUEST)
                    queue(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
                else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    if (notify->state == XCB_PROPERTY_DELETE)
                        sendNextPiece(*notify);
                }
                // Errors (answers to a requestor that is gone) are dropped.
                std::free(event);
            }
            while (!pending.empty() && pending.front().due <= SteadyClock::now()) {
                const xcb_selection_request_event_t request = pending.front().request;
                pending.pop_front();
                answer(request);
            }
        }
    }
};

XClipboardOwner::XClipboardOwner(const QString& display, Shape shape) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.connection = platform::connectToDisplay(display);
    if (!impl.connection)
        return;
    impl.window = platform::createHiddenWindow(impl.connection);
    impl.clipboard = platform::internAtom(impl.connection, "CLIPBOARD");
    impl.targets = platform::internAtom(impl.connection, "TARGETS");
    impl.timestamp = platform::internAtom(impl.connection, "TIMESTAMP");
    impl.incr = platform::internAtom(impl.connection, "INCR");
    impl.setShape(std::move(shape));
    xcb_set_selection_owner(impl.connection, impl.window, impl.clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        impl.connection, xcb_get_selection_owner(impl.connection, impl.clipboard), nullptr);
    impl.owns = owner && owner->owner == impl.window;
    std::free(owner);
    impl.answering = std::thread([&impl] { impl.run(); });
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

void XClipboardOwner::reshape(Shape shape)
{
    m_impl->setShape(std::move(shape));
}

int XClipboardOwner::answered() const
{
    return m_impl->answered;
}

} // namespace scrivla::test
