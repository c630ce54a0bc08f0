#pragma once
// The device-only 32-byte key that seals every personal file, held in one
// keychain item that is never updated or deleted.
//
// `LearningKeychain` is the one holder of the key in the process (the program
// makes one and hands it around): it keeps the
// key in memory once it has it, otherwise reads the item and, when there is
// none, creates and stores a new key: without interaction only where the
// keychain can store it without a dialog (an unlocked collection). A read
// that fails for any reason other than "no item" never leads to a new key, so
// sealed files are never orphaned by a silent key change. The key is never
// logged. The first key held announces itself (`keyAvailable`). Where no
// secret store runs every request fails with `noSecretStore`; a store that
// starts running later is announced (`secretStoreAppeared`) while no key is
// held. A store that holds its name but does not answer is locked, not
// missing: no start of one will be announced, and unlocking may help.

#include "Platform/Keychain/Keychain.h"
#include "Platform/Keychain/SecretStoreWatch.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/SerialWorker.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace scrivla {

// The keychain calls of the key; both throw LearningPrivacyError.
class LearningKeychainAccess {
public:
    virtual ~LearningKeychainAccess() = default;
    // None when no item exists.
    virtual std::optional<QByteArray> readKey(bool allowInteraction) = 0;
    // True when the item was added, false when one existed already. Without
    // interaction the keychain refuses where it would have to ask.
    virtual bool saveKey(const QByteArray& key, bool allowInteraction) = 0;
};

class SystemLearningKeychainAccess : public LearningKeychainAccess {
public:
    static platform::KeychainItemID item();
    static QString label();

    explicit SystemLearningKeychainAccess(std::shared_ptr<platform::Keychain> keychain);

    std::optional<QByteArray> readKey(bool allowInteraction) override;
    bool saveKey(const QByteArray& key, bool allowInteraction) override;

private:
    const std::shared_ptr<platform::Keychain> m_keychain;
};

class LearningKeychain : public LearningKeyProvider {
public:
    // `watch`, when given, outlives the holder.
    explicit LearningKeychain(std::unique_ptr<LearningKeychainAccess> access,
                              platform::SecretStoreWatch* watch = nullptr);

    // Runs on the holder's own worker, one request at a time, so two first
    // requests cannot both create a key.
    QCoro::Task<QByteArray> key(bool allowInteraction) override;

private:
    QByteArray keyOnWorker(bool allowInteraction);
    QByteArray keyFromStore(bool allowInteraction);
    QByteArray acceptKey(const QByteArray& key);

    const std::unique_ptr<LearningKeychainAccess> m_access;
    const platform::SecretStoreWatch* const m_watch;
    std::optional<QByteArray> m_cached; // only touched on the worker
    // Declared last, so queued requests finish before the rest goes.
    SerialWorker m_worker;
};

} // namespace scrivla
