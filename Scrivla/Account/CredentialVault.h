#pragma once
// The one way to the saved login's keychain item: every call runs on the
// vault's own worker, one at a time and never on the main thread, and hands
// back the store's result or error unchanged. Calls are made on the main
// thread.

#include "Scrivla/Account/KeychainCredentialStore.h"
#include "ScrivlaCore/Support/SerialWorker.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace scrivla {

class CredentialVault {
public:
    explicit CredentialVault(std::unique_ptr<CredentialStore> store);

    QFuture<std::optional<QString>> read(bool allowInteraction);
    QFuture<void> save(const QString& text, bool allowInteraction);
    QFuture<void> remove();
    // Ends once every save and removal asked for so far has ended, whatever
    // its outcome (the quit lets go of the keychain only after them).
    QFuture<void> writesEnded() const { return m_lastWrite; }

private:
    QFuture<void> tracked(QFuture<void> write);

    // Declared before the worker, so queued calls finish before it goes.
    const std::unique_ptr<CredentialStore> m_store;
    SerialWorker m_worker;
    // The worker runs one call at a time, in order: the last write ends
    // after every earlier one.
    QFuture<void> m_lastWrite = QtFuture::makeReadyFuture();
};

} // namespace scrivla
