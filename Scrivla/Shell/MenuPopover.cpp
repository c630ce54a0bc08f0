/*
 * Builds the tray popover's widgets in the constructor and afterwards updates them in place. A
 * `changed()` from a source leads to `refresh()`, which reads the sources again and sets
 * visibility, enabled state, texts and colours. Clicks travel the other way: small lambdas look up
 * the command or store at click time and call it. The status line goes through a plain `Status`
 * value, so its wording and dot colour are pure functions of that snapshot. The `make...`
 * functions fill member pointers that `refresh()` dereferences, so they have to run before the
 * first refresh.
 */
#include "MenuPopover.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/AppVersion.h"
#include "Scrivla/UI/LabelText.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace scrivla {

namespace {

const QString sparkles = QStringLiteral("sparkles");

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A one-line text that is cut at the end when short of room; `text()` stays
// whole.
class OneLineLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // A zero minimum width lets the layout squeeze the label below its text; with QLabel's own
    // minimum a long status would push the elements beside it out of the row.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Elides against the current width at each paint, so a resize needs no extra handling.
    // Margins, indent and alignment set on the label have no effect here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A widget on a rounded fill.
class RoundedFill final : public QWidget {
public:
    RoundedFill(QColor fill, qreal radius) : m_fill(std::move(fill)), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedPath(QRectF(rect()), m_radius), m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// A filled circle of the widget's size in `color`.
class Dot final : public QWidget {
public:
    // The colour is asked for at each paint, so the owner changes its own value and then calls
    // `update()` on the dot.
    Dot(qreal size, std::function<QColor()> color) : m_color(std::move(color))
    {
        setFixedSize(qCeil(size), qCeil(size));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor()> m_color;
};

// A plain button: an optional symbol and a text, on an optional rounded
// background.
class PlainButton final : public QAbstractButton {
public:
    // Callers fill this by position, as `makeFooter()` does, so reordering the fields changes what
    // their values mean.
    struct Look {
        QFont font;
        QColor foreground;
        std::optional<QString> symbol{};
        int horizontalPadding = 0;
        int verticalPadding = 0;
        QColor background = Qt::transparent;
        qreal radius = 0;
    };

    PlainButton(const QString& text, Look look) : m_look(std::move(look))
    {
        // The text goes in through `literalLabel` and is read back through `shownLabel` wherever
        // it is measured or drawn; keep the two paired.
        setText(literalLabel(text));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The size policy is fixed, so this is the button's real size. With paddings of 9 and 7 it is
    // the content width plus 18 by the font height plus 14.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(m_look.font);
        return {contentWidth() + 2 * m_look.horizontalPadding, metrics.height() + 2 * m_look.verticalPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Painter opacity covers the background, symbol and text alike: 0.4 when disabled, 0.7
        // while pressed.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
        if (m_look.background.alpha() > 0)
            painter.fillPath(roundedPath(QRectF(rect()), m_look.radius), m_look.background);
        const QFontMetrics metrics(m_look.font);
        // Centres symbol and text as one block, which works only while `contentWidth()` adds up
        // the same parts that are drawn below.
        qreal x = (width() - contentWidth()) / 2.0;
        if (m_look.symbol) {
            const qreal side = metrics.ascent();
            SymbolImage::paint(painter, QRectF(x, (height() - side) / 2.0, side, side), *m_look.symbol,
                               m_look.foreground);
            x += side + symbolGap;
        }
        painter.setFont(m_look.font);
        painter.setPen(m_look.foreground);
        // The extra pixel gives the text a little slack over its whole-number advance.
        painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(shownLabel(text())) + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel(text()));
    }

private:
    static constexpr int symbolGap = 5;

    // The symbol is a square as high as the font's ascent. With an ascent of 11 and a text 44 wide
    // this gives 11 + 5 + 44 = 60; without a symbol, 44.
    int contentWidth() const
    {
        const QFontMetrics metrics(m_look.font);
        const int symbol = m_look.symbol ? metrics.ascent() + symbolGap : 0;
        return symbol + metrics.horizontalAdvance(shownLabel(text()));
    }

