/*
 * Draws a light that runs around the edge of an input field as an overlay. A timer asks for
 * repaints, and each paint turns the clock's time into an angle, so a frame depends on the time
 * and not on frames before it. The angle places a conical gradient, drawn once through a blurred,
 * cached ring as a glow and once as a sharp line. Under Reduce Motion a still teal border takes
 * its place. updateTimer alone starts and stops the timer, and must run whenever activity,
 * visibility or display settings change.
 */
#include "ReplyInputBeam.h"

#include "ScrivlaCore/Support/Clock.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <cmath>
#include <vector>

namespace scrivla {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// A border of `width` inside the edge of the rounded rectangle.
QPainterPath innerBorder(const QRectF& bounds, qreal radius, qreal width)
{
    // A pen is centred on its path, so the path moves in by half the width: for width 3 it lies
    // 1.5 inside and the stroke covers 0 to 3 from the edge. The radius shrinks by the same 1.5 to
    // keep the outer corner on the given radius.
    QPainterPath path;
    const qreal inset = width / 2;
    path.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    return path;
}

// Three box passes of the alpha channel, close to a gaussian of `radius`.
void blurAlpha(QImage& image, int radius)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = qAlpha(line[x]);
    }
    // The box reaches half the radius to either side: radius 6 averages 7 pixels, and radius 1
    // still averages 3.
    const int box = std::max(1, radius / 2);
    std::vector<int> scratch(alpha.size());
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? height : width;
        const int inner = horizontal ? width : height;
        for (int o = 0; o < outer; ++o) {
            for (int i = 0; i < inner; ++i) {
                int sum = 0;
                int count = 0;
                for (int k = i - box; k <= i + box; ++k) {
                    // Pixels beyond the image are left out of the count as well as the sum, so the
                    // edges do not fade.
                    if (k < 0 || k >= inner)
                        continue;
                    const std::size_t index = horizontal ? std::size_t(o) * std::size_t(width) + std::size_t(k)
                                                         : std::size_t(k) * std::size_t(width) + std::size_t(o);
                    sum += alpha[index];
                    ++count;
                }
                const std::size_t index = horizontal ? std::size_t(o) * std::size_t(width) + std::size_t(i)
                                                     : std::size_t(i) * std::size_t(width) + std::size_t(o);
                scratch[index] = sum / std::max(1, count);
            }
        }
        alpha.swap(scratch);
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            line[x] = qPremultiply(qRgba(255, 255, 255, a));
        }
    }
}

} // namespace

ReplyInputBeam::ReplyInputBeam(Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibilityHidden(this);
    m_timer.setInterval(frameInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Reduce Motion may have come on since the last frame.
        if (VelmDisplay::settings(this).reduceMotion)
            updateTimer();
        // Runs even when the timer was just stopped, so the still border replaces the last moving
        // frame.
        update();
    });
}

void ReplyInputBeam::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    updateTimer();
    update();
}

qreal ReplyInputBeam::angle(const QDateTime& time)
{
    const qreal seconds = qreal(referenceDate().msecsTo(time)) / 1000.0;
    // fmod keeps the sign, so times before the reference are lifted into range: a phase of -0.25
    // becomes 0.75, an angle of 270.
    qreal phase = std::fmod(seconds, period) / period;
    if (phase < 0)
        phase += 1;
    return 360.0 * phase;
}

QConicalGradient ReplyInputBeam::gradient(const QPointF& center, qreal clockwiseAngle)
{
    const QColor teal = VelmTheme::teal();
    // Locations l of the clockwise gradient sit at 1 − l here.
    const std::pair<qreal, QColor> stops[] = {
        {0.0, Qt::transparent},
        {0.64, Qt::transparent},
        {0.72, VelmTheme::withOpacity(teal, 0.15)},
        {0.85, teal},
        {0.93, VelmTheme::lavender()},
        {0.98, VelmTheme::coral()},
        {1.0, Qt::transparent},
    };
    // Qt's conical gradient turns counterclockwise, so the start angle is negated and the stops
    // mirrored: 90 clockwise becomes 270, and full teal at 0.85 is set at 0.15.
    QConicalGradient gradient(center, std::fmod(360.0 - clockwiseAngle, 360.0));
    for (const auto& [location, color] : stops)
        gradient.setColorAt(1.0 - location, color);
    return gradient;
}

const QImage& ReplyInputBeam::glowMask(QSize size, qreal devicePixelRatio) const
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    // The blur is costly, so the ring is rebuilt only when the pixel size or ratio changes: 300 by
    // 40 at ratio 2 is 600 by 80.
    if (m_glowMask.size() == pixels && m_glowMask.devicePixelRatio() == devicePixelRatio)
        return m_glowMask;
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(devicePixelRatio);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawPath(innerBorder(QRectF(QPointF(0, 0), QSizeF(size)), radius, 3));
    }
    blurAlpha(mask, int(std::round(3 * devicePixelRatio)));
    m_glowMask = mask;
    return m_glowMask;
}

void ReplyInputBeam::paintBeam(QPainter& painter, const QRectF& bounds, const QDateTime& time) const
{
    if (!m_active)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    if (VelmDisplay::settings(this).reduceMotion) {
        painter.setPen(QPen(VelmTheme::withOpacity(VelmTheme::teal(), 0.65), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(innerBorder(bounds, radius, 1.5));
        return;
    }
    const QConicalGradient brush = gradient(bounds.center(), angle(time));

    // The blurred 3-point layer: the gradient seen through the blurred ring.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A copy: painting on it detaches from the cached mask, which must keep its full ring for the
    // next frame.
    QImage glow = glowMask(bounds.size().toSize(), ratio);
    {
        QPainter layer(&glow);
        // Keeps the gradient only where the ring has alpha. The layer's coordinates start at zero,
        // as do the bounds both callers pass, so the gradient's centre fits both.
        layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layer.fillRect(QRectF(QPointF(0, 0), bounds.size()), brush);
    }
    painter.save();
    painter.setOpacity(0.65);
    painter.drawImage(bounds.topLeft(), glow);
    painter.restore();

    painter.setPen(QPen(QBrush(brush), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(innerBorder(bounds, radius, 1.5));
}

// The caller gives the time, so a frame can be drawn for a chosen moment without the clock. An
// inactive beam gives a fully transparent image.
QImage ReplyInputBeam::renderFrame(QSize size, const QDateTime& time) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBeam(painter, QRectF(QPointF(0, 0), QSizeF(size)), time);
    return image;
}

void ReplyInputBeam::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBeam(painter, QRectF(rect()), m_clock.now());
}

void ReplyInputBeam::updateTimer()
{
    // Follow the display settings of whatever window the beam is in.
    platform::DisplayPreferences* preferences = VelmDisplay::preferences(this);
    // Moving to another window may bring other preferences; the old ones are let go first, or
    // their changes would still call here.
    if (preferences != m_watchedPreferences) {
        if (m_watchedPreferences)
            disconnect(m_watchedPreferences, nullptr, this, nullptr);
        if (preferences)
            connect(preferences, &platform::DisplayPreferences::changed, this, &ReplyInputBeam::updateTimer);
        m_watchedPreferences = preferences;
    }
    const bool run = m_active && isVisible() && !VelmDisplay::settings(this).reduceMotion;
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

bool ReplyInputBeam::event(QEvent* event)
{
    switch (event->type()) {
    // A show or hide made by the program has already changed isVisible when its event arrives, and
    // a new parent can mean a new window with other settings.
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        updateTimer();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace scrivla
