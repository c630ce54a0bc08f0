#pragma once
// The line waves as a widget: frames are rendered on a worker and the latest
// finished image is painted. A timer asks for a frame every 1/24 s (1/12 s in
// power-saving mode, read each time the timer starts) while the animation
// state allows motion and Reduce Motion is off; otherwise the timer stands
// and the last picture stays. Under Reduce Motion the picture is always the
// one of t = 6 s. The image is screened over what lies below. Time zero is the clock's uptime at creation. Hidden from
// accessibility and transparent for the mouse. Main thread only.

#include "ScrivlaCore/Support/Clock.h"

#include <QFutureWatcher>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace scrivla::platform {
class DisplayPreferences;
class SystemResources;
} // namespace scrivla::platform

namespace scrivla {

class OnboardingAnimationState;

class OnboardingLineWavesView final : public QWidget {
    Q_OBJECT

public:
    struct Sources {
        OnboardingAnimationState& animation;
        Clock& clock;
        // Reduce Motion; none: off.
        platform::DisplayPreferences* display = nullptr;
        // Power saving; none: off.
        const platform::SystemResources* resources = nullptr;
    };

    explicit OnboardingLineWavesView(Sources sources, QWidget* parent = nullptr);
    ~OnboardingLineWavesView() override;

    bool reduceMotion() const;
    // The timer runs: frames are being produced.
    bool isRunning() const { return m_timer.isActive(); }
    int frameInterval() const { return m_timer.interval(); }
    // The time of the next frame asked for, in seconds.
    double frameTime() const;
    // The last finished frame; null before the first.
    const QImage& image() const { return m_image; }
    // A frame is being rendered.
    bool isRendering() const { return m_rendering.isRunning(); }
    // Blocks until the frame in flight is done and shown.
    void finishRendering();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateMotion();
    void requestFrame();
    void frameFinished();

    Sources m_sources;
    Duration m_epoch;
    QTimer m_timer;
    QFutureWatcher<QImage> m_rendering;
    QImage m_image;
    // A frame was asked for while one was in flight.
    bool m_wanted = false;
};

} // namespace scrivla
