/*
 * Shows the prepared replies as a column of clickable rows under a header with counts, or a
 * guidance card while there are none. A list model mirrors the store's visible replies and reloads
 * on the store's change signal, and the row stack gets its widgets from makeRow. refresh then sets
 * counts, visibility and enabled state from the model and the store together, so the model has to
 * be up to date before it runs. The section changes no data itself: its buttons set flags on the
 * pane, and a click on a row goes to the pane's actions.
 */
#include "PreDraftQueueSection.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftHoverRow.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/ModelRowStack.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

PreparedReplyListModel::PreparedReplyListModel(InboxPreDraftSource& store, QObject* parent)
    : IdentifiedListModel([](const InboxPreDraft& reply) { return reply.id; }, parent), m_store(store)
{
    connect(&store, &InboxPreDraftSource::changed, this, &PreparedReplyListModel::reload);
    // The signal reports only later changes, so the first load is done by hand; without it the
    // model would start empty.
    reload();
}

void PreparedReplyListModel::reload()
{
    setItems(m_store.visibleReplies());
}

QVariant PreparedReplyListModel::data(const QModelIndex& index, int role) const
{
    // An index beyond the current row count, such as one kept across a reload that shortened the
    // list, gets an empty value instead of an out-of-range read.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const InboxPreDraft& reply = item(index.row());
    // Also the source of a row's accessible name. Sender "Ann" with subject "Lunch" reads "Ann,
    // Lunch"; without a subject the sender stands alone, with no trailing comma.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return reply.subject.isEmpty() ? reply.sender : reply.sender + u", "_s + reply.subject;
    return {};
}

PreparedReplyStatus preparedReplyStatus(const std::optional<PreDraftStatus>& status)
{
    // A reply without a status counts as ready. The other statuses take their word from title()
    // and are set apart by the coral colour.
    if (!status || *status == PreDraftStatus::ready)
        return {u"View 2 replies"_s, VelmTheme::teal()};
    return {title(*status), VelmTheme::coral()};
}

PreDraftQueueSection::PreDraftQueueSection(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    // Made first, since the row stack and the first refresh both read it.
    m_model = new PreparedReplyListModel(pane.store(), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(makePlainLabel(u"Ready for You"_s, AppTypography::systemFont(15, QFont::DemiBold),
                                     VelmTheme::primaryText()));
    m_ready = makePlainLabel({}, AppTypography::systemFont(10, QFont::DemiBold), VelmTheme::teal());
    m_review = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::coral());
    m_queued = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    header->addWidget(m_ready);
    header->addWidget(m_review);
    header->addStretch();
    header->addWidget(m_queued);
    m_clear = new PlainSymbolButton({}, u"Clear"_s, AppTypography::systemFont(10), VelmTheme::secondaryText());
    // Only raises the confirmation; no reply is removed here.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_pane.setConfirmClear(true); });
    header->addWidget(m_clear);
    column->addLayout(header);

    // The 6 here and makeRow's height of 64 - 6 = 58 add up to one rowPitch, the unit in which
    // refresh reckons the list's height. Change them together.
    m_rows = new ModelRowStack(*m_model, 6, [this](int row) { return makeRow(row); });
    m_list = new QScrollArea;
    m_list->setWidget(m_rows);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    column->addWidget(m_list);

    m_empty = new VelmGlassCard(15);
    auto* empty = new QHBoxLayout(m_empty);
    empty->setContentsMargins(17, 17, 17, 17);
    empty->setSpacing(12);
    empty->addWidget(makeSymbolLabel(u"tray"_s, 20, VelmTheme::lavender()));
    auto* emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(4);
    emptyTexts->addWidget(makePlainLabel(u"No prepared replies yet"_s, AppTypography::systemFont(12, QFont::Medium),
                                         VelmTheme::primaryText()));
    m_emptyText = makeWrappingLabel({}, AppTypography::systemFont(11), VelmTheme::secondaryText());
    emptyTexts->addWidget(m_emptyText);
    empty->addLayout(emptyTexts, 1);
    m_turnOn = new VelmButton(u"Turn on Pre-Drafts"_s, VelmButton::Style::primary);
    // Asks for the consent dialog; the feature is not enabled by this click alone.
    connect(m_turnOn, &QAbstractButton::clicked, this, [this] { m_pane.setConsent(true); });
    empty->addWidget(m_turnOn);
    column->addWidget(m_empty);

    // Comes last because it writes to the labels, list, card and buttons made above.
    refresh();
}

