#pragma once
// The welcome window's look and the small pieces its steps share: the accent
// colour `cream`, the dark grounds, plain-text labels, the step header, the
// feature row with its icon tile, and the link to one of the product's web
// pages. Main thread only.

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

#include <optional>

namespace scrivla {

class AppTypography;

namespace platform {
class Workspace;
}

namespace WelcomeLook {
// The welcome's top paddings are measured from the top of a window whose
// content reaches under a transparent title bar of this height. Here the
// desktop draws the title bar outside the window, so it is left out of them.
inline constexpr int titleBarHeight = 28;
// The top padding of the brand panel and of the step column.
inline constexpr int topPadding = 48 - titleBarHeight;
// sRGB 0.98, 0.81, 0.61: icons, links and selections.
const QColor& cream();
// Calibrated white 0.065: the window.
const QColor& windowBackground();
// sRGB 0.065, 0.068, 0.075: the right column.
const QColor& columnBackground();
// The desktop's font at `size` points, `weight`, with `tracking` points
// between letters.
QFont font(qreal size, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// A plain-text label; `wraps` breaks it onto as many lines as it needs.
QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wraps, QWidget* parent = nullptr);
void setTextColor(QWidget* widget, const QColor& color);
// The style sheet of a button that is only its title, drawn in `color`;
// disabled, in the faintest text colour that still reads.
QString textButtonStyle(const QColor& color);
// A column without margins on `widget`, `spacing` points between its parts.
QVBoxLayout* column(QWidget* widget, int spacing);
} // namespace WelcomeLook

// A rounded rectangle of `fill` (or of a gradient) behind its content, with
// an optional border drawn inside its edge.
class WelcomeBox : public QWidget {
    Q_OBJECT

public:
    WelcomeBox(QColor fill, qreal radius, QWidget* parent = nullptr);
    void setFill(QColor fill);
    // Fills with `stops` from the top-leading to the bottom-trailing corner
    // at `opacity`, instead of the fill colour.
    void setGradient(QGradientStops stops, qreal opacity);
    void setBorder(QColor border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QGradientStops m_gradient;
    qreal m_gradientOpacity = 1;
    QColor m_border = Qt::transparent;
    qreal m_radius;
};

// A step's title and subtitle, 12 points apart; both wrap.
class WelcomeStepHeader final : public QWidget {
    Q_OBJECT

public:
    WelcomeStepHeader(const QString& title, const QString& subtitle, AppTypography& typography,
                      QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* subtitle() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// A symbol in `cream` on a 38-point rounded tile of white at 5.5 %.
class WelcomeFeatureIcon final : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeFeatureIcon(QString symbol, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// The icon tile, then the feature's title and wrapping detail.
class WelcomeFeatureRow final : public QWidget {
    Q_OBJECT

public:
    WelcomeFeatureRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* detail() const { return m_detail; }

private:
    QLabel* m_title;
    QLabel* m_detail;
};

// A text link in `cream` at 11 points that opens `url` through the
// workspace; disabled without an address.
class WelcomeLink final : public QPushButton {
    Q_OBJECT

public:
    WelcomeLink(const QString& title, std::optional<QUrl> url, platform::Workspace& workspace,
                QWidget* parent = nullptr);
};

} // namespace scrivla
