#pragma once
// The program's single-instance channel: the running program listens on it; a
// second launch (the desktop starting the program for a sign-in callback URL)
// forwards its message to it and ends. Messages can carry secrets (an
// authorization code), so a channel talks only to processes of the same user
// and drops anything malformed without an answer. Main thread only.

#include <QObject>
#include <QString>

#include <chrono>

namespace scrivla::platform {

class SingleInstanceChannel : public QObject {
    Q_OBJECT

public:
    enum class ListenResult {
        listening,
        // Another process of this user listens on the channel already.
        anotherInstanceRuns,
        // The channel cannot be used (no private place for it, or it failed
        // to open).
        unavailable,
    };

    using QObject::QObject;

    // Starts listening; a leftover of an ended run is replaced.
    virtual ListenResult listen() = 0;
    virtual bool isListening() const = 0;
    // Stops receiving for good: nothing more is received, and a peer's
    // message is refused (never confirmed). The channel stays taken until it
    // is destroyed, so a launch meanwhile still finds the program there and
    // does not start beside it.
    virtual void close() = 0;
    // Whether a program listens on the channel now: it answers within a
    // second.
    virtual bool answers() const = 0;
    // Sends `message` to the program listening on the channel and waits at
    // most `timeout` for its confirmation. Blocks. Exactly a confirmed
    // message is received there: one that was not confirmed in time (the
    // program was busy, or ends) never is, also once the program is free.
    virtual bool forward(const QString& message, std::chrono::milliseconds timeout) const = 0;

Q_SIGNALS:
    // One well-formed message of a peer of this user.
    void messageReceived(const QString& message);
};

} // namespace scrivla::platform
