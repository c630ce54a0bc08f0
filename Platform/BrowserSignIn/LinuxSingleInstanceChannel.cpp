/*
 * Carries one short text from a second launch to the running program over a local socket, in three
 * steps: message, confirmation, confirmation taken. listen() prepares the folder, clears a dead
 * socket file and opens the server; acceptConnections() then passes each connection to serve(),
 * whose read handler drives the listener's half. The static forward() is the blocking sender's
 * half. Once m_closed is set it stays set, and connections are still accepted but dropped
 * unanswered.
 */
#include "LinuxSingleInstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scrivla::platform {

Q_LOGGING_CATEGORY(instanceChannelLog, "scrivla.instance")

namespace {

// Sent in both directions. Its length of three bytes also limits how much either end reads while
// waiting for it.
const QByteArray confirmation = QByteArrayLiteral("OK\n");

// A folder only this user can enter: a real directory (not a link), ours,
// with no permission bits for group or others.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The mask keeps the bits of group and others: mode 0700 leaves 0 and passes, 0750 leaves 0050
    // and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

bool makePrivateFolder(const QString& path)
{
    // A folder that exists already still has to pass the check below, since mkdir changes neither
    // its owner nor its mode. Only the last path component is created, so a missing parent means
    // failure.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

// Foreign stands for everything listen() must neither remove nor bind over: a file that is no
// socket, one of another owner, or one that cannot be examined.
enum class SocketFile { missing, ours, foreign };

SocketFile socketFile(const QString& path)
{
    struct stat info {};
    // Only ENOENT proves that nothing is there. Any other error counts as foreign, so that
    // listen() gives up instead of going on.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? SocketFile::missing : SocketFile::foreign;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid() ? SocketFile::ours : SocketFile::foreign;
}

std::optional<uid_t> peerUser(const QLocalSocket& socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return std::nullopt;
    // The kernel supplies this id for the connection; nothing the peer sends enters into it. When
    // it cannot be had, the empty result makes acceptsPeer() refuse.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool isAcceptableMessage(const QString& message)
{
    // The limit counts UTF-8 bytes, not characters: 8192 two-byte letters make exactly 16384 bytes
    // and pass, one more letter fails.
    if (message.isEmpty() || message.toUtf8().size() > LinuxSingleInstanceChannel::maximumMessageBytes)
        return false;
    for (const QChar c : message) {
        const char16_t unit = c.unicode();
        // Refuses control characters, among them newline (0x0A). An accepted message therefore
        // cannot contain the byte that ends it on the wire.
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
            return false;
    }
    return true;
}

std::optional<QString> decodedMessage(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || !isAcceptableMessage(text))
        return std::nullopt;
    return text;
}

void drop(QLocalSocket* socket)
{
    // abort() closes at once and discards unsent output. The deletion is deferred because callers
    // may be inside a signal of this very socket; asking for it twice, here and through the
    // disconnected signal, is harmless.
    socket->abort();
    socket->deleteLater();
}

} // namespace

std::optional<QString> LinuxSingleInstanceChannel::defaultFolder(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return std::nullopt;
    return QDir(runtime).filePath(name);
}

LinuxSingleInstanceChannel::LinuxSingleInstanceChannel(QString folder, QObject* parent)
    : SingleInstanceChannel(parent), m_folder(std::move(folder))
{
}

LinuxSingleInstanceChannel::~LinuxSingleInstanceChannel() = default;

QString LinuxSingleInstanceChannel::socketPath() const
{
    return QDir(m_folder).filePath(socketName);
}

bool LinuxSingleInstanceChannel::isListening() const
{
    // False after close(), although the server still holds the socket path.
    return !m_closed && m_server && m_server->isListening();
}

void LinuxSingleInstanceChannel::close()
{
    m_closed = true;
    if (!m_server)
        return;
    // The server's connections are its children.
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        // Takes the read handler of serve() off first, so that nothing signalled during the drop
        // can still deliver a message.
        socket->disconnect(this);
        drop(socket);
    }
}

SingleInstanceChannel::ListenResult LinuxSingleInstanceChannel::listen()
{
    if (m_closed)
        return ListenResult::unavailable;
    if (isListening())
        return ListenResult::listening;
    if (!makePrivateFolder(m_folder)) {
        qCWarning(instanceChannelLog) << "The instance folder is not private to this user; not listening:" << m_folder;
        return ListenResult::unavailable;
    }
    const QString path = socketPath();
    switch (socketFile(path)) {
    case SocketFile::foreign:
        qCWarning(instanceChannelLog) << "The instance socket is not this user's socket; not listening:" << path;
        return ListenResult::unavailable;
    case SocketFile::ours:
        // The file alone proves nothing, as it outlives a crash. It is removed only when nobody
        // answers a connect, because a server cannot listen on a path that is still occupied.
        if (answers())
            return ListenResult::anotherInstanceRuns;
        // Left over from a run that ended without removing it.
        ::unlink(QFile::encodeName(path).constData());
        break;
    case SocketFile::missing:
        break;
    }
    auto server = std::make_unique<QLocalServer>(this);
    // Limits the socket file itself to this user, in addition to the folder's mode.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qCWarning(instanceChannelLog) << "The instance socket could not be opened:" << server->errorString();
        return ListenResult::unavailable;
    }
    // The channel is the server's parent and deletes it; the unique_ptr only covers the failing
    // return above.
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &LinuxSingleInstanceChannel::acceptConnections);
    return ListenResult::listening;
}

