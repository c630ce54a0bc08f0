#pragma once
// The program's one dark palette. Each colour is built once, on first use, in
// sRGB with its opacity applied on top, and never changes.

#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

class QWidget;

namespace scrivla::VelmTheme {

const QColor& coral();
const QColor& teal();
const QColor& lavender();
const QColor& secondaryText();
// Captions, chevrons and disabled texts: fainter than the secondary text,
// yet at 4.5:1 or more on every dark surface and control of the program.
const QColor& tertiaryText();
const QColor& hairline();
const QColor& controlFill();
const QColor& controlFillPressed();
const QColor& opaqueCard();
const QColor& opaqueWindow();
const QColor& sidebarSurface();
const QColor& contentSurface();
// The brand decoration's three stops, top-leading to bottom-trailing.
const QGradientStops& brandGradientStops();
QLinearGradient brandGradient(const QRectF& rect);

// The primary text colour of the dark appearance.
const QColor& primaryText();
// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(const QColor& color, qreal opacity);
// White at `opacity`.
QColor white(qreal opacity);
// A linear gradient from the top-leading to the bottom-trailing corner of `rect`.
QLinearGradient diagonalGradient(const QRectF& rect, const QGradientStops& stops);

// The dark appearance every window and popover uses.
const QPalette& darkPalette();
// Gives a window made of standard widgets (a message box, a dialog) the dark
// appearance on an opaque ground; a window takes no palette from its parent.
void darken(QWidget& window);

} // namespace scrivla::VelmTheme
