#pragma once
// The two button styles used throughout: a coral primary button and a quiet
// secondary one, both on the glass control background of radius 9. Small and
// mini control sizes are compact; every other size is regular. Focus rings
// are not part of the styles (add a `VelmButtonFocus` where wanted), and
// neither style reacts to hover.

#include "VelmEnvironment.h"

#include <QAbstractButton>
#include <QFont>

#include <optional>

namespace scrivla {

struct VelmButtonMetrics {
    QFont font;
    int horizontalPadding = 0;
    int verticalPadding = 0;
};

struct VelmPrimaryButtonStyle {
    static VelmButtonMetrics metrics(ControlSize size);
    static QColor labelColor();
    static qreal opacity(bool enabled);
    // Presses shrink the button a little, unless the user reduces motion.
    static qreal scale(bool pressed, bool reduceMotion);
    // `symbol`: a system symbol drawn before the title, in the label colour.
    static QSize sizeHint(const QAbstractButton& button, const QString& symbol = {});
    static void paint(QPainter& painter, const QAbstractButton& button, const QString& symbol = {});
};

struct VelmQuietButtonStyle {
    static VelmButtonMetrics metrics(ControlSize size);
    static QColor labelColor(bool enabled);
    static qreal opacity(bool pressed);
    static QSize sizeHint(const QAbstractButton& button, const QString& symbol = {});
    // `label` replaces the label colour of an enabled button.
    static void paint(QPainter& painter, const QAbstractButton& button, std::optional<QColor> label = std::nullopt,
                      const QString& symbol = {});
};

// An ordinary push button drawn in one of the two styles, at the control
// size of its widget tree.
class VelmButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Style { primary, quiet };

    explicit VelmButton(const QString& text, Style style = Style::quiet, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // A system symbol before the title; none when empty.
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    // A quiet button's label colour while enabled, instead of the style's.
    const std::optional<QColor>& labelColor() const { return m_labelColor; }
    void setLabelColor(std::optional<QColor> color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    QString m_symbol;
    std::optional<QColor> m_labelColor;
};

} // namespace scrivla