    Look m_look;
};

QColor foreground()
{
    return Qt::white;
}

} // namespace

// MARK: command rows

QColor MenuActionStyle::fill(bool primary, bool pressed)
{
    // Pressing raises the opacity of the same tint: coral from 18 to 28 percent, white from 4.5 to
    // 12 percent.
    if (primary)
        return VelmTheme::withOpacity(VelmTheme::coral(), pressed ? 0.28 : 0.18);
    return VelmTheme::white(pressed ? 0.12 : 0.045);
}

QColor MenuActionStyle::border()
{
    return VelmTheme::white(0.12);
}

qreal MenuActionStyle::opacity(bool enabled)
{
    return enabled ? 1.0 : 0.4;
}

// Leaves the painter's opacity set on return. `MenuActionRow::paintEvent()` relies on that: the
// symbol, title and arrow it draws afterwards fade along with the background of a disabled row.
void MenuActionStyle::paint(QPainter& painter, const QRectF& rect, bool primary, bool pressed, bool enabled)
{
    painter.setOpacity(opacity(enabled));
    painter.fillPath(roundedPath(rect, radius), fill(primary, pressed));
    strokeInnerBorder(painter, rect, radius, border());
}

namespace {

// Shared by `sizeHint()` and `paintEvent()`, which must agree. The title starts at 13 + 22 + 11 =
// 46 and leaves 11 + 10 + 13 = 34 free at the right, so a row 276 wide has 196 for it.
constexpr int rowHeight = 36;
constexpr int rowPadding = 13;
constexpr int rowSpacing = 11;
constexpr int symbolFrame = 22;
constexpr qreal symbolSize = 16;
constexpr qreal arrowSize = 10;

// One font for measuring and drawing; if they differed, the size hint would no longer fit the
// title.
QFont rowTitleFont()
{
    return AppTypography::systemFont(13, QFont::Medium);
}

} // namespace

MenuActionRow::MenuActionRow(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(literalLabel(title));
    // Takes the title as passed in, not the `literalLabel` form stored as the button's text.
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new VelmButtonFocus(this, MenuActionStyle::radius);
}

void MenuActionRow::setPrimary(bool primary)
{
    // `refresh()` calls this on each source change, so an unchanged value skips the repaint.
    if (m_primary == primary)
        return;
    m_primary = primary;
    update();
}

// A title 100 wide gives 13 + 22 + 11 + 100 + 11 + 10 + 13 = 180.
QSize MenuActionRow::sizeHint() const
{
    const int title = QFontMetrics(rowTitleFont()).horizontalAdvance(shownLabel(text()));
    return {rowPadding + symbolFrame + rowSpacing + title + rowSpacing + int(arrowSize) + rowPadding, rowHeight};
}

// Equal to the size hint, so the layout does not shrink a row below its whole title.
QSize MenuActionRow::minimumSizeHint() const
{
    return sizeHint();
}

void MenuActionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    MenuActionStyle::paint(painter, bounds, m_primary, isDown(), isEnabled());

