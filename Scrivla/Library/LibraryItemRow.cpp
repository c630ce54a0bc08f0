/*
 * Builds the widgets of one library row once and afterwards only rewrites them. The constructor
 * makes the parts and connects their clicks; refresh() then derives texts, colours, accessible
 * names and visibility from the document, the state and the hover flag. apply() and setHovering()
 * change those inputs and end in refresh(), so a new visual rule belongs there and not in the
 * event handlers. Clicks and menu choices leave through call(), and the row waits for the next
 * apply() to show their effect.
 */
#include "LibraryItemRow.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/VelmTickBox.h"
#include "ScrivlaCore/Library/LibraryBrowser.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int partSpacing = 10;
constexpr int sidePadding = 12;
// Fixed widths for the date columns and the trailing slot keep them lined up from row to row,
// whatever the texts are.
constexpr int savedWidth = 64;
constexpr int deletionWidth = 76;
constexpr int trailingWidth = 38;
constexpr int compactTrailingWidth = 20;
// In seconds: 2 × 86,400.
constexpr qint64 nearDeletion = 172'800;

// The row's main button: its whole label area takes the click; it draws
// nothing of its own (plain style).
class RowButton final : public QAbstractButton {
public:
    explicit RowButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        new VelmButtonFocus(this, 5);
    }

    // The size comes from the layout that the row installs on the button after creating it; before
    // that there is none, and the invalid QSize states no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so the override is required even though
    // the child widgets do all the drawing.
    void paintEvent(QPaintEvent*) override {}
};

QString dayAndMonth(const QDateTime& at)
{
    // The year is not part of the pattern. The default locale and the system time zone apply, so
    // the same moment can show as a different day after a change of time zone.
    return localizedSkeleton(at, QLocale(), QTimeZone::systemTimeZone(), u"dMMM"_s);
}

