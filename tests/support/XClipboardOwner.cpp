/*
 * Plays a clipboard owner over a raw xcb connection, answering as a `Shape` describes. The
 * constructor connects, takes the selection and starts one thread in `Impl::run`. That thread
 * polls the connection, queues each request with a due time, answers it when due, and sends large
 * data piece by piece as the requestor deletes the previous piece. The mutex guards the shape, the
 * offered atoms, the hook and the sent data, which the test's thread also uses; the queue and the
 * transfers belong to the answering thread alone.
 */
#include "XClipboardOwner.h"

#include "Platform/X11/XcbConnection.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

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

// A target with its atom worked out beforehand: requests name targets by number, so `answer` can
// match one without asking the server.
struct OfferedTarget {
    xcb_atom_t atom = XCB_ATOM_NONE;
    XClipboardOwner::Target target;
};

// `image` written in `format` (a Qt image format name).
QByteArray encoded(const QImage& image, const QByteArray& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// The target `name` of an image owner: `image` in `format`, or a refusal.
XClipboardOwner::Target imageTarget(const QByteArray& name, const QImage& image, const QByteArray& format,
                                    XClipboardOwner::Encoding encoding, bool refused = false)
{
    // Captures by value, because with `whenAsked` this runs later on the answering thread, when
    // the caller's arguments may be gone.
    const auto encode = [image, format, refused]() -> std::optional<QByteArray> {
        if (refused)
            return std::nullopt;
        QByteArray bytes = encoded(image, format);
        // A program that cannot write a format it listed sends nothing for
        // it, not a refusal.
        return bytes.isNull() ? QByteArray("", 0) : bytes;
    };
    if (encoding == XClipboardOwner::Encoding::whenAsked)
        return {name, {}, encode};
    // A refusal turns into a null array here, which `dataOf` reads as a refusal again. A format
    // that could not be written stays empty but not null, so it is answered with zero bytes.
    return {name, encode().value_or(QByteArray())};
}

} // namespace

// The protocol targets carry null data. `answer` deals with TARGETS and TIMESTAMP before it looks
// at data, so only MULTIPLE and SAVE_TARGETS end up refused. Characters outside Latin-1 survive
// only in the UTF-8 targets.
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

XClipboardOwner::Shape XClipboardOwner::qtImage(const QImage& image, Encoding encoding)
{
    Shape shape{{{"TARGETS", {}}, {"MULTIPLE", {}}, {"TIMESTAMP", {}}, {"SAVE_TARGETS", {}}}};
    shape.targets.push_back(imageTarget("application/x-qt-image", image, "png", encoding));
    // Qt offers "image/<format>" for every format it writes, PNG first, with
    // the X pixmap (as PPM) after PPM and the X bitmap (with no data) after
    // PBM.
    QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    // Moves PNG to the front without listing it twice: bmp, jpeg, png becomes png, bmp, jpeg.
    formats.removeAll("png");
    formats.prepend("png");
    for (const QByteArray& format : formats) {
        shape.targets.push_back(imageTarget("image/" + format, image, format, encoding));
        if (format == "ppm")
            shape.targets.push_back(imageTarget("PIXMAP", image, format, encoding));
        if (format == "pbm")
            shape.targets.push_back({"BITMAP", QByteArray("", 0), {}});
    }
    return shape;
}

XClipboardOwner::Shape XClipboardOwner::gtkImage(const QImage& image, Encoding encoding)
{
    // GTK's icon writer takes images of at most 256 px a side.
    const bool iconRefused = image.width() > 256 || image.height() > 256;
    // One side over the limit is enough: 256 x 256 is written as an icon, 257 x 10 is refused. The
    // icon targets are listed in both cases, so a requestor can meet a listed target that gets no
    // data.
    Shape shape{{{"TIMESTAMP", {}}, {"TARGETS", {}}, {"MULTIPLE", {}}, {"SAVE_TARGETS", {}}}};
    shape.targets.push_back(imageTarget("image/png", image, "png", encoding));
    for (const char* bmp : {"image/bmp", "image/x-bmp", "image/x-MS-bmp"})
        shape.targets.push_back(imageTarget(bmp, image, "bmp", encoding));
    for (const char* icon : {"image/x-icon", "image/x-ico", "image/x-win-bitmap", "image/vnd.microsoft.icon",
                             "application/ico", "image/ico", "image/icon", "text/ico"})
        shape.targets.push_back(imageTarget(icon, image, "ico", encoding, iconRefused));
    shape.targets.push_back(imageTarget("image/jpeg", image, "jpeg", encoding));
    return shape;
}

