#include "XcbClipboardReader.h"

#include "Platform/X11/XcbConnection.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

namespace scrivla::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray bytes;
};

// What an owner made of one conversion.
struct Answer {
    // It said it has no data for the target.
    bool refused = false;
    PropertyValue value;
};

// One type of the item and the target it is converted from.
struct Conversion {
    QString type;
    xcb_atom_t target = XCB_ATOM_NONE;
    // STRING and TEXT are Latin-1; the item holds text as UTF-8.
    bool latin1 = false;
};

// Latin-1 `bytes` as UTF-8, widened in place to `size` bytes (one more for
// every byte above ASCII).
void latin1ToUtf8(QByteArray& bytes, qsizetype size)
{
    qsizetype from = bytes.size();
    bytes.resize(size);
    char* data = bytes.data();
    for (qsizetype to = size; from > 0;) {
        const auto byte = static_cast<unsigned char>(data[--from]);
        if (byte < 0x80) {
            data[--to] = char(byte);
        } else {
            data[--to] = char(0x80 | (byte & 0x3f));
            data[--to] = char(0xc0 | (byte >> 6));
        }
    }
}

} // namespace

struct XcbClipboardReader::Impl {
    // The reads' connection: only the reading thread uses it and takes its
    // events.
    xcb_connection_t* connection = nullptr;
    // Where reads wait for the owner, one at a time.
    QThreadPool readers;
    // Questions about the owner, from the main thread and the reading one. A
    // connection of their own: a reply read from the reads' connection could
    // take the events a read waits for off the socket while it sleeps in poll.
    xcb_connection_t* questions = nullptr;
    Bounds bounds;
    // Set when the reader goes away: a read under way ends at once instead
    // of waiting out a slow owner. `wake` interrupts its poll.
    std::atomic<bool> stopping{false};
    int wake = -1;
    // The resource ids of Qt's own connection: base, and the mask of the
    // bits a client chooses.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> program;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    // The targets Qt reads as "text/plain", in the order it prefers them.
    std::array<xcb_atom_t, 4> text{};
    // Targets about the selection or with side effects, not content.
    std::array<xcb_atom_t, 7> protocol{};
    // The atoms named so far; one the server could not name is asked again,
    // since it may be made later.
    QHash<xcb_atom_t, QString> names;
    // The event XFixes reports a new owner of a selection with; absent
    // without XFixes.
    std::optional<std::uint8_t> ownerEvent;
    // Of the read under way (only the reading thread): its window, and
    // whether a copy was made since it began.
    xcb_window_t reading = XCB_WINDOW_NONE;
    bool newCopy = false;

    bool connected() const
    {
        return connection && !xcb_connection_has_error(connection) && questions
               && !xcb_connection_has_error(questions);
    }

