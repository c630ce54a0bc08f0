#pragma once
// The base of a list model over a store's items that have an id: `setItems`
// brings the rows to a new list by id, so views keep their rows, selection
// and scroll position. Rows that went are removed, new ones inserted where
// they stand, rows whose value changed report `dataChanged`; when the kept
// rows changed their order the model is reset. Subclasses give `data` and
// read `item(row)`. Main thread only.

#include <QAbstractListModel>
#include <QList>

#include <algorithm>
#include <functional>

namespace scrivla {

template <typename Item, typename Id>
class IdentifiedListModel : public QAbstractListModel {
public:
    using IdOf = std::function<Id(const Item&)>;

    explicit IdentifiedListModel(IdOf idOf, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_idOf(std::move(idOf))
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    const QList<Item>& items() const { return m_items; }
    const Item& item(int row) const { return m_items.at(row); }

protected:
    void setItems(const QList<Item>& next)
    {
        QList<Id> nextIds;
        nextIds.reserve(next.size());
        for (const Item& item : next)
            nextIds.append(m_idOf(item));
        // Rows that went, from the end so the rows before keep their places.
        for (int row = int(m_items.size()) - 1; row >= 0; --row) {
            if (nextIds.contains(m_idOf(m_items.at(row))))
                continue;
            beginRemoveRows({}, row, row);
            m_items.removeAt(row);
            endRemoveRows();
        }
        // The rows that stay must keep their order; a move resets the list.
        QList<Id> kept;
        for (const Id& id : nextIds)
            if (std::ranges::any_of(m_items, [&](const Item& item) { return m_idOf(item) == id; }))
                kept.append(id);
        for (int row = 0; row < int(kept.size()); ++row) {
            if (m_idOf(m_items.at(row)) != kept.at(row)) {
                beginResetModel();
                m_items = next;
                endResetModel();
                return;
            }
        }
        // New rows where they stand; changed rows report their change.
        for (int row = 0; row < int(next.size()); ++row) {
            if (row < int(m_items.size()) && m_idOf(m_items.at(row)) == nextIds.at(row)) {
                if (!(m_items.at(row) == next.at(row))) {
                    m_items[row] = next.at(row);
                    Q_EMIT dataChanged(index(row), index(row));
                }
                continue;
            }
            beginInsertRows({}, row, row);
            m_items.insert(row, next.at(row));
            endInsertRows();
        }
    }

    // Every row reports a change (a text that depends on the time, say).
    void refreshAll()
    {
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
    }

private:
    IdOf m_idOf;
    QList<Item> m_items;
};

} // namespace scrivla
