/*
 * Builds and paints the left column of the settings window. The sidebar creates its rows once,
 * from the pages the view's table contains, and a click only asks the view to select a page name.
 * The highlight follows when `refresh` runs: it reads the section, the focus and the sign-in again
 * and pushes them into the rows, which repaint only when a pushed value differs. Keyboard focus
 * travels the other way: a navigation row emits `focusChanged`, the view records it and then sets
 * the rings.
 */
#include "SettingsSidebar.h"

#include "SettingsCoordinator.h"
#include "SettingsView.h"
#include "SidebarUtilityButton.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmOverlay.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/LabelText.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int rowHorizontalPadding = 9;
constexpr int rowVerticalPadding = 6;
constexpr int rowSpacing = 9;
// Both kinds of icon are centred in this slot, a 16 asset with 2 on each side and a 14 symbol with
// 3, so the titles line up whichever a row draws.
constexpr int iconFrame = 20;
constexpr qreal assetSide = 16;
constexpr qreal symbolSide = 14;
constexpr qreal titlePoints = 12;
// The title may shrink to 12 * 0.92 = 11.04 points before it is cut with an ellipsis.
constexpr qreal titleMinimumScale = 0.92;

// Both rows test clicks against this path.
QPainterPath roundedShape(const QRectF& bounds, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

QFont rowFont(bool semibold, qreal size = titlePoints)
{
    return AppTypography::systemFont(size, semibold ? QFont::DemiBold : QFont::Normal);
}

// A hairline 1 high between `left`/`right` and `top`/`bottom` margins.
QWidget* hairline(int left, int top, int right, int bottom)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // With auto-fill on, Qt fills the line with the palette's Window colour, so it needs no paint
    // event of its own. The margins belong to the holder: `hairline(12, 8, 12, 8)` asks for 8 + 1
    // + 8 = 17 of height.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::hairline());
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

} // namespace

// MARK: navigation row

SettingsSidebarRow::SettingsSidebarRow(const QString& pageName, const QString& title, const QString& symbol,
                                       std::optional<QString> assetImage, QWidget* parent)
    : QAbstractButton(parent), m_pageName(pageName), m_symbol(symbol), m_assetImage(std::move(assetImage))
{
    // The title goes in through `literalLabel` and comes back through `shownLabel` wherever this
    // row measures or draws it; keep the two paired.
    setText(literalLabel(title));
    // A click does not move the focus here, so it emits no `focusChanged`. The view can still call
    // `setFocus`, because the policy only limits Tab and the mouse.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleSelected(this, false);
    // The overlay lives as long as the row and tests `m_ring` each time it paints, so showing or
    // hiding the ring takes a repaint of the overlay and no new widget.
    new VelmOverlay(this, [this](QPainter& painter, const QRectF& bounds) {
        if (m_ring)
            strokeInnerBorder(painter, bounds, radius, VelmTheme::withOpacity(VelmTheme::coral(), 0.8), 1.5);
    });
}

SettingsSidebarRow::Look SettingsSidebarRow::look(bool selected)
{
    // The values fill `Look` by position: icon, title, fill, border, semibold. Reordering the
    // struct's fields would swap colours without a compile error.
    if (selected)
        return {VelmTheme::teal(), VelmTheme::white(0.95), VelmTheme::white(0.065), VelmTheme::white(0.06), true};
    return {VelmTheme::white(0.44), VelmTheme::white(0.72), Qt::transparent, Qt::transparent, false};
}

void SettingsSidebarRow::setSelected(bool selected)
{
    // `refresh` pushes a value to every row whatever has changed, so a row that stays as it was
    // leaves here without a repaint or an accessibility update.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleSelected(this, selected);
    update();
}

