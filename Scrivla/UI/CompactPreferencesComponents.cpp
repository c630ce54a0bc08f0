/*
 * Builds the widgets of the settings pages and wires their input to the bindings and closures they
 * are given. The navigation and the switch follow one path: a user's choice is written through the
 * binding, then refresh reads the binding back, so the display shows what was stored and not what
 * was pressed. Rows, groups, the panel and the sheet arrange widgets handed to them, and placing
 * those in a layout makes them children of the new parent. The information button creates a
 * popover per opening and forgets it when the popover reports that it closed.
 */
#include "CompactPreferencesComponents.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "NativePreferencePicker.h"
#include "SymbolImage.h"
#include "VelmButtonStyles.h"
#include "VelmEnvironment.h"
#include "VelmPageHeading.h"
#include "VelmSegmentedControl.h"
#include "VelmTheme.h"
#include "WrappingScrollBody.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

namespace scrivla {

namespace {

const QColor& accent()
{
    return VelmTheme::teal();
}

// The sheet's background and tint.
const QColor& sheetBackground()
{
    return VelmTheme::opaqueWindow();
}

// Text the reader can select but not change, with `lineSpacing` between its
// lines, as tall as it needs at `width`. Set as plain text: never markup.
QTextEdit* makeSelectableText(const QString& text, const QFont& font, const QColor& color, qreal lineSpacing, int width)
{
    auto* edit = new QTextEdit;
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    edit->viewport()->setAutoFillBackground(false);
    // Qt's default document margin would take room from `width` and shift the text away from the
    // title above it.
    edit->document()->setDocumentMargin(0);
    edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
    edit->setLineWrapColumnOrWidth(width);
    edit->setPlainText(text);
    // The spacing is merged after setPlainText, which replaces the whole content and its block
    // formats, and before the height is measured, which depends on it.
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    // LineDistanceHeight adds the value to each line's natural height instead of replacing that
    // height, so larger fonts keep their room.
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    edit->document()->setTextWidth(width);
    // Rounded up so a fractional height does not cut the last line: 45.2 becomes 46. With both
    // scroll bars off, text beyond this size would have no bar to reach it.
    edit->setFixedSize(width, int(std::ceil(edit->document()->size().height())));
    return edit;
}

} // namespace

// MARK: navigation

PreferencesNavigation::PreferencesNavigation(PreferenceBinding<PreferencesCategory> selection, QWidget* parent)
    : QWidget(parent), m_selection(std::move(selection)), m_control(new VelmSegmentedControl(ControlSize::large))
{
    setAccessibleName(QStringLiteral("Preferences category"));
    m_control->setAccessibleName(accessibleName());
    VelmControlSize::set(this, ControlSize::large);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_control);
    QStringList titles;
    // Titles go in the order of allCases, so a segment's index is also its category's index.
    // choose and refresh both rely on this.
    for (PreferencesCategory category : allCases<PreferencesCategory>())
        titles.append(title(category));
    m_control->setTitles(titles);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the bar as one stop; Left and Right then move between the
    // categories, stopping at either end.
    setFocusProxy(m_control);
    connect(m_control, &VelmSegmentedControl::segmentClicked, this, &PreferencesNavigation::choose);
    connect(m_control, &VelmSegmentedControl::stepped, this, [this](int step) {
        // A step past an end gives the same index again, and choose still writes it through the
        // binding: with four segments, 3 + 1 is clamped to 3.
        choose(std::clamp(m_control->currentIndex() + step, 0, int(m_control->segments().size()) - 1));
    });
    refresh();
}

void PreferencesNavigation::choose(int index)
{
    // The index is not checked here, so callers must pass the position of an existing segment.
    m_selection.set(allCases<PreferencesCategory>()[size_t(index)]);
    refresh();
}

QList<QAbstractButton*> PreferencesNavigation::segments() const
{
    return m_control->segments();
}

void PreferencesNavigation::refresh()
{
    const auto cases = allCases<PreferencesCategory>();
    // Turns the stored category into its position in the list; the second category gives index 1.
    m_control->setCurrentIndex(int(std::ranges::find(cases, m_selection.get()) - cases.begin()));
}

// MARK: panel layout

QWidget* makeHairline(int leadingInset)
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    auto* layout = new QHBoxLayout(line);
    // The inset is a margin of the outer widget, and the coloured frame fills what remains. The
    // first `leadingInset` pixels therefore show whatever lies behind the line.
    layout->setContentsMargins(leadingInset, 0, 0, 0);
    auto* fill = new QFrame;
    fill->setFixedHeight(1);
    // A plain frame paints its Window colour just when it fills its own background; without this
    // the line would be invisible.
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, VelmTheme::hairline());
    fill->setPalette(palette);
    layout->addWidget(fill);
    return line;
}

