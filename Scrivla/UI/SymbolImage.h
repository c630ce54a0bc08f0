#pragma once
// The system symbols the views name ("gearshape", "info.circle", …) and the
// program's own named images ("ScrivlaIcon", "ScrivlaWordmark", …). Symbols
// are symbolic icons of the Adwaita theme, or small drawings of our own where
// Adwaita has no counterpart; both are tinted when drawn. A name without an
// image draws nothing.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QLabel;
class QPainter;
class QWidget;

namespace scrivla {

struct SymbolImage {
    // The image file of a symbol; empty for an unknown name.
    static QString path(const QString& name);
    // The symbol fitted into `size` (keeping its aspect) and filled with
    // `tint`; a null image for an unknown name.
    static QImage render(const QString& name, QSizeF size, const QColor& tint, qreal devicePixelRatio = 1.0);
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint);
};

struct NamedImage {
    // The resource of one of the program's images; empty for another name.
    static QString path(const QString& name);
    // Fitted into `size`; drawn as a template (every pixel in `tint`, keeping
    // its coverage) when a tint is given.
    static QImage render(const QString& name, QSizeF size, std::optional<QColor> tint = std::nullopt,
                         qreal devicePixelRatio = 1.0);
    static void paint(QPainter& painter, const QRectF& rect, const QString& name,
                      std::optional<QColor> tint = std::nullopt);
};

// A label showing the symbol, `side` points square, in `tint`.
QLabel* makeSymbolLabel(const QString& name, qreal side, const QColor& tint, QWidget* parent = nullptr);
// Shows another symbol in a label made by `makeSymbolLabel`.
void setSymbolLabel(QLabel* label, const QString& name, qreal side, const QColor& tint);

} // namespace scrivla
