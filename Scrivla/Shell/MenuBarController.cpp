/*
 * Turns the assistant's state and the capture source's values into the tray item's picture and
 * words, and runs the popover. `setState` and the source's `changed` signal both store their
 * values and end in `redraw`, which gets a `Look` from `look` and paints it with `draw`. A click
 * on the item passes through `toggle` to `showPopover` or `closePopover`. `removeItem` is final:
 * after it the popover no longer opens.
 */
#include "MenuBarController.h"

#include "Platform/DisplayPreferences/DisplayPreferences.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Shell/ProgramIcon.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>

#include <mutex>

namespace scrivla {

namespace {

const Log shellLog("Shell");

// Device pixels per unit of `pictureSize`: the 36 × 22 picture is painted as 72 × 44 pixels.
constexpr qreal pictureScale = 2;
constexpr int fadeMilliseconds = 150;
constexpr qreal popoverRadius = 10;

// The popover's window: a frameless popup that closes on a click elsewhere
// or Escape, on the popover material with rounded corners.
class PopoverWindow final : public QWidget {
public:
    PopoverWindow() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    {
        // Lets the desktop show through at the four corners that the rounded path in `paintEvent`
        // leaves unpainted.
        setAttribute(Qt::WA_TranslucentBackground);
        // The click that closes it must not reach the tray item again and
        // reopen it at once.
        setAttribute(Qt::WA_NoMouseReplay);
        setPalette(VelmTheme::darkPalette());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), popoverRadius, popoverRadius);
        const std::optional<QColor> opaque = glassBackdropOpaqueFill(VelmDisplay::settings(this).reduceTransparency);
        painter.fillPath(shape, opaque.value_or(materialTint(nativeMaterial(VelmGlassKind::popover))));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

QColor rgb(int red, int green, int blue, qreal opacity = 1)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

QColor MenuBarController::systemGreen()
{
    return rgb(48, 209, 88);
}

QColor MenuBarController::systemOrange()
{
    return rgb(255, 159, 10);
}

QColor MenuBarController::systemRed()
{
    return rgb(255, 69, 58);
}

QColor MenuBarController::systemBlue()
{
    return rgb(10, 132, 255);
}

QColor MenuBarController::secondaryLabel()
{
    return rgb(235, 235, 245, 0.6);
}

// The last branch catches every state not named above it, so a new kind of state would compile and
// read "Checking draft" until it gets a branch of its own.
QString MenuBarController::statusText(const AssistantState& state)
{
    return std::visit(
        [](const auto& value) -> QString {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, AssistantState::Ready>)
                return QStringLiteral("Ready to assist");
            else if constexpr (std::is_same_v<Case, AssistantState::Attention>)
                return QStringLiteral("Manual insertion");
            else if constexpr (std::is_same_v<Case, AssistantState::Working>)
                return QStringLiteral("Working");
            else if constexpr (std::is_same_v<Case, AssistantState::Failure>)
                return QStringLiteral("Needs attention");
            else if constexpr (std::is_same_v<Case, AssistantState::Paused>)
                return QStringLiteral("Paused");
            else if constexpr (std::is_same_v<Case, AssistantState::PermissionRequired>)
                return QStringLiteral("Permission needed");
            else if constexpr (std::is_same_v<Case, AssistantState::MailClosed>)
                return QStringLiteral("Mail is closed");
            else if constexpr (std::is_same_v<Case, AssistantState::Idle>)
                return QStringLiteral("Waiting for Mail");
            else
                return QStringLiteral("Checking draft");
        },
        state.value());
}

QColor MenuBarController::badgeColor(const AssistantState& state)
{
    if (state.is<AssistantState::Ready>())
        return systemGreen();
    if (state.is<AssistantState::Attention>() || state.is<AssistantState::PermissionRequired>())
        return systemOrange();
    if (state.is<AssistantState::Failure>())
        return systemRed();
    // States without a colour of their own, such as Idle, Paused, MailClosed and Working, share
    // this grey.
    return secondaryLabel();
}

// Starts from the state's dot and text, then lets the capture override them. A running capture
// wins over an error, an error over a saved name, and a saved name over the state. With both a
// saved name and the error "Disk full", the result is an orange dot with the text "Disk full". The
// badge and the text are chosen in separate chains, so a change to this order has to be made in
// both.
MenuBarController::Look MenuBarController::look(const AssistantState& state, bool captureProcessing,
                                                const std::optional<QString>& savedCapture,
                                                const std::optional<QString>& captureError)
{
    Look look{Look::Badge::dot, badgeColor(state), statusText(state)};
    if (captureProcessing)
        look.badge = Look::Badge::captureRing;
    else if (savedCapture && !captureError)
        look.badge = Look::Badge::captureCheck;
    else if (captureError)
        look.color = systemOrange();

    if (captureProcessing)
        look.text = QStringLiteral("Reading and saving screen text locally…");
    else if (captureError)
        look.text = *captureError;
    else if (savedCapture)
        look.text = QStringLiteral("Saved to encrypted Library: ") + *savedCapture;
    return look;
}

QImage MenuBarController::draw(const Look& look, const QImage& icon, qreal devicePixelRatio)
{
    QImage image((QSizeF(pictureSize) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in `pictureSize` units and Qt scales to pixels, so the measures
    // below hold for any ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The measures count from the bottom left, as the picture is laid out.
    const auto box = [](qreal x, qreal y, qreal width, qreal height) {
        // Flips y for Qt, which counts from the top. The icon's box (2, 1, 16, 18) gets the top 22
        // - 1 - 18 = 3, so it spans 3 to 21.
        return QRectF(x, pictureSize.height() - y - height, width, height);
    };
    const auto point = [](qreal x, qreal y) { return QPointF(x, pictureSize.height() - y); };

    if (!icon.isNull())
        painter.drawImage(box(2, 1, 16, 18), icon);
    // The badges lie to the right of the icon, which ends at x = 18. The ring and the check's disc
    // share the centre (29, 10), so the badge stays in place when a capture finishes.
    switch (look.badge) {
    case Look::Badge::captureRing:
        painter.setPen(QPen(systemBlue(), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box(24, 5, 10, 10));
        break;
    case Look::Badge::captureCheck: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemBlue());
        painter.drawEllipse(box(23, 4, 12, 12));
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF check[] = {point(26, 10), point(28, 8), point(32, 12)};
        painter.drawPolyline(check, 3);
        break;
    }
    case Look::Badge::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color);
        painter.drawEllipse(box(27, 4, 5, 5));
        break;
    }
    return image;
}

// Works on plain rectangles and asks the desktop for nothing. QRect's `right` and `bottom` are the
// last pixel inside, hence the added ones below.
QPoint MenuBarController::popoverPosition(const QRect& itemGeometry, const QPoint& cursor, const QRect& screen,
                                          const QSize& size)
{
    const QRect anchor = itemGeometry.isValid() ? itemGeometry : QRect(cursor, QSize(1, 1));
    // Centres the popover on the item. For a 24 × 24 item at (1880, 0) and a width of 300 this
    // gives 1891 - 150 = 1741; on a screen 1920 wide the clamp below moves it to 1620.
    int x = anchor.center().x() - size.width() / 2;
    // Just under the item. With a 24 high item at y = 1056 on a 1080 high screen, a 256 high
    // popover would start at 1080 and run off, so it opens at 1056 - 256 = 800 instead.
    int y = anchor.bottom() + 1;
    // A tray along the bottom edge: open upwards.
    if (y + size.height() > screen.bottom() + 1 && anchor.top() - size.height() >= screen.top())
        y = anchor.top() - size.height();
    // The inner `max` keeps the upper limit from falling below the lower one, which `std::clamp`
    // does not allow. A popover larger than the screen therefore lines up with its left or top
    // edge. Without a valid screen the position is not clamped.
    if (screen.isValid()) {
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
        y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    }
    return {x, y};
}

// The coordinator and the capture source are copied out of `sources` here, before the body moves
// the rest into the popover.
MenuBarController::MenuBarController(MenuPopover::Sources sources, platform::Workspace& workspace, Options options)
    : m_coordinator(sources.coordinator), m_capture(sources.capture), m_workspace(workspace),
      m_display(options.display), m_menu(std::make_unique<QMenu>()), m_window(std::make_unique<PopoverWindow>())
{
    // The popover, dark, 300 × 256.
    VelmDisplay::set(m_window.get(), m_display);
    m_window->setFixedSize(MenuPopover::contentSize);
    m_popover = new MenuPopover(std::move(sources), options.version, m_window.get());
    m_fade = new QPropertyAnimation(m_window.get(), "windowOpacity", m_window.get());
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);