PreferencesPanelLayout::PreferencesPanelLayout(PreferenceBinding<PreferencesCategory> selection, QWidget* content,
                                               AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    // Children that set no font of their own inherit this one, the page content included.
    setFont(AppTypography::compactBody());
    VelmControlSize::set(this, ControlSize::small);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_heading = new VelmPageHeading(QStringLiteral("Preferences"), QStringLiteral("Make Scrivla work your way."), typography);
    m_navigation = new PreferencesNavigation(std::move(selection));
    column->addWidget(m_heading);
    column->addWidget(m_navigation);
    // A null content is allowed: the page is then heading and navigation alone, and content()
    // returns null.
    if (content)
        column->addWidget(content);
    // Takes up spare height, so a short page stays at the top instead of being spread out.
    column->addStretch(1);
}

// MARK: detail sheet

PreferencesDetailSheet::PreferencesDetailSheet(const QString& title, QWidget* content, AppTypography& typography,
                                               QWidget* parent, ScreenHeight screenHeight)
    : QDialog(parent), m_screenHeight(std::move(screenHeight))
{
    if (!m_screenHeight) {
        // The default asks anew on each call, so a change of screen is seen the next time the
        // sheet is shown.
        m_screenHeight = []() -> std::optional<int> {
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                return screen->availableGeometry().height();
            return std::nullopt;
        };
    }
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setPalette(VelmTheme::darkPalette());
    // Read back after the dark palette is set, so the two colours changed below are laid over it.
    // In the other order the dark palette would overwrite them.
    QPalette background = palette();
    background.setColor(QPalette::Window, sheetBackground());
    background.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(background);
    setAutoFillBackground(true);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    VelmControlSize::set(this, ControlSize::small);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->addWidget(makePlainLabel(title, typography.font(AppTypography::Weight::semibold, 20), VelmTheme::primaryText()));
    header->addStretch(1);
    m_done = new VelmButton(QStringLiteral("Done"));
    new VelmButtonFocus(m_done, 10);
    header->addWidget(m_done);
    column->addLayout(header);

    column->addWidget(makeHairline());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the body follow the viewport's width. As the horizontal bar is off, content has to
    // wrap to that width to be read in full.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new WrappingScrollBody;
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 20);
    if (content)
        bodyLayout->addWidget(content);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    // Both the body and the viewport leave their background unfilled, so the sheet's own colour
    // shows through behind the content.
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch gives the scroll area all height left by the header and the hairline, so these
    // two stay in place while the content scrolls.
    column->addWidget(scroll, 1);

    // "Done" dismisses exactly as Escape does.
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::reject);
    // A first size, so the sheet has sensible measures before it is shown; showEvent then fixes
    // the final one.
    resize(sheetSize(m_screenHeight()));
}

QSize PreferencesDetailSheet::sheetSize(std::optional<int> screenHeight)
{
    if (!screenHeight)
        return {620, 620};
    // The limit takes effect below an available height of 700: 1040 gives 620, while 600 gives
    // 520.
    return {620, std::min(620, *screenHeight - 80)};
}

void PreferencesDetailSheet::showEvent(QShowEvent* event)
{
    // A fixed size also stops the user from resizing the sheet. It is set before the base handler,
    // so the sheet is shown at its final height.
    setFixedSize(sheetSize(m_screenHeight()));
    QDialog::showEvent(event);
}

// MARK: group, row, divider

CompactPreferenceGroup::CompactPreferenceGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    QFont heading = AppTypography::systemFont(10, QFont::DemiBold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_title = makePlainLabel(title.toUpper(), heading, VelmTheme::secondaryText());
    m_title->setContentsMargins(4, 0, 4, 0);
    column->addWidget(m_title);
    m_card = new VelmGlassCard(12, false);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_card);
}

void CompactPreferenceGroup::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void CompactPreferenceGroup::addRows(std::initializer_list<QWidget*> rows)
{
    bool first = true;
    for (QWidget* row : rows) {
        // Dividers go before every row but the first, so three rows get two and an empty list gets
        // none. Separate calls to addRow or addRows put no divider between their rows.
        if (!first)
            addRow(new CompactPreferenceDivider);
        addRow(row);
        first = false;
    }
}

