#include "ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace scrivla::platform {

ClipboardPasteboard::ClipboardPasteboard() : m_clipboard(QGuiApplication::clipboard())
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

std::optional<qsizetype> ClipboardPasteboard::itemCount() const
{
    if (!m_clipboard)
        return std::nullopt;
    // An empty clipboard may have no data object at all.
    const QMimeData* mime = m_clipboard->mimeData();
    return mime && !mime->formats().isEmpty() ? 1 : 0;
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
    return mime->data(type);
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
