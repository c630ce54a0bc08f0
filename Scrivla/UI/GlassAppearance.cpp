/*
 * Turns glass kinds, control states and display settings into colours, and paints them for
 * backdrops, cards, controls and focus rings. The free functions choose fills and borders from
 * plain flags; the widgets look the settings up when they need a surface and hand the result to
 * the shared painting functions. In a backdrop, the kind becomes a material number, the innermost
 * view fills itself with that number's tint, and an overlay draws the backing and wash.
 */
#include "GlassAppearance.h"

#include "VelmEnvironment.h"
#include "VelmOverlay.h"
#include "VelmTheme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace scrivla {

// The result is the key materialTint switches on. Workspace's 21 has no case there and takes the
// default tint, so a new number needs a case of its own to look different.
int nativeMaterial(VelmGlassKind kind)
{
    switch (kind) {
    case VelmGlassKind::workspace:
        return 21;
    case VelmGlassKind::floating:
        return 13;
    case VelmGlassKind::popover:
        return 6;
    case VelmGlassKind::sheet:
        return 11;
    }
    return 21;
}

QColor materialTint(int material)
{
    switch (material) {
    case 13: // HUD window
        return QColor::fromRgbF(0.07f, 0.075f, 0.085f, 0.86f);
    case 6: // popover
        return QColor::fromRgbF(0.13f, 0.14f, 0.16f, 0.84f);
    case 11: // sheet
        return QColor::fromRgbF(0.11f, 0.12f, 0.14f, 0.9f);
    default: // under-window background
        return QColor::fromRgbF(0.1f, 0.11f, 0.13f, 0.8f);
    }
}

std::optional<QColor> glassBackdropOpaqueFill(bool reduceTransparency)
{
    // An empty result tells the caller to paint its translucent layers instead.
    if (reduceTransparency)
        return VelmTheme::opaqueWindow();
    return std::nullopt;
}

GlassSurface glassCardSurface(bool emphasized, const platform::DisplaySettings& display)
{
    GlassSurface surface;
    // With reduced transparency the fill is the same whether or not the card is emphasized. The
    // border depends on contrast alone, so the two settings combine freely.
    if (display.reduceTransparency)
        surface.fill = VelmTheme::opaqueCard();
    else
        surface.fill = VelmTheme::white(emphasized ? 0.065 : 0.035);
    surface.border = VelmTheme::white(display.increaseContrast ? 0.32 : 0.08);
    return surface;
}

// The order of the tests matters: chrome wins whatever the other flags say, and reduced
// transparency rules out system glass, leaving flat.
GlassControlMode glassControlMode(bool chrome, bool systemGlassAvailable, bool reduceTransparency)
{
    if (chrome)
        return GlassControlMode::chrome;
    if (systemGlassAvailable && !reduceTransparency)
        return GlassControlMode::systemGlass;
    return GlassControlMode::flat;
}

GlassSurface glassControlSurface(GlassControlMode mode, bool primary, bool pressed, bool reduceTransparency)
{
    // Serves the chrome mode's secondary fill. Under reduced transparency it ignores the pressed
    // state, so such a control looks the same pressed or resting.
    const auto secondaryFill = [&](qreal pressedOpacity, qreal restingOpacity) {
        if (reduceTransparency)
            return VelmTheme::opaqueCard();
        return VelmTheme::white(pressed ? pressedOpacity : restingOpacity);
    };
    switch (mode) {
    case GlassControlMode::chrome:
        if (primary)
            return {VelmTheme::withOpacity(VelmTheme::coral(), pressed ? 0.85 : 1.0), VelmTheme::white(0.15)};
        return {secondaryFill(0.12, 0.055), VelmTheme::white(0.10)};
    case GlassControlMode::systemGlass:
        // The pressed state changes nothing here, and the transparent border makes
        // strokeInnerBorder return without drawing.
        return {primary ? VelmTheme::withOpacity(VelmTheme::coral(), 0.88) : VelmTheme::white(0.025), Qt::transparent};
    case GlassControlMode::flat:
        if (primary)
            return {VelmTheme::withOpacity(VelmTheme::coral(), pressed ? 0.84 : 1.0), VelmTheme::white(0.20)};
        // Tested after primary, so a primary control keeps its coral fill under reduced
        // transparency; only the secondary one turns to the opaque card colour.
        if (reduceTransparency)
            return {VelmTheme::opaqueCard(), VelmTheme::white(0.14)};
        return {pressed ? VelmTheme::controlFillPressed() : VelmTheme::controlFill(), VelmTheme::white(0.14)};
    }
    // Reached only by a mode value outside the enumeration; the switch returns for the named ones.
    return {};
}