CompactPreferenceRow::CompactPreferenceRow(const QString& title, std::optional<QString> subtitle,
                                           std::optional<QString> information, QWidget* control, QWidget* parent)
    : QWidget(parent), m_control(control)
{
    // A minimum and not a fixed height: rows with short texts share one height, and wrapped texts
    // can make a row taller.
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_title = makeWrappingLabel(title, AppTypography::compactBodyMedium(), VelmTheme::primaryText());
    titleLine->addWidget(m_title);
    // The test is for presence, not for text: an information value that is present but empty still
    // gets a button. The subtitle below is treated the same way.
    if (information) {
        m_info = new PreferencesInfoButton(title, *information);
        titleLine->addWidget(m_info, 0, Qt::AlignVCenter);
    }
    // Absorbs the rest of the line, which keeps the information button next to the title instead
    // of at the far edge.
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    if (subtitle) {
        m_subtitle = makeWrappingLabel(*subtitle, AppTypography::compactFootnote(), VelmTheme::white(0.68));
        text->addWidget(m_subtitle);
    }
    row->addLayout(text, 1);
    if (control) {
        // The control keeps its own width, and the text column, added with stretch 1, takes what
        // is left. The vertical policy is passed through unchanged.
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
}

CompactPreferenceDivider::CompactPreferenceDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CompactPreferenceDivider::paintEvent(QPaintEvent*)
{
    // The 14 matches the side margins of CompactPreferenceRow and has to change with them. In a
    // card 300 wide the line runs for 272.
    QPainter(this).fillRect(rect().adjusted(14, 0, -14, 0), VelmTheme::white(0.07));
}

// MARK: switch

VelmSwitch::VelmSwitch(QWidget* parent) : QAbstractButton(parent), m_onColor(accent())
{
    // Being checkable, the button flips its state itself on a click, before clicked is emitted;
    // the paint code and listeners then see the new state.
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VelmSwitch::setOnColor(QColor color)
{
    m_onColor = std::move(color);
    update();
}

QSize VelmSwitch::sizeHint() const
{
    // With the fixed size policy, layouts use this as the actual size.
    return {32, 18};
}

void VelmSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    // Half a pixel in on each side keeps the antialiased edge inside the widget. At 32 × 18 the
    // track is 31 × 17 with a radius of 8.5, which makes its ends half circles.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, isChecked() ? m_onColor : VelmTheme::white(0.16));
    strokeInnerBorder(painter, track, radius, VelmTheme::white(0.1));
    const qreal knob = track.height() - 4;
    // The knob keeps 2 from the track's edge on either side. At the hinted size it is 13 across,
    // and its left edge moves from 2.5 when off to 16.5 when on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

CompactPreferenceSwitch::CompactPreferenceSwitch(const QString& title, PreferenceBinding<bool> enabled, QWidget* parent)
    : QWidget(parent), m_enabled(std::move(enabled))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_state = makePlainLabel(QString(), AppTypography::compactCaption(), VelmTheme::secondaryText());
    m_switch = new VelmSwitch;
    m_switch->setAccessibleName(title);
    new VelmButtonFocus(m_switch, 9);
    VelmControlSize::set(m_switch, ControlSize::small);
    row->addWidget(m_state);
    row->addWidget(m_switch);
    // Listens to clicked and not toggled: clicked comes from a user's action, so the setChecked in
    // refresh does not write to the binding again.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_enabled.set(checked);
        // If the binding did not keep the new value, this puts the switch back to the stored one.
        refresh();
    });
    refresh();
}

