/*
 * Queues the blocking store calls on one worker as futures; for save and remove, but not read, it
 * also keeps a follow-up future that swallows the error.
 */
#include "CredentialVault.h"

namespace scrivla {

CredentialVault::CredentialVault(std::unique_ptr<CredentialStore> store)
    : m_store(std::move(store)), m_worker(QStringLiteral("scrivla.credentialVault"))
{
}

QFuture<std::optional<QString>> CredentialVault::read(bool allowInteraction)
{
    return m_worker.run([store = m_store.get(), allowInteraction] { return store->read(allowInteraction); });
}

QFuture<void> CredentialVault::save(const QString& text, bool allowInteraction)
{
    return tracked(
        m_worker.run([store = m_store.get(), text, allowInteraction] { store->save(text, allowInteraction); }));
}

QFuture<void> CredentialVault::remove()
{
    return tracked(m_worker.run([store = m_store.get()] { store->remove(); }));
}

QFuture<void> CredentialVault::tracked(QFuture<void> write)
{
    // Its failure belongs to the caller, not to whoever waits for the end.
    m_lastWrite = write.onFailed([] {});
    // The original future goes back, not the one with the handler, so the caller still meets the
    // exception.
    return write;
}

} // namespace scrivla
