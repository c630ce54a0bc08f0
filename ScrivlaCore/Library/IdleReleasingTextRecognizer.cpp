#include "IdleReleasingTextRecognizer.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/SerialWorker.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <mutex>

namespace scrivla {

namespace {

// For the whole run: a release still queued when its recognizer goes ends
// there, not on the thread that dropped it.
SerialWorker& releaseWorker()
{
    static SerialWorker worker(QStringLiteral("Recognition engine release"));
    return worker;
}

} // namespace

// Reached from the passes' threads and from the main thread's timer, which
// hold it weakly: a pass may end after the recognizer is gone.
struct IdleReleasingTextRecognizer::Idle {
    Idle(std::shared_ptr<const platform::TextRecognizer> engines, Clock& clock)
        : engines(std::move(engines)), clock(clock), clockAlive(clock.aliveFlag())
    {
    }

    void passStarted()
    {
        const std::lock_guard lock(mutex);
        ++running;
    }
    // On the pass's thread.
    void passEnded(const std::shared_ptr<Idle>& self)
    {
        const std::lock_guard lock(mutex);
        if (--running > 0)
            return;
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [weak = std::weak_ptr(self)] {
                    if (const std::shared_ptr<Idle> idle = weak.lock())
                        idle->startMinute(idle);
                },
                Qt::QueuedConnection);
    }
    // On the main thread.
    void startMinute(const std::shared_ptr<Idle>& self)
    {
        if (!*clockAlive)
            return;
        if (timer)
            clock.cancelTimer(timer);
        timer = clock.startTimer(idleRelease, [weak = std::weak_ptr(self)] {
            if (const std::shared_ptr<Idle> idle = weak.lock())
                idle->minutePassed();
        });
    }
    void minutePassed()
    {
        timer = 0;
        {
            // The pass under way starts the minute again when it ends.
            const std::lock_guard lock(mutex);
            if (running > 0)
                return;
        }
        releaseWorker().run([engines = engines] { engines->releaseEngines(); });
    }

    const std::shared_ptr<const platform::TextRecognizer> engines;
    Clock& clock;
    const std::shared_ptr<const bool> clockAlive;
    std::mutex mutex;
    int running = 0;
    // Main thread only.
    Clock::TimerId timer = 0;
};

IdleReleasingTextRecognizer::IdleReleasingTextRecognizer(std::shared_ptr<const platform::TextRecognizer> engines,
                                                         Clock& clock)
    : m_idle(std::make_shared<Idle>(std::move(engines), clock))
{
    assertMainThread();
}

IdleReleasingTextRecognizer::~IdleReleasingTextRecognizer()
{
    // The last holder may be a capture's job ending on its own thread: the
    // clock is the main thread's, and a timer left there finds nothing.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread() && m_idle->timer && *m_idle->clockAlive)
        m_idle->clock.cancelTimer(m_idle->timer);
}

QStringList IdleReleasingTextRecognizer::supportedLanguages(platform::RecognitionLevel level) const
{
    return m_idle->engines->supportedLanguages(level);
}

QList<platform::TextObservation> IdleReleasingTextRecognizer::recognize(const QImage& image,
                                                                        const platform::TextRecognitionOptions& options,
                                                                        const std::function<bool()>& cancelled) const
{
    m_idle->passStarted();
    const auto ended = qScopeGuard([this] { m_idle->passEnded(m_idle); });
    return m_idle->engines->recognize(image, options, cancelled);
}

void IdleReleasingTextRecognizer::releaseEngines() const
{
    m_idle->engines->releaseEngines();
}

} // namespace scrivla