void CompactPreferenceSwitch::refresh()
{
    const bool on = m_enabled.get();
    m_switch->setChecked(on);
    m_state->setText(on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    QPalette palette = m_state->palette();
    // isEnabled also turns false when a parent is disabled, so locking a whole page greys the word
    // as well.
    palette.setColor(QPalette::WindowText, on && isEnabled() ? accent() : VelmTheme::secondaryText());
    m_state->setPalette(palette);
}

void CompactPreferenceSwitch::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The word's colour depends on the enabled state, which can change without the binding
    // changing, so it is worked out again here.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

// MARK: action

CompactPreferenceAction::CompactPreferenceAction(const QString& title, int width, std::function<void()> action,
                                                 QWidget* parent)
    : QWidget(parent), m_labelFrame(std::max(0, width - 24), 14)
{
    VelmControlSize::set(this, ControlSize::small);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new VelmButton(title, VelmButton::Style::quiet);
    // The style's compact padding (12 a side, 7 above and below) around the
    // label frame.
    const VelmButtonMetrics metrics = VelmQuietButtonStyle::metrics(ControlSize::small);
    // With those paddings the button comes out `width` wide: 100 gives a label frame of 76 and a
    // button of 76 + 24 = 100, at 14 + 14 = 28 high. Below 24 the frame stops at 0 and the button
    // stays 24 wide.
    m_button->setFixedSize(m_labelFrame.width() + 2 * metrics.horizontalPadding,
                           m_labelFrame.height() + 2 * metrics.verticalPadding);
    new VelmButtonFocus(m_button, 9);
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty closure is accepted; the button then does nothing.
        if (action)
            action();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// MARK: information

PreferencesInfoPopover::PreferencesInfoPopover(const QString& title, const QString& detail, QWidget* anchor,
                                               int width)
    : QFrame(anchor, Qt::Popup), m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(VelmTheme::darkPalette());
    setAutoFillBackground(true);
    setFont(AppTypography::compactBody());
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    // Used for the layout and again for the detail's width, so the two agree: at 300 wide the text
    // gets 264 with a title and 268 without.
    const int margin = title.isEmpty() ? 16 : 18;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(10);
    m_title = makePlainLabel(title, AppTypography::compactHeadline(), VelmTheme::primaryText());
    m_title->setWordWrap(true);
    m_detail = makeSelectableText(detail, AppTypography::compactBody(), VelmTheme::primaryText(), 3, width - 2 * margin);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // Only once it is a child: shown while it has no parent, the label
    // would open as a window of its own.
    if (title.isEmpty())
        m_title->hide();
    setFixedWidth(width);
    // The wrapping title makes the layout's height depend on its width. With the title hidden
    // nothing does, heightForWidth returns -1, and the size hint is used.
    setFixedHeight(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
}

void PreferencesInfoPopover::mousePressEvent(QMouseEvent* event)
{
    // A press on the button that opened the popover closes it and stops
    // there; handed on, it would open the popover again at once.
    if (m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    // The base handler closes a popup on a press outside it, so the attribute above has to be set
    // before this call.
    QFrame::mousePressEvent(event);
}

void PreferencesInfoPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Sent on hiding, which covers closing by the button, by Escape and by a press elsewhere. The
    // button forgets the popover here, while deletion waits for the event loop; otherwise a press
    // in between would find the old popover and open nothing.
    Q_EMIT closed();
    deleteLater();
}

PreferencesInfoButton::PreferencesInfoButton(const QString& title, const QString& detail, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_detail(detail)
{
    const QString about = QStringLiteral("About ") + title;
    setToolTip(plainToolTip(about));
    setAccessibleName(about);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    new VelmButtonFocus(this, 4);
    connect(this, &QAbstractButton::clicked, this, &PreferencesInfoButton::toggle);
}

void PreferencesInfoButton::setDetailOnlyPopover(int width)
{
    // Read when a popover is created, so one that is already open keeps its form.
    m_detailOnlyWidth = width;
}

QSize PreferencesInfoButton::sizeHint() const
{
    return {14, 14};
}

void PreferencesInfoButton::toggle()
{
    // close hides the popover, whose closed signal clears m_popover. Returning here keeps the same
    // press from opening a new one.
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = m_detailOnlyWidth ? new PreferencesInfoPopover(QString(), m_detail, this, *m_detailOnlyWidth)
                                      : new PreferencesInfoPopover(m_title, m_detail, this);
    m_popover = popover;
    connect(popover, &PreferencesInfoPopover::closed, this, [this] { m_popover = nullptr; });
    // Below the button, its left edge under the button's centre, kept on the
    // screen.
    QPoint position = mapToGlobal(QPoint(width() / 2 - 20, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // On a screen from 0 to 1919 a popover 300 wide starts at 1619 at most. The inner max
        // covers a popover wider than the screen, where std::clamp would get an upper bound below
        // the lower one, which is undefined.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(), available.right() - popover->width())));
        // Without room below, the popover goes above the button with the same gap of 4.
        if (position.y() + popover->height() > available.bottom())
            position.setY(mapToGlobal(QPoint(0, 0)).y() - popover->height() - 4);
    }
    popover->move(position);
    popover->show();
}

void PreferencesInfoButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal side = 11;
    // Centres the symbol: in the hinted 14 × 14 it sits 1.5 in from each edge, and the margin
    // still takes clicks.
    const QRectF symbol((width() - side) / 2, (height() - side) / 2, side, side);
    SymbolImage::paint(painter, symbol, QStringLiteral("info.circle"), VelmTheme::withOpacity(accent(), isDown() ? 0.6 : 0.8));
}

} // namespace scrivla
