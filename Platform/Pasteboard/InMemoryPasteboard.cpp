/*
 * Keeps the items in a vector and moves the change count once for each clear or accepted write; a
 * refused write leaves both untouched. Writes add to what is already there, so replacing the
 * content takes `clearContents` first. The reads do not check whether `prepareRead` ran.
 */
#include "InMemoryPasteboard.h"

#include <QCoroFuture>

#include <algorithm>

namespace scrivla::platform {

QCoro::Task<void> InMemoryPasteboard::prepareRead()
{
    if (!m_readsHeld)
        co_return;
    auto held = std::make_shared<QPromise<void>>();
    QFuture<void> released = held->future();
    held->start();
    m_heldReads.push_back(std::move(held));
    co_await released;
}

void InMemoryPasteboard::releaseReads()
{
    // The list is emptied before the first `finish`, so a resumed read that calls `prepareRead`
    // again joins a new list, not the one being walked.
    for (const auto& held : std::exchange(m_heldReads, {}))
        held->finish();
}

std::optional<qsizetype> InMemoryPasteboard::itemCount() const
{
    if (!m_itemListReadable)
        return std::nullopt;
    return static_cast<qsizetype>(m_items.size());
}

QStringList InMemoryPasteboard::types(qsizetype index) const
{
    QStringList result;
    if (index < 0 || index >= static_cast<qsizetype>(m_items.size()))
        return result;
    for (const PasteboardItem::Entry& entry : m_items[static_cast<std::size_t>(index)].entries)
        result.append(entry.type);
    return result;
}

std::optional<QByteArray> InMemoryPasteboard::data(qsizetype index, const QString& type) const
{
    // A copy, so that the hook may replace itself.
    if (const auto hook = m_dataReadHook)
        hook();
    // Checked after the hook, which may have cleared the items: an index of 0 that was valid
    // before the call then reads as absent.
    if (index < 0 || index >= static_cast<qsizetype>(m_items.size()) || m_unreadable.contains({index, type}))
        return std::nullopt;
    const auto& entries = m_items[static_cast<std::size_t>(index)].entries;
    const auto it = std::ranges::find(entries, type, &PasteboardItem::Entry::type);
    if (it == entries.end())
        return std::nullopt;
    return it->data;
}

qint64 InMemoryPasteboard::clearContents()
{
    m_items.clear();
    // Marks go by index and type, so one left behind would hit the next item written at that
    // index.
    m_unreadable.clear();
    return ++m_changeCount;
}

bool InMemoryPasteboard::setString(const QString& text)
{
    if (!m_stringAccepted)
        return false;
    if (m_items.empty())
        m_items.emplace_back();
    auto& entries = m_items.front().entries;
    // Other types stay: text/plain, text/html becomes text/html, text/plain, with the new text
    // last.
    std::erase_if(entries, [](const PasteboardItem::Entry& entry) { return entry.type == plainTextPasteboardType; });
    entries.push_back({plainTextPasteboardType, text.toUtf8()});
    ++m_changeCount;
    return true;
}

bool InMemoryPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    if (!m_itemsAccepted)
        return false;
    m_items.insert(m_items.end(), items.begin(), items.end());
    // An empty list counts as a change too.
    ++m_changeCount;
    return true;
}

} // namespace scrivla::platform
