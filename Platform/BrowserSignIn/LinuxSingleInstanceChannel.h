#pragma once
// The single-instance channel on Linux: a local socket of this user in a
// private folder below $XDG_RUNTIME_DIR.
//
// Both ends insist on the same user: the folder must be ours with no access
// for others, the socket file ours, and each end checks the other's user id
// (SO_PEERCRED).
// One message per connection: UTF-8 text without control characters, ended
// by a newline, at most `maximumMessageBytes`; the listener confirms it with
// "OK\n", and the sender takes the confirmation with "OK\n" in turn. Only
// then is the message received: a sender that stopped waiting before it had
// the confirmation closes without taking it, and the listener drops the
// message. Anything else is dropped without an answer. Main thread only.

#include "Platform/BrowserSignIn/SingleInstanceChannel.h"

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace scrivla::platform {

class LinuxSingleInstanceChannel final : public SingleInstanceChannel {
    Q_OBJECT

public:
    static constexpr qsizetype maximumMessageBytes = 16 * 1024;
    // How long a connection may take to deliver its message and take its
    // confirmation.
    static constexpr std::chrono::milliseconds messageTimeout = std::chrono::seconds(5);
    static inline const QString socketName = QStringLiteral("instance");

    // "$XDG_RUNTIME_DIR/<name>"; absent when the variable is unset or not an
    // absolute path.
    static std::optional<QString> defaultFolder(const QString& name);

    explicit LinuxSingleInstanceChannel(QString folder, QObject* parent = nullptr);
    ~LinuxSingleInstanceChannel() override;

    const QString& folder() const { return m_folder; }
    QString socketPath() const;

    // Creates the folder (mode 0700) when missing and starts listening. A
    // socket file that nobody answers on is left over from an ended run and
    // is replaced. Unavailable: no usable folder or socket (missing runtime
    // folder, a folder or file of another user or open to others, a failed
    // bind).
    ListenResult listen() override;
    bool isListening() const override;
    // Drops messages half received and every later connection; the socket
    // stays until the channel is destroyed.
    void close() override;
    bool answers() const override;
    // Forwards to the program listening in this channel's folder.
    bool forward(const QString& message, std::chrono::milliseconds timeout) const override;

    // Sends `message` to the program listening in `folder` and waits up to
    // `timeout` for its confirmation. Blocks; for a launch that only forwards.
    static bool forward(const QString& folder, const QString& message,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Whether a peer may talk to us: only one whose user id is known and ours.
    static bool acceptsPeer(std::optional<uid_t> peerUser, uid_t ownUser);

private:
    void acceptConnections();
    void serve(QLocalSocket* socket);

    QString m_folder;
    QLocalServer* m_server = nullptr;
    bool m_closed = false;
};

} // namespace scrivla::platform
