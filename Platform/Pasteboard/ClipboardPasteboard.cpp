#include "ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace scrivla::platform {

ClipboardPasteboard::ClipboardPasteboard(std::shared_ptr<ClipboardReader> reader)
    : m_clipboard(QGuiApplication::clipboard()), m_reader(std::move(reader)), m_turn(std::make_unique<QObject>())
{
    if (m_clipboard)
        m_connection = QObject::connect(m_clipboard, &QClipboard::dataChanged, [this]() {
            m_snapshot.reset();
            if (!m_writing)
                ++m_changeCount;
            // This change is counted; the owner it brought is not new any more.
            if (m_reader)
                m_owner = m_reader->owner();
        });
}

ClipboardPasteboard::~ClipboardPasteboard()
{
    QObject::disconnect(m_connection);
}

template <typename Write>
void ClipboardPasteboard::ownChange(Write&& write)
{
    m_snapshot.reset();
    m_writing = true;
    write();
    m_writing = false;
    ++m_changeCount;
    if (m_reader)
        m_owner = m_reader->owner();
}

qint64 ClipboardPasteboard::changeCount() const
{
    currentOwner();
    return m_changeCount;
}

ClipboardOwner ClipboardPasteboard::currentOwner() const
{
    if (!m_reader)
        return {};
    // Qt hears of another program's copy only when the event loop runs;
    // the display server knows at once.
    const ClipboardOwner owner = m_reader->owner();
    if (m_owner && *m_owner != owner) {
        ++m_changeCount;
        m_snapshot.reset();
    }
    m_owner = owner;
    return owner;
}

QCoro::Task<void> ClipboardPasteboard::prepareRead()
{
    const ClipboardOwner owner = currentOwner();
    if (owner.kind != ClipboardOwner::Kind::anotherProgram)
        co_return;
    auto reading = m_reader->read(owner);
    std::optional<PasteboardItem> item = co_await std::move(reading);
    // Whatever runs next on the event loop may follow a new copy.
    m_snapshot = Snapshot{owner.id, std::move(item)};
    QTimer::singleShot(0, m_turn.get(), [this] { m_snapshot.reset(); });
}

std::optional<ClipboardPasteboard::Snapshot> ClipboardPasteboard::foreignContent() const
{
    if (!m_reader)
        return std::nullopt;
    const ClipboardOwner owner = currentOwner();
    switch (owner.kind) {
    case ClipboardOwner::Kind::unknown:
    case ClipboardOwner::Kind::thisProgram:
        return std::nullopt;
    case ClipboardOwner::Kind::nobody:
        return Snapshot{0, PasteboardItem{}};
    case ClipboardOwner::Kind::anotherProgram:
        break;
    }
    if (!m_snapshot || m_snapshot->owner != owner.id)
        return Snapshot{owner.id, std::nullopt};
    return m_snapshot;
}

std::optional<const QMimeData*> ClipboardPasteboard::ownContent() const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    // Qt's reader of another program's clipboard (its QInternalMimeData)
    // blocks on every read; data the program set is any other QMimeData.
    if (mime && mime->inherits("QInternalMimeData"))
        return std::nullopt;
    return mime;
}

std::optional<qsizetype> ClipboardPasteboard::itemCount() const
{
    if (!m_clipboard)
        return std::nullopt;
    if (const std::optional<Snapshot> foreign = foreignContent()) {
        if (!foreign->item)
            return std::nullopt;
        return foreign->item->entries.empty() ? 0 : 1;
    }
    const std::optional<const QMimeData*> mime = ownContent();
    if (!mime)
        return std::nullopt;
    // An empty clipboard may have no data object at all.
    return !*mime || (*mime)->formats().isEmpty() ? 0 : 1;
}

QStringList ClipboardPasteboard::types(qsizetype index) const
{
    QStringList types;
    if (!m_clipboard || index != 0)
        return types;
    if (const std::optional<Snapshot> foreign = foreignContent()) {
        if (foreign->item)
            for (const PasteboardItem::Entry& entry : foreign->item->entries)
                types.append(entry.type);
        return types;
    }
    if (const std::optional<const QMimeData*> mime = ownContent(); mime && *mime)
        types = (*mime)->formats();
    return types;
}

std::optional<QByteArray> ClipboardPasteboard::data(qsizetype index, const QString& type) const
{
    if (!m_clipboard || index != 0)
        return std::nullopt;
    if (const std::optional<Snapshot> foreign = foreignContent()) {
        if (!foreign->item)
            return std::nullopt;
        const auto& entries = foreign->item->entries;
        const auto entry = std::ranges::find(entries, type, &PasteboardItem::Entry::type);
        if (entry == entries.end())
            return std::nullopt;
        return entry->data;
    }
    const std::optional<const QMimeData*> mime = ownContent();
    // Qt cannot tell a failed conversion from empty data; a format that is
    // no longer offered is the one failure it reports.
    if (!mime || !*mime || !(*mime)->hasFormat(type))
        return std::nullopt;
    return (*mime)->data(type);
}

qint64 ClipboardPasteboard::clearContents()
{
    if (m_clipboard)
        ownChange([this] { m_clipboard->clear(); });
    return m_changeCount;
}

bool ClipboardPasteboard::setString(const QString& text)
{
    if (!m_clipboard)
        return false;
    ownChange([&] {
        auto* mime = new QMimeData;
        mime->setText(text);
        m_clipboard->setMimeData(mime);
    });
    // The clipboard can refuse silently (the display server keeps a newer
    // owner): the owner and what Qt now offers tell whether the text arrived.
    if (m_reader) {
        const ClipboardOwner::Kind owner = m_reader->owner().kind;
        if (owner == ClipboardOwner::Kind::nobody || owner == ClipboardOwner::Kind::anotherProgram)
            return false;
    }
    const std::optional<const QMimeData*> now = ownContent();
    return now && *now && (*now)->hasText() && (*now)->text() == text;
}

bool ClipboardPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    // The clipboard holds a single item.
    if (!m_clipboard || items.size() > 1)
        return false;
    if (items.empty())
        return true;
    ownChange([&] {
        auto* mime = new QMimeData;
        for (const PasteboardItem::Entry& entry : items.front().entries)
            mime->setData(entry.type, entry.data);
        m_clipboard->setMimeData(mime);
    });
    return true;
}

} // namespace scrivla::platform
