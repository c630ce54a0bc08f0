#pragma once
// Owner authentication through polkit: CheckAuthorization of the program's
// own action (defaults auth_self) for this bus connection's unique name. The
// session's authentication agent asks the owner; the call waits as long as
// its dialog is up. Without a reachable authority, or with the action not
// installed, the authentication cannot be evaluated and fails with
// notInteractive: the caller stays locked.

#include "OwnerAuthentication.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace scrivla::platform {

class PolkitOwnerAuthentication final : public OwnerAuthentication {
public:
    static constexpr const char* unlockKnowledgeAction = "com.corvane.mac.unlock-knowledge";

    explicit PolkitOwnerAuthentication(QDBusConnection bus = QDBusConnection::systemBus(),
                                       QString actionId = QString::fromLatin1(unlockKnowledgeAction));

    // The reason is the action's own message, installed with the program;
    // polkit does not let an unprivileged caller replace it.
    QCoro::Task<bool> authenticate(QString reason) override;
    void cancel() override;

private:
    struct Attempt {
        QString cancellationId;
        bool cancelled = false;
    };

    QDBusConnection m_bus;
    QString m_actionId;
    std::shared_ptr<Attempt> m_current;
};

} // namespace scrivla::platform
