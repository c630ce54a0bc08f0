#pragma once
// A desktop of its own for the keyring's prompts, as a person's session has
// it: a private X server, a session bus whose services show their windows
// there, and GNOME Keyring on that bus with a login keyring made with
// `password`. Its prompts are GNOME's own (gcr-prompter), answered by typing
// on the server as a person would. Everything started ends with the object.
//
// libsecret takes the process's session bus once, at its first call: code
// under test reaches this keyring only in a process pointed at `busAddress()`
// before then (a child process).

#include "tests/support/TestKeyring.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace scrivla::test {

class DesktopKeyring {
public:
    // Lower-case letters only: it is typed key by key.
    static inline const QByteArray password = QByteArrayLiteral("sesame");

    // Starts the server, the bus and the keyring; `error()` tells what did
    // not start.
    DesktopKeyring();
    ~DesktopKeyring();
    DesktopKeyring(const DesktopKeyring&) = delete;
    DesktopKeyring& operator=(const DesktopKeyring&) = delete;

    // Empty once everything runs.
    const QString& error() const { return m_error; }
    QString busAddress() const { return m_busAddress; }

    // The keyring daemon started here, and whether it still runs.
    qint64 daemonPid() const { return m_daemon.processId(); }
    bool daemonRuns() const { return m_daemon.state() == QProcess::Running; }
    // What the daemon, the bus and the services it started (the prompter)
    // wrote on standard error: an assertion, when the daemon aborted.
    QString messages();
    // The process that owns the Secret Service's name on the bus, if any.
    // Asking does not start one (a call to the service would).
    std::optional<qint64> serviceOwnerPid() const;
    // The keyring as another program sees it; throws on a failed call.
    TestKeyring& keyring() { return *m_keyring; }

    // The title of the prompt shown on the server, when one is shown.
    std::optional<QString> shownPrompt() const;
    // Types the password and Return into the prompt shown, as a person does:
    // the pointer on it, then the keys.
    void answerPromptWithPassword() const;

private:
    bool startServer();
    bool startBus();
    bool startDaemon();

    QTemporaryDir m_folder;
    QString m_error;
    QString m_display;
    QString m_busAddress;
    QProcess m_server;
    QProcess m_bus;
    QProcess m_daemon;
    std::optional<QDBusConnection> m_connection;
    std::unique_ptr<TestKeyring> m_keyring;
};

} // namespace scrivla::test
