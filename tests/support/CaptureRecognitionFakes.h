#pragma once
// Text recognizer and barcode detector that answer as a test sets them up and
// record what they were asked. Safe to call from a recognition thread.

#include "Platform/Vision/BarcodeDetector.h"
#include "Platform/Vision/TextRecognizer.h"

#include "tests/support/TestHelpers.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace scrivla::test {

class FakeTextRecognizer final : public platform::TextRecognizer {
public:
    QStringList supported{QStringLiteral("en-US")};
    std::optional<platform::TextRecognitionError> languageError;
    QList<platform::TextObservation> observations;
    std::optional<platform::TextRecognitionError> error;
    // Runs inside `recognize`, on the recognition thread, with its cancel check.
    std::function<void(const std::function<bool()>&)> during;

    QStringList supportedLanguages(platform::RecognitionLevel) const override
    {
        if (languageError)
            throw *languageError;
        return supported;
    }

    QList<platform::TextObservation> recognize(const QImage& image, const platform::TextRecognitionOptions& options,
                                               const std::function<bool()>& cancelled) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_calls += 1;
            m_options = options;
            m_image = image;
            m_thread = std::this_thread::get_id();
        }
        if (during)
            during(cancelled);
        if (error)
            throw *error;
        return observations;
    }

    // Every pass then waits until it is cancelled, so work that reads a
    // picture is still reading when a test looks, however long the test
    // takes to look; `holding()` turns true once a pass waits. A pass that
    // is never cancelled fails the test after two minutes instead of
    // holding its worker for good.
    void holdUntilCancelled()
    {
        during = [this](const std::function<bool()>& cancelled) {
            m_holding = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!cancelled()) {
                if (std::chrono::steady_clock::now() > limit) {
                    ADD_FAILURE() << "a held reading was never cancelled";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }
    bool holding() const { return m_holding; }
    // A blank picture written at `path` for an import to read; empty when
    // it cannot be written.
    static QUrl pictureAt(const QString& path)
    {
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.save(path) ? QUrl::fromLocalFile(path) : QUrl();
    }
    // The same, whose reading is then held until cancelled: a text file can
    // be read before the call that imports it returns.
    QUrl heldPictureAt(const QString& path)
    {
        const QUrl picture = pictureAt(path);
        if (!picture.isEmpty())
            holdUntilCancelled();
        return picture;
    }

    void releaseEngines() const override
    {
        QMutexLocker lock(&m_mutex);
        m_releases += 1;
        m_releaseThread = std::this_thread::get_id();
    }

    int calls() const { QMutexLocker lock(&m_mutex); return m_calls; }
    int releases() const { QMutexLocker lock(&m_mutex); return m_releases; }
    std::thread::id lastReleaseThread() const { QMutexLocker lock(&m_mutex); return m_releaseThread; }
    platform::TextRecognitionOptions lastOptions() const { QMutexLocker lock(&m_mutex); return m_options; }
    QImage lastImage() const { QMutexLocker lock(&m_mutex); return m_image; }
    std::thread::id lastThread() const { QMutexLocker lock(&m_mutex); return m_thread; }

private:
    mutable QMutex m_mutex;
    mutable int m_calls = 0;
    mutable platform::TextRecognitionOptions m_options;
    mutable QImage m_image;
    mutable std::thread::id m_thread;
    std::atomic<bool> m_holding = false;
    mutable int m_releases = 0;
    mutable std::thread::id m_releaseThread;
};

// Once the result of a reading has come back: the reading's end, which
// reached the main thread as a call queued before that result, starts the
// engines' idle minute there, before the clock moves on.
inline void startIdleMinute()
{
    processEvents();
}

// The engines a reading started stay for 59 s of `clock` and go at the
// minute (`recognizer`'s releases reach `releases`), off the main thread.
// For a test that has the reading's result.
inline void expectReleaseAfterAnIdleMinute(TestClock& clock, const FakeTextRecognizer& recognizer, int releases)
{
    startIdleMinute();
    clock.advance(std::chrono::seconds(59));
    processEvents();
    EXPECT_EQ(recognizer.releases(), releases - 1);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return recognizer.releases() >= releases; }));
    EXPECT_EQ(recognizer.releases(), releases);
    EXPECT_NE(recognizer.lastReleaseThread(), std::this_thread::get_id());
}

class FakeBarcodeDetector final : public platform::BarcodeDetector {
public:
    QList<platform::BarcodeObservation> observations;

    QList<platform::BarcodeObservation> detect(const QImage& image,
                                               const platform::BarcodeDetectionOptions& options) const override
    {
        QMutexLocker lock(&m_mutex);
        m_calls += 1;
        m_image = image;
        m_options = options;
        return observations;
    }

    int calls() const { QMutexLocker lock(&m_mutex); return m_calls; }
    QImage lastImage() const { QMutexLocker lock(&m_mutex); return m_image; }
    platform::BarcodeDetectionOptions lastOptions() const { QMutexLocker lock(&m_mutex); return m_options; }

private:
    mutable QMutex m_mutex;
    mutable int m_calls = 0;
    mutable QImage m_image;
    mutable platform::BarcodeDetectionOptions m_options;
};

} // namespace scrivla::test
