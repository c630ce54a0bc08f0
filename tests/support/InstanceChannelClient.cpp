/*
 * Plays the second launch on a worker thread while the calling thread waits in a way that keeps
 * the listener served. Both entry points hand a blocking job to the same helper and return its
 * result. Arguments are captured by value, so the job owns what it uses.
 */
#include "InstanceChannelClient.h"

#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QLocalSocket>

#include <future>

namespace scrivla::test {

namespace {

template <typename T>
T onAnotherThread(std::function<T()> work)
{
    std::future<T> result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
}

} // namespace

bool forwardFromAnotherThread(const QString& folder, const QString& message)
{
    return onAnotherThread<bool>([folder, message] { return platform::LinuxSingleInstanceChannel::forward(folder, message); });
}

QByteArray exchangeRawBytes(const QString& folder, const QByteArray& bytes)
{
    return onAnotherThread<QByteArray>([folder, bytes] {
        QLocalSocket socket;
        socket.connectToServer(QDir(folder).filePath(platform::LinuxSingleInstanceChannel::socketName));
        if (!socket.waitForConnected(5000))
            return QByteArrayLiteral("<not connected>");
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        QByteArray reply;
        // Ends when the listener closes the connection or ten seconds pass without data; the read
        // after the loop collects what is still buffered.
        while (socket.waitForReadyRead(10000))
            reply += socket.readAll();
        return reply + socket.readAll();
    });
}

} // namespace scrivla::test
