/*
 * Shows an animated picture by pairing a timer on the main thread with one background render at a
 * time. Ticks, resizes and shows call requestFrame, which starts a render or, if one is running,
 * sets m_wanted. frameFinished then stores the image, schedules a repaint and starts the wanted
 * frame. Painting only reads the stored image, so it never waits for a render.
 */
#include "OnboardingLineWavesView.h"

#include "OnboardingAnimationState.h"
#include "OnboardingLineWaves.h"

#include "Platform/DisplayPreferences/DisplayPreferences.h"
#include "Platform/Resources/SystemResources.h"
#include "Scrivla/UI/AccessibleHidden.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace scrivla {

namespace {

// Integer division gives whole milliseconds: 1000 / 24 is 41 and 1000 / 12 is 83.
constexpr int normalInterval = 1000 / 24;
constexpr int powerSavingInterval = 1000 / 12;

} // namespace

OnboardingLineWavesView::OnboardingLineWavesView(Sources sources, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_epoch(sources.clock.uptime())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibilityHidden(this);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &OnboardingLineWavesView::requestFrame);
    connect(&m_rendering, &QFutureWatcher<QImage>::finished, this, &OnboardingLineWavesView::frameFinished);
    connect(&m_sources.animation, &OnboardingAnimationState::changed, this, &OnboardingLineWavesView::updateMotion);
    if (m_sources.display)
        connect(m_sources.display, &platform::DisplayPreferences::changed, this, [this] {
            // Stopping the timer alone would leave the last moving frame up; the request after it
            // renders the still one.
            updateMotion();
            requestFrame();
        });
    updateMotion();
}

OnboardingLineWavesView::~OnboardingLineWavesView()
{
    m_timer.stop();
    // Waits so that no render is left running once the widget is gone.
    m_rendering.waitForFinished();
}

bool OnboardingLineWavesView::reduceMotion() const
{
    return m_sources.display && m_sources.display->settings().reduceMotion;
}

double OnboardingLineWavesView::frameTime() const
{
    if (reduceMotion())
        return OnboardingLineWaves::stillTime;
    const Duration elapsed = m_sources.clock.uptime() - m_epoch;
    return std::chrono::duration<double>(elapsed).count() + OnboardingLineWaves::stillTime;
}

void OnboardingLineWavesView::updateMotion()
{
    const bool moving = m_sources.animation.isAnimating() && !reduceMotion();
    if (!moving) {
        m_timer.stop();
        return;
    }
    // A running timer keeps its interval, so a change of power saving takes effect only after the
    // next stop and start.
    if (m_timer.isActive())
        return;
    const bool saving = m_sources.resources && m_sources.resources->lowPowerMode();
    m_timer.start(saving ? powerSavingInterval : normalInterval);
}

void OnboardingLineWavesView::requestFrame()
{
    // Requests made during a render collapse into one flag: ten of them lead to a single follow-up
    // frame, whose size and time are read when it starts.
    if (m_rendering.isRunning()) {
        m_wanted = true;
        return;
    }
    m_wanted = false;
    const QSizeF size = this->size();
    const double time = frameTime();
    const qreal ratio = devicePixelRatioF();
    m_rendering.setFuture(QtConcurrent::run([size, time, ratio] { return OnboardingLineWaves::render(size, time, ratio); }));
}

void OnboardingLineWavesView::frameFinished()
{
    m_image = m_rendering.result();
    update();
    if (m_wanted)
        requestFrame();
}

void OnboardingLineWavesView::finishRendering()
{
    // The watcher's finished signal needs the event loop, which is blocked here, so frameFinished
    // is called by hand. It may start a wanted frame, hence the loop.
    while (m_rendering.isRunning() || m_wanted) {
        m_rendering.waitForFinished();
        frameFinished();
    }
}

void OnboardingLineWavesView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    // Screened over the panel drawn below it.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.drawImage(QPointF(0, 0), m_image);
}

void OnboardingLineWavesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestFrame();
}

void OnboardingLineWavesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestFrame();
}

} // namespace scrivla
