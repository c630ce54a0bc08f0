/*
 * Sizes, paints and animates a checkable capsule chip. A change of the checked state reaches
 * startTransition() through the toggled signal; it notes the state being left and runs m_progress
 * from 0 to 1. paintEvent() works out the colours of both states and blends them by that progress.
 * Hover and enabled state feed the same colour choice but change the look at once, without a fade.
 */
#include "ReplyAutomaticStyleToggle.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "SymbolImage.h"
#include "VelmEnvironment.h"
#include "VelmTheme.h"
#include "LabelText.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace scrivla {

namespace {

constexpr int chipHeight = 28;
constexpr int sidePadding = 9;
constexpr int spacing = 5;
constexpr int symbolSize = 11;
constexpr int indicatorSize = 10;

// Blends each channel in a straight line, alpha included: t = 0 gives `from`, t = 1 gives `to`. An
// alpha going from 0.2 to 0.6 is 0.3 at t = 0.25.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const auto lerp = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
                            lerp(from.alphaF(), to.alphaF()));
}

} // namespace

ReplyAutomaticStyleToggle::Colors ReplyAutomaticStyleToggle::colors(bool on, bool hovered, bool enabled)
{
    const bool hover = hovered && enabled;
    using namespace VelmTheme;
    if (on) {
        return {teal(),
                withOpacity(teal(), hover ? 0.23 : 0.16),
                withOpacity(lavender(), 0.09),
                withOpacity(teal(), 0.5),
                teal(),
                QColor::fromRgbF(0, 0, 0, 0.8f)};
    }
    return {white(hover ? 0.85 : 0.65), white(hover ? 0.08 : 0.035), white(0.025), white(hover ? 0.2 : 0.11),
            white(0.04), white(0.3)};
}

qreal ReplyAutomaticStyleToggle::opacity(bool enabled)
{
    // Disabled, its title still reads at 4.5:1.
    return enabled ? 1.0 : 0.75;
}

ReplyAutomaticStyleToggle::ReplyAutomaticStyleToggle(const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    setFont(AppTypography::systemFont(11, QFont::DemiBold));
    setCheckable(true);
    setText(literalLabel(label));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    m_fromChecked = isChecked();
    connect(this, &QAbstractButton::toggled, this, &ReplyAutomaticStyleToggle::startTransition);
}

// Runs after the checked state has changed. A toggle in mid-fade starts again from the full
// colours of the state just left, not from the blend on screen.
void ReplyAutomaticStyleToggle::startTransition(bool checked)
{
    // Stopped before the reduced-motion branch too, or a fade still running would go on
    // overwriting m_progress.
    m_animation->stop();
    m_fromChecked = !checked;
    // Progress 1 makes paintEvent() show the new state's colours straight away.
    if (VelmDisplay::settings(this).reduceMotion) {
        m_progress = 1.0;
        update();
        return;
    }
    m_progress = 0.0;
    m_animation->start();
}

QSize ReplyAutomaticStyleToggle::sizeHint() const
{
    // The parts add up in the order paintEvent() places them, so change both together. A label 60
    // wide gives 9 + 11 + 5 + 60 + 5 + 10 + 9 = 109.
    const int label = fontMetrics().horizontalAdvance(shownLabel(text()));
    return {sidePadding + symbolSize + spacing + label + spacing + indicatorSize + sidePadding, chipHeight};
}

// Leaves out the corners beside the rounded ends. On a chip 28 high the left end's centre is (14,
// 14), so a press at (1, 1) is about 18 away, beyond the radius of 14, and misses.
bool ReplyAutomaticStyleToggle::hitButton(const QPoint& position) const
{
    QPainterPath capsule;
    const qreal radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(QPointF(position));
}

void ReplyAutomaticStyleToggle::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void ReplyAutomaticStyleToggle::enterEvent(QEnterEvent* event)
{
    setHovered(isEnabled());
    QAbstractButton::enterEvent(event);
}

void ReplyAutomaticStyleToggle::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ReplyAutomaticStyleToggle::changeEvent(QEvent* event)
{
    // Drops the hover on disabling, so enabling the chip again does not bring the hovered look
    // back by itself.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovered(false);
    QAbstractButton::changeEvent(event);
}

void ReplyAutomaticStyleToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity(isEnabled()));

    const Colors target = colors(isChecked(), m_hovered, isEnabled());
    // Uses the current hover and enabled state as well, so the two sets differ just by the checked
    // state.
    const Colors from = colors(m_fromChecked, m_hovered, isEnabled());
    const qreal t = m_progress;
    // The mark is taken from the target unblended, because it colours a different shape in each
    // state: a check mark or a ring.
    const Colors c{mix(from.foreground, target.foreground, t),     mix(from.gradientFirst, target.gradientFirst, t),
                   mix(from.gradientSecond, target.gradientSecond, t), mix(from.border, target.border, t),
                   mix(from.indicatorFill, target.indicatorFill, t), target.indicatorMark};

    const QRectF bounds(rect());
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, VelmTheme::diagonalGradient(bounds, {{0.0, c.gradientFirst}, {1.0, c.gradientSecond}}));
    strokeInnerBorder(painter, bounds, radius, c.border);

    qreal x = sidePadding;
    const qreal middle = bounds.center().y();
    SymbolImage::paint(painter, QRectF(x, middle - symbolSize / 2.0, symbolSize, symbolSize), QStringLiteral("sparkles"),
                       c.foreground);
    x += symbolSize + spacing;
    const int labelWidth = fontMetrics().horizontalAdvance(shownLabel(text()));
    painter.setPen(c.foreground);
    painter.drawText(QRectF(x, 0, labelWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownLabel(text()));
    x += labelWidth + spacing;

    const QRectF indicator(x, middle - indicatorSize / 2.0, indicatorSize, indicatorSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.indicatorFill);
    painter.drawEllipse(indicator);
    if (isChecked()) {
        painter.save();
        // The check mark fades in on top of the chip's own opacity: halfway through on a disabled
        // chip it is 0.75 * 0.5 = 0.375.
        painter.setOpacity(painter.opacity() * t);
        SymbolImage::paint(painter, indicator.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), c.indicatorMark);
        painter.restore();
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.indicatorMark, 1));
        // The half-pixel inset keeps the one-pixel line within the indicator's circle.
        painter.drawEllipse(indicator.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace scrivla
