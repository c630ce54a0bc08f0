/*
 * Paints named images into widgets of fixed size, with fractional sizes rounded up to whole
 * pixels.
 */
#include "VelmMarks.h"

#include "SymbolImage.h"

#include <QPainter>

#include <cmath>

namespace scrivla {

namespace {

QSize squareSize(qreal size)
{
    // Rounded up so that the widget is never smaller than asked: 15.5 gives 16 by 16.
    const int side = int(std::ceil(size));
    return {side, side};
}

} // namespace

VelmMark::VelmMark(qreal size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(squareSize(size));
}

void VelmMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    NamedImage::paint(painter, QRectF(rect()), QStringLiteral("ScrivlaIcon"));
}

TovinEngineIcon::TovinEngineIcon(qreal size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(squareSize(size));
}

void TovinEngineIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is read at each paint, so the icon follows later palette changes.
    NamedImage::paint(painter, QRectF(rect()), QStringLiteral("TovinEngineIcon"), palette().color(QPalette::WindowText));
}

ScrivlaWordmark::ScrivlaWordmark(qreal width, QWidget* parent) : QWidget(parent), m_width(width)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(heightFor(width))));
    setAccessibleName(QStringLiteral("Scrivla"));
}

qreal ScrivlaWordmark::heightFor(qreal width)
{
    return width * 564.0 / 2790.0;
}

void ScrivlaWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Draws at the exact proportions, not over the rounded widget: a width of 100 gives an image
    // about 20.2 high in a widget 21 high.
    NamedImage::paint(painter, QRectF(0, 0, m_width, heightFor(m_width)), QStringLiteral("ScrivlaWordmark"));
}

} // namespace scrivla