qreal focusRingOpacity(bool focused, bool keyboardFocused, bool windowActive)
{
    return focused && keyboardFocused && windowActive ? 0.8 : 0.0;
}

namespace {

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // Limits the radius to half the shorter side: a 40 by 20 rectangle asked for 16 gets 10, which
    // makes its ends half circles.
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

void strokeInnerBorder(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside rect. With width 1.5 and radius 12, the path is inset by 0.75 and its radius becomes
    // 11.25, which leaves the outer edge at radius 12.
    const qreal inset = width / 2;
    painter.drawPath(roundedPath(rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset)));
    painter.restore();
}

void paintGlassSurface(QPainter& painter, const QRectF& rect, qreal radius, const GlassSurface& surface)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (surface.fill.alpha() > 0)
        painter.fillPath(roundedPath(rect, radius), surface.fill);
    painter.restore();
    // Stroked after the fill so the border lies on top of it.
    strokeInnerBorder(painter, rect, radius, surface.border);
}

void styleGlassWindow(QWidget* window)
{
    if (!window)
        return;
    // Without this attribute the alpha of the tints would not let what is behind the window show
    // through.
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAutoFillBackground(false);
    window->setPalette(VelmTheme::darkPalette());
}

// MARK: backdrops

VelmBackdropView::VelmBackdropView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    movedToWindow();
}

// Qt sends ParentChange only to the widget that is reparented, not to its descendants. The view
// therefore filters the events of each ancestor up to the window, and rebuilds that list whenever
// one of them moves. The list holds QPointers because an ancestor may be destroyed before the next
// rebuild.
void VelmBackdropView::movedToWindow()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.append(ancestor);
    }
    // Moving into a window restyles that window; moving out leaves it be.
    if (parentWidget())
        styleGlassWindow(window());
}

bool VelmBackdropView::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        movedToWindow();
    // Returning false lets the ancestor handle its own event as usual; the filter only observes.
    return false;
}

void VelmBackdropView::setMaterial(int material)
{
    m_material = material;
    // Counts each call, including one that sets the same material again; setKind compares first so
    // that an unchanged material adds no write.
    ++m_materialWrites;
    update();
}

bool VelmBackdropView::event(QEvent* event)
{
    // The base class handles the event first, so the ancestors are walked after its own work on
    // the change is done.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        movedToWindow();
    return handled;
}

void VelmBackdropView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), materialTint(m_material));
}