PreDraftHoverRow* PreDraftQueueSection::row(int row) const
{
    // Null when the stack has no such widget or the widget is of another type, so callers have to
    // check.
    return qobject_cast<PreDraftHoverRow*>(m_rows->rowWidget(row));
}

QWidget* PreDraftQueueSection::makeRow(int index)
{
    // A copy, because the click handler below keeps it: the row opens the reply it was built from,
    // even if the model's row numbers have shifted since.
    const InboxPreDraft reply = m_model->item(index);
    auto* row = new PreDraftHoverRow;
    row->setFixedHeight(rowPitch - 6);
    row->setAccessibleName(m_model->data(m_model->index(index), Qt::AccessibleTextRole).toString());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(11);
    layout->addWidget(makeSymbolLabel(u"envelope"_s, 16, VelmTheme::teal()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new composer::ElidedLabel(reply.sender, AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText()));
    texts->addWidget(new composer::ElidedLabel(reply.subject.isEmpty() ? u"No subject"_s : reply.subject,
                                     AppTypography::systemFont(11), VelmTheme::secondaryText()));
    layout->addLayout(texts, 1);
    layout->addWidget(makePlainLabel(localizedTime(reply.createdAt, QLocale(), QTimeZone::systemTimeZone(),
                                                   LocalizedDateStyle::shortStyle),
                                     AppTypography::systemFont(10), VelmTheme::secondaryText()));
    const PreparedReplyStatus status = preparedReplyStatus(reply.status);
    layout->addWidget(makePlainLabel(status.word, AppTypography::systemFont(11, QFont::Medium), status.color));
    layout->addWidget(makeSymbolLabel(u"chevron.right"_s, 9, VelmTheme::secondaryText()));
    // The row itself is the button, so mouse events over its labels have to go to it. The loop
    // runs after the layouts are filled, when the nested labels are already children of the row
    // and findChildren reaches them too.
    for (QWidget* child : row->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // refresh only reaches rows that exist when it runs, so a row built while the store is busy
    // has to start disabled.
    row->setEnabled(!m_pane.store().busy());
    connect(row, &QAbstractButton::clicked, this, [this, reply] { m_pane.actions().openReply(reply); });
    return row;
}

void PreDraftQueueSection::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    const bool busy = store.busy();
    const qsizetype listed = m_model->rowCount();
    const int ready = store.readyCount();
    m_ready->setText(QString::number(ready) + u" ready"_s);
    // Whatever is listed but not ready is to review: 5 listed with 3 ready gives "2 to review".
    // The two numbers come from the model and the store, so they agree only when the model has
    // reloaded.
    const qsizetype review = listed - ready;
    m_review->setText(QString::number(review) + u" to review"_s);
    m_review->setVisible(review > 0);
    const int queued = store.queuedCount();
    m_queued->setText(QString::number(queued) + u" queued"_s);
    m_queued->setVisible(queued > 0);
    m_clear->setVisible(listed > 0);
    m_clear->setEnabled(!busy);

    m_list->setVisible(listed > 0);
    // Three rows take 3 × 64 = 192 and fit; four would take 256, so the height stays at 206 and
    // the list scrolls. The minimum is taken before the cast to int.
    m_list->setFixedHeight(int(std::min<qsizetype>(listMaximumHeight, rowPitch * listed)));
    for (int index = 0; index < m_rows->rowCount(); ++index)
        if (QWidget* widget = m_rows->rowWidget(index))
            widget->setEnabled(!busy);

    m_empty->setVisible(listed == 0);
    const auto& saved = store.saved();
    if (saved && saved->enabled)
        m_emptyText->setText(u"Eligible new emails will appear here with two suggestions."_s);
    else if (saved && !saved->accountIDs.isEmpty())
        m_emptyText->setText(u"Turn on Pre-Drafts to start preparing replies for your selected inboxes."_s);
    else
        m_emptyText->setText(u"Choose inboxes, then turn on Pre-Drafts."_s);
    // Offered only when inboxes are chosen and the feature is off. With nothing saved or no inbox
    // chosen, the text above asks for inboxes first and the button stays hidden.
    m_turnOn->setVisible(saved && !saved->enabled && !saved->accountIDs.isEmpty());
    m_turnOn->setEnabled(!busy);
}

} // namespace scrivla
