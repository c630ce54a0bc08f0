#pragma once
// A pasteboard held in memory, with as many items as it is given. Tests use
// it to stand in for the system pasteboard and to make it fail the way a real
// one can: an unreadable list of items or data, a refused write, or another
// program writing while it is being read.

#include "Pasteboard.h"

#include <QPromise>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>

namespace scrivla::platform {

class InMemoryPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    QCoro::Task<void> prepareRead() override;
    std::optional<qsizetype> itemCount() const override;
    QStringList types(qsizetype index) const override;
    std::optional<QByteArray> data(qsizetype index, const QString& type) const override;
    qint64 clearContents() override;
    bool setString(const QString& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    const std::vector<PasteboardItem>& items() const { return m_items; }

    void setItemListReadable(bool readable) { m_itemListReadable = readable; }
    // Reads of `type` on the item at `index` fail from now on.
    void makeUnreadable(qsizetype index, const QString& type) { m_unreadable.insert({index, type}); }
    void setStringAccepted(bool accepted) { m_stringAccepted = accepted; }
    void setItemsAccepted(bool accepted) { m_itemsAccepted = accepted; }
    // Runs before every data read, for example to change the pasteboard
    // while someone is copying it.
    void setDataReadHook(std::function<void()> hook) { m_dataReadHook = std::move(hook); }
    // `prepareRead` waits until `releaseReads`, as a read of another
    // program's clipboard waits for that program.
    void setReadsHeld(bool held) { m_readsHeld = held; }
    void releaseReads();
    qsizetype heldReads() const { return qsizetype(m_heldReads.size()); }

private:
    std::vector<PasteboardItem> m_items;
    qint64 m_changeCount = 0;
    bool m_itemListReadable = true;
    bool m_stringAccepted = true;
    bool m_itemsAccepted = true;
    QSet<std::pair<qsizetype, QString>> m_unreadable;
    std::function<void()> m_dataReadHook;
    bool m_readsHeld = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_heldReads;
};

} // namespace scrivla::platform