void SettingsSidebarRow::setFocusRingShown(bool shown)
{
    if (m_ring == shown)
        return;
    m_ring = shown;
    // The row's own painting does not depend on the ring, so only the overlay is repainted. No
    // pointer to it is kept, hence the search among the children.
    for (QObject* child : children())
        if (auto* overlay = qobject_cast<VelmOverlay*>(child))
            overlay->update();
}

// Tries 12, 11.75, 11.5 and 11.25 points and takes the first at which the whole title fits. The
// next step, 11, is below the limit, so the result is then 11.04 even if the title is still too
// wide; `paintEvent` elides the rest. The 0.001 keeps a step that lands exactly on the limit from
// being lost to rounding.
qreal SettingsSidebarRow::titleSize(int width) const
{
    for (qreal size = titlePoints; size >= titlePoints * titleMinimumScale - 0.001; size -= 0.25)
        if (QFontMetrics(rowFont(m_selected, size)).horizontalAdvance(shownLabel(text())) <= width)
            return size;
    return titlePoints * titleMinimumScale;
}

QSize SettingsSidebarRow::sizeHint() const
{
    // Measured semibold at full size whatever the state, so selecting a row does not change its
    // hint. The width is 2 * 9 + 20 + 9 = 47 plus the title, and the height is 32 unless the font
    // is higher than the icon slot.
    const QFontMetrics metrics(rowFont(true));
    return {2 * rowHorizontalPadding + iconFrame + rowSpacing + metrics.horizontalAdvance(shownLabel(text())),
            2 * rowVerticalPadding + std::max(iconFrame, metrics.height())};
}

QSize SettingsSidebarRow::minimumSizeHint() const
{
    // Leaves out the title, so a row can be squeezed to 38, just the icon and its padding. The
    // height stays that of the full hint.
    return {2 * rowHorizontalPadding + iconFrame, sizeHint().height()};
}

bool SettingsSidebarRow::hitButton(const QPoint& position) const
{
    // Tests the centre of the pixel against the rounded shape, so the cut-off corners do not
    // react. Pixel (0, 0) becomes (0.5, 0.5), about 14.8 from the corner's centre at (11, 11) and
    // so outside the radius of 11.
    return roundedShape(QRectF(rect()), radius).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void SettingsSidebarRow::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // Switching windows or opening a popup also sends focus events, although the row remains the
    // window's focus widget. Passing these on would make the view forget the row and drop its
    // ring.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusChanged(true);
}

void SettingsSidebarRow::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    // Must leave out the same reasons as `focusInEvent`: a loss reported here without the matching
    // gain would leave the row focused but without its ring.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusChanged(false);
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look colors = look(m_selected);
    const QRectF bounds(rect());
    paintGlassSurface(painter, bounds, radius, {colors.fill, colors.border});

    const qreal middle = bounds.height() / 2;
    qreal x = rowHorizontalPadding;
    // An asset image wins over the symbol, which is then not drawn at all. Both are painted in the
    // icon colour of the current look.
    if (m_assetImage) {
        const QRectF icon(x + (iconFrame - assetSide) / 2, middle - assetSide / 2, assetSide, assetSide);
        NamedImage::paint(painter, icon, *m_assetImage, colors.icon);
    } else {
        const QRectF icon(x + (iconFrame - symbolSide) / 2, middle - symbolSide / 2, symbolSide, symbolSide);
        SymbolImage::paint(painter, icon, m_symbol, colors.icon);
    }
    x += iconFrame + rowSpacing;

    // In the sidebar a row is 172 wide and the title starts at 9 + 20 + 9 = 38, which leaves 172 -
    // 9 - 38 = 125. A row narrower than 47 would give a negative width, hence the lower bound of
    // 0.
    const int available = std::max(0, int(bounds.width() - rowHorizontalPadding - x));
    // `titleSize` measures with the weight for `m_selected`, the same state `colors` was taken
    // from, so the size is chosen for the font that is drawn.
    const QFont font = rowFont(colors.semibold, titleSize(available));
    painter.setFont(font);
    painter.setPen(colors.title);
    painter.drawText(QRectF(x, 0, available, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(shownLabel(text()), Qt::ElideRight, available));
}

