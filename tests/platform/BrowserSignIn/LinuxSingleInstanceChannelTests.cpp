/*
 * Tests the local socket through which a second launch hands a message to the running program.
 * Messages are lines of UTF-8 text, confirmed with "OK" and a newline, and most tests send them
 * from another thread because the listener needs this thread's event loop. The fixture gathers
 * received messages, and each look at them empties the list. Other tests work on the file system
 * directly, to show which folders, leftover files and peers the channel accepts.
 */
#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "tests/support/InstanceChannelClient.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace scrivla::platform;
using scrivla::test::exchangeRawBytes;
using scrivla::test::forwardFromAnotherThread;

namespace {

const QString callback = QStringLiteral("com.corvane.mac://auth/callback?state=S&code=C%20D");

class LinuxSingleInstanceChannelTest : public ::testing::Test {
protected:
    LinuxSingleInstanceChannelTest()
    {
        // Connected before any test calls listen, so no message can arrive unrecorded.
        QObject::connect(&channel, &LinuxSingleInstanceChannel::messageReceived, &channel,
                         [this](const QString& message) { received.push_back(message); });
    }

    std::vector<QString> delivered()
    {
        // Turns the loop first so that pending messages are counted, then leaves the list empty.
        // Each call therefore reports only what came since the one before, and an empty result
        // proves that nothing did.
        scrivla::test::processEvents();
        return std::exchange(received, {});
    }

    static mode_t modeOf(const QString& path)
    {
        // Unlike stat, lstat does not follow a symbolic link, so the mode belongs to the path
        // itself.
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode;
    }

    scrivla::test::TempFolder temp;
    QString folder = temp.file(QStringLiteral("com.corvane.mac"));
    LinuxSingleInstanceChannel channel{folder};
    std::vector<QString> received;
};

TEST_F(LinuxSingleInstanceChannelTest, ForwardedMessageArrivesOnceAndIsConfirmed)
{
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    // The mask strips the file type bits and keeps the permissions: the owner has full access,
    // group and others none.
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);

    EXPECT_TRUE(forwardFromAnotherThread(folder, callback));
    EXPECT_EQ(delivered(), std::vector<QString>{callback});

    // Exactly the largest message the channel takes.
    const QString largest(LinuxSingleInstanceChannel::maximumMessageBytes, QLatin1Char('a'));
    // Each ASCII letter takes one byte in UTF-8, so the length in characters is also the length in
    // bytes and sits exactly on the limit.
    EXPECT_TRUE(forwardFromAnotherThread(folder, largest));
    EXPECT_EQ(delivered(), std::vector<QString>{largest});
}

