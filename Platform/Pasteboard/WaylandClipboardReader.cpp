/*
 * Answers from `QClipboard` alone: `owner` sorts the clipboard by ownership and offered formats,
 * and `read` copies each format of another program's offer into one item or gives up on the whole.
 */
#include "WaylandClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace scrivla::platform {

ClipboardOwner WaylandClipboardReader::owner()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
    // Asked before the formats, since this program's own content has formats too and would pass
    // for another program's below.
    if (clipboard->ownsClipboard())
        return {ClipboardOwner::Kind::thisProgram, 0};
    const QMimeData* offer = clipboard->mimeData();
    if (!offer || offer->formats().isEmpty())
        return {ClipboardOwner::Kind::nobody, 0};
    return {ClipboardOwner::Kind::anotherProgram, 0};
}

QCoro::Task<std::optional<PasteboardItem>> WaylandClipboardReader::read(ClipboardOwner owner)
{
    // Qt's clipboard lives on the main thread, so Qt's own bounded reads
    // run there.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* offer = clipboard ? clipboard->mimeData() : nullptr;
    if (owner.kind != ClipboardOwner::Kind::anotherProgram || !offer)
        co_return std::nullopt;
    PasteboardItem item;
    for (const QString& type : offer->formats()) {
        QByteArray bytes = offer->data(type);
        // One empty format discards those already read: 20 bytes of text/html followed by 0 of
        // text/plain return nothing.
        if (bytes.isEmpty())
            co_return std::nullopt;
        item.entries.push_back({type, std::move(bytes)});
    }
    co_return item;
}

} // namespace scrivla::platform