    const qreal middle = bounds.center().y();
    qreal x = rowPadding;
    // The 16-pixel symbol is centred in its 22-pixel frame, 3 pixels in from each side, so titles
    // line up from row to row.
    SymbolImage::paint(painter, QRectF(x + (symbolFrame - symbolSize) / 2, middle - symbolSize / 2, symbolSize, symbolSize),
                       m_symbol, foreground());
    x += symbolFrame + rowSpacing;
    const QRectF arrow(bounds.right() - rowPadding - arrowSize, middle - arrowSize / 2, arrowSize, arrowSize);
    painter.setFont(rowTitleFont());
    painter.setPen(foreground());
    // The width is clamped at zero, since a very narrow row would otherwise produce a negative
    // rectangle.
    painter.drawText(QRectF(x, 0, std::max(0.0, arrow.left() - rowSpacing - x), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel(text()));
    SymbolImage::paint(painter, arrow, QStringLiteral("arrow.up.right"), VelmTheme::white(0.5));
}

// Clicks count only inside the painted shape: a press at (0, 0) lies outside the 12-pixel corner
// arc and does nothing.
bool MenuActionRow::hitButton(const QPoint& position) const
{
    return roundedPath(QRectF(rect()), MenuActionStyle::radius).contains(QPointF(position));
}

// MARK: popover

MenuPopover::MenuPopover(Sources sources, QString version, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources))
{
    // These two are dereferenced without a check in `status()`, `refresh()` and the switch's
    // handler. The other three sources may be null and are tested at each use.
    Q_ASSERT(m_sources.ai && m_sources.preferences);
    setFixedSize(contentSize);
    setPalette(VelmTheme::darkPalette());
    // Read back after the dark palette is set, so the three roles below are changed on top of it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, foreground());
    palette.setColor(QPalette::ButtonText, foreground());
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setFont(AppTypography::systemFont(12));
    // Glass controls inside render flat.
    VelmChromeKey::set(this, true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    // Together with the stretch added last, this centres the content vertically in the fixed
    // height.
    stack->addStretch();

    auto* rows = new QVBoxLayout;
    rows->setSpacing(5);
    m_draftReply = new MenuActionRow(sparkles, QStringLiteral("Draft Reply"));
    m_capture = new MenuActionRow(QStringLiteral("viewfinder"), QStringLiteral("Capture Context"));
    m_openDraft = new MenuActionRow(QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("Reply to open Mail draft"));
    m_newEmail = new MenuActionRow(QStringLiteral("square.and.pencil"), QStringLiteral("Write a new email"));
    // Set once and kept. While this row is hidden, `refresh()` gives the emphasis to the capture
    // row instead.
    m_draftReply->setPrimary(true);
    for (MenuActionRow* row : {m_draftReply, m_capture, m_openDraft, m_newEmail})
        rows->addWidget(row);
    stack->addLayout(rows);

    // Makes a click handler for one member of `MenuCommands`. The member is looked up when
    // clicked, so a command installed or replaced later is the one that runs, and a coordinator
    // that no longer exists is skipped.
    const auto command = [this](std::function<void()> MenuCommands::*member) {
        return [this, member] {
            if (const MenuBarCoordinator* coordinator = m_sources.coordinator)
                run(coordinator->menuCommands().*member);
        };
    };
    connect(m_draftReply, &QAbstractButton::clicked, this, command(&MenuCommands::draftReplyFromPopover));
    connect(m_openDraft, &QAbstractButton::clicked, this, command(&MenuCommands::openMailDraftFromMenu));
    connect(m_newEmail, &QAbstractButton::clicked, this, command(&MenuCommands::openNewEmail));
    // Capturing does not go through `MenuCommands`: the row calls the capture store directly.
    connect(m_capture, &QAbstractButton::clicked, this, [this] {
        if (MenuCaptureSource* capture = m_sources.capture)
            capture->startCapture();
    });

    stack->addWidget(makeAutoDraftRow());
    stack->addWidget(makeStatusRow());
    auto* divider = new QWidget;
    // A plain QWidget as a one-pixel line; the auto-fill paints it in the palette's `Window`
    // colour set below.
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VelmTheme::white(0.13));
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);
    stack->addWidget(makeFooter(version));
    // `m_settings` is created by `makeFooter()`, so this connection has to come after that call.
    connect(m_settings, &QAbstractButton::clicked, this, command(&MenuCommands::showSettings));
    stack->addStretch();

    // Each source leads to the same full refresh, so no handler needs to know what changed. Absent
    // sources are simply not connected.
    if (m_sources.coordinator)
        connect(m_sources.coordinator.data(), &MenuBarCoordinator::changed, this, &MenuPopover::refresh);
    connect(m_sources.ai, &AccountStore::changed, this, &MenuPopover::refresh);
    connect(m_sources.preferences, &PreferencesStore::changed, this, &MenuPopover::refresh);
    if (m_sources.capture)
        connect(m_sources.capture.data(), &MenuCaptureSource::changed, this, &MenuPopover::refresh);
    if (m_sources.predrafts)
        connect(m_sources.predrafts.data(), &MenuPreDraftSource::changed, this, &MenuPopover::refresh);
    // Brings the widgets to the sources' current state, since none of the signals has fired yet.
    refresh();
}

QWidget* MenuPopover::makeAutoDraftRow()
{
    m_autoDraftRow = new RoundedFill(VelmTheme::white(0.045), 10);
    const QString title = QStringLiteral("Generate when I reply");
    m_autoDraftRow->setToolTip(QStringLiteral("When enabled, clicking Reply in Mail prepares a best-guess draft. "
                                              "Routine replies are inserted; complex cases show complete emails for review."));
    auto* row = new QHBoxLayout(m_autoDraftRow);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(QPixmap::fromImage(SymbolImage::render(sparkles, QSizeF(13, 13), VelmTheme::coral(),
                                                             devicePixelRatioF())));
    symbol->setFixedSize(13, 13);
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makePlainLabel(title, AppTypography::systemFont(11, QFont::Medium), foreground()));
    texts->addWidget(makePlainLabel(QStringLiteral("When you click Reply in Mail"), AppTypography::systemFont(9),
                                    VelmTheme::secondaryText()));
    row->addLayout(texts);
    row->addStretch();
    m_autoDraft = new VelmSwitch;
    m_autoDraft->setOnColor(VelmTheme::coral());
    m_autoDraft->setAccessibleName(title);
    VelmControlSize::set(m_autoDraft, ControlSize::small);
    new VelmButtonFocus(m_autoDraft, 9);
    row->addWidget(m_autoDraft);
    // Uses `clicked`, not `toggled`: `setChecked()` in `refresh()` emits only the latter, so
    // showing a stored value does not write it back to the store.
    connect(m_autoDraft, &QAbstractButton::clicked, this, [this](bool on) {
        m_sources.preferences->setAutoDraftOnReply(on);
        // Shows what the store now holds rather than what was clicked.
        refresh();
    });
    return m_autoDraftRow;
}