void setColor(QLabel* label, const QColor& color)
{
    // Works on a copy of the label's palette and replaces only the text role, so its other colours
    // stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

bool LibraryItemRow::lacksAccount(const ReferenceDocument& document)
{
    return !document.isAssigned();
}

bool LibraryItemRow::deletionIsNear(const QDateTime& expiry, const QDateTime& now)
{
    // secsTo() is negative once the expiry has passed, so an overdue item counts as near too.
    // Exactly 172,800 seconds left is near, 172,801 is not, and an expiry an hour ago gives
    // -3,600, which is near.
    return now.secsTo(expiry) <= nearDeletion;
}

LibraryItemRow::LibraryItemRow(ReferenceDocument document, State state, Actions actions, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)), m_state(std::move(state)), m_actions(std::move(actions))
{
    assertMainThread();
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(partSpacing);

    // 1. The selection checkbox; its label is read, not shown.
    m_checkbox = new VelmTickBox(this);
    // clicked comes from the user's action and not from setChecked(), so refresh() cannot set off
    // a choice by showing the state.
    connect(m_checkbox, &QCheckBox::clicked, this, [this] { call(m_actions.choose); });
    row->addWidget(m_checkbox, 0, Qt::AlignVCenter);

    // 2. The main button.
    m_main = new RowButton(this);
    m_main->setToolTip(u"Open saved text and details"_s);
    // The mode is read when the click arrives and not when the connection is made, so one
    // connection serves the row as it enters and leaves selection mode.
    connect(m_main, &QAbstractButton::clicked, this,
            [this] { call(m_state.checkbox ? m_actions.choose : m_actions.open); });
    auto* label = new QHBoxLayout(m_main);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(partSpacing);
    m_icon = new VelmIconBadge(LibraryBrowser::symbol(m_document), VelmTheme::teal(), m_main);
    label->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(5);
    // Cut to one line; as wide as its text until room runs short.
    m_title = new composer::ElidedLabel(QString(), AppTypography::systemFont(12, QFont::Medium),
                                        VelmTheme::primaryText(), m_main);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleLine->addWidget(m_title);
    m_missingAccount = makeSymbolLabel(u"person.crop.circle.badge.exclamationmark"_s, 12, VelmTheme::coral(), m_main);
    m_missingAccount->setToolTip(u"Choose accounts before using this document in replies."_s);
    titleLine->addWidget(m_missingAccount, 0, Qt::AlignVCenter);
    // Takes up the spare width, so that the mark stays right behind the title and does not drift
    // to the column's edge.
    titleLine->addStretch(1);
    // Both columns stand centred in the row, their lines 3 apart.
    texts->addStretch(1);
    texts->addLayout(titleLine);
    m_type = new composer::ElidedLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(), m_main);
    texts->addWidget(m_type);
    texts->addStretch(1);
    label->addLayout(texts, 1);

    auto* saved = new QVBoxLayout;
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(3);
    saved->addStretch(1);
    m_savedDay = makePlainLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(), m_main);
    m_savedTime = makePlainLabel(QString(), AppTypography::systemFont(9), VelmTheme::secondaryText(), m_main);
    for (QLabel* part : {m_savedDay, m_savedTime}) {
        part->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        part->setFixedWidth(savedWidth);
        saved->addWidget(part);
    }
    saved->addStretch(1);
    label->addLayout(saved);

    m_deletion = makePlainLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(), m_main);
    m_deletion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_deletion->setFixedWidth(deletionWidth);
    label->addWidget(m_deletion, 0, Qt::AlignVCenter);
    // The main button is the only part with a stretch factor, so it takes all the width the
    // checkbox and the trailing slot leave.
    row->addWidget(m_main, 1);

    // 3. The trailing buttons. Hidden, they keep their slot's width and are
    // neither clickable nor read.
    m_trailing = new QWidget(this);
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    const QFont buttonFont = AppTypography::systemFont(11);
    // The button has no text of its own; refresh() gives it and the delete button accessible names
    // that include the document's name.
    m_openButton = new PlainSymbolButton(u"arrow.up.right.square"_s, QString(), buttonFont, VelmTheme::secondaryText(),
                                         m_trailing);
    m_openButton->setToolTip(u"Open"_s);
    connect(m_openButton, &QAbstractButton::clicked, this, [this] { call(m_actions.open); });
    m_deleteButton = new PlainSymbolButton(u"trash"_s, QString(), buttonFont, VelmTheme::secondaryText(), m_trailing);
    m_deleteButton->setToolTip(u"Delete"_s);
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { call(m_actions.remove); });
    trailing->addStretch(1);
    trailing->addWidget(m_openButton);
    trailing->addWidget(m_deleteButton);
    trailing->addStretch(1);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);

    // Has to come last, as it touches nearly every widget created above through pointers that are
    // unset until then.
    refresh();
}

void LibraryItemRow::apply(const ReferenceDocument& document, const State& state)
{
    // Skips the rewrite for an unchanged row. The state's comparison includes `now`, so a list
    // that passes a newer moment gets a full refresh even if nothing else differs.
    if (document == m_document && state == m_state)
        return;
    m_document = document;
    m_state = state;
    refresh();
}