QImage XClipboardOwner::screenshot(int width, int height)
{
    // The new image's pixels are uninitialised until the gradient fills all of them. Drawing the
    // text further down needs a running QGuiApplication.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(32, 74, 135));
    sky.setColorAt(0.6, QColor(233, 185, 110));
    sky.setColorAt(1, QColor(78, 154, 6));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int window = 0; window < 4; ++window) {
        // For 1920 x 1080 each window is 960 x 540. Window 0 starts at (192, 135) and window 3 at
        // (1152, 495), so the last one runs past the right edge and is clipped.
        const QRect frame(width / 10 + window * width / 6, height / 8 + window * height / 9, width / 2, height / 2);
        painter.fillRect(frame, QColor(246, 245, 244));
        // Lowers the bottom edge's offset so that a bar 28 px high is left, whatever the frame's
        // height.
        painter.fillRect(frame.adjusted(0, 0, 0, -frame.height() + 28), QColor(222, 221, 218));
        painter.setPen(QColor(46, 52, 54));
        for (int line = 0; line * 18 + 48 < frame.height(); ++line)
            painter.drawText(frame.left() + 12, frame.top() + 48 + line * 18,
                             QStringLiteral("Line %1 of window %2: quarterly figures, drafts and notes").arg(line).arg(window));
    }
    return image;
}

