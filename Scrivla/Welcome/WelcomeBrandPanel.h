#pragma once
// The welcome window's left panel on every step: a five-stop diagonal
// gradient, the line waves screened over it, and a white column with the
// word mark, the mark, the headline (two lines at most, shrinking to 85 %
// before it is cut), the line below it and the seven step dots, the long one
// at the stored step. Nothing here writes anything. Main thread only.

#include <QGradientStops>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace scrivla {

class AppTypography;
class Clock;
class OnboardingAnimationState;
class OnboardingLineWavesView;
class PreferencesStore;

namespace platform {
class DisplayPreferences;
class SystemResources;
} // namespace platform

// The headline's fitted form: the largest size from `size` down to 85 % of it
// at which the text takes at most two lines in `width`, and the lines; at the
// smallest size, the first two lines with the second cut at its end.
struct WelcomeHeadlineFit {
    int pixelSize = 0;
    QStringList lines;
    bool elided = false;

    static WelcomeHeadlineFit fit(const QString& text, QFont font, qreal size, qreal width);
};

// The seven step dots: the current one 26 × 5 in white, the others 7 × 5 in
// white at 32 %, 7 apart.
class WelcomeStepDots final : public QWidget {
    Q_OBJECT

public:
    static constexpr int count = 7;

    explicit WelcomeStepDots(QWidget* parent = nullptr);

    int current() const { return m_current; }
    // A value outside 0…6 shows step 0.
    void setCurrent(qint64 step);
    // Each dot's rectangle, in order.
    QList<QRectF> dotRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current = 0;
};

class WelcomeHeadline final : public QWidget {
    Q_OBJECT

public:
    WelcomeHeadline(QString text, QFont font, qreal size, QWidget* parent = nullptr);

    WelcomeHeadlineFit fitted() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    qreal m_size;
};

class WelcomeBrandPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal wordmarkWidth = 172;
    static constexpr qreal markSize = 142;
    static inline const QString headline = QStringLiteral("Your words.\nA little lighter.");
    static inline const QString tagline = QStringLiteral("Thoughtful replies.\nStill unmistakably you.");

    struct Sources {
        PreferencesStore& preferences;
        OnboardingAnimationState& animation;
        Clock& clock;
        AppTypography& typography;
        platform::DisplayPreferences* display = nullptr;
        const platform::SystemResources* resources = nullptr;
    };

    explicit WelcomeBrandPanel(Sources sources, QWidget* parent = nullptr);

    static const QGradientStops& gradientStops();

    OnboardingLineWavesView* waves() const { return m_waves; }
    WelcomeHeadline* headlineView() const { return m_headline; }
    WelcomeStepDots* dots() const { return m_dots; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PreferencesStore& m_preferences;
    OnboardingLineWavesView* m_waves;
    WelcomeHeadline* m_headline;
    WelcomeStepDots* m_dots;
};

} // namespace scrivla
