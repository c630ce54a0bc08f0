/*
 * Paints the gradient and a dark shade, stretches the line waves over them and lays the column of
 * texts and marks on top. The headline measures itself through WelcomeHeadlineFit both when the
 * layout asks for a height and when it paints, so the two agree as long as they use the same font
 * and width. The dots follow the stored welcome step: the panel reads it once at construction and
 * again whenever the preferences change. The panel keeps a reference to the preferences, which
 * therefore must outlive it.
 */
#include "WelcomeBrandPanel.h"

#include "OnboardingLineWavesView.h"
#include "WelcomeLook.h"
#include "WelcomeNavigation.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace scrivla {

namespace {

// Lines of `text` broken at its own line breaks and wrapped to `width`.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width)
{
    QStringList lines;
    // A line break in the text always starts a new line, so the two-part headline takes two lines
    // at least, and a wrap in either part makes three.
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line has no extent until its width is set; only then do textStart and textLength
            // tell which characters it took.
            line.setLineWidth(width);
            // Trimming drops the space left at a wrap point, which would otherwise count in later
            // measuring.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

QGraphicsDropShadowEffect* shadow(qreal opacity, qreal radius, qreal dy, QObject* parent)
{
    auto* effect = new QGraphicsDropShadowEffect(parent);
    effect->setColor(QColor::fromRgbF(0, 0, 0, float(opacity)));
    // Qt's blur radius is set to twice the given one: 24 gives 48.
    effect->setBlurRadius(radius * 2);
    effect->setOffset(0, dy);
    return effect;
}

} // namespace

// Tries whole pixel sizes downwards and stops at the first that gives two lines or fewer. The font
// is a copy, so the caller's keeps its size. At least one whole number must lie between 85 % of
// the size and the size itself, as the code after the loop reads the first line of the last try.
WelcomeHeadlineFit WelcomeHeadlineFit::fit(const QString& text, QFont font, qreal size, qreal width)
{
    const int largest = int(std::floor(size));
    // Rounded up so the size never drops below 85 %: 38 × 0.85 = 32.3 gives 33, so the sizes tried
    // are 38 down to 33.
    const int smallest = int(std::ceil(size * 0.85));
    WelcomeHeadlineFit result;
    for (int pixels = largest; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        result = {pixels, wrappedLines(text, font, width), false};
        if (result.lines.size() <= 2)
            return result;
    }
    // Still too long at 85 %: two lines, the second cut at its end.
    const QFontMetricsF metrics(font);
    // Font and lines are still those of the smallest size here. Everything after the first line is
    // joined again before the cut, so "Your words.", "A little", "lighter." becomes "Your words."
    // and "A little lighter.", the latter shortened only if it is too wide.
    const QString rest = result.lines.mid(1).join(u' ');
    result.lines = {result.lines.front(), metrics.elidedText(rest, Qt::ElideRight, width)};
    result.elided = true;
    return result;
}

WelcomeStepDots::WelcomeStepDots(QWidget* parent) : QWidget(parent)
{
    setAccessibilityHidden(this);
    setFixedHeight(5);
}

void WelcomeStepDots::setCurrent(qint64 step)
{
    m_current = WelcomeNavigation::step(step);
    update();
}

// Only the dots after the current one shift. With step 2 they start at 0, 14, 28, 61, 75, 89 and
// 103, and the last ends at 110.
QList<QRectF> WelcomeStepDots::dotRects() const
{
    QList<QRectF> rects;
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        const qreal width = i == m_current ? 26 : 7;
        rects.append(QRectF(x, 0, width, 5));
        x += width + 7;
    }
    return rects;
}

QSize WelcomeStepDots::sizeHint() const
{
    // One long dot, six short ones and six gaps: 26 + 42 + 42 = 110, whichever step is current, so
    // a step change needs a repaint but no new layout.
    return {26 + 6 * 7 + 6 * 7, 5};
}

void WelcomeStepDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = dotRects();
    for (int i = 0; i < rects.size(); ++i) {
        QPainterPath capsule;
        capsule.addRoundedRect(rects[i], 2.5, 2.5);
        painter.fillPath(capsule, i == m_current ? QColor(Qt::white) : VelmTheme::white(0.32));
    }
}

