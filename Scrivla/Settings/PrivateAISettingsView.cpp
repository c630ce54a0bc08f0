/*
 * Shows which AI mode the account store holds, Cloud or Private, and lets the user change it, both
 * as a full page and as a small button that opens the same page in a popup. The store owns the
 * mode, and page and button update themselves when it signals a change. The page also keeps its
 * own copy of the local model's readiness, read again at intervals while it is shown and when the
 * user asks. Mode and readiness together decide the texts, colours and buttons, through small
 * functions that work only from their arguments, and one render pass applies the result.
 */
#include "PrivateAISettingsView.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/LabelText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor& accent()
{
    return VelmTheme::teal();
}

const QColor& warning()
{
    return VelmTheme::coral();
}

// MARK: notice metrics

constexpr int noticePadding = 12;
constexpr int noticeSpacing = 10;
constexpr qreal noticeSymbol = 14;
constexpr int noticeLineSpacing = 3;
constexpr qreal noticeRadius = 10;

// Shared by heightForWidth() and paintEvent(), as is the text font below: measuring and painting
// must use the same fonts, or the text would no longer fit the height that was asked for.
QFont noticeTitleFont()
{
    return AppTypography::systemFont(11, QFont::Medium);
}

QFont noticeTextFont()
{
    return AppTypography::systemFont(10);
}

// Height of the text once wrapped to the width. The width is kept at 1 or more because a very
// narrow notice would otherwise give a negative one; the 100000 only leaves the height unbounded.
int textHeight(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
}

