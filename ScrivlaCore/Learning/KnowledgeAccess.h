#pragma once
// The lock over the inspection of saved writing knowledge: it opens only
// after the session's owner has been authenticated for the latest request
// and only while the program is active, and closes after five minutes, when
// the program loses focus, or on `lock()`. Nothing of the knowledge is read
// here. Main thread only.

#include "Platform/OwnerAuthentication/OwnerAuthentication.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

// One owner authentication, replaceable by a substitute.
class KnowledgeAuthenticating {
public:
    virtual ~KnowledgeAuthenticating() = default;
    // True when the owner was authenticated; may throw.
    virtual QCoro::Task<bool> authenticate() = 0;
    // Closes the dialog of the authentication in progress.
    virtual void cancel() = 0;
};

// The owner authentication of the host, asked with the unlock reason.
class DeviceKnowledgeAuthentication final : public KnowledgeAuthenticating {
public:
    static QString reason();

    explicit DeviceKnowledgeAuthentication(std::shared_ptr<platform::OwnerAuthentication> owner);

    QCoro::Task<bool> authenticate() override;
    void cancel() override;

private:
    std::shared_ptr<platform::OwnerAuthentication> m_owner;
};

class KnowledgeAccess : public QObject {
    Q_OBJECT

public:
    static constexpr Duration openTime = std::chrono::seconds(300);

    // `activityProvider`, when given, says whether the program is active at
    // every decision, whatever `applicationActivityChanged` reported.
    KnowledgeAccess(std::shared_ptr<KnowledgeAuthenticating> authentication, Clock& clock,
                    Duration reactivationTimeout, std::function<bool()> activityProvider = {},
                    QObject* parent = nullptr);
    ~KnowledgeAccess() override;

    bool isUnlocked() const { return m_isUnlocked; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    bool waitingForActivation() const { return m_waitingForActivation; }
    const std::optional<QString>& error() const { return m_error; }

    void unlock();
    void lock();
    void applicationActivityChanged(bool isActive);

    // The text shown for a failed authentication.
    static QString message(const std::exception_ptr& error);

Q_SIGNALS:
    void changed();

private:
    bool applicationActive() const;
    void openIfApproved();
    void authenticationEnded(const QUuid& attempt, std::optional<bool> result, std::exception_ptr error);

    std::shared_ptr<KnowledgeAuthenticating> m_authentication;
    Clock& m_clock;
    Duration m_reactivationTimeout;
    std::function<bool()> m_activityProvider;

    bool m_isUnlocked = false;
    bool m_isAuthenticating = false;
    bool m_waitingForActivation = false;
    std::optional<QString> m_error;
    QUuid m_attempt = QUuid::createUuid();
    std::optional<QUuid> m_approvedAttempt;
    bool m_applicationIsActive = true;
    TaskHandle m_task;
    TaskHandle m_expiry;
    TaskHandle m_activationDeadline;
};

} // namespace scrivla
