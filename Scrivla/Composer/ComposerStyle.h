#pragma once
// The composer window's look, shared by its sections: the theme's fonts and
// colours under the names the window uses, plain-text labels, dividers,
// glass cards with padding and the small symbol buttons. Every label here
// shows its text as plain text: names, messages and drafts come from outside.

#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

class QBoxLayout;

namespace scrivla::composer {

const QColor& mutedColor();
const QColor& accentColor();
const QColor& tintColor();
const QFont& smallFont();   // 10 regular
const QFont& rowFont();     // 11 regular
const QFont& defaultFont(); // 12 regular
const QFont& headingFont(); // 12 medium

// A plain-text label in `font` and `color`.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Shows a one-line text cut at the end when short of room; `text()` stays
// whole.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A horizontal hairline in white at `opacity` of the separator's strength.
class Divider final : public QWidget {
    Q_OBJECT

public:
    explicit Divider(qreal opacity, QWidget* parent = nullptr);

    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
};

// A glass card (radius 12, not emphasized) with `padding` on every side
// around a vertical or horizontal layout; the layout is the card's.
VelmGlassCard* makeCard(int padding, QBoxLayout* layout, QWidget* parent = nullptr);

// A borderless button showing only a symbol in the text colour (fainter
// while disabled); its tooltip and accessible name are given.
class PlainSymbolButton final : public QAbstractButton {
    Q_OBJECT

public:
    PlainSymbolButton(const QString& symbol, const QString& toolTip, const QString& accessibleName,
                      QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace scrivla::composer