struct XClipboardOwner::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    // Made for a copy from another window.
    xcb_window_t other = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t timestamp = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    bool owns = false;
    std::atomic<bool> stop = false;
    // Atomic, so that `answered` need not wait for the mutex, which `answer` holds while it
    // encodes an image.
    std::atomic<int> answered = 0;
    std::map<QByteArray, QByteArray> sent;
    std::thread answering;

    mutable std::mutex mutex;
    Shape shape;
    std::function<void()> asked;
    std::vector<OfferedTarget> offered;

    // Requests waiting for their answer's time; only the answering thread
    // touches these.
    struct Pending {
        xcb_selection_request_event_t request;
        SteadyClock::time_point due;
    };
    // Kept in order of arrival, and only the front's due time is looked at: a request behind a
    // delayed one waits for it even if its own time has come.
    std::deque<Pending> pending;
    bool first = true;
    // Data sent in pieces: the next piece goes when the requestor has
    // deleted the previous one.
    struct Transfer {
        xcb_window_t window;
        xcb_atom_t property;
        xcb_atom_t type;
        // A copy of its own, so a `reshape` during the transfer does not change the data being
        // sent.
        QByteArray data;
        qsizetype sent = 0;
        // When the next piece goes, once the requestor has asked for it.
        std::optional<SteadyClock::time_point> due = {};
    };
    std::vector<Transfer> transfers;

    void setShape(Shape next)
    {
        // The atoms are collected before the mutex is taken, so the answering thread is not held
        // up by them. Shape and atoms are then swapped together, so that `answer` cannot pair a
        // new shape with old atoms.
        std::vector<OfferedTarget> atoms;
        for (const Target& target : next.targets)
            atoms.push_back({target.atom ? xcb_atom_t(target.atom) : platform::internAtom(connection, target.name.constData()),
                             target});
        const std::lock_guard lock(mutex);
        shape = std::move(next);
        offered = std::move(atoms);
    }

    void queue(const xcb_selection_request_event_t& request)
    {
        // The hook is copied under the mutex but called without it, so it may itself call
        // `reshape`, `sent` or `whenAsked` without a deadlock.
        const std::function<void()> hook = [this] {
            const std::lock_guard lock(mutex);
            return asked;
        }();
        if (hook)
            hook();
        const std::lock_guard lock(mutex);
        // Read after the hook has run, so a `reshape` made by the hook already applies to this
        // request. A request dropped here does not use up `firstDelay`.
        if (shape.answers == Answers::nothing)
            return;
        // With a delay of 50 ms and a first delay of 200 ms, the first queued request waits 250 ms
        // and later ones 50 ms.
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
        // None tells the requestor it is refused. It stays so unless a branch below has stored
        // something in the property.
        notify.property = XCB_ATOM_NONE;
        // Older clients may leave the property out; the target's atom then serves as the
        // property's name.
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
            // Leaves without a notify event and without counting an answer, so the requestor goes
            // on waiting.
            return;
        } else if (request.target == timestamp) {
            const std::uint32_t time = 0;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                                32, 1, &time);
            notify.property = property;
        } else if (const std::optional<QByteArray> data = found == offered.end() ? std::nullopt : dataOf(found->target)) {
            // 65536 bytes still go in one property; 65537 start a transfer in pieces, announced by
            // an INCR property that holds the total size.
            if (data->size() > pieceSize) {
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // The server reports property changes on the requestor's window only once they are
                // selected. This comes before the INCR property is written, so that its deletion,
                // which asks for the first piece, cannot be missed.
                xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
                const std::uint32_t size = std::uint32_t(data->size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1,
                                    &size);
                transfers.push_back({request.requestor, property, request.target, *data});
            } else {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                    8, std::uint32_t(data->size()), data->constData());
            }
            // Noted whole as soon as a transfer starts, even if the requestor never fetches the
            // pieces. A target asked for again replaces its earlier entry.
            sent[found->target.name] = *data;
            notify.property = property;
        }
        // Counted before it is sent, so a requestor that has its answer sees
        // it counted.
        const int count = ++answered;
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        // The count runs over the owner's whole life and is not restarted by `reshape`, so a given
        // number matches once. With 2, the copy follows the second answer, even if that is a
        // refusal.
        if (count == shape.copyAgainAfter)
            copyAgain(shape.copyAgain);
        xcb_flush(connection);
    }

    void copyAgain(CopyAgain how)
    {
        switch (how) {
        case CopyAgain::never:
            return;
        case CopyAgain::fromTheSameWindow:
            break;
        case CopyAgain::fromAnotherWindowAndBack:
            if (other == XCB_WINDOW_NONE)
                other = platform::createHiddenWindow(connection);
            // Makes two changes of owner, this one and the one after the switch. Both windows
            // belong to this connection, and `run` ignores the server's notice that the selection
            // was lost.
            xcb_set_selection_owner(connection, other, clipboard, XCB_CURRENT_TIME);
            break;
        }
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    }

    // `encode` wins over `data`. Without it, null data is a refusal, while empty data that is not
    // null, as BITMAP has, is an answer of zero bytes.
    static std::optional<QByteArray> dataOf(const Target& target)
    {
        if (target.encode)
            return target.encode();
        if (target.data.isNull())
            return std::nullopt;
        return target.data;
    }

    void askNextPiece(const xcb_property_notify_event_t& event)
    {
        // Window and property together identify a transfer, since one window can read several
        // targets at once. Deletions that match none, such as of data sent whole, are ignored.
        const auto transfer = std::ranges::find_if(transfers, [&event](const Transfer& candidate) {
            return candidate.window == event.window && candidate.property == event.atom;
        });
        if (transfer == transfers.end())
            return;
        const std::lock_guard lock(mutex);
        transfer->due = SteadyClock::now() + shape.pieceDelay;
    }

    void sendDuePieces()
    {
        const bool firstOnly = [this] {
            const std::lock_guard lock(mutex);
            return shape.answers == Answers::firstPieceOnly;
        }();
        for (auto transfer = transfers.begin(); transfer != transfers.end();) {
            if (!transfer->due || *transfer->due > SteadyClock::now()) {
                ++transfer;
                continue;
            }
            // The requestor has asked for its second piece: the transfer is dropped without a
            // word, so the requestor keeps waiting.
            if (firstOnly && transfer->sent > 0) {
                transfer = transfers.erase(transfer);
                continue;
            }
            // 150000 bytes go as 65536, 65536 and 18928. The next request finds `sent` at the end
            // and gets an empty piece.
            const QByteArray piece = transfer->data.mid(transfer->sent, pieceSize);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer->window, transfer->property,
                                transfer->type, 8, std::uint32_t(piece.size()), piece.constData());
            xcb_flush(connection);
            transfer->sent += piece.size();
            // The next piece must wait until the requestor deletes this one; otherwise it would
            // overwrite data not yet read.
            transfer->due.reset();
            // The empty piece just sent ends the data.
            if (piece.isEmpty())
                transfer = transfers.erase(transfer);
            else
                ++transfer;
        }
    }

    void run()
    {
        while (!stop) {
            // An idle thread wakes at least this often, so it notices `stop` soon.
            auto wait = std::chrono::milliseconds(20);
            const auto until = [&wait](SteadyClock::time_point due) {
                // Rounded up, so that poll does not wake just before the due time and spin: 3.2 ms
                // becomes 4 ms. An overdue time becomes 0, as a negative timeout would make poll
                // wait without end.
                wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(due - SteadyClock::now()),
                                  std::chrono::milliseconds(0), wait);
            };
            if (!pending.empty())
                until(pending.front().due);
            for (const Transfer& transfer : transfers)
                if (transfer.due)
                    until(*transfer.due);
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(wait.count()));
            // Tried whatever poll returned: events xcb has already read into its own queue no
            // longer make the descriptor readable.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                // The top bit only marks events made by another client's send request, so it is
                // masked off before the types are compared.
                const auto type = event->response_type & ~0x80;
                if (type == XCB_SELECTION_REQUEST)
                    queue(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
                else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    if (notify->state == XCB_PROPERTY_DELETE)
                        askNextPiece(*notify);
                }
                // Errors (answers to a requestor that is gone) are dropped.
                std::free(event);
            }
            while (!pending.empty() && pending.front().due <= SteadyClock::now()) {
                // Copied out first, because `pop_front` destroys the element.
                const xcb_selection_request_event_t request = pending.front().request;
                pending.pop_front();
                answer(request);
            }
            sendDuePieces();
        }
    }
};

