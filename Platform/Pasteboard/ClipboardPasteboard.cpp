#include "ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace scrivla::platform {

ClipboardPasteboard::ClipboardPasteboard(std::shared_ptr<ClipboardOwnerProbe> probe)
    : m_clipboard(QGuiApplication::clipboard()), m_probe(std::move(probe))
{
    if (m_clipboard)
        m_connection = QObject::connect(m_clipboard, &QClipboard::dataChanged, [this]() {
            if (!m_writing)
                ++m_changeCount;
        });
}

ClipboardPasteboard::~ClipboardPasteboard()
{
    QObject::disconnect(m_connection);
}

template <typename Write>
void ClipboardPasteboard::ownChange(Write&& write)
{
    m_writing = true;
    write();
    m_writing = false;
    ++m_changeCount;
}

ClipboardOwner ClipboardPasteboard::foreignOwner() const
{
    if (!m_probe || !m_clipboard || m_clipboard->ownsClipboard())
        return {};
    return m_probe->probe();
}

std::optional<qsizetype> ClipboardPasteboard::itemCount() const
{
    if (!m_clipboard)
        return std::nullopt;
    const ClipboardOwner owner = foreignOwner();
    if (owner.state == ClipboardOwner::State::silent)
        return std::nullopt;
    if (owner.state == ClipboardOwner::State::none)
        return 0;
    // An empty clipboard may have no data object at all.
    const QMimeData* mime = m_clipboard->mimeData();
    const bool empty = !mime || mime->formats().isEmpty();
    // The owner offered data that Qt could not read: not an empty clipboard.
    if (empty && owner.state == ClipboardOwner::State::answers && owner.offeredTargets > 0)
        return std::nullopt;
    return empty ? 0 : 1;
}

QStringList ClipboardPasteboard::types(qsizetype index) const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!mime || index != 0)
        return {};
    return mime->formats();
}

std::optional<QByteArray> ClipboardPasteboard::data(qsizetype index, const QString& type) const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    // Qt cannot tell a failed conversion from empty data; a format that is
    // no longer offered is the one failure it reports.
    if (!mime || index != 0 || !mime->hasFormat(type))
        return std::nullopt;
    QByteArray bytes = mime->data(type);
    // From another program, nothing under an offered format is taken for a
    // failed conversion: a restore of it would empty the user's clipboard.
    if (bytes.isEmpty() && foreignOwner().state != ClipboardOwner::State::unknown)
        return std::nullopt;
    return bytes;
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
    // The clipboard can refuse silently (another client keeps the selection);
    // what it now offers tells whether the text arrived.
    const QMimeData* now = m_clipboard->mimeData();
    return now && now->hasText() && now->text() == text;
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