// MARK: account row

namespace {

constexpr int accountHorizontalPadding = 12;
constexpr int accountVerticalPadding = 10;
constexpr int accountSpacing = 10;
constexpr qreal accountIconSide = 23;
constexpr int accountLineSpacing = 3;
constexpr qreal chevronSide = 9;

} // namespace

SettingsAccountRow::SettingsAccountRow(QWidget* parent) : QAbstractButton(parent)
{
    setText(u"Your account"_s);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleSelected(this, false);
    // Has to match the initial `m_signedIn`: `setSignedIn(false)` returns early on a new row and
    // would never set the description.
    setAccessibleDescription(status(false));
    // This row is not in the sidebar's `m_rows`, so the ring the view controls does not reach it.
    new VelmButtonFocus(this, radius);
}

QString SettingsAccountRow::symbol(bool signedIn)
{
    return signedIn ? u"person.crop.circle.fill"_s : u"person.crop.circle"_s;
}

// The painted second line, the width hint and the accessible description all take their text from
// here, so they cannot drift apart.
QString SettingsAccountRow::status(bool signedIn)
{
    return signedIn ? u"Connected"_s : u"Sign in to Scrivla"_s;
}

QColor SettingsAccountRow::fill(bool selected)
{
    return VelmTheme::white(selected ? 0.065 : 0.025);
}

void SettingsAccountRow::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    setAccessibleDescription(status(signedIn));
    update();
}

void SettingsAccountRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleSelected(this, selected);
    update();
}

QSize SettingsAccountRow::sizeHint() const
{
    // The texts stand one above the other, so their heights add up while only the wider one counts
    // for the width. Without text the width is 24 + 23 + 10 + 10 + 9 = 76.
    const QFontMetrics title(AppTypography::compactCaptionMedium());
    const QFontMetrics line(AppTypography::compactFootnote());
    const int texts = title.height() + accountLineSpacing + line.height();
    const int width = 2 * accountHorizontalPadding + int(accountIconSide) + accountSpacing
        + std::max(title.horizontalAdvance(shownLabel(text())), line.horizontalAdvance(status(m_signedIn))) + accountSpacing
        + int(chevronSide);
    return {width, 2 * accountVerticalPadding + std::max(int(accountIconSide), texts)};
}

QSize SettingsAccountRow::minimumSizeHint() const
{
    // Room for the person symbol and the padding only, 24 + 23 = 47; the texts are elided as the
    // row narrows.
    return {2 * accountHorizontalPadding + int(accountIconSide), sizeHint().height()};
}

