#include "NativePasteboardLease.h"

#include "InsertionRefusal.h"

#include "ScrivlaCore/Support/ReleaseOffMainThread.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <algorithm>

namespace scrivla {

namespace {

[[noreturn]] void refuse()
{
    throw InsertionRefusal(InsertionRefusalCase::clipboardUnavailable);
}

// Freeing more than this is left to a pool thread.
constexpr qint64 largeCopy = 1'000'000;

} // namespace

QCoro::Task<std::shared_ptr<NativePasteboardLease>> NativePasteboardLease::take(
    std::shared_ptr<platform::Pasteboard> board)
{
    // Taken before the read, so that a change while it runs refuses.
    const qint64 originalChange = board->changeCount();
    auto reading = board->prepareRead();
    co_await std::move(reading);
    co_return std::shared_ptr<NativePasteboardLease>(new NativePasteboardLease(std::move(board), originalChange));
}

NativePasteboardLease::NativePasteboardLease(std::shared_ptr<platform::Pasteboard> board, qint64 originalChange)
    : m_board(std::move(board)), m_originalChange(originalChange)
{
    // A restore writes back exactly what was saved, so content that cannot
    // be read in full refuses the lease rather than being lost by the restore.
    const std::optional<qsizetype> count = m_board->itemCount();
    if (!count || *count > maximumItems)
        refuse();
    qint64 bytes = 0;
    for (qsizetype index = 0; index < *count; ++index) {
        const QStringList types = m_board->types(index);
        if (types.size() > maximumTypesPerItem)
            refuse();
        platform::PasteboardItem item;
        for (const QString& type : types) {
            std::optional<QByteArray> data = m_board->data(index, type);
            if (!data)
                refuse();
            bytes += data->size();
            if (bytes > maximumBytes)
                refuse();
            m_savedBytes = bytes;
            item.entries.push_back({type, std::move(*data)});
        }
        if (!item.entries.empty())
            m_saved.push_back(std::move(item));
    }
    // Something that wrote while the content was being copied makes the copy
    // a mixture of two states.
    const std::optional<qsizetype> countAfter = m_board->itemCount();
    if ((countAfter && *countAfter > maximumItems) || m_board->changeCount() != m_originalChange)
        refuse();
}

NativePasteboardLease::~NativePasteboardLease()
{
    if (m_savedBytes > largeCopy)
        releaseOffMainThread(std::move(m_saved));
}

void NativePasteboardLease::write(const QString& text)
{
    if (m_ownedChange || m_board->changeCount() != m_originalChange)
        refuse();
    m_ownedChange = m_board->clearContents();
    const bool written = m_board->setString(text);
    m_ownedChange = m_board->changeCount();
    if (!written)
        refuse();
}

void NativePasteboardLease::restoreIfUnchanged()
{
    if (!m_ownedChange || m_board->changeCount() != *m_ownedChange)
        return;
    m_ownedChange.reset();
    m_board->clearContents();
    if (!m_saved.empty())
        m_board->writeItems(m_saved);
}

} // namespace scrivla
