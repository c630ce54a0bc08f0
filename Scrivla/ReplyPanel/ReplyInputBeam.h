#pragma once
// The border that runs round the instruction field while a reply is
// prepared: a teal arc with a warm head, once round every 2.4 seconds, its
// phase taken from the wall clock so it never restarts when shown again.
// With Reduce Motion it is a steady teal border. It covers its parent, takes
// no clicks and is hidden from assistive tools.

#include "Platform/DisplayPreferences/DisplayPreferences.h"

#include <QConicalGradient>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace scrivla {

class Clock;

class ReplyInputBeam final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal period = 2.4;
    static constexpr int frameInterval = 33;
    static constexpr qreal radius = 10;

    ReplyInputBeam(Clock& clock, QWidget* parent);

    bool active() const { return m_active; }
    void setActive(bool active);
    // A frame is being scheduled: active, motion allowed and on screen.
    bool animating() const { return m_timer.isActive(); }

    // The gradient's start in the clockwise degrees of the drawing, for a
    // frame at `time`.
    static qreal angle(const QDateTime& time);
    // Qt's conical gradient turns counter-clockwise: the stops and the angle
    // are mirrored so the arc runs clockwise with its warm head leading.
    static QConicalGradient gradient(const QPointF& center, qreal clockwiseAngle);

    // One frame at `time`, as drawn over a field of `size`.
    QImage renderFrame(QSize size, const QDateTime& time) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();
    void paintBeam(QPainter& painter, const QRectF& bounds, const QDateTime& time) const;
    const QImage& glowMask(QSize size, qreal devicePixelRatio) const;

    Clock& m_clock;
    bool m_active = false;
    QTimer m_timer;
    QPointer<platform::DisplayPreferences> m_watchedPreferences;
    mutable QImage m_glowMask;
};

} // namespace scrivla