bool SettingsAccountRow::hitButton(const QPoint& position) const
{
    // The same path that `paintEvent` fills, so the clickable area is the visible shape.
    return roundedShape(QRectF(rect()), radius).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void SettingsAccountRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(roundedShape(bounds, radius), fill(m_selected));

    const qreal middle = bounds.height() / 2;
    qreal x = accountHorizontalPadding;
    SymbolImage::paint(painter, QRectF(x, middle - accountIconSide / 2, accountIconSide, accountIconSide),
                       symbol(m_signedIn), VelmTheme::lavender());
    x += accountIconSide + accountSpacing;

    const qreal right = bounds.width() - accountHorizontalPadding;
    SymbolImage::paint(painter, QRectF(right - chevronSide, middle - chevronSide / 2, chevronSide, chevronSide),
                       u"chevron.right"_s, VelmTheme::tertiaryText());
    // The texts get what is left between the symbol and the chevron. In a row 172 wide the right
    // edge is 160 and x is 45, so 160 - 9 - 10 - 45 = 96 remains.
    const int available = std::max(0, int(right - chevronSide - accountSpacing - x));

    const QFont titleFont = AppTypography::compactCaptionMedium();
    const QFont lineFont = AppTypography::compactFootnote();
    const QFontMetrics title(titleFont);
    const QFontMetrics line(lineFont);
    // Centres the two lines as one block. With heights of 15 and 13 the block is 31; in a row 51
    // high it starts at 25.5 - 15.5 = 10, which is the vertical padding.
    const qreal top = middle - (title.height() + accountLineSpacing + line.height()) / 2.0;
    painter.setFont(titleFont);
    painter.setPen(VelmTheme::primaryText());
    painter.drawText(QRectF(x, top, available, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(shownLabel(text()), Qt::ElideRight, available));
    painter.setFont(lineFont);
    painter.setPen(VelmTheme::secondaryText());
    painter.drawText(QRectF(x, top + title.height() + accountLineSpacing, available, line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, line.elidedText(status(m_signedIn), Qt::ElideRight, available));
}

// MARK: sidebar

SettingsSidebar::SettingsSidebar(SettingsView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // With 14 of padding on both sides, the list and the foot are 200 - 28 = 172 wide.
    setFixedWidth(columnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    // The word mark and the navigation list scroll; the foot stays.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* markRow = new QHBoxLayout;
    markRow->setContentsMargins(12, 0, 12, 6);
    markRow->addStretch();
    auto* mark = new ScrivlaWordmark(122);
    markRow->addWidget(mark);
    markRow->addStretch();
    stack->addLayout(markRow);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 4, 0, 0);
    list->setSpacing(4);
    QFont captionFont = AppTypography::systemFont(9, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.7);
    auto* caption = new QLabel(u"YOUR SPACE"_s);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(captionFont);
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, VelmTheme::tertiaryText());
    caption->setPalette(captionPalette);
    caption->setContentsMargins(14, 0, 14, 4);
    list->addWidget(caption);

    // The view creates this sidebar in its own constructor, so only what it has set up by then may
    // be used here; its page table is already filled. The rows are not rebuilt afterwards.
    const SettingsPageTable& pages = view.pages();
    const auto has = [&pages](SettingsPage page) { return pages.contains(page); };
    // The page name is what a click selects and `refresh` compares; the title is only shown. Here
    // the two differ, as they do for "Privacy" below.
    if (has(SettingsPage::overview))
        addRow(list, SettingsPageName::setup, u"Overview"_s, u"square.grid.2x2"_s, std::nullopt);
    if (has(SettingsPage::writingStyle))
        addRow(list, SettingsPageName::writingStyle, SettingsPageName::writingStyle, u"waveform"_s,
               u"WritingStyleIcon"_s);
    if (has(SettingsPage::preDrafts))
        addRow(list, SettingsPageName::preDrafts, SettingsPageName::preDrafts, u"envelope.badge"_s, u"PreDraftIcon"_s);
    if (has(SettingsPage::library))
        addRow(list, SettingsPageName::library, SettingsPageName::library, u"books.vertical"_s, u"LibraryIcon"_s);
    // Has to be read before the lower rows are added, since `addRow` appends those to `m_rows`
    // too. The hairline appears only when there is a row on both sides of it.
    const bool upper = !m_rows.isEmpty();
    const bool lower = has(SettingsPage::preferences) || has(SettingsPage::privacyPermissions);
    if (upper && lower)
        list->addWidget(hairline(12, 8, 12, 8));
    if (has(SettingsPage::preferences))
        addRow(list, SettingsPageName::preferences, SettingsPageName::preferences, u"slider.horizontal.3"_s,
               std::nullopt);
    if (has(SettingsPage::privacyPermissions))
        addRow(list, SettingsPageName::privacyPermissions, u"Privacy"_s, u"hand.raised"_s, std::nullopt);
    // The rows have no parent until this point. `stack` is installed on `content`, so adding the
    // list makes `content` their parent and owner.
    stack->addLayout(list);
    // The scroll area stretches `content` to at least its own height; the spare room goes here and
    // the rows stay at the top.
    stack->addStretch();

    m_list = new QScrollArea;
    m_list->setFrameShape(QFrame::NoFrame);
    // Its rows take the keyboard focus, not the list.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel still scrolls a list that is too tall, and no bar takes width from the rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAutoFillBackground(false);
    // The area and its viewport stay unfilled so that the colour from the sidebar's `paintEvent`
    // shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setWidget(content);
    // Set after `setWidget`, which turns it on.
    content->setAutoFillBackground(false);
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_list, 1);

    m_foot = new QWidget;
    auto* foot = new QVBoxLayout(m_foot);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(3);
    m_quickMenu = new SidebarUtilityButton(u"Quick menu"_s, u"menubar.rectangle"_s, true, false,
                                           [this] { showQuickMenu(); });
    foot->addWidget(m_quickMenu);
    // Without the page `m_feedback` stays null, which `refresh` checks for. The quick menu button
    // and the account row are made in every case.
    if (has(SettingsPage::feedbackContact)) {
        m_feedback = new SidebarUtilityButton(u"Feedback & contact"_s, u"bubble.left.and.bubble.right"_s, false, false,
                                              [this] { m_view.select(SettingsPageName::feedbackContact); });
        foot->addWidget(m_feedback);
    }
    foot->addWidget(hairline(12, 0, 12, 5));
    m_account = new SettingsAccountRow;
    connect(m_account, &QAbstractButton::clicked, this, [this] { m_view.select(SettingsPageName::account); });
    foot->addWidget(m_account);
    column->addWidget(m_foot);
}

