/*
 * Builds the activity card: a title over either an explanatory text or a list whose rows are
 * painted by a delegate. The section owns the model; the model follows the log, and its row
 * signals make the section choose again between text and list. The delegate's fixed row height and
 * the list's own height calculation use the same constant, which lets the list stand at full
 * height without scroll bars.
 */
#include "RecentActivitySection.h"

#include "RecentActivityListModel.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// The symbol is centred in a frame wider than itself: (20 - 14) / 2 leaves 3 units on either side.
// Texts start after the frame and the part spacing, 32 units from the row's left edge.
constexpr int symbolFrame = 20;
constexpr qreal symbolSize = 14;
constexpr int partSpacing = 12;
constexpr int minimumGap = 8;
constexpr int lineSpacing = 2;

QFont titleFont()
{
    return AppTypography::systemFont(12, QFont::Medium);
}

QFont detailFont()
{
    return AppTypography::systemFont(10);
}

// One row: symbol, title over detail, time at the trailing end.
class ActivityRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), RecentActivitySection::rowHeight};
    }

    // Paints from the trailing end inwards: the time is measured first and keeps its full width,
    // and the title and detail share what remains.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        const qreal middle = row.center().y();
        SymbolImage::paint(*painter,
                           QRectF(row.left() + (symbolFrame - symbolSize) / 2, middle - symbolSize / 2, symbolSize,
                                  symbolSize),
                           index.data(RecentActivityListModel::symbolRole).toString(), VelmTheme::teal());

        const QString time = index.data(RecentActivityListModel::timeRole).toString();
        const QFont timeFont = detailFont();
        const qreal timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
        painter->setFont(timeFont);
        painter->setPen(VelmTheme::secondaryText());
        painter->drawText(QRectF(row.right() - timeWidth, row.top(), timeWidth + 1, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, time);

        const qreal left = row.left() + symbolFrame + partSpacing;
        // In a row 300 wide with a time 40 wide, the texts get 300 - 40 - 8 - 32 = 220 units. A
        // row too narrow for that gives zero, not a negative width.
        const qreal width = std::max(0.0, row.right() - timeWidth - minimumGap - left);
        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF detailMetrics(detailFont());
        // The two lines are centred as one block: heights of 15 and 12 with the gap of 2 make 29,
        // so in a 40-unit row the title starts 5.5 below the top.
        const qreal top = middle - (titleMetrics.height() + lineSpacing + detailMetrics.height()) / 2;
        // Subjects come from mail: drawn as text, on one line.
        painter->setFont(titleFont());
        painter->setPen(VelmTheme::primaryText());
        painter->drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
        painter->setFont(detailFont());
        painter->setPen(VelmTheme::secondaryText());
        painter->drawText(QRectF(left, top + titleMetrics.height() + lineSpacing, width, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(index.data(RecentActivityListModel::detailRole).toString(),
                                                   Qt::ElideRight, width));
        painter->restore();
    }
};

// As tall as its rows: the card grows with them and never scrolls.
class ActivityListView final : public QListView {
public:
    using QListView::QListView;

    // Preferred and least height are both the full content height, so a layout has no reason to
    // squeeze the rows; the least width of zero still lets the list narrow, and the texts are then
    // elided.
    QSize sizeHint() const override { return {QListView::sizeHint().width(), contentHeight()}; }
    QSize minimumSizeHint() const override { return {0, contentHeight()}; }

private:
    int contentHeight() const
    {
        // Five rows without spacing make 200. No rows are handled apart, since the formula would
        // count a gap of minus one.
        const int rows = model() ? model()->rowCount() : 0;
        return rows == 0 ? 0 : rows * RecentActivitySection::rowHeight + (rows - 1) * spacing();
    }
};

} // namespace

// The model is created first and loads its rows in its own constructor, before the signals are
// connected. The closing call to `refresh` is therefore what shows the right half for entries
// already in the log.
RecentActivitySection::RecentActivitySection(RecentActivitySource& source, const Clock& clock,
                                             std::function<UserCalendar()> calendar, QWidget* parent)
    : QWidget(parent), m_model(new RecentActivityListModel(source, clock, std::move(calendar), this))
{
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_title = makePlainLabel(u"Recent activity"_s, AppTypography::systemFont(13, QFont::DemiBold),
                             VelmTheme::primaryText(), this);
    column->addWidget(m_title);
    m_empty = makeWrappingLabel(u"Replies you insert or copy appear here. The list stays on this computer."_s,
                                AppTypography::systemFont(12), VelmTheme::secondaryText(), this);
    column->addWidget(m_empty);

    m_list = new ActivityListView(this);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is also made its parent and
    // deletes it.
    m_list->setItemDelegate(new ActivityRowDelegate(m_list));
    // Valid because the delegate gives each row the same size; a row of varying height would be
    // laid out wrongly.
    m_list->setUniformItemSizes(true);
    // Between rows only; the view's spacing also pads the first and last.
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows take no clicks: no selection, no focus, no menu.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_list->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_list);

    // Only signals that can alter the number of rows matter here. Changed texts are repainted by
    // the view itself and leave the height as it is.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecentActivitySection::refresh);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecentActivitySection::refresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecentActivitySection::refresh);
    refresh();
}

// Shows exactly one of the two, and a hidden widget takes no room in the column.
void RecentActivitySection::refresh()
{
    const bool empty = m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // The list's size hint depends on the row count, which the layout cannot see change; without
    // this call it could keep the old height.
    m_list->updateGeometry();
}

} // namespace scrivla