    void connect(const QString& displayName)
    {
        connection = connectToDisplay(displayName);
        if (!connection)
            return;
        questions = connectToDisplay(displayName);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        clipboard = internAtom(connection, "CLIPBOARD");
        targets = internAtom(connection, "TARGETS");
        incr = internAtom(connection, "INCR");
        property = internAtom(connection, "SCRIVLA_CLIPBOARD");
        text = {internAtom(connection, "UTF8_STRING"), XCB_ATOM_STRING, internAtom(connection, "TEXT"),
                internAtom(connection, "text/plain")};
        protocol = {targets,
                    internAtom(connection, "MULTIPLE"),
                    internAtom(connection, "TIMESTAMP"),
                    internAtom(connection, "SAVE_TARGETS"),
                    internAtom(connection, "DELETE"),
                    internAtom(connection, "INSERT_SELECTION"),
                    internAtom(connection, "INSERT_PROPERTY")};
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            const XcbPointer<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                nullptr));
            if (version && version->major_version >= 1)
                ownerEvent = std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        }
    }

    // The next event that has arrived, once it is noted whether it tells of
    // a new copy during the read.
    XcbPointer<xcb_generic_event_t> nextEvent()
    {
        XcbPointer<xcb_generic_event_t> event(xcb_poll_for_event(connection));
        if (event && ownerEvent && (event->response_type & ~0x80) == *ownerEvent) {
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
            newCopy = newCopy || (notify->window == reading && notify->selection == clipboard);
        }
        return event;
    }

    // The next event of `responseType` that `match` accepts, before
    // `deadline` and before a new copy; every other event is dropped.
    template <typename Event, typename Match>
    XcbPointer<Event> waitFor(std::uint8_t responseType, Match match, SteadyClock::time_point deadline)
    {
        for (;;) {
            while (XcbPointer<xcb_generic_event_t> event = nextEvent()) {
                if (!newCopy && (event->response_type & ~0x80) == responseType
                    && match(*reinterpret_cast<const Event*>(event.get())))
                    return XcbPointer<Event>(reinterpret_cast<Event*>(event.release()));
            }
            if (newCopy || !connected() || stopping.load())
                return nullptr;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0)
                return nullptr;
            std::array<pollfd, 2> descriptors{{{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake, POLLIN, 0}}};
            ::poll(descriptors.data(), wake >= 0 ? 2 : 1, int(left.count()));
        }
    }

    // Reads the property and deletes it, which also asks an owner sending
    // pieces for the next one.
    std::optional<PropertyValue> takeProperty(xcb_window_t window, xcb_atom_t name)
    {
        XcbPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 1, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             std::numeric_limits<std::uint32_t>::max() / 4),
            nullptr));
        xcb_flush(connection);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        return PropertyValue{reply->type, reply->format,
                             QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                        xcb_get_property_value_length(reply.get()))};
    }

    // The owner's answer for `target`, sent to `requestor`, while the owner
    // is never silent longer than its bounds, the read has not reached `end`
    // and no new copy was made, and `held` bytes with this answer stay
    // within the read's cap. Absent when one of these fails.
    std::optional<Answer> convert(xcb_window_t requestor, xcb_atom_t target, SteadyClock::time_point end,
                                  qint64 held)
    {
        const auto quietUntil = [end](std::chrono::milliseconds silence) {
            return std::min(SteadyClock::now() + silence, end);
        };
        xcb_convert_selection(connection, requestor, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        const auto notify = waitFor<xcb_selection_notify_event_t>(
            XCB_SELECTION_NOTIFY,
            [&](const xcb_selection_notify_event_t& event) {
                return event.requestor == requestor && event.selection == clipboard && event.target == target;
            },
            quietUntil(bounds.answer));
        if (!notify)
            return std::nullopt;
        if (notify->property == XCB_ATOM_NONE)
            return Answer{true, {}};
        const xcb_atom_t answered = notify->property;
        std::optional<PropertyValue> value = takeProperty(requestor, answered);
        if (!value || held + value->bytes.size() > bounds.bytes)
            return std::nullopt;
        if (value->type != incr)
            return Answer{false, std::move(*value)};
        // Pieces follow, each after the previous one was deleted; an empty
        // piece ends the data. Each piece is news from the owner.
        PropertyValue whole;
        for (;;) {
            const auto changed = waitFor<xcb_property_notify_event_t>(
                XCB_PROPERTY_NOTIFY,
                [&](const xcb_property_notify_event_t& event) {
                    return event.window == requestor && event.atom == answered
                           && event.state == XCB_PROPERTY_NEW_VALUE;
                },
                quietUntil(bounds.piece));
            if (!changed)
                return std::nullopt;
            std::optional<PropertyValue> piece = takeProperty(requestor, answered);
            if (!piece)
                return std::nullopt;
            if (piece->bytes.isEmpty())
                return Answer{false, std::move(whole)};
            if (held + whole.bytes.size() + piece->bytes.size() > bounds.bytes)
                return std::nullopt;
            whole.type = piece->type;
            whole.format = piece->format;
            whole.bytes += piece->bytes;
        }
    }

    // The names of `atoms` not yet known, asked in one batch.
    void learnNames(std::span<const xcb_atom_t> atoms)
    {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
        for (const xcb_atom_t atom : atoms)
            if (atom != XCB_ATOM_NONE && !names.contains(atom)
                && std::ranges::none_of(asked, [atom](const auto& entry) { return entry.first == atom; }))
                asked.emplace_back(atom, xcb_get_atom_name(connection, atom));
        for (const auto& [atom, cookie] : asked) {
            const XcbPointer<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookie, nullptr));
            if (reply)
                names.insert(atom, QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                                       xcb_get_atom_name_name_length(reply.get())));
        }
    }

    // The item's types in the order the owner offers them, each once, with
    // the target each is read from.
    std::vector<Conversion> plan(std::span<const xcb_atom_t> offered)
    {
        learnNames(offered);
        const auto isText = [this](xcb_atom_t atom) { return std::ranges::find(text, atom) != text.end(); };
        std::vector<Conversion> plan;
        for (const xcb_atom_t atom : offered) {
            if (atom == XCB_ATOM_NONE || std::ranges::find(protocol, atom) != protocol.end())
                continue;
            const QString type = isText(atom) ? QStringLiteral("text/plain") : names.value(atom);
            // An atom the server cannot name names no type.
            if (type.isEmpty() || std::ranges::find(plan, type, &Conversion::type) != plan.end())
                continue;
            plan.push_back({type, atom});
        }
        const auto plain = std::ranges::find(plan, QStringLiteral("text/plain"), &Conversion::type);
        if (plain != plan.end()) {
            const xcb_atom_t best = *std::ranges::find_if(
                text, [&offered](xcb_atom_t atom) { return std::ranges::find(offered, atom) != offered.end(); });
            *plain = {plain->type, best, best == text[1] || best == text[2]};
        }
        return plan;
    }

    ClipboardOwner owner()
    {
        if (!connected() || clipboard == XCB_ATOM_NONE)
            return {};
        const XcbPointer<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(questions, xcb_get_selection_owner(questions, clipboard), nullptr));
        if (!reply)
            return {};
        const xcb_window_t window = reply->owner;
        if (window == XCB_WINDOW_NONE)
            return {ClipboardOwner::Kind::nobody, 0};
        if (program && (window & ~program->second) == program->first)
            return {ClipboardOwner::Kind::thisProgram, window};
        return {ClipboardOwner::Kind::anotherProgram, window};
    }

    // Whether the selection still belongs to the window of `owner` and no
    // copy was made since the read began: the owner events sent before the
    // answer to a question asked now have arrived with it.
    bool unchangedSinceReadBegan(const ClipboardOwner& owner)
    {
        const XcbPointer<xcb_get_selection_owner_reply_t> now(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        while (nextEvent()) {
        }
        return now && now->owner == owner.id && !newCopy;
    }

    // Waits for the owner: runs on the reading thread.
    std::optional<PasteboardItem> read(const ClipboardOwner& owner)
    {
        if (!ownerEvent)
            return std::nullopt;
        const auto end = SteadyClock::now() + bounds.total;
        // A window of this read's own: an owner's late answer to an earlier
        // read goes to that read's window, which is gone by then, and is
        // never taken for an answer here.
        const xcb_window_t requestor = createHiddenWindow(connection);
        if (requestor == XCB_WINDOW_NONE)
            return std::nullopt;
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &events);
        struct Destroy {
            xcb_connection_t* connection;
            xcb_window_t window;
            ~Destroy()
            {
                xcb_destroy_window(connection, window);
                xcb_flush(connection);
            }
        } destroy{connection, requestor};
        // Every copy from here on is told: the content is converted after it.
        reading = requestor;
        newCopy = false;
        xcb_xfixes_select_selection_input(connection, requestor, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);

        const std::optional<Answer> offered = convert(requestor, targets, end, 0);
        if (!offered || offered->refused || offered->value.format != 32)
            return std::nullopt;
        const QByteArray& list = offered->value.bytes;
        const std::span<const xcb_atom_t> atoms(reinterpret_cast<const xcb_atom_t*>(list.constData()),
                                                std::size_t(list.size()) / sizeof(xcb_atom_t));
        PasteboardItem item;
        qint64 held = 0;
        for (const Conversion& conversion : plan(atoms)) {
            std::optional<Answer> answer = convert(requestor, conversion.target, end, held);
            if (!answer)
                return std::nullopt;
            if (answer->refused)
                continue;
            QByteArray bytes = std::move(answer->value.bytes);
            if (conversion.type == u"text/plain") {
                // Qt drops the terminating NUL some owners send with text.
                if (bytes.endsWith('\0'))
                    bytes.chop(1);
                // The cap holds for the text as the item keeps it.
                if (conversion.latin1) {
                    const qsizetype utf8Size =
                        bytes.size() + std::ranges::count_if(bytes, [](char byte) { return byte & 0x80; });
                    if (held + utf8Size > bounds.bytes)
                        return std::nullopt;
                    latin1ToUtf8(bytes, utf8Size);
                }
            }
            held += bytes.size();
            item.entries.push_back({conversion.type, std::move(bytes)});
        }
        // A new copy while the content was read makes the item a mixture.
        if (!unchangedSinceReadBegan(owner))
            return std::nullopt;
        return item;
    }
};

