#pragma once
// What the views read of the account: whether drafting may go to the
// service, the restore of a saved login, the usage check and the AI mode.
// `AccountStore` implements it; views and panels take this, never the store.
// Main thread.

#include "ScrivlaCore/Model/AIMode.h"

#include <QDateTime>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace scrivla {

class AccountSource {
public:
    virtual ~AccountSource() = default;

    virtual bool isSignedIn() const = 0;
    virtual bool canRestoreSession() const = 0;
    virtual bool isRestoringSession() const = 0;
    virtual bool isRenewingSession() const = 0;
    // Drafting needs a sign-in first (in the hosted mode, signed out).
    virtual bool needsSignInToDraft() const = 0;
    virtual const std::optional<QString>& usageError() const = 0;
    virtual const std::optional<QDateTime>& usageUpdatedAt() const = 0;
    virtual AIMode aiMode() const = 0;
    // Wakes the on-device engine ahead of a draft, in Private Mode.
    virtual void prewarmPrivateEngine() = 0;
    // Calls `onChange` (in `receiver`'s context) after every change of what
    // it reads.
    virtual QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) = 0;
};

} // namespace scrivla
