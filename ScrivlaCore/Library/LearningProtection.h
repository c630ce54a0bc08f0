#pragma once
// Sealing of the personal files (learning state, pre-drafts, recent activity)
// under the device-only key, and the pseudonymous keys under which recipients
// and reply situations are remembered without keeping them in the clear.
//
// Sealed form: the header "SCPW2\n", then the AES-256-GCM combined box (nonce,
// ciphertext, tag) made with a fixed authenticated-data label that is never
// written out.

#include "ScrivlaCore/Support/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <optional>

namespace scrivla {

enum class LearningPrivacyErrorCase {
    locked,  // the key cannot be had now
    damaged, // stored data, or the stored key, is not what it must be
    // No secret store runs: no key can be kept, and unlocking cannot help.
    noSecretStore,
};
QString userMessage(LearningPrivacyErrorCase code);

class LearningPrivacyError : public CaseError<LearningPrivacyErrorCase> {
public:
    using CaseError::CaseError;
    // The second half of the `locked` message, shown beside unlock actions.
    static QString keychainHelp();
};

// How a sealed store obtains the device-only key.
class LearningKeyProvider : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // The 32 key bytes. `allowInteraction` only in direct answer to a user
    // action: then the system may ask for the keychain password. Throws
    // LearningPrivacyError.
    virtual QCoro::Task<QByteArray> key(bool allowInteraction) = 0;

    // The key is held now, so a request without interaction answers it.
    // Any thread.
    bool holdsKey() const { return m_holdsKey.load(); }
    // How many times a secret store appeared in this run; a load that found
    // none and sees this count moved tries again. Any thread.
    int secretStoreAppearances() const { return m_secretStoreAppearances.load(); }

Q_SIGNALS:
    // The key is held for the first time in this run (read, made or
    // unlocked). A store whose quiet load found no key loads again. Emitted
    // from any thread.
    void keyAvailable();
    // A secret store started running while the key was not held: a store
    // that found none loads again quietly. Main thread.
    void secretStoreAppeared();

protected:
    // Marks the key held; the first call announces it. Any thread.
    void announceKey()
    {
        if (!m_holdsKey.exchange(true))
            Q_EMIT keyAvailable();
    }
    // A secret store started running. Main thread.
    void announceSecretStore()
    {
        ++m_secretStoreAppearances;
        Q_EMIT secretStoreAppeared();
    }

private:
    std::atomic<bool> m_holdsKey = false;
    std::atomic<int> m_secretStoreAppearances = 0;
};

// The secret stores a sealed store has not yet tried: appearances are counted
// from the start of its last load, so one that appears while that load runs,
// or while the store is busy with other work, is still seen once it is free.
// It is also the store's way in from the key provider (`follow`), which the
// store's stop closes (`close`). Main thread.
class SecretStoreWait {
public:
    explicit SecretStoreWait(const LearningKeyProvider& keys)
        : m_keys(keys), m_seen(keys.secretStoreAppearances())
    {
    }
    SecretStoreWait(const SecretStoreWait&) = delete;
    SecretStoreWait& operator=(const SecretStoreWait&) = delete;

    // Until `close()`, `onKey` runs on `store`'s thread when the key is first
    // held, and `onStore` when a secret store appears.
    template <typename OnKey, typename OnStore>
    void follow(QObject* store, OnKey onKey, OnStore onStore)
    {
        // The key may be announced on another thread: a call already queued
        // when the store stops is dropped too.
        m_following[0] = QObject::connect(&m_keys, &LearningKeyProvider::keyAvailable, store,
                                          [this, onKey = std::move(onKey)]() mutable {
                                              if (!m_closed)
                                                  onKey();
                                          });
        m_following[1] = QObject::connect(&m_keys, &LearningKeyProvider::secretStoreAppeared, store,
                                          [this, onStore = std::move(onStore)]() mutable {
                                              if (!m_closed)
                                                  onStore();
                                          });
    }
    // The store stops: neither the key nor a secret store appearing starts
    // its work again, nor does a retry queued before.
    void close()
    {
        m_closed = true;
        for (const QMetaObject::Connection& connection : m_following)
            QObject::disconnect(connection);
    }

    // A load that needs the key begins.
    void loadBegins() { m_seen = m_keys.secretStoreAppearances(); }
    // A secret store appeared since the last load began, and the store runs:
    // a store that found none loads again, quietly, as soon as it is free.
    bool appearedSinceLoad() const { return !m_closed && m_keys.secretStoreAppearances() != m_seen; }
    // The store is free again: when it waits for a secret store and one
    // appeared since its last load began, `retry` runs on the next turn, once
    // the work that ended has returned.
    template <typename Store>
    void retryWhenFree(Store* store, bool waiting, void (Store::*retry)()) const
    {
        if (waiting && appearedSinceLoad())
            QMetaObject::invokeMethod(store, retry, Qt::QueuedConnection);
    }

private:
    const LearningKeyProvider& m_keys;
    int m_seen;
    bool m_closed = false;
    std::array<QMetaObject::Connection, 2> m_following;
};

class LearningProtection {
public:
    // Throws LearningPrivacyError(locked) unless `key` is exactly 32 bytes.
    explicit LearningProtection(const QByteArray& key);

    // Marks content sealed in this form; readers tell it from older unsealed
    // content by it.
    static const QByteArray& header();

    // Header and combined box under a fresh nonce. Errors of the cipher pass
    // through.
    QByteArray seal(const QByteArray& plaintext) const;
    // Throws LearningPrivacyError(damaged) for anything that is not this form
    // under this key and label.
    QByteArray open(const QByteArray& sealed) const;

    // The pseudonymous key of the first e-mail address in `text`, or none.
    std::optional<QString> recipientKey(const QString& text) const;
    // The first e-mail address in `text`, lower-cased, or none.
    static std::optional<QString> address(const QString& text);
    // The pseudonymous key of a reply situation; equal texts give equal keys.
    QString replyChoiceKey(const QString& text) const;

private:
    QString keyedDigest(const QString& domain, const QString& text) const;

    QByteArray m_key;
};

} // namespace scrivla