// A small capsule tinted with its colour, its text in that colour.
class StatusCapsule final : public QLabel {
public:
    StatusCapsule()
    {
        setTextFormat(Qt::PlainText);
        setFont(AppTypography::systemFont(10, QFont::Medium));
        setContentsMargins(9, 3, 9, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Keeps the colour for the background that paintEvent() draws and puts it in the palette as
    // WindowText, the role QLabel draws plain text with, so both change together.
    void set(const PrivateAISettingsView::Status& status)
    {
        m_color = status.color;
        setText(literalLabel(status.text));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, status.color);
        setPalette(palette);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in its own block so that it has ended before QLabel::paintEvent()
            // opens another one on this widget; Qt allows only one active painter per device. The
            // order also puts the text over the capsule.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds(rect());
            paintGlassSurface(painter, bounds, bounds.height() / 2,
                              {VelmTheme::withOpacity(m_color, 0.12), VelmTheme::withOpacity(m_color, 0.22)});
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

} // namespace

// MARK: development notice

PrivateAIDevelopmentNotice::PrivateAIDevelopmentNotice(QWidget* parent) : QWidget(parent)
{
    // The words are painted rather than held by child labels, so the accessible name is what gives
    // them to a screen reader.
    setAccessibleName(title + u" "_s + text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not call heightForWidth(), and the wrapped text
    // could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PrivateAIDevelopmentNotice::heightForWidth(int width) const
{
    // What is left for text after both paddings, the symbol and the gap: at width 360 that is 360
    // - 24 - 14 - 10 = 312. paintEvent() must arrive at the same width, or the lines would wrap
    // differently from what was measured.
    const int textWidth = width - 2 * noticePadding - int(noticeSymbol) - noticeSpacing;
    const int content = QFontMetrics(noticeTitleFont()).height() + noticeLineSpacing
        + textHeight(noticeTextFont(), text, textWidth);
    return 2 * noticePadding + std::max(int(noticeSymbol), content);
}

QSize PrivateAIDevelopmentNotice::sizeHint() const
{
    return {360, heightForWidth(360)};
}

QSize PrivateAIDevelopmentNotice::minimumSizeHint() const
{
    // The minimum height belongs to the minimum width: at 160 only 112 remain for the text, so it
    // wraps into more lines than at 360.
    return {160, heightForWidth(160)};
}

void PrivateAIDevelopmentNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    paintGlassSurface(painter, bounds, noticeRadius,
                      {VelmTheme::withOpacity(warning(), 0.08), VelmTheme::withOpacity(warning(), 0.35)});
    SymbolImage::paint(painter, QRectF(noticePadding, noticePadding + 1, noticeSymbol, noticeSymbol),
                       u"exclamationmark.triangle.fill"_s, warning());
    // The text column starts at 12 + 14 + 10 = 36; taking off the right padding too gives the
    // width used in heightForWidth().
    const qreal x = noticePadding + noticeSymbol + noticeSpacing;
    const qreal width = bounds.width() - x - noticePadding;
    const QFontMetrics titleMetrics(noticeTitleFont());
    painter.setFont(noticeTitleFont());
    painter.setPen(warning());
    painter.drawText(QRectF(x, noticePadding, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(noticeTextFont());
    painter.setPen(VelmTheme::secondaryText());
    const qreal top = noticePadding + titleMetrics.height() + noticeLineSpacing;
    painter.drawText(QRectF(x, top, width, bounds.height() - top - noticePadding + 1),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

// MARK: page

PrivateAISettingsView::PrivateAISettingsView(AccountStore& store, Clock& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(clock)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page is one group with a single row. That row stacks the mode card, a hairline, the
    // notice, the private mode line, the detail text and the controls; the parts that change start
    // empty or with a placeholder and are filled by render().
    m_group = new CompactPreferenceGroup(u"AI Processing"_s);
    outer->addWidget(m_group);
    outer->addStretch();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto* card = new QHBoxLayout;
    card->setSpacing(10);
    m_icon = new VelmIconBadge(u"cloud"_s, accent());
    card->addWidget(m_icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    m_title = makePlainLabel({}, AppTypography::systemFont(12, QFont::DemiBold), VelmTheme::primaryText());
    m_subtitle = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    card->addLayout(names);
    card->addStretch();
    auto* status = new StatusCapsule;
    m_status = status;
    card->addWidget(m_status);
    column->addLayout(card);

    auto* separator = new QWidget;
    separator->setFixedHeight(1);
    // A plain QWidget paints no background by itself; this makes it fill with the palette's Window
    // colour, which is set to the hairline colour below.
    separator->setAutoFillBackground(true);
    QPalette hairline = separator->palette();
    hairline.setColor(QPalette::Window, VelmTheme::hairline());
    separator->setPalette(hairline);
    column->addWidget(separator);

    // render() never touches the notice, so it stays visible in both modes.
    m_notice = new PrivateAIDevelopmentNotice;
    column->addWidget(m_notice);
    m_privateModeLine = new SymbolLabel(u"info.circle"_s, {}, AppTypography::systemFont(11),
                                        VelmTheme::secondaryText(), true);
    column->addWidget(m_privateModeLine);
    m_detail = makeWrappingLabel({}, AppTypography::systemFont(11), VelmTheme::secondaryText());
    column->addWidget(m_detail);

    m_controls = new QWidget;
    VelmControlSize::set(m_controls, ControlSize::small);
    m_controlsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_controls);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(8);
    m_useCloud = new VelmButton(u"Use Cloud AI…"_s);
    m_usePrivate = new VelmButton(u"Use Private Mode"_s, VelmButton::Style::primary);
    m_recheck = new VelmButton(u"Recheck model"_s);
    m_spinner = new ProgressSpinner;
    // The order here is the order on screen, in a row as well as in a column. The left alignment
    // keeps each control at its own width instead of stretching it across a column.
    for (QWidget* control : std::initializer_list<QWidget*>{m_useCloud, m_usePrivate, m_recheck, m_spinner})
        m_controlsLayout->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_controlsLayout->addStretch();
    column->addWidget(m_controls);
    // The fitting depends on the width of m_controls itself, so its resize events are watched
    // through eventFilter().
    m_controls->installEventFilter(this);
    m_group->addRow(body);

    connect(m_useCloud, &QAbstractButton::clicked, this, &PrivateAISettingsView::confirmCloud);
    // Going to Private Mode takes effect without a question, while going to Cloud AI passes
    // through confirmCloud() first.
    connect(m_usePrivate, &QAbstractButton::clicked, &store, &AccountStore::usePrivateMode);
    connect(m_recheck, &QAbstractButton::clicked, this, &PrivateAISettingsView::recheckModel);
    connect(&store, &AccountStore::changed, this, &PrivateAISettingsView::render);
    // Last, because it writes to every widget made above. Until the page is shown it works with
    // the initial m_readiness; showEvent() does the first real reading.
    render();
}

PrivateAISettingsView::~PrivateAISettingsView() = default;

PrivateAISettingsView::Status PrivateAISettingsView::status(AIMode mode, const PrivateModeAvailability& availability)
{
    // In cloud mode the local model plays no part, so a missing model does not turn the capsule to
    // the warning colour. Only private mode looks at the availability.
    if (mode == AIMode::cloud)
        return {u"Selected"_s, accent()};
    if (availability.kind() == PrivateModeAvailability::Kind::ready)
        return {u"Active"_s, accent()};
    return {u"Model unavailable"_s, warning()};
}

PrivateAISettingsView::PrivateModeLine PrivateAISettingsView::privateModeLine(const PrivateModeAvailability& availability)
{
    if (availability.kind() == PrivateModeAvailability::Kind::ready)
        return {u"checkmark.circle"_s, u"Private Mode · Available"_s};
    return {u"info.circle"_s, u"Private Mode · Model unavailable"_s};
}

PrivateAISettingsView::MainAction PrivateAISettingsView::mainAction(AIMode mode, const LocalModelReadiness& readiness)
{
    // Leaving private mode is offered whatever the model's state, so a user whose model became
    // unavailable is not stuck there. The readiness matters only in cloud mode: ready offers the
    // switch, and a failure that may pass offers a recheck.
    if (mode == AIMode::privateAI)
        return MainAction::useCloudAI;
    if (readiness.kind() == LocalModelReadiness::Kind::ready)
        return MainAction::usePrivateMode;
    // A device that cannot run the model never will: a recheck cannot help.
    if (readiness.reason() == PrivateAIErrorCase::incompatible)
        return MainAction::none;
    return MainAction::recheckModel;
}

PrivateAISettingsView::MainAction PrivateAISettingsView::currentAction() const
{
    return mainAction(m_store.privateAI().mode(), m_readiness);
}

void PrivateAISettingsView::recheckModel()
{
    // The same reading the timed loop in showEvent() takes, but at once. It does not disturb that
    // loop, which goes on with its own interval.
    m_readiness = m_store.privateAI().engine().readiness();
    render();
}

bool PrivateAISettingsView::controlsStacked() const
{
    return m_controlsLayout->direction() == QBoxLayout::TopToBottom;
}

// Brings the whole page in line with the store's mode and m_readiness. It keeps no earlier state
// to compare with, so it may run at any time and any number of times; a change signal, a recheck
// and each turn of the readiness loop all end here.
void PrivateAISettingsView::render()
{
    const AIMode mode = m_store.privateAI().mode();
    const bool privateMode = mode == AIMode::privateAI;
    const PrivateModeAvailability availability = m_store.privateModeAvailability(m_readiness);
    m_icon->setIcon(privateMode ? u"lock.shield"_s : u"cloud"_s, accent());
    m_title->setText(privateMode ? u"Private AI"_s : u"Cloud AI"_s);
    m_subtitle->setText(privateMode ? u"On your computer"_s : u"Online"_s);
    // The cast relies on the constructor having put a StatusCapsule in m_status; another kind of
    // label there would make this undefined behaviour.
    static_cast<StatusCapsule*>(m_status)->set(status(mode, availability));

    m_privateModeLine->setVisible(!privateMode);
    const PrivateModeLine line = privateModeLine(availability);
    m_privateModeLine->setSymbol(line.symbol);
    m_privateModeLine->setText(line.text);
    m_detail->setText(availability.detail());

    const MainAction action = mainAction(mode, m_readiness);
    // The action is a single value, so at most one of the three buttons shows, and none for an
    // incompatible device in cloud mode.
    m_useCloud->setVisible(action == MainAction::useCloudAI);
    m_usePrivate->setVisible(action == MainAction::usePrivateMode);
    m_recheck->setVisible(action == MainAction::recheckModel);
    // A running switch blocks both mode buttons, so a second one cannot be started from here
    // before the first has ended.
    m_useCloud->setEnabled(!m_store.isSwitchingMode());
    m_usePrivate->setEnabled(!m_store.isSwitchingMode());
    m_spinner->setVisible(m_store.isSwitchingMode() || m_store.isRefreshingUsage());
    // Must follow the visibility changes above, since the fitting counts only the controls that
    // are not hidden.
    arrangeControls();
}

void PrivateAISettingsView::arrangeControls()
{
    // Side by side when the row fits, else one under the other; so the
    // controls need only the width of the widest one.
    int row = 0;
    int widest = 0;
    int shown = 0;
    for (QWidget* control : std::initializer_list<QWidget*>{m_useCloud, m_usePrivate, m_recheck, m_spinner})
        if (!control->isHidden()) {
            row += control->sizeHint().width();
            widest = std::max(widest, control->sizeHint().width());
            ++shown;
        }
    // Gaps lie only between controls. With widths 100 and 20 and a spacing of 8 the row needs 128,
    // so at 120 available the controls go into a column. With nothing shown the maximum keeps the
    // gap count at 0.
    row += std::max(0, shown - 1) * m_controlsLayout->spacing();
    // An explicit minimum takes the place of the layout's own, which in a row is the sum of the
    // controls. The area can therefore become narrow enough for the column to be chosen.
    m_controls->setMinimumWidth(widest);
    const int available = m_controls->width() > 0 ? m_controls->width() : width();
    const auto direction = row <= available ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_controlsLayout->direction() != direction)
        m_controlsLayout->setDirection(direction);
}

bool PrivateAISettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls && event->type() == QEvent::Resize)
        arrangeControls();
    // The resize is only observed; returning true would keep it from m_controls.
    return false;
}

void PrivateAISettingsView::confirmCloud()
{
    // A further click while the question is open does not open a second one. The mode changes only
    // through the callback, so dismissing the question leaves the store as it was.
    if (m_confirmation)
        return;
    m_confirmation = openConfirmation(this, {confirmationTitle, confirmationMessage, u"Switch to Cloud AI"_s},
                                      [this] { m_store.useCloudAI(); });
}

void PrivateAISettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. hideEvent() ignores them too, so the loop started at the first real show is still
    // running and must not be started again.
    if (event->spontaneous())
        return;
    m_readinessTask.start([this](CancellationToken token) -> QCoro::Task<void> {
        // Reads and renders first, then waits, so the page is up to date as soon as it appears.
        // The token goes to the wait as well and is checked after it, so once cancelled the loop
        // does no further reading or rendering.
        while (!token.isCancelled()) {
            m_readiness = m_store.privateAI().engine().readiness();
            render();
            auto wait = sleepFor(m_clock, readinessInterval, token);
            co_await std::move(wait);
        }
    });
}

void PrivateAISettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ends the readiness loop when the page is really hidden, as when its popover closes; the next
    // show starts a new one.
    if (!event->spontaneous())
        m_readinessTask.cancel();
}

// MARK: compact control

namespace {

constexpr int controlSpacing = 4;
constexpr qreal controlSymbol = 11;

QFont controlFont()
{
    return AppTypography::systemFont(11, QFont::Medium);
}

} // namespace

AIModeControl::AIModeControl(AccountStore& store, Clock& clock, QWidget* parent)
    : QAbstractButton(parent), m_store(store), m_clock(clock)
{
    // The control is reached with the Tab key but does not take the focus from another widget when
    // clicked.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &AIModeControl::openPopover);
    connect(&store, &AccountStore::changed, this, &AIModeControl::refresh);
    refresh();
}

AIModeControl::~AIModeControl()
{
    // The popover is a child, which the base class would delete only after this class's own
    // members are gone. Deleting it here removes it while they still exist; with no popover open
    // this does nothing.
    delete m_popover;
}

AIModeControl::Label AIModeControl::label(AIMode mode)
{
    if (mode == AIMode::privateAI)
        return {u"Private · Beta"_s, u"exclamationmark.triangle"_s, warning(),
                u"Private AI is in early development. Replies are often weaker than Cloud AI; check every draft "
                u"carefully."_s};
    return {u"Cloud"_s, u"cloud"_s, accent(), u"AI processing mode"_s};
}

void AIModeControl::refresh()
{
    const Label current = label(m_store.privateAI().mode());
    setText(literalLabel(current.title));
    setToolTip(current.toolTip);
    setAccessibleName(current.title);
    // The size is fixed to the hint, and the hint depends on the title's length, so the layout has
    // to ask again when the mode changes.
    updateGeometry();
    update();
}

QSize AIModeControl::sizeHint() const
{
    const QFontMetrics metrics(controlFont());
    // One pixel on each side of the content: a title 40 wide gives 11 + 4 + 40 + 2 = 57. In
    // paintEvent() the symbol starts at 1 and the title at 16, which leaves it 41. Change the two
    // methods together.
    return {int(controlSymbol) + controlSpacing + metrics.horizontalAdvance(shownLabel(text())) + 2, metrics.height() + 4};
}

void AIModeControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Label current = label(m_store.privateAI().mode());
    // A disabled control is drawn at 0.4 whether pressed or not; an enabled one dims to 0.7 while
    // held down.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
    const qreal middle = height() / 2.0;
    SymbolImage::paint(painter, QRectF(1, middle - controlSymbol / 2, controlSymbol, controlSymbol), current.symbol,
                       current.color);
    painter.setFont(controlFont());
    painter.setPen(current.color);
    const qreal x = 1 + controlSymbol + controlSpacing;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shownLabel(text()));
}