void LinuxSingleInstanceChannel::acceptConnections()
{
    // Takes all that are pending, also after close(): a new launch can then still connect and find
    // the program running, but gets no confirmation.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_closed)
            drop(socket);
        else
            serve(socket);
    }
}

void LinuxSingleInstanceChannel::serve(QLocalSocket* socket)
{
    // Checked before any byte is read from the connection.
    if (!acceptsPeer(peerUser(*socket), ::geteuid())) {
        qCWarning(instanceChannelLog) << "Dropped a connection of another user.";
        drop(socket);
        return;
    }
    // When the peer closes, the socket deletes itself, and its child, the deadline timer, goes
    // with it.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { drop(socket); });
    // One deadline for the whole exchange. Arriving bytes do not restart it, so a slow trickle
    // cannot hold the connection open.
    deadline->start(messageTimeout);
    auto received = std::make_shared<QByteArray>();
    // The message, once confirmed; it is acted on only when the sender takes
    // the confirmation. One whose sender has gone (it stopped waiting while
    // this program was busy) ends with its connection, unreceived.
    auto confirmed = std::make_shared<std::optional<QString>>();
    // Has two phases that share one buffer: it gathers the message until *confirmed is set, then
    // the sender's confirmation. The bytes may arrive in any split, so each phase keeps what it
    // has and returns to wait for more.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline, received, confirmed] {
        if (*confirmed) {
            // Reads only what is missing: with "O" received, at most two more bytes.
            received->append(socket->read(confirmation.size() - received->size()));
            if (received->size() < confirmation.size())
                return;
            if (*received != confirmation) {
                drop(socket);
                return;
            }
            // Detached before the signal, so that further bytes cannot emit the message twice,
            // even if a receiver runs an event loop.
            socket->disconnect(this);
            deadline->stop();
            socket->disconnectFromServer();
            Q_EMIT messageReceived(**confirmed);
            return;
        }
        // Never holds more than one byte past the limit.
        received->append(socket->read(maximumMessageBytes + 1 - received->size()));
        // The buffer holds up to 16385 bytes, enough for a longest message of 16384 and its
        // newline at index 16384. More than 16384 bytes without a newline can only be a message
        // that is too long.
        const qsizetype end = received->indexOf('\n');
        if (end < 0) {
            if (received->size() > maximumMessageBytes)
                drop(socket);
            return;
        }
        const std::optional<QString> message = decodedMessage(received->left(end));
        // Nothing may follow the message before the sender has the
        // confirmation.
        if (!message || received->size() > end + 1) {
            drop(socket);
            return;
        }
        *confirmed = message;
        // The second phase works out the missing bytes from this buffer's size, so it has to start
        // empty.
        received->clear();
        socket->write(confirmation);
        socket->flush();
    });
}

bool LinuxSingleInstanceChannel::forward(const QString& folder, const QString& message, std::chrono::milliseconds timeout)
{
    // The message may hold a secret: deliver it only to a socket of this
    // user in a folder of this user, with a peer of this user.
    if (!isAcceptableMessage(message) || !isPrivateFolder(folder))
        return false;
    const QString path = QDir(folder).filePath(socketName);
    if (socketFile(path) != SocketFile::ours)
        return false;
    // All steps share this deadline: with 5000 ms, a connect that takes 1200 leaves at most 3800
    // for the rest.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // The file check above tells who owns the socket file; this tells who is at the other end,
    // before the message is written.
    if (!acceptsPeer(peerUser(socket), ::geteuid()))
        return false;
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray reply;
    // A failed wait only leaves the loop. Bytes that are already buffered are still read below,
    // and the comparison with the confirmation decides.
    while (!reply.contains('\n') && reply.size() < confirmation.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.read(confirmation.size() - reply.size());
    }
    if (reply.size() < confirmation.size())
        reply += socket.read(confirmation.size() - reply.size());
    if (reply != confirmation)
        return false;
    // Taken: from here the listener acts on the message. Without this it
    // drops it, so a sender that stopped waiting is never acted for later.
    socket.write(confirmation);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        // Not taken, and never later: the take is dropped, not sent on close.
        socket.abort();
        return false;
    }
    return true;
}

bool LinuxSingleInstanceChannel::answers() const
{
    // Connecting is the whole test, and nothing is sent. The system completes the connect without
    // the listener's help, so a busy program, or one after close(), normally counts as running
    // too.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    return probe.waitForConnected(1000);
}

bool LinuxSingleInstanceChannel::forward(const QString& message, std::chrono::milliseconds timeout) const
{
    return forward(m_folder, message, timeout);
}

bool LinuxSingleInstanceChannel::acceptsPeer(std::optional<uid_t> peerUser, uid_t ownUser)
{
    return peerUser && *peerUser == ownUser;
}

} // namespace scrivla::platform