void LibraryItemRow::refresh()
{
    const ReferenceDocument& document = m_document;
    const QString uuid = json::uuidText(document.id);

    m_checkbox->setVisible(m_state.checkbox);
    {
        // Showing the state must not look like a user's change, so the checkbox emits nothing
        // while it is being set.
        const QSignalBlocker quiet(m_checkbox);
        m_checkbox->setChecked(m_state.checked);
    }
    m_checkbox->setAccessibleName(u"Select "_s + document.name);
    // The id makes the object name distinct even when two documents have the same name.
    m_checkbox->setObjectName(u"library-select-"_s + uuid);

    m_main->setObjectName(u"library-item-"_s + uuid);
    m_main->setAccessibleName((m_state.checkbox ? u"Select "_s : u"Open "_s) + document.name);
    m_icon->setIcon(LibraryBrowser::symbol(document), VelmTheme::teal());
    // A headline, where there is one, takes the title's place. For a capture the display name then
    // goes to the type line below, while other documents show their type name there.
    m_title->setText(LibraryBrowser::captureHeadline(document).value_or(LibraryBrowser::displayName(document)));
    // The document's name stays reachable here when the title is cut short or shows a headline
    // instead.
    m_title->setToolTip(plainToolTip(document.name));
    m_title->updateGeometry();
    m_missingAccount->setVisible(lacksAccount(document));
    m_type->setText(document.isCapture() ? LibraryBrowser::displayName(document) : LibraryBrowser::typeName(document));

    m_savedDay->setText(dayAndMonth(document.importedAt));
    m_savedTime->setText(
        localizedTime(document.importedAt, QLocale(), QTimeZone::systemTimeZone(), LocalizedDateStyle::shortStyle));
    // Without an expiry the policy keeps the item until the user deletes it. Both branches set the
    // colour, because the label is reused and could otherwise stay coral after a longer period is
    // chosen.
    if (const auto expiry = m_state.policy.expiry(document.importedAt)) {
        m_deletion->setText(dayAndMonth(*expiry));
        setColor(m_deletion, deletionIsNear(*expiry, m_state.now) ? VelmTheme::coral() : VelmTheme::secondaryText());
    } else {
        m_deletion->setText(u"Until deleted"_s);
        setColor(m_deletion, VelmTheme::secondaryText());
    }

    m_openButton->setAccessibleName(u"Open details for "_s + document.name);
    m_deleteButton->setAccessibleName(u"Delete "_s + document.name);
    // In selection mode the whole slot goes and the main button gets its room. Otherwise the slot
    // keeps a fixed width, 38 or 20 in compact form, while its buttons come and go, so the date
    // columns do not jump when the pointer enters the row.
    m_trailing->setVisible(!m_state.checkbox);
    m_trailing->setFixedWidth(m_state.compactDelete ? compactTrailingWidth : trailingWidth);
    m_openButton->setVisible(trailingShown() && !m_state.compactDelete);
    m_deleteButton->setVisible(trailingShown());
    // The row paints its own background from selection and hover, so it needs a repaint besides
    // the changes to its children.
    QWidget::update();
}

bool LibraryItemRow::trailingShown() const
{
    // Selection mode wins over everything else. Outside it, compact rows show the delete button
    // all the time, and the others show both buttons only while hovered or selected.
    return !m_state.checkbox && (m_state.compactDelete || m_hovering || m_state.selected);
}

QColor LibraryItemRow::background() const
{
    // Selection is tested first, so hovering over a selected row does not change its tint. A row
    // that is neither gets an opacity of 0, which paintEvent() takes as nothing to draw.
    if (m_state.selected)
        return VelmTheme::withOpacity(VelmTheme::teal(), 0.09);
    return VelmTheme::white(m_hovering ? 0.035 : 0);
}

QMenu* LibraryItemRow::makeContextMenu(QWidget* parent)
{
    // The menu belongs to the given parent and may outlive the row. With the row as the
    // connections' context, they end with it, and a late choice cannot reach a deleted row.
    auto* menu = new QMenu(parent);
    connect(menu->addAction(u"Open"_s), &QAction::triggered, this, [this] { call(m_actions.open); });
    connect(menu->addAction(u"Delete…"_s), &QAction::triggered, this, [this] { call(m_actions.remove); });
    return menu;
}

void LibraryItemRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void LibraryItemRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void LibraryItemRow::setHovering(bool hovering)
{
    // Refreshes only on a real change, since hovering affects both the trailing buttons and the
    // background.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void LibraryItemRow::paintEvent(QPaintEvent*)
{
    const QColor fill = background();
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), fill);
}

void LibraryItemRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once, so the menu must live on after this handler. It deletes itself on
    // closing; otherwise every secondary click would leave one more menu behind until the row is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void LibraryItemRow::call(const std::function<void()>& action) const
{
    // An action left unset is simply skipped; calling an empty std::function would throw.
    if (action)
        action();
}

} // namespace scrivla