XClipboardOwner::XClipboardOwner(const QString& display, Shape shape) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.connection = platform::connectToDisplay(display);
    // Without a connection no thread is started and `owns` stays false.
    if (!impl.connection)
        return;
    impl.window = platform::createHiddenWindow(impl.connection);
    impl.clipboard = platform::internAtom(impl.connection, "CLIPBOARD");
    impl.targets = platform::internAtom(impl.connection, "TARGETS");
    impl.timestamp = platform::internAtom(impl.connection, "TIMESTAMP");
    impl.incr = platform::internAtom(impl.connection, "INCR");
    impl.setShape(std::move(shape));
    xcb_set_selection_owner(impl.connection, impl.window, impl.clipboard, XCB_CURRENT_TIME);
    // Taking the selection has no reply of its own. Asking for the owner checks the result and
    // also makes sure the server has handled the claim before the constructor returns.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        impl.connection, xcb_get_selection_owner(impl.connection, impl.clipboard), nullptr);
    impl.owns = owner && owner->owner == impl.window;
    std::free(owner);
    // Started last, so the thread can read the connection, window and atoms set above without the
    // mutex. The reference stays valid because `Impl` is on the heap and the destructor joins
    // first.
    impl.answering = std::thread([&impl] { impl.run(); });
}

XClipboardOwner::~XClipboardOwner()
{
    m_impl->stop = true;
    // The thread uses the connection until it ends, so the disconnect must come after this. The
    // join also waits for a hook or an encoding under way.
    if (m_impl->answering.joinable())
        m_impl->answering.join();
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

bool XClipboardOwner::owns() const
{
    return m_impl->owns;
}

// Requests already queued keep their due time but are answered from the new shape.
void XClipboardOwner::reshape(Shape shape)
{
    m_impl->setShape(std::move(shape));
}

void XClipboardOwner::whenAsked(std::function<void()> hook)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->asked = std::move(hook);
}

int XClipboardOwner::answered() const
{
    return m_impl->answered;
}

std::map<QByteArray, QByteArray> XClipboardOwner::sent() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->sent;
}

} // namespace scrivla::test