void AIModeControl::openPopover()
{
    if (m_popover)
        return;
    // Each opening shows a new page, which reads the readiness afresh.
    auto* popover = new QWidget(this, Qt::Popup);
    // Closing destroys the popover together with its page, which is why each opening builds both
    // again.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // Linux draws no material behind a popup: it gets the opaque dark one.
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Window, VelmTheme::opaqueWindow());
    popover->setPalette(palette);
    popover->setAutoFillBackground(true);
    popover->setFont(AppTypography::compactBody());
    VelmChromeKey::set(popover, true);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(popoverMargin, popoverMargin, popoverMargin, popoverMargin);
    m_page = new PrivateAISettingsView(m_store, m_clock);
    // The page was made without a parent; adding it to the layout makes it a child of the popover,
    // which then owns it.
    layout->addWidget(m_page);
    // As tall as the page is at the popover's width; the narrow minimum of
    // its wrapping texts does not count.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Comes after the page is in the layout and the constraint is lifted: the height is computed
    // from the page's content at this width, margins included.
    popover->resize(popoverWidth, popover->heightForWidth(popoverWidth));
    // Places the popover 4 pixels below the control, left edges aligned, in the global coordinates
    // that a popup window uses.
    popover->move(mapToGlobal(QPoint(0, height() + 4)));
    m_popover = popover;
    // Showing the popover also shows the page inside, whose showEvent() starts the readiness loop.
    popover->show();
}

} // namespace scrivla