    // What a program's application menu holds.
    if (options.checkForUpdates)
        m_menu->addAction(options.checkForUpdates);
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Scrivla"));
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    // The tray icon does not take ownership of the menu, so `m_menu` keeps it alive.
    m_item.setContextMenu(m_menu.get());
    connect(&m_item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. Other reasons are ignored here, and the context menu set
        // above opens without this handler.
        if (reason == QSystemTrayIcon::Trigger)
            toggle();
    });

    m_icon = programIcon(QSizeF(16, 18), pictureScale);
    m_state = AssistantState(AssistantState::Idle{});
    if (m_capture)
        m_captureSubscription = connect(m_capture.data(), &MenuCaptureSource::changed, this, [this] {
            readCapture();
            redraw();
        });
    // Fills in the picture and the words before `show`, since Qt expects a tray icon to have an
    // icon by then.
    readCapture();
    redraw();

    // Logged once per process, however many controllers are made. The item is shown regardless,
    // because Qt adds it by itself if a tray appears later.
    if (!trayShown()) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            shellLog.info(QStringLiteral("The desktop shows no system tray: the status item is not visible"));
        });
    }
    m_item.show();
}

bool MenuBarController::trayShown()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

MenuBarController::~MenuBarController()
{
    m_fade->stop();
    m_item.hide();
}

