/*
 * Plays the desktop's notification server over a private session bus connection. Calls reach
 * `ServerObject::handleMessage`, which answers them and appends to two lists that the query
 * methods later read. The constructor only connects and exports the object; clients that address
 * the well-known name reach it after `takeName` succeeds. `fallSilent` sets a flag that the
 * handler tests before anything else.
 */
#include "StandInNotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <atomic>

namespace scrivla::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// Numbers the servers of this process, so that each `State` gets a bus connection name of its own:
// "notification-server-1", then "-2".
std::atomic<int> instances = 0;

// The protocol's raw image (iiibiiay); null when it is not one of 8-bit RGBA
// rows.
QImage imageOf(const QVariant& hint)
{
    // A missing hint arrives as an invalid QVariant and ends here as a null image.
    if (!hint.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument data = hint.value<QDBusArgument>();
    qint32 width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    data.beginStructure();
    data >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    data.endStructure();
    // Checks that the bytes cover the declared rows before QImage reads them: 2 by 2 pixels with a
    // stride of 8 need at least 16 bytes.
    if (!alpha || bits != 8 || channels != 4 || width <= 0 || height <= 0 || stride < width * 4
        || bytes.size() < qsizetype(stride) * height)
        return {};
    // This QImage constructor only borrows the buffer, so the copy is needed for the pixels to
    // outlive `bytes`.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, stride, QImage::Format_RGBA8888)
        .copy();
}

class ServerObject final : public QDBusVirtualObject {
public:
    bool silent = false;
    QList<StandInNotificationServer::Notice> notices;
    // Runs parallel to `notices`: entry n is the unique bus name that sent notice n, so both must
    // grow together.
    QStringList senders;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        // Returning true claims the call and the delayed reply is never sent, so the caller waits
        // until its own timeout. Notices that arrive while silent are not recorded.
        if (silent) {
            message.setDelayedReply(true);
            return true;
        }
        if (message.member() == QLatin1String("GetServerInformation")) {
            QDBusMessage reply = message.createReply();
            reply << QStringLiteral("stand-in") << QStringLiteral("tests") << QStringLiteral("1")
                  << QStringLiteral("1.2");
            bus.send(reply);
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            // Positions follow the protocol's Notify signature; `value` yields an empty QVariant
            // for a missing argument, so a short call is still recorded.
            const QList<QVariant> arguments = message.arguments();
            const auto hints = qdbus_cast<QVariantMap>(arguments.value(6));
            notices.append({arguments.value(0).toString(), arguments.value(1).toUInt(), arguments.value(3).toString(),
                            arguments.value(4).toString(), imageOf(hints.value(QStringLiteral("image-data")))});
            senders.append(message.service());
            QDBusMessage reply = message.createReply();
            // The size is taken after the append, so the first notice gets id 101 and the second
            // 102.
            reply << quint32(100 + notices.size());
            bus.send(reply);
            return true;
        }
        // Tells Qt D-Bus that the call was not handled here.
        return false;
    }
};

} // namespace

struct StandInNotificationServer::State {
    QString connectionName = QStringLiteral("notification-server-%1").arg(++instances);
    QDBusConnection bus{QString()};
    ServerObject object;
    bool named = false;
};

StandInNotificationServer::StandInNotificationServer() : m_state(std::make_unique<State>())
{
    // A named connection separate from `QDBusConnection::sessionBus()` gives the server its own
    // unique name, even when the code under test runs in the same process.
    m_state->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_state->connectionName);
    if (m_state->bus.isConnected())
        m_state->bus.registerVirtualObject(objectPath, &m_state->object);
}

StandInNotificationServer::~StandInNotificationServer()
{
    if (m_state->bus.isConnected()) {
        if (m_state->named)
            m_state->bus.unregisterService(serviceName);
        m_state->bus.unregisterObject(objectPath);
    }
    // Qt keeps a connection open while a QDBusConnection still refers to it, so this handle is let
    // go before the disconnect by name.
    m_state->bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_state->connectionName);
}

bool StandInNotificationServer::connected() const
{
    return m_state->bus.isConnected();
}

bool StandInNotificationServer::takeName()
{
    // Remembered so that the destructor gives up the name only if it was obtained.
    m_state->named = m_state->bus.registerService(serviceName);
    return m_state->named;
}

void StandInNotificationServer::fallSilent()
{
    m_state->object.silent = true;
}

const QList<StandInNotificationServer::Notice>& StandInNotificationServer::notices() const
{
    return m_state->object.notices;
}

QList<StandInNotificationServer::Notice> StandInNotificationServer::noticesFrom(const QString& sender) const
{
    QList<Notice> from;
    for (qsizetype at = 0; at < m_state->object.notices.size(); ++at)
        if (m_state->object.senders.at(at) == sender)
            from.append(m_state->object.notices.at(at));
    return from;
}

QList<StandInNotificationServer::Notice> StandInNotificationServer::noticesTitled(const QString& title) const
{
    QList<Notice> titled = m_state->object.notices;
    titled.removeIf([&title](const Notice& notice) { return notice.title != title; });
    return titled;
}

} // namespace scrivla::test
