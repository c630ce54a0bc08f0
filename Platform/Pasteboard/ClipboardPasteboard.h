#pragma once
// The pasteboard over the desktop clipboard (QClipboard). The clipboard holds
// one item at most: its MIME formats are the item's types. The change count
// moves once for every change the program sees, its own writes included.
//
// Qt reads another program's clipboard by blocking the thread for seconds per
// format and shows an owner that never answers as an empty clipboard. With a
// reader, the pasteboard reads through Qt only what this program put on the
// clipboard, and asks the reader for everything else, off the main thread:
// another program's content is readable only after `prepareRead`. A new
// owner counts as a change as soon as it is seen, before Qt reports it.

#include "Pasteboard.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QClipboard;
class QMimeData;
class QObject;

namespace scrivla::platform {

// Who owns the clipboard, as the display server says now.
struct ClipboardOwner {
    enum class Kind {
        // Nothing can be asked: the clipboard is read through Qt.
        unknown,
        // This program: its content is read through Qt, which holds it.
        thisProgram,
        // Nobody: the clipboard is empty.
        nobody,
        // Another program, named by `id`: its content comes from the reader.
        anotherProgram,
    };
    Kind kind = Kind::unknown;
    // Tells owners apart while each holds the clipboard (an X window).
    std::uint32_t id = 0;

    bool operator==(const ClipboardOwner&) const = default;
};

// Reads another program's clipboard within the reader's bounds.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    // A short question to the display server; never waits for the owner.
    // Any thread.
    virtual ClipboardOwner owner() = 0;
    // The content of `owner` (another program) as one item, types in the
    // owner's order; absent when it cannot be read in full within the bounds
    // or changes owner meanwhile. The reader decides where it waits for the
    // owner; an X11 reader waits off the calling thread.
    virtual QCoro::Task<std::optional<PasteboardItem>> read(ClipboardOwner owner) = 0;
};

class ClipboardPasteboard final : public Pasteboard {
public:
    // The application's clipboard; needs a QGuiApplication. Without a reader
    // every content is read through Qt (a platform where only this program
    // writes the clipboard, such as the offscreen one).
    explicit ClipboardPasteboard(std::shared_ptr<ClipboardReader> reader = nullptr);
    ~ClipboardPasteboard() override;
    ClipboardPasteboard(const ClipboardPasteboard&) = delete;
    ClipboardPasteboard& operator=(const ClipboardPasteboard&) = delete;

    qint64 changeCount() const override;
    QCoro::Task<void> prepareRead() override;
    std::optional<qsizetype> itemCount() const override;
    QStringList types(qsizetype index) const override;
    std::optional<QByteArray> data(qsizetype index, const QString& type) const override;
    qint64 clearContents() override;
    bool setString(const QString& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    // Another program's content as `prepareRead` read it, kept until the
    // event loop next runs, so one copy of the pasteboard (item count, types,
    // data) costs one read.
    struct Snapshot {
        std::uint32_t owner = 0;
        std::optional<PasteboardItem> item;
    };
    // The owner now; a new one counts as a change.
    ClipboardOwner currentOwner() const;
    // What the clipboard holds when it is not read through Qt: another
    // program's item as prepared (empty for no owner; absent item:
    // unreadable, or not prepared). Absent when Qt holds the content.
    std::optional<Snapshot> foreignContent() const;
    // The content Qt holds for this program; absent when Qt would read
    // another program's clipboard instead (its owner changed since it was
    // asked), which it must not do on this thread.
    std::optional<const QMimeData*> ownContent() const;
    // Runs one write of our own and counts it as exactly one change, whether
    // or not the platform reports it while the write runs.
    template <typename Write>
    void ownChange(Write&& write);

    QPointer<QClipboard> m_clipboard;
    std::shared_ptr<ClipboardReader> m_reader;
    QMetaObject::Connection m_connection;
    // Ends the pending forgetting of the snapshot with the pasteboard.
    std::unique_ptr<QObject> m_turn;
    mutable std::optional<Snapshot> m_snapshot;
    // The owner last seen, to count a new one once.
    mutable std::optional<ClipboardOwner> m_owner;
    mutable qint64 m_changeCount = 0;
    bool m_writing = false;
};

} // namespace scrivla::platform