// When the source has gone, the values read last stay in place.
void MenuBarController::readCapture()
{
    if (!m_capture)
        return;
    m_captureProcessing = m_capture->processing();
    m_savedCapture = m_capture->lastSavedName();
    m_captureError = m_capture->error();
}

void MenuBarController::endCaptureSubscription()
{
    // The stored capture values remain, so a later `setState` still draws them.
    disconnect(m_captureSubscription);
}

// An empty state is accepted and drawn as Idle, but it counts as different from a stored Idle and
// so causes a redraw.
void MenuBarController::setState(std::optional<AssistantState> state)
{
    assertMainThread();
    if (state == m_state)
        return;
    m_state = std::move(state);
    redraw();
}

void MenuBarController::redraw()
{
    m_look = look(m_state.value_or(AssistantState::Idle{}), m_captureProcessing, m_savedCapture, m_captureError);
    m_picture = draw(m_look, m_icon, pictureScale);
    // Keep the colours as drawn: the tray must not treat it as a template.
    m_item.setIcon(QIcon(QPixmap::fromImage(m_picture)));
    m_item.setToolTip(QStringLiteral("Scrivla — ") + m_look.text);
    m_accessibilityLabel = QStringLiteral("Scrivla, ") + m_look.text;
}

void MenuBarController::toggle()
{
    assertMainThread();
    if (popoverShown())
        closePopover();
    else
        showPopover();
}

void MenuBarController::showPopover()
{
    assertMainThread();
    if (m_removed)
        return;
    if (m_coordinator) {
        // Asked while the popover is still hidden, so that its own opening cannot affect which
        // program counts as the front one.
        const std::optional<platform::RunningApplication> front = m_workspace.frontmostApplication();
        m_coordinator->setMenuMailActive(front && front->bundleIdentifier == mailBundleIdentifier);
    }
    if (m_coordinator) {
        if (const std::function<void()>& hide = m_coordinator->menuCommands().hideSettingsForPopover)
            hide();
    }
    m_window->setFixedSize(MenuPopover::contentSize);
    m_popover->refresh();

    const QPoint cursor = QCursor::pos();
    const QRect itemGeometry = m_item.geometry();
    const QPoint anchor = itemGeometry.isValid() ? itemGeometry.center() : cursor;
    // No screen contains the anchor when it lies in a gap between displays, so the primary one
    // stands in. With no screen at all the rectangle stays null and `popoverPosition` skips its
    // clamp.
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_window->move(popoverPosition(itemGeometry, cursor, available, MenuPopover::contentSize));

    const bool reduceMotion = m_display && m_display->settings().reduceMotion;
    m_fade->stop();
    // Set before `show`, so the window does not flash at full strength before the fade. The 1.0 is
    // needed too: a fade stopped halfway earlier leaves its partial opacity on the window.
    m_window->setWindowOpacity(reduceMotion ? 1.0 : 0.0);
    // No control starts focused.
    if (QWidget* focused = m_window->focusWidget())
        focused->clearFocus();
    m_window->show();
    // Showing the window can hand focus to a control again, so the clearing above is not enough by
    // itself.
    if (QWidget* focused = m_window->focusWidget())
        focused->clearFocus();
    if (!reduceMotion)
        m_fade->start();
}

void MenuBarController::closePopover()
{
    assertMainThread();
    m_fade->stop();
    m_window->close();
}

bool MenuBarController::popoverShown() const
{
    // Asks the window rather than a flag, because the popover also closes by itself on Escape or a
    // click elsewhere, and `toggle` must then open it.
    return m_window->isVisible();
}

bool MenuBarController::fading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void MenuBarController::removeItem()
{
    assertMainThread();
    closePopover();
    m_item.hide();
    // Never reset, so each later `showPopover` returns early. `setState` still updates the
    // picture, but nothing here shows the item again.
    m_removed = true;
}

} // namespace scrivla
