/*
 * Supplies the colours, gradients and dark palette of the interface. The named colours, the brand
 * stops and the palette are function-local statics, built at the first call and then returned by
 * reference, so they can use one another without depending on the initialisation order of source
 * files. Text, hairline and control fill colours are white at different opacities and take their
 * final shade from what lies beneath them.
 */
#include "VelmTheme.h"

#include <QWidget>

namespace scrivla::VelmTheme {

namespace {

// Components run from 0 to 1, and the colour is solid unless an opacity is given. An opacity
// outside that range yields an invalid colour.
QColor rgb(qreal r, qreal g, qreal b, qreal opacity = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(opacity));
}

} // namespace

const QColor& coral()
{
    static const QColor color = rgb(0.94, 0.65, 0.51);
    return color;
}

const QColor& teal()
{
    static const QColor color = rgb(0.43, 0.75, 0.79);
    return color;
}

const QColor& lavender()
{
    static const QColor color = rgb(0.64, 0.66, 0.79);
    return color;
}

const QColor& secondaryText()
{
    static const QColor color = rgb(1, 1, 1, 0.68);
    return color;
}

const QColor& tertiaryText()
{
    static const QColor color = rgb(1, 1, 1, 0.55);
    return color;
}

const QColor& hairline()
{
    static const QColor color = rgb(1, 1, 1, 0.12);
    return color;
}

const QColor& controlFill()
{
    static const QColor color = rgb(1, 1, 1, 0.055);
    return color;
}

const QColor& controlFillPressed()
{
    static const QColor color = rgb(1, 1, 1, 0.12);
    return color;
}

const QColor& opaqueCard()
{
    static const QColor color = rgb(0.125, 0.14, 0.165);
    return color;
}

const QColor& opaqueWindow()
{
    static const QColor color = rgb(0.075, 0.085, 0.105);
    return color;
}

const QColor& sidebarSurface()
{
    static const QColor color = rgb(0.12, 0.13, 0.14, 0.64);
    return color;
}

const QColor& contentSurface()
{
    static const QColor color = rgb(0.045, 0.05, 0.06, 0.52);
    return color;
}

const QGradientStops& brandGradientStops()
{
    static const QGradientStops stops{{0.0, rgb(0.16, 0.49, 0.57)}, {0.5, rgb(0.55, 0.47, 0.56)}, {1.0, rgb(0.83, 0.48, 0.34)}};
    return stops;
}

QLinearGradient brandGradient(const QRectF& rect)
{
    return diagonalGradient(rect, brandGradientStops());
}

const QColor& primaryText()
{
    static const QColor color = rgb(1, 1, 1, 0.85);
    return color;
}

QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color;
    // Scales the alpha the colour already has instead of replacing it: secondary text at 0.5
    // becomes 0.68 × 0.5 = 0.34, while the solid teal at 0.45 becomes 0.45.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

QColor white(qreal opacity)
{
    return rgb(1, 1, 1, opacity);
}

QLinearGradient diagonalGradient(const QRectF& rect, const QGradientStops& stops)
{
    // The end points are the rectangle's own corners, so a gradient belongs to one rectangle and
    // has to be made again when that moves or resizes.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setStops(stops);
    return gradient;
}

const QPalette& darkPalette()
{
    static const QPalette palette = [] {
        QPalette p;
        const QColor window = opaqueWindow();
        const QColor text = primaryText();
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, opaqueCard());
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, opaqueCard());
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::PlaceholderText, secondaryText());
        p.setColor(QPalette::Highlight, withOpacity(teal(), 0.45));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::ToolTipBase, opaqueCard());
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::Link, teal());
        p.setColor(QPalette::Mid, hairline());
        // Setting a role without a group writes it for all groups, so the disabled colours must
        // come after the general ones or they would be overwritten.
        p.setColor(QPalette::Disabled, QPalette::WindowText, tertiaryText());
        p.setColor(QPalette::Disabled, QPalette::Text, tertiaryText());
        p.setColor(QPalette::Disabled, QPalette::ButtonText, tertiaryText());
        return p;
    }();
    return palette;
}

void darken(QWidget& window)
{
    // Child widgets inherit these colours where they set none of their own. The automatic fill
    // then paints the window's background in the palette's solid window colour.
    window.setPalette(darkPalette());
    window.setAutoFillBackground(true);
}

} // namespace scrivla::VelmTheme