void SettingsSidebar::addRow(QVBoxLayout* layout, const QString& pageName, const QString& title, const QString& symbol,
                             std::optional<QString> assetImage)
{
    auto* row = new SettingsSidebarRow(pageName, title, symbol, std::move(assetImage));
    // The page name is captured by value, because the reference passed in may not outlast this
    // call while the connection lasts as long as the row.
    connect(row, &QAbstractButton::clicked, this, [this, pageName] { m_view.select(pageName); });
    connect(row, &SettingsSidebarRow::focusChanged, this,
            [this, pageName](bool focused) { m_view.sidebarRowFocusChanged(pageName, focused); });
    layout->addWidget(row);
    m_rows << row;
}

bool SettingsSidebar::rowSelected(const QString& rowPage, const QString& section)
{
    if (section == rowPage)
        return true;
    // The Library row also lights up for the other names in `libraryPageNames()`, compared with
    // case.
    return rowPage == SettingsPageName::library && libraryPageNames().contains(section, Qt::CaseSensitive);
}

void SettingsSidebar::refresh()
{
    const QString section = m_view.coordinator().settingsSection();
    for (SettingsSidebarRow* row : m_rows) {
        row->setSelected(rowSelected(row->pageName(), section));
        // An empty `sidebarFocus` equals no page name, so all rings go out when no row is focused.
        row->setFocusRingShown(m_view.sidebarFocus() == row->pageName());
    }
    if (m_feedback)
        m_feedback->setSelected(section == SettingsPageName::feedbackContact);
    m_account->setSelected(section == SettingsPageName::account);
    m_account->setSignedIn(m_view.ai().isSignedIn());
}

// Matches the page name exactly, without the other Library names `rowSelected` accepts. The
// account and feedback pages have no navigation row, so their names give null.
SettingsSidebarRow* SettingsSidebar::row(const QString& pageName) const
{
    for (SettingsSidebarRow* row : m_rows)
        if (row->pageName() == pageName)
            return row;
    return nullptr;
}

void SettingsSidebar::showQuickMenu()
{
    // Without a menu bar controller the click does nothing.
    if (MenuBarController* menu = m_view.coordinator().menu())
        menu->showPopover();
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VelmTheme::sidebarSurface());
}

} // namespace scrivla
