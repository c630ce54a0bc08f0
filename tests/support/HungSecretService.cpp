/*
 * Puts one virtual object on a private session bus connection and lets it swallow calls, either
 * from the first one or after it has answered its way to an unlock prompt. The constructor
 * connects and registers the object, but the bus name is held only between takeName() and
 * releaseName() or destruction. Incoming messages reach handleMessage(), which either sends a
 * scripted reply or counts the call and leaves the caller waiting.
 */
#include "HungSecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <atomic>
#include <optional>

namespace scrivla::test {

namespace {

// Numbers the instances within the process, so that several living at once differ in both bus name
// and connection name.
std::atomic<int> instances = 0;

const QString itemPath = QStringLiteral("/org/freedesktop/secrets/collection/login/1");
const QString promptPath = QStringLiteral("/org/freedesktop/secrets/prompt/p1");

class SilentObject final : public QDBusVirtualObject {
public:
    explicit SilentObject(HungSecretService::Stops stops) : m_stops(stops) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        // Once the prompt has been shown, no reply is even looked up, so repeating a call that was
        // answered before now hangs as well.
        if (m_stops == HungSecretService::Stops::inUnlockPrompt && !m_stopped) {
            if (const std::optional<QDBusMessage> reply = answer(message)) {
                bus.send(*reply);
                return true;
            }
        }
        if (message.member() == QLatin1String("Dismiss"))
            ++dismissals;
        // Taken, and never answered.
        message.setDelayedReply(true);
        // Counts unanswered calls only. In the prompt mode, OpenSession with "plain", SearchItems,
        // Unlock and Prompt leave this at 0 with prompts at 1; a Dismiss after them makes both
        // this and dismissals 1.
        ++calls;
        // True claims the message; on false QtDBus would itself reply with an error, and the
        // caller would not hang.
        return true;
    }
    // Atomic, because the counts may be read from a different thread than the one taking in the
    // calls.
    std::atomic<int> calls = 0;
    std::atomic<int> prompts = 0;
    std::atomic<int> dismissals = 0;

private:
    // What a service answers on the way to its unlock prompt; nothing once
    // the prompt is shown.
    std::optional<QDBusMessage> answer(const QDBusMessage& message)
    {
        const QString member = message.member();
        const QString service = QStringLiteral("org.freedesktop.Secret.Service");
        const QString prompt = QStringLiteral("org.freedesktop.Secret.Prompt");
        // Paths other than the item's get an empty property map, which is still a valid reply.
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QLatin1String("GetAll")) {
            QVariantMap properties;
            if (message.path() == itemPath) {
                properties = {{QStringLiteral("Locked"), true},
                              {QStringLiteral("Label"), QStringLiteral("locked item")},
                              {QStringLiteral("Created"), QVariant::fromValue(quint64(1))},
                              {QStringLiteral("Modified"), QVariant::fromValue(quint64(1))}};
            }
            return message.createReply(QVariantList{properties});
        }
        if (message.interface() == service && member == QLatin1String("OpenSession")) {
            // Other algorithms are refused with an error instead of silence, so a client that
            // tries an encrypted session first can fall back to the plain one.
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                QStringLiteral("plain only"));
            return message.createReply(
                QVariantList{QVariant::fromValue(QDBusVariant(QString())),
                             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s1")))});
        }
        if (message.interface() == service && member == QLatin1String("SearchItems")) {
            // The first list holds unlocked items, the second locked ones; with its only hit
            // locked, the client has to ask for an unlock.
            return message.createReply(QVariantList{QVariant::fromValue(QList<QDBusObjectPath>{}),
                                                    QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(itemPath)})});
        }
        if (message.interface() == service && member == QLatin1String("Unlock")) {
            // Nothing was unlocked at once, so the reply names a prompt the client must call to go
            // on.
            return message.createReply(QVariantList{QVariant::fromValue(QList<QDBusObjectPath>{}),
                                                    QVariant::fromValue(QDBusObjectPath(promptPath))});
        }
        if (message.interface() == prompt && member == QLatin1String("Prompt")) {
            ++prompts;
            // This call still gets its reply; the silence begins with the next message. No
            // Completed signal is ever sent for the prompt.
            m_stopped = true;
            return message.createReply();
        }
        return std::nullopt;
    }

    const HungSecretService::Stops m_stops;
    bool m_stopped = false;
};

} // namespace

struct HungSecretService::State {
    explicit State(Stops stops) : silent(stops) {}
    QString connectionName;
    QDBusConnection bus{QString()};
    SilentObject silent;
};

HungSecretService::HungSecretService(Stops stops)
    : m_name(QStringLiteral("org.scrivla.test.HungSecrets.p%1.n%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++instances)),
      m_state(std::make_unique<State>(stops))
{
    // connectToBus() returns the existing connection when a name is already in use, so the unique
    // name is what gives each instance its own.
    m_state->connectionName = QStringLiteral("hung-secret-service-") + m_name;
    m_state->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_state->connectionName);
    // SubPath routes calls for every path below the root to this one object, including the item
    // and prompt paths.
    if (m_state->bus.isConnected())
        m_state->bus.registerVirtualObject(QStringLiteral("/"), &m_state->silent, QDBusConnection::SubPath);
}

HungSecretService::~HungSecretService()
{
    if (m_state->bus.isConnected()) {
        m_state->bus.unregisterService(m_name);
        m_state->bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    // The connection closes only when its last reference is gone, so this handle is dropped before
    // disconnecting by name.
    m_state->bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_state->connectionName);
}

bool HungSecretService::connected() const
{
    return m_state->bus.isConnected();
}

bool HungSecretService::takeName()
{
    return m_state->bus.registerService(m_name);
}

bool HungSecretService::releaseName()
{
    return m_state->bus.unregisterService(m_name);
}

int HungSecretService::calls() const
{
    return m_state->silent.calls.load();
}

int HungSecretService::prompts() const
{
    return m_state->silent.prompts.load();
}

int HungSecretService::dismissals() const
{
    return m_state->silent.dismissals.load();
}

} // namespace scrivla::test