QWidget* MenuPopover::makeStatusRow()
{
    m_statusRow = new QWidget;
    auto* row = new QHBoxLayout(m_statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // Reads `m_dotColor` when painting; `refresh()` sets that member and then asks for the
    // repaint.
    m_dot = new Dot(6, [this] { return m_dotColor; });
    row->addWidget(m_dot);
    m_statusLabel = new OneLineLabel;
    // Status texts come partly from the stores; the plain format keeps one that looks like markup
    // from being measured as rich text.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(AppTypography::systemFont(10, QFont::Medium));
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, VelmTheme::white(0.72));
    m_statusLabel->setPalette(palette);
    m_statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The text gets its width before the other elements.
    row->addWidget(m_statusLabel, 1);
    m_spinner = new ProgressSpinner;
    row->addWidget(m_spinner);
    m_details = new PlainButton(QStringLiteral("Details"), {AppTypography::systemFont(10), VelmTheme::teal()});
    row->addWidget(m_details);
    // `manageKnowledge()` is fetched at click time, and `run()` ignores it if it is empty.
    connect(m_details, &QAbstractButton::clicked, this, [this] {
        if (MenuCaptureSource* capture = m_sources.capture)
            run(capture->manageKnowledge());
    });
    return m_statusRow;
}

QWidget* MenuPopover::makeFooter(const QString& version)
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* wordmark = new ScrivlaWordmark(86);
    row->addWidget(wordmark);
    m_version = makePlainLabel(shortVersionLabel(version), AppTypography::systemFont(9), VelmTheme::secondaryText());
    // The namespace has to be spelled out: inside this class a bare `versionLabel` finds the
    // member function that returns the QLabel.
    m_version->setToolTip(scrivla::versionLabel(version));
    m_version->setAccessibleName(scrivla::versionLabel(version));
    row->addWidget(m_version);
    row->addSpacing(8);
    row->addStretch();
    // After the symbol come the horizontal padding 9, the vertical padding 7, the background and
    // the radius 9.
    m_settings = new PlainButton(QStringLiteral("Settings"),
                                 {AppTypography::systemFont(11, QFont::Medium), VelmTheme::white(0.88),
                                  QStringLiteral("gearshape"), 9, 7, VelmTheme::white(0.07), 9});
    m_settings->setToolTip(QStringLiteral("Open Scrivla settings"));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    row->addWidget(m_settings);
    return footer;
}

// The order is the priority. Pausing hides everything else, and a running capture comes before the
// sign-in hint. If both a capture error and a saved capture are set, the error is shown. On
// `nullopt`, `refresh()` falls back to the account store's status line.
std::optional<QString> MenuPopover::statusText(const Status& status)
{
    if (status.paused)
        return QStringLiteral("Assistant paused");
    if (status.captureProcessing)
        return status.captureProgress;
    if (!status.signedIn)
        return QStringLiteral("Sign in through Settings");
    // A usage error counts only in cloud mode; in another mode the later rules still get their
    // turn.
    if (status.mode == AIMode::cloud && status.usageError)
        return QStringLiteral("Account connection needs attention");
    if (status.captureError)
        return *status.captureError;
    if (status.captureSaved)
        return QStringLiteral("Capture saved in Library");
    if (status.readyPreDrafts >= 1)
        return counted(status.readyPreDrafts, QStringLiteral("pre-draft"), QStringLiteral("pre-drafts"))
            + QStringLiteral(" ready");
    if (status.preDraftingEnabled)
        return status.preDraftStatus;
    return std::nullopt;
}

// Judged separately from the text's priority. With a capture running while signed out, the text
// shows the progress but the dot is already coral.
QColor MenuPopover::statusDotColor(const Status& status)
{
    const bool attention = status.paused || !status.signedIn || (status.mode == AIMode::cloud && status.usageError)
                           || status.captureError.has_value();
    return attention ? VelmTheme::coral() : VelmTheme::teal();
}