VelmNativeBackdrop::VelmNativeBackdrop(VelmGlassKind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_view(new VelmBackdropView(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_view->setMaterial(nativeMaterial(kind));
}

void VelmNativeBackdrop::setKind(VelmGlassKind kind)
{
    m_kind = kind;
    if (m_view->material() != nativeMaterial(kind))
        m_view->setMaterial(nativeMaterial(kind));
}

void VelmNativeBackdrop::resizeEvent(QResizeEvent*)
{
    // No layout manages the view, so its geometry is set here on each resize.
    m_view->setGeometry(rect());
}

VelmGlassBackdrop::VelmGlassBackdrop(VelmGlassKind kind, QColor backing, QWidget* parent)
    : QWidget(parent), m_backing(backing), m_native(new VelmNativeBackdrop(kind, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Back to front: the material, the backing, the wash; or, under Reduce
    // Transparency, the opaque window colour over everything.
    m_layers = new VelmOverlay(this, [this](QPainter& painter, const QRectF& bounds) {
        // The setting is read at each paint rather than stored, so a repaint is enough to pick up
        // a change.
        if (const std::optional<QColor> opaque = glassBackdropOpaqueFill(VelmDisplay::settings(this).reduceTransparency)) {
            painter.fillRect(bounds, *opaque);
            return;
        }
        painter.fillRect(bounds, m_backing);
        painter.fillRect(bounds, VelmTheme::diagonalGradient(bounds, {{0.0, VelmTheme::withOpacity(VelmTheme::teal(), 0.045)},
                                                                        {0.5, Qt::transparent},
                                                                        {1.0, VelmTheme::withOpacity(VelmTheme::lavender(), 0.035)}}));
    });
}

void VelmGlassBackdrop::resizeEvent(QResizeEvent*)
{
    m_native->setGeometry(rect());
}

// MARK: card and control

VelmGlassCard::VelmGlassCard(qreal radius, bool emphasized, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_emphasized(emphasized)
{
    // The border is drawn in this overlay and left out of paintEvent. Drawn in both, a white of
    // 0.08 opacity would build up to about 0.15.
    new VelmOverlay(this, [this](QPainter& painter, const QRectF& bounds) {
        strokeInnerBorder(painter, bounds, m_radius, surface().border);
    });
}

void VelmGlassCard::setEmphasized(bool emphasized)
{
    if (m_emphasized == emphasized)
        return;
    m_emphasized = emphasized;
    update();
}

GlassSurface VelmGlassCard::surface() const
{
    return glassCardSurface(m_emphasized, VelmDisplay::settings(this));
}

void VelmGlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Passes a transparent border so that only the fill is painted here.
    paintGlassSurface(painter, QRectF(rect()), m_radius, {surface().fill, Qt::transparent});
}

GlassSurface VelmGlassControl::surface(const QWidget* widget, bool primary, bool pressed)
{
    const bool reduceTransparency = VelmDisplay::settings(widget).reduceTransparency;
    // The chrome flag comes from the widget given, so the same primary and pressed values can
    // yield different surfaces in different places.
    const GlassControlMode mode = glassControlMode(VelmChromeKey::value(widget), platformHasSystemGlass, reduceTransparency);
    return glassControlSurface(mode, primary, pressed, reduceTransparency);
}

void VelmGlassControl::paint(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget, bool primary,
                             bool pressed)
{
    paintGlassSurface(painter, rect, radius, surface(widget, primary, pressed));
}

// MARK: focus ring

VelmButtonFocus::VelmButtonFocus(QWidget* target, qreal radius) : QObject(target), m_target(target), m_radius(radius)
{
    // The target is this object's parent and so outlives it, which is why m_target can be used
    // without a null check.
    m_ring = new VelmOverlay(target, [this](QPainter& painter, const QRectF& bounds) {
        const qreal opacity = ringOpacity();
        if (opacity > 0)
            strokeInnerBorder(painter, bounds, m_radius, VelmTheme::withOpacity(VelmTheme::coral(), opacity), 1.5);
    });
    target->installEventFilter(this);
}

qreal VelmButtonFocus::ringOpacity() const
{
    // Activation is asked for at paint time, while the two focus flags are remembered from the
    // last real focus change.
    return focusRingOpacity(m_focused, m_keyboardFocused, m_target->isActiveWindow());
}

bool VelmButtonFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A window losing or regaining activation keeps its focus widget:
        // the focus itself did not change.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        m_focused = event->type() == QEvent::FocusIn;
        // Focus gained by a click sets m_focused but not this flag, so no ring shows; Tab or
        // Backtab sets both. Losing focus clears both, since this one requires m_focused.
        m_keyboardFocused = m_focused && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        m_ring->update();
        break;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        // The flags stay as they were; only the window's active state, which ringOpacity reads,
        // has changed. Coming back to the window thus brings the ring back without a new Tab
        // press.
        m_ring->update();
        break;
    default:
        break;
    }
    return false;
}

} // namespace scrivla
