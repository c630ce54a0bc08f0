#pragma once
// The one way to the saved login's keychain item: every call runs on the
// vault's own worker, one at a time and never on the main thread, and hands
// back the store's result or error unchanged.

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

private:
    // Declared before the worker, so queued calls finish before it goes.
    const std::unique_ptr<CredentialStore> m_store;
    SerialWorker m_worker;
};

} // namespace scrivla
