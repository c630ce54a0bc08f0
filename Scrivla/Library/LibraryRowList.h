#pragma once
// The scrolling list of the library page: the items to show as a list model
// kept by id, and the rows over it. A row is built only when it first scrolls
// into view and is kept for its item afterwards, wherever the item moves; an
// item that leaves the list takes its row with it. Rows stand 46 high with a
// divider under each but the last (25 % opacity, 50 in from the leading
// edge); the list is min(47 × n, 282) high and scrolls beyond six rows. Main
// thread only.

#include "LibraryItemRow.h"

#include "Scrivla/UI/IdentifiedListModel.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QHash>
#include <QScrollArea>
#include <QUuid>

#include <functional>

namespace scrivla {

// The items the page shows, in its order, kept by id.
class LibraryItemListModel final : public IdentifiedListModel<ReferenceDocument, QUuid> {
    Q_OBJECT

public:
    // The upper-case id text, for `Qt::UserRole`.
    static constexpr int idRole = Qt::UserRole;

    explicit LibraryItemListModel(QObject* parent = nullptr);

    void setDocuments(const QList<ReferenceDocument>& documents) { setItems(documents); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class LibraryRowList final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int rowPitch = LibraryItemRow::rowHeight + 1;
    static constexpr int visibleRows = 6;
    static constexpr int dividerIndent = 50;

    // What the page decides for the row of an item, and what its actions do.
    using RowState = std::function<LibraryItemRow::State(const ReferenceDocument&)>;
    using RowActions = std::function<LibraryItemRow::Actions(const ReferenceDocument&)>;

    LibraryRowList(LibraryItemListModel& model, RowState state, RowActions actions, QWidget* parent = nullptr);

    // min(47 × n, 282).
    static int listHeight(int count);

    // Gives every built row its state again (selection, mode, policy, time).
    void refreshRows();
    // The row of `id`; null while it has not scrolled into view.
    LibraryItemRow* row(const QUuid& id) const;
    int builtRowCount() const { return int(m_rows.size()); }
    // Whether a divider stands under the row at `index`.
    bool hasDivider(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Content;

    void relayout();
    void buildVisibleRows();

    LibraryItemListModel& m_model;
    RowState m_state;
    RowActions m_actions;
    Content* m_content;
    QHash<QUuid, LibraryItemRow*> m_rows;
};

} // namespace scrivla