XcbClipboardReader::XcbClipboardReader(const QString& displayName, Bounds bounds, ProgramWindows programWindows)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->bounds = bounds;
    m_impl->readers.setMaxThreadCount(1);
    m_impl->connect(displayName);
    if (programWindows == ProgramWindows::application && qGuiApp)
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
            const xcb_setup_t* setup = xcb_get_setup(x11->connection());
            m_impl->program = {setup->resource_id_base, setup->resource_id_mask};
        }
}

XcbClipboardReader::~XcbClipboardReader()
{
    // A read under way uses the connections: end it, then wait for it.
    m_impl->stopping.store(true);
    if (m_impl->wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_impl->wake, &one, sizeof one);
    }
    m_impl->readers.waitForDone();
    if (m_impl->wake >= 0)
        ::close(m_impl->wake);
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
    if (m_impl->questions)
        xcb_disconnect(m_impl->questions);
}

ClipboardOwner XcbClipboardReader::owner()
{
    return m_impl->owner();
}

QCoro::Task<std::optional<PasteboardItem>> XcbClipboardReader::read(ClipboardOwner owner)
{
    if (!m_impl->connected() || owner.kind != ClipboardOwner::Kind::anotherProgram)
        co_return std::nullopt;
    auto reading = std::make_shared<QPromise<std::optional<PasteboardItem>>>();
    QFuture<std::optional<PasteboardItem>> read = reading->future();
    reading->start();
    m_impl->readers.start([impl = m_impl.get(), owner, reading] {
        reading->addResult(impl->read(owner));
        reading->finish();
    });
    // Nothing of the reader is touched once the read is done: it may be gone.
    co_return co_await read;
}

} // namespace scrivla::platform
