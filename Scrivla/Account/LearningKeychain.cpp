#include "LearningKeychain.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Log.h"

#include <QCoroFuture>

namespace scrivla {

namespace {
const Log log("LocalKey");

[[noreturn]] void fail(LearningPrivacyErrorCase code)
{
    throw LearningPrivacyError(code);
}

// A failed keychain call. One that ended cancelled (let go by the quit, or
// an unlock the person declined) is no fault and warns no one; nor is a
// locked keyring's refusal of a call that was not to ask.
void logFailure(const char* call, platform::KeychainStatus status, bool allowInteraction)
{
    const QString what = QLatin1String(call);
    if (status == platform::KeychainStatus::userCanceled)
        log.info(QStringLiteral("Local key %1 cancelled: status=%2").arg(what, Log::pub(int(status))));
    else if (status == platform::KeychainStatus::interactionNotAllowed && !allowInteraction)
        log.info(QStringLiteral("Local key %1 refused without asking: status=%2").arg(what, Log::pub(int(status))));
    else
        log.warning(QStringLiteral("Local key %1 failed: status=%2").arg(what, Log::pub(int(status))));
}

// Why a key that exists or could be made cannot be had: locked, unless
// there is no store to unlock.
LearningPrivacyErrorCase unavailable(platform::KeychainStatus status)
{
    return status == platform::KeychainStatus::notAvailable ? LearningPrivacyErrorCase::noSecretStore
                                                             : LearningPrivacyErrorCase::locked;
}
} // namespace

platform::KeychainItemID SystemLearningKeychainAccess::item()
{
    return {QStringLiteral("com.corvane.mac.personal-writing.v2"), QStringLiteral("local-encryption-key")};
}

QString SystemLearningKeychainAccess::label()
{
    return QStringLiteral("Scrivla encrypted writing profile");
}

SystemLearningKeychainAccess::SystemLearningKeychainAccess(std::shared_ptr<platform::Keychain> keychain)
    : m_keychain(std::move(keychain))
{
}

std::optional<QByteArray> SystemLearningKeychainAccess::readKey(bool allowInteraction)
{
    const auto stored = m_keychain->read(item(), allowInteraction);
    if (!stored) {
        if (stored.error() == platform::KeychainStatus::itemNotFound)
            return std::nullopt;
        logFailure("read", stored.error(), allowInteraction);
        fail(unavailable(stored.error()));
    }
    if (stored->size() != crypto::keySize) {
        log.warning(QStringLiteral("Local key item holds %1 bytes").arg(Log::pub(int(stored->size()))));
        fail(LearningPrivacyErrorCase::damaged);
    }
    return *stored;
}

bool SystemLearningKeychainAccess::saveKey(const QByteArray& key, bool allowInteraction)
{
    // Without interaction the keychain refuses wherever it would have to ask
    // (a locked or missing collection): background work never causes a
    // dialog, and a fresh home gets its key from the first quiet request.
    const platform::KeychainStatus status = m_keychain->add(item(), key, label(), allowInteraction);
    switch (status) {
    case platform::KeychainStatus::success: return true;
    case platform::KeychainStatus::duplicateItem: return false;
    default:
        logFailure("save", status, allowInteraction);
        fail(unavailable(status));
    }
}

LearningKeychain::LearningKeychain(std::unique_ptr<LearningKeychainAccess> access, platform::SecretStoreWatch* watch)
    : m_access(std::move(access)), m_watch(watch), m_worker(QStringLiteral("scrivla.learningKeychain"))
{
    if (watch)
        connect(watch, &platform::SecretStoreWatch::appeared, this, [this] {
            if (!holdsKey())
                announceSecretStore();
        });
}

QCoro::Task<QByteArray> LearningKeychain::key(bool allowInteraction)
{
    // The job may throw: named before it is awaited (see Support/Task.h). The
    // worker finishes it before this holder goes, and nothing here is touched
    // after the wait.
    QFuture<QByteArray> job = m_worker.run([this, allowInteraction] { return keyOnWorker(allowInteraction); });
    const QByteArray key = co_await job;
    co_return key;
}

QByteArray LearningKeychain::keyOnWorker(bool allowInteraction)
{
    try {
        return keyFromStore(allowInteraction);
    } catch (const LearningPrivacyError& error) {
        // The keychain's "not available" also covers a store that holds its
        // name but does not answer (hung, or still starting). That one is
        // locked: its start has passed, so none will be announced.
        if (error.code() == LearningPrivacyErrorCase::noSecretStore && m_watch && m_watch->running())
            fail(LearningPrivacyErrorCase::locked);
        throw;
    }
}

QByteArray LearningKeychain::keyFromStore(bool allowInteraction)
{
    if (m_cached)
        return *m_cached;
    if (const std::optional<QByteArray> stored = m_access->readKey(allowInteraction))
        return acceptKey(*stored);

    // No item yet. Without interaction the keychain only stores it where no
    // dialog is needed, and refuses otherwise.
    QByteArray fresh;
    try {
        fresh = crypto::randomBytes(crypto::keySize);
    } catch (const crypto::CryptoError&) {
        fail(LearningPrivacyErrorCase::locked);
    }
    if (m_access->saveKey(fresh, allowInteraction))
        return acceptKey(fresh);

    // Another writer stored a key since the read: everyone uses that one.
    fresh.fill('\0');
    const std::optional<QByteArray> stored = m_access->readKey(false);
    if (!stored)
        fail(LearningPrivacyErrorCase::locked);
    return acceptKey(*stored);
}

QByteArray LearningKeychain::acceptKey(const QByteArray& key)
{
    if (key.size() != crypto::keySize)
        fail(LearningPrivacyErrorCase::damaged);
    m_cached = key;
    announceKey();
    return key;
}

} // namespace scrivla
