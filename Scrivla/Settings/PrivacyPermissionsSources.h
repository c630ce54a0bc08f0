#pragma once
// What the Privacy & Permissions page reads of the objects other features
// own: the settings window's Mail automation state, the recent-activity
// store and the system's notification authorization. Each emits `changed()`
// after any change the page shows. Main thread only.

#include "Scrivla/Usage/RecentActivitySource.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace scrivla {

class MailPermissionsSource : public QObject {
    Q_OBJECT

public:
    // The Automation permission for Apple Mail, as last known.
    enum class MailAccess { checking, notRequested, allowed, denied, mailClosed, unavailable };

    using QObject::QObject;

    virtual MailAccess mailAccess() const = 0;
    // A request for access runs.
    virtual bool requesting() const = 0;
    // The last failed request's message, until the next request.
    virtual std::optional<QString> error() const = 0;
    // The state in words ("Awaiting approval" while a request runs).
    virtual QString mailStatus() const = 0;
    // Reads the state again.
    virtual QCoro::Task<void> refresh() = 0;
    // Asks for access, starting Mail first when it is closed; returns at once.
    virtual void requestMailAccess() = 0;

Q_SIGNALS:
    void changed();
};

class NotificationAuthorizationSource {
public:
    virtual ~NotificationAuthorizationSource() = default;
    // The system's answer: 0 not determined, 1 denied, 2 authorized,
    // 3 provisional, anything else unknown.
    virtual QCoro::Task<int> authorizationStatus() = 0;
};

} // namespace scrivla
