#include "HungSecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <atomic>

namespace scrivla::test {

namespace {

std::atomic<int> instances = 0;

class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // Taken, and never answered.
        message.setDelayedReply(true);
        ++calls;
        return true;
    }
    std::atomic<int> calls = 0;
};

} // namespace

struct HungSecretService::State {
    QString connectionName;
    QDBusConnection bus{QString()};
    SilentObject silent;
};

HungSecretService::HungSecretService()
    : m_name(QStringLiteral("org.scrivla.test.HungSecrets.p%1.n%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++instances)),
      m_state(std::make_unique<State>())
{
    m_state->connectionName = QStringLiteral("hung-secret-service-") + m_name;
    m_state->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_state->connectionName);
    if (m_state->bus.isConnected())
        m_state->bus.registerVirtualObject(QStringLiteral("/"), &m_state->silent, QDBusConnection::SubPath);
}

HungSecretService::~HungSecretService()
{
    if (m_state->bus.isConnected()) {
        m_state->bus.unregisterService(m_name);
        m_state->bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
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

} // namespace scrivla::test
