#pragma once
// The two button styles used throughout: a coral primary button and a quiet
// secondary one, both on the glass control background of radius 9. Small and
// mini control sizes are compact; every other size is regular. Focus rings
// are not part of the styles (add a `VelmButtonFocus` where wanted), and
// neither style reacts to hover.

#include "VelmEnvironment.h"

#include <QAbstractButton>
#include <QFont>
#include <QPointer>

#include <optional>

class QMenu;

namespace scrivla {

struct VelmButtonMetrics {
    QFont font;
    int horizontalPadding = 0;
    int verticalPadding = 0;
};

// What a label holds besides its title: a system symbol drawn before it, in
// the label colour (none when empty), and a chevron after it for a button
// that opens a menu.
struct VelmButtonLabel {
    QString symbol;
    bool menu = false;
};

struct VelmPrimaryButtonStyle {
    static VelmButtonMetrics metrics(ControlSize size);
    static QColor labelColor();
    static qreal opacity(bool enabled);
    // Presses shrink the button a little, unless the user reduces motion.
    static qreal scale(bool pressed, bool reduceMotion);
    // The button's text is a literal label (see `literalLabel`).
    static QSize sizeHint(const QAbstractButton& button, const VelmButtonLabel& label = {});
    static void paint(QPainter& painter, const QAbstractButton& button, const VelmButtonLabel& label = {});
};

struct VelmQuietButtonStyle {
    static VelmButtonMetrics metrics(ControlSize size);
    static QColor labelColor(bool enabled);
    static qreal opacity(bool pressed);
    static QSize sizeHint(const QAbstractButton& button, const VelmButtonLabel& label = {});
    // `labelColor` replaces the label colour of an enabled button.
    static void paint(QPainter& painter, const QAbstractButton& button, std::optional<QColor> labelColor = std::nullopt,
                      const VelmButtonLabel& label = {});
};

// An ordinary push button drawn in one of the two styles, at the control
// size of its widget tree. Its title is shown as given: a "&" in it is no
// mnemonic (the button's text holds it as a literal label).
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
    // A menu the button opens below itself when pressed; none when null.
    QMenu* menu() const;
    void setMenu(QMenu* menu);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VelmButtonLabel label() const;

    Style m_style;
    QString m_symbol;
    std::optional<QColor> m_labelColor;
    QPointer<QMenu> m_menu;
};

} // namespace scrivla
