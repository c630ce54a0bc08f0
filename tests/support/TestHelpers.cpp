#include "TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <ctime>

namespace scrivla::test {

void processEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void runUntil(TestClock& clock, const std::function<bool()>& condition)
{
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(10));
        return condition();
    }));
}

TempFolder::TempFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

HiddenFile::HiddenFile(QString path) : m_path(std::move(path))
{
    const QString folder = m_path + QStringLiteral(".folder");
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QFile::link(folder, m_path));
}

void HiddenFile::comeBack() const
{
    EXPECT_EQ(::rename(QFile::encodeName(waiting()).constData(), QFile::encodeName(m_path).constData()), 0);
}

} // namespace scrivla::test
