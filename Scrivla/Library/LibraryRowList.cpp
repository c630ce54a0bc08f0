/*
 * Shows a list model as a scrolling column of row widgets that are created as they come into view.
 * Model signals lead to relayout, which drops the rows of departed items, sizes the list and its
 * canvas, moves the rows that stay and then calls buildVisibleRows to fill the gaps; scrolling and
 * resizing reach buildVisibleRows without a relayout. Rows are found through one hash keyed by
 * document id, so a position in the model is turned into an id before its row is touched. The
 * dividers are painted by the canvas beneath the rows.
 */
#include "LibraryRowList.h"

#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace scrivla {

LibraryItemListModel::LibraryItemListModel(QObject* parent)
    : IdentifiedListModel([](const ReferenceDocument& document) { return document.id; }, parent)
{
}

QVariant LibraryItemListModel::data(const QModelIndex& index, int role) const
{
    // A stale, foreign or child index gives an empty value here, so the row passed to item below
    // is in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReferenceDocument& document = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return document.name;
    case idRole:
        return json::uuidText(document.id);
    default:
        return {};
    }
}

// The rows' canvas: as high as all rows together; draws the dividers.
class LibraryRowList::Content final : public QWidget {
public:
    explicit Content(LibraryRowList& list) : m_list(list) { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QColor divider = VelmTheme::withOpacity(VelmTheme::white(0.2), 0.25);
        const int count = m_list.m_model.rowCount();
        // One row more than the exposed rectangle on either side, clamped to the list. With a
        // pitch of 47, a rectangle from 100 to 200 gives rows 1 to 5. An empty model gives last =
        // -1, and the loop does not run.
        const int first = std::max(0, event->rect().top() / rowPitch - 1);
        const int last = std::min(count - 1, event->rect().bottom() / rowPitch + 1);
        for (int index = first; index <= last; ++index)
            if (m_list.hasDivider(index))
                painter.fillRect(QRect(dividerIndent, index * rowPitch + LibraryItemRow::rowHeight,
                                       width() - dividerIndent, 1),
                                 divider);
    }

private:
    LibraryRowList& m_list;
};

LibraryRowList::LibraryRowList(LibraryItemListModel& model, RowState state, RowActions actions, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_state(std::move(state)), m_actions(std::move(actions)),
      m_content(new Content(*this))
{
    assertMainThread();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The canvas follows the viewport's width, while relayout fixes its height.
    setWidgetResizable(true);
    setWidget(m_content);
    // The card shows through the list.
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryRowList::buildVisibleRows);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &LibraryRowList::relayout);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LibraryRowList::relayout);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &LibraryRowList::relayout);
    // The model may already hold items, for which no signal will come.
    relayout();
}

int LibraryRowList::listHeight(int count)
{
    // Four rows give min(188, 282) = 188; ten give min(470, 282) = 282, and the rest is scrolled.
    return std::min(rowPitch * count, rowPitch * visibleRows);
}

bool LibraryRowList::hasDivider(int index) const
{
    return index >= 0 && index + 1 < m_model.rowCount();
}

LibraryItemRow* LibraryRowList::row(const QUuid& id) const
{
    return m_rows.value(id, nullptr);
}

void LibraryRowList::relayout()
{
    const int count = m_model.rowCount();
    // Rows of items that left the list go with them.
    QSet<QUuid> listed;
    for (int index = 0; index < count; ++index)
        listed.insert(m_model.item(index).id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // Later: the row may be the one whose action changed the list.
        it.value()->hide();
        // Deletion waits for the event loop, which is why the row is hidden first.
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Heights come before the rows: a shorter canvas can pull the scroll position back, and
    // buildVisibleRows reads that position.
    setFixedHeight(listHeight(count));
    m_content->setFixedHeight(rowPitch * count);
    // Kept rows move to their item's place and show its current value.
    for (int index = 0; index < count; ++index) {
        const ReferenceDocument& document = m_model.item(index);
        if (LibraryItemRow* kept = m_rows.value(document.id, nullptr)) {
            kept->apply(document, m_state(document));
            kept->setGeometry(0, index * rowPitch, m_content->width(), LibraryItemRow::rowHeight);
        }
    }
    buildVisibleRows();
    // Which row is last may have changed, and with it the dividers.
    m_content->update();
}

void LibraryRowList::buildVisibleRows()
{
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const int top = verticalScrollBar()->value();
    // The list is always exactly as high as it shows, whatever size the
    // viewport passes through while it is laid out.
    const int bottom = top + listHeight(count);
    // Scrolled to 100 in a long list, top is 100 and bottom 382, so rows 2 to 8 are built. At
    // position 0 the bottom edge 282 / 47 gives 6, so a seventh row is built just ahead of the
    // view.
    const int first = std::clamp(top / rowPitch, 0, count - 1);
    const int last = std::clamp(bottom / rowPitch, 0, count - 1);
    for (int index = first; index <= last; ++index) {
        const ReferenceDocument& document = m_model.item(index);
        if (m_rows.contains(document.id))
            continue;
        auto* built = new LibraryItemRow(document, m_state(document), m_actions(document), m_content);
        built->setGeometry(0, index * rowPitch, m_content->width(), LibraryItemRow::rowHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        built->show();
        m_rows.insert(document.id, built);
    }
}

void LibraryRowList::refreshRows()
{
    for (int index = 0; index < m_model.rowCount(); ++index) {
        const ReferenceDocument& document = m_model.item(index);
        if (LibraryItemRow* built = m_rows.value(document.id, nullptr))
            built->apply(document, m_state(document));
    }
}

void LibraryRowList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    // The canvas has no layout, so widths are set by hand, also for rows scrolled out of view,
    // which buildVisibleRows would skip.
    for (int index = 0; index < m_model.rowCount(); ++index)
        if (LibraryItemRow* built = m_rows.value(m_model.item(index).id, nullptr))
            built->setGeometry(0, index * rowPitch, width, LibraryItemRow::rowHeight);
    buildVisibleRows();
}

} // namespace scrivla