QString MenuPopover::captureToolTip(const std::optional<KeyboardShortcut>& shortcut)
{
    if (!shortcut)
        return QStringLiteral("Capture the whole screen");
    return QStringLiteral("Capture the whole screen from any app: ") + shortcut->display();
}

// Takes one snapshot of the sources. Where the capture or pre-draft store is missing, the defaults
// of `Status` stand: idle, no error, zero ready. A missing coordinator counts as not paused.
MenuPopover::Status MenuPopover::status() const
{
    Status status;
    status.paused = m_sources.coordinator && m_sources.coordinator->paused();
    const AccountStore& ai = *m_sources.ai;
    status.signedIn = ai.isSignedIn();
    status.mode = ai.privateAI().mode();
    status.usageError = ai.usageError().has_value();
    if (const MenuCaptureSource* capture = m_sources.capture) {
        status.captureProcessing = capture->processing();
        status.captureProgress = capture->progressText();
        status.captureError = capture->error();
        status.captureSaved = capture->lastSavedName().has_value();
    }
    if (const MenuPreDraftSource* predrafts = m_sources.predrafts) {
        status.readyPreDrafts = predrafts->readyCount();
        status.preDraftingEnabled = predrafts->enabled();
        status.preDraftStatus = predrafts->status();
    }
    return status;
}

// Uses `isHidden()` because `isVisible()` turns false for all rows once the popover closes, while
// a row's own hidden state is not affected by that.
QList<MenuActionRow*> MenuPopover::visibleRows() const
{
    QList<MenuActionRow*> rows;
    for (MenuActionRow* row : {m_draftReply, m_capture, m_openDraft, m_newEmail}) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

// Calling an empty `std::function` would throw, so an uninstalled command is a no-op.
void MenuPopover::run(const std::function<void()>& command) const
{
    if (command)
        command();
}

void MenuPopover::refresh()
{
    const MenuBarCoordinator* coordinator = m_sources.coordinator;
    // Stands in when there is no coordinator and must outlive `commands`, which is a reference to
    // one or the other.
    const MenuCommands none;
    const MenuCommands& commands = coordinator ? coordinator->menuCommands() : none;
    const bool mailActive = coordinator && coordinator->menuMailActive();
    const Status current = status();
    const MenuCaptureSource* capture = m_sources.capture;

    // The first two rows exclude each other, so Mail being frontmost swaps one for the other and
    // the popover keeps three rows. Exactly one shown row is primary: "Draft Reply" with Mail
    // active, otherwise the capture row.
    m_draftReply->setVisible(mailActive);
    m_openDraft->setVisible(!mailActive);
    m_capture->setPrimary(!mailActive);
    // Pausing disables all four rows. Beyond that, three of them need their command, while the
    // capture row needs a store that is not already capturing.
    m_draftReply->setEnabled(!current.paused && bool(commands.draftReplyFromPopover));
    m_capture->setEnabled(!current.paused && capture && !current.captureProcessing);
    m_openDraft->setEnabled(!current.paused && bool(commands.openMailDraftFromMenu));
    m_newEmail->setEnabled(!current.paused && bool(commands.openNewEmail));
    m_capture->setToolTip(captureToolTip(capture ? capture->shortcut() : std::nullopt));

    m_autoDraft->setChecked(m_sources.preferences->value().autoDraftOnReply.value_or(false));

    // The label may cut the text, so the row's tooltip and accessible name carry it whole.
    const QString text = statusText(current).value_or(m_sources.ai->statusLine());
    m_statusLabel->setText(text);
    m_statusRow->setToolTip(text);
    m_statusRow->setAccessibleName(text);
    // The colour must be stored before the repaint is requested, because the dot reads it from
    // here.
    m_dotColor = statusDotColor(current);
    m_dot->update();
    m_spinner->setVisible(current.captureProcessing);
    // Offered once there is a result to look at, saved or failed.
    m_details->setVisible(capture && (capture->lastSavedName() || capture->error()));

    // Does not depend on `paused`, so the settings stay reachable while the assistant is paused.
    m_settings->setEnabled(bool(commands.showSettings));
}

void MenuPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    painter.setOpacity(0.18);
    painter.fillRect(bounds, VelmTheme::brandGradient(bounds));
    // Without this reset the shade would be multiplied by the gradient's opacity, and its darkest
    // end would drop from 0.18 to about 0.03.
    painter.setOpacity(1);
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.18f));
    painter.fillRect(bounds, shade);
}

} // namespace scrivla