// Closed at the quit, the channel takes nothing more, not even a message
// half received, yet it stays taken until it goes: a launch meanwhile finds
// the program there.
TEST_F(LinuxSingleInstanceChannelTest, AClosedChannelRefusesEverythingButStaysTakenUntilItGoes)
{
    // Held by pointer so that the test decides when the channel goes. The fixture's own channel
    // never listens here and does not compete for the folder.
    auto closing = std::make_unique<LinuxSingleInstanceChannel>(folder);
    QObject::connect(closing.get(), &LinuxSingleInstanceChannel::messageReceived, closing.get(),
                     [this](const QString& message) { received.push_back(message); });
    ASSERT_EQ(closing->listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    QLocalSocket half;
    half.connectToServer(closing->socketPath());
    ASSERT_TRUE(half.waitForConnected(5000));
    // Without a newline the message stays unfinished, however long the listener waits.
    half.write("com.corvane.mac://auth/");
    ASSERT_TRUE(half.waitForBytesWritten(5000));
    // Gives the listener a chance to accept the connection and read the partial text before it is
    // closed.
    scrivla::test::processEvents();

    closing->close();
    EXPECT_FALSE(closing->isListening());
    // The half-received message is dropped with its connection.
    EXPECT_TRUE(half.state() == QLocalSocket::UnconnectedState || half.waitForDisconnected(5000));
    EXPECT_FALSE(forwardFromAnotherThread(folder, callback));
    EXPECT_TRUE(delivered().empty());
    // Two states differ here: the channel no longer listens, yet it still answers, which is what
    // makes the later launch see a running instance.
    EXPECT_TRUE(closing->answers());
    LinuxSingleInstanceChannel later(folder);
    EXPECT_EQ(later.listen(), LinuxSingleInstanceChannel::ListenResult::anotherInstanceRuns);
    // Closing is final for this object: it cannot listen again, although it still holds the place.
    EXPECT_EQ(closing->listen(), LinuxSingleInstanceChannel::ListenResult::unavailable);

    // Gone, it leaves the place to the next one.
    closing.reset();
    EXPECT_EQ(later.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
}

TEST_F(LinuxSingleInstanceChannelTest, MalformedMessagesAreDroppedWithoutAnAnswer)
{
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    // One byte over the limit. It is sent both with and without a newline, so the listener must
    // neither wait for the end of such a message nor accept it once the end comes.
    const QByteArray tooLong(LinuxSingleInstanceChannel::maximumMessageBytes + 1, 'a');
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not UTF-8", QByteArray("com.corvane.mac://auth/\xff\xfe\n")},
        {"a control character", QByteArray("com.corvane.mac://auth/\x01" "callback\n")},
        {"empty", QByteArray("\n")},
        {"over the limit, no newline", tooLong},
        {"over the limit, then a newline", tooLong + '\n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty reply means that the sender got no confirmation, so it cannot take the message
        // for delivered.
        EXPECT_EQ(exchangeRawBytes(folder, c.bytes), QByteArray());
        EXPECT_TRUE(delivered().empty());
    }
    // The listener still serves well-formed messages.
    EXPECT_TRUE(forwardFromAnotherThread(folder, callback));
    EXPECT_EQ(delivered(), std::vector<QString>{callback});
}

// A sender that stopped waiting, because the listener was busy or because it
// left with the confirmation untaken, has said nothing: once the listener is
// free its message is dropped, and the next one arrives alone.
TEST_F(LinuxSingleInstanceChannelTest, AMessageWhoseSenderStoppedWaitingIsNeverReceived)
{
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    const QString late = QStringLiteral("reopen");
    {
        SCOPED_TRACE("the listener busy past the sender's wait");
        // This thread, the listener's, turns no loop until the sender gave up.
        std::future<bool> sending = std::async(std::launch::async, [this, late] {
            return LinuxSingleInstanceChannel::forward(folder, late, std::chrono::milliseconds(100));
        });
        // Waiting for the result blocks this thread, so the listener cannot confirm within the
        // sender's 100 milliseconds and the forward fails. The late message may already lie in the
        // socket when the loop turns again.
        EXPECT_FALSE(sending.get());
        EXPECT_TRUE(forwardFromAnotherThread(folder, callback));
        EXPECT_EQ(delivered(), std::vector<QString>{callback});
    }
    {
        SCOPED_TRACE("confirmed, not taken");
        QLocalSocket sender;
        sender.connectToServer(channel.socketPath());
        ASSERT_TRUE(sender.waitForConnected(5000));
        sender.write(late.toUtf8() + '\n');
        // The sender lives on the listener's thread here. A wait of zero only polls the socket and
        // returns at once, so it does not block the listener that has to write the confirmation.
        ASSERT_TRUE(scrivla::test::waitUntil([&] {
            sender.waitForReadyRead(0);
            // Three bytes are the whole confirmation: O, K and the newline.
            return sender.bytesAvailable() >= 3;
        }));
        EXPECT_EQ(sender.readAll(), QByteArrayLiteral("OK\n"));
        // Drops the connection at once, with nothing sent back after the confirmation. Having
        // written its confirmation is therefore not enough for the listener to pass the message
        // on.
        sender.abort();
        EXPECT_TRUE(forwardFromAnotherThread(folder, callback));
        EXPECT_EQ(delivered(), std::vector<QString>{callback});
    }
}

TEST_F(LinuxSingleInstanceChannelTest, ForwardRefusesWhatTheListenerWouldDrop)
{
    EXPECT_FALSE(forwardFromAnotherThread(folder, callback)); // nobody listens
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    EXPECT_FALSE(forwardFromAnotherThread(folder, QString(LinuxSingleInstanceChannel::maximumMessageBytes + 1, 'a')));
    // A newline ends a message on the wire, so this text would arrive as two messages if it were
    // sent.
    EXPECT_FALSE(forwardFromAnotherThread(folder, callback + QStringLiteral("\nsecond")));
    EXPECT_FALSE(forwardFromAnotherThread(folder, QString()));
    EXPECT_TRUE(delivered().empty());
}

TEST_F(LinuxSingleInstanceChannelTest, OneListenerPerFolderAndLeftoverSocketsAreReplaced)
{
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    {
        LinuxSingleInstanceChannel second(folder);
        EXPECT_EQ(second.listen(), LinuxSingleInstanceChannel::ListenResult::anotherInstanceRuns);
    }
    // The refused second channel is destroyed by now. Its end must not take away the socket of the
    // first, which still has to serve.
    EXPECT_TRUE(forwardFromAnotherThread(folder, callback));
    EXPECT_EQ(delivered().size(), 1u);

    // A socket file whose program ended without removing it.
    const QString path = QDir(folder).filePath(QStringLiteral("leftover"));
    // Not listening yet; it is made this early because the test needs its socket path to plant the
    // leftover file.
    LinuxSingleInstanceChannel ended(path);
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroing the whole address also ends the path copied below, since the copied size leaves out
    // the terminator.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(ended.socketPath());
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    // Binding creates the socket file, and closing the descriptor does not remove it. What remains
    // is a file that nobody serves, which listen has to replace.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
    EXPECT_EQ(ended.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
}

TEST_F(LinuxSingleInstanceChannelTest, FoldersAndSocketsOpenToOthersAreRefused)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    // The mode given to mkdir is cut by the process's umask, but chmod sets it exactly, so the
    // folder is open to others under any umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::unavailable);

    // The folder is private again, so the next refusal can only come from the file in the socket's
    // place.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    QFile notASocket(channel.socketPath());
    ASSERT_TRUE(notASocket.open(QIODevice::WriteOnly));
    notASocket.write("keep");
    notASocket.close();
    EXPECT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::unavailable);
    // Only leftover sockets may be replaced; an ordinary file under that name has to survive the
    // attempt.
    EXPECT_TRUE(QFile::exists(channel.socketPath()));
    EXPECT_FALSE(forwardFromAnotherThread(folder, callback));
}

TEST_F(LinuxSingleInstanceChannelTest, AFolderOfAnotherUserIsNeitherUsedNorTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // Listening comes first so that a working socket is there when the folder changes hands. The
    // forward below then fails because of the owner, not for want of a listener.
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
    // Whatever listens there now, a secret is not handed to it.
    EXPECT_FALSE(forwardFromAnotherThread(folder, callback));
    EXPECT_TRUE(delivered().empty());
    LinuxSingleInstanceChannel later(folder);
    EXPECT_EQ(later.listen(), LinuxSingleInstanceChannel::ListenResult::unavailable);
}

TEST(LinuxSingleInstanceChannelPeer, OnlyAKnownPeerOfTheSameUserIsAccepted)
{
    EXPECT_TRUE(LinuxSingleInstanceChannel::acceptsPeer(1000, 1000));
    EXPECT_FALSE(LinuxSingleInstanceChannel::acceptsPeer(1001, 1000));
    // Root gets no exception: user 0 differs from 1000 and is refused like any other user.
    EXPECT_FALSE(LinuxSingleInstanceChannel::acceptsPeer(0, 1000));
    EXPECT_FALSE(LinuxSingleInstanceChannel::acceptsPeer(std::nullopt, 1000));
    // An unknown peer must not be read as user 0, which would match a program run by root.
    EXPECT_FALSE(LinuxSingleInstanceChannel::acceptsPeer(std::nullopt, 0));
}

TEST(LinuxSingleInstanceChannelFolder, LivesInTheUsersRuntimeFolder)
{
    const scrivla::test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(LinuxSingleInstanceChannel::defaultFolder(QStringLiteral("com.corvane.mac")),
              QStringLiteral("/run/user/1000/com.corvane.mac"));
    // A relative path would depend on the working directory, so it gives no folder, just as an
    // unset variable does; no other place is tried instead.
    runtime.set("relative/path");
    EXPECT_EQ(LinuxSingleInstanceChannel::defaultFolder(QStringLiteral("com.corvane.mac")), std::nullopt);
    runtime.set(std::nullopt);
    EXPECT_EQ(LinuxSingleInstanceChannel::defaultFolder(QStringLiteral("com.corvane.mac")), std::nullopt);
}

} // namespace