WelcomeHeadline::WelcomeHeadline(QString text, QFont font, qreal size, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_size(size)
{
    // Part of the stored font, so that measuring and painting both include the tighter spacing.
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, -0.65);
    // Screen readers get the whole headline on one line, even when the painted one is cut.
    setAccessibleName(QString(m_text).replace(u'\n', u' '));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

WelcomeHeadlineFit WelcomeHeadline::fitted() const
{
    // At least 1, so that wrapping has a positive width before the widget is laid out.
    return WelcomeHeadlineFit::fit(m_text, m_font, m_size, std::max(1, width()));
}

int WelcomeHeadline::heightForWidth(int width) const
{
    const WelcomeHeadlineFit fit = WelcomeHeadlineFit::fit(m_text, m_font, m_size, std::max(1, width));
    QFont font = m_font;
    font.setPixelSize(fit.pixelSize);
    // Line spacing −2.
    return int(std::ceil(fit.lines.size() * (QFontMetricsF(font).height() - 2)));
}

QSize WelcomeHeadline::sizeHint() const
{
    return {256, heightForWidth(256)};
}

void WelcomeHeadline::paintEvent(QPaintEvent*)
{
    const WelcomeHeadlineFit fit = fitted();
    QFont font = m_font;
    font.setPixelSize(fit.pixelSize);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    // drawText takes the baseline, so the first line starts one ascent below the top. The step to
    // the next line must stay the same as in heightForWidth, or the last line runs out of the
    // widget.
    qreal y = metrics.ascent();
    for (const QString& line : fit.lines) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.height() - 2;
    }
}

const QGradientStops& WelcomeBrandPanel::gradientStops()
{
    static const QGradientStops stops{{0.0, QColor::fromRgbF(0.05f, 0.48f, 0.57f)},
                                      {0.32, QColor::fromRgbF(0.38f, 0.55f, 0.66f)},
                                      {0.62, QColor::fromRgbF(0.70f, 0.52f, 0.56f)},
                                      {0.83, QColor::fromRgbF(0.92f, 0.53f, 0.32f)},
                                      {1.0, QColor::fromRgbF(0.95f, 0.66f, 0.25f)}};
    return stops;
}

WelcomeBrandPanel::WelcomeBrandPanel(Sources sources, QWidget* parent)
    : QWidget(parent), m_preferences(sources.preferences)
{
    m_waves = new OnboardingLineWavesView(
        OnboardingLineWavesView::Sources{sources.animation, sources.clock, sources.display, sources.resources}, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, WelcomeLook::topPadding, 32, 32);
    column->setSpacing(0);
    auto* wordmark = new ScrivlaWordmark(wordmarkWidth, this);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    // Takes up the spare height, which keeps the word mark at the top and pushes the rest to the
    // bottom.
    column->addStretch(1);
    auto* mark = new VelmMark(markSize, this);
    mark->setGraphicsEffect(shadow(0.15, 24, 12, mark));
    column->addWidget(mark, 0, Qt::AlignHCenter);

    m_headline = new WelcomeHeadline(headline, sources.typography.font(AppTypography::Weight::bold, 38), 38, this);
    m_headline->setGraphicsEffect(shadow(0.12, 4, 2, m_headline));
    column->addWidget(m_headline);
    column->addSpacing(16);
    QLabel* line = WelcomeLook::label(tagline, WelcomeLook::font(14), VelmTheme::white(0.88), true, this);
    column->addWidget(line);
    column->addSpacing(35);
    m_dots = new WelcomeStepDots(this);
    column->addWidget(m_dots, 0, Qt::AlignLeft);

    // The changed signal reports only later changes, so the stored step is shown once by hand.
    m_dots->setCurrent(m_preferences.value().welcomeStep);
    connect(&m_preferences, &PreferencesStore::changed, this,
            [this] { m_dots->setCurrent(m_preferences.value().welcomeStep); });
}

void WelcomeBrandPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelmTheme::diagonalGradient(QRectF(rect()), gradientStops()));
    // A shade under the headline and the tagline, so the white texts read
    // at 4.5:1 on the warm end of the gradient too.
    QLinearGradient shade(QPointF(0, 0), QPointF(0, height()));
    // Clear down to 30 % of the height, then darkening to 45 % black at 60 % and constant below.
    // In a panel 600 high the ramp runs from 180 to 360.
    shade.setStops({{0.3, Qt::transparent}, {0.6, QColor::fromRgbF(0, 0, 0, 0.45f)}, {1.0, QColor::fromRgbF(0, 0, 0, 0.45f)}});
    painter.fillRect(rect(), shade);
}

void WelcomeBrandPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The waves are in no layout, so they are sized here, and lowered to stay behind the column's
    // widgets.
    m_waves->setGeometry(rect());
    m_waves->lower();
}

} // namespace scrivla
