#pragma once
// The saved login: one keychain item whose data is one UTF-8 text. Every
// access goes through the `CredentialVault` that owns the store.

#include "Platform/Keychain/Keychain.h"
#include "ScrivlaCore/Support/Error.h"

#include <QString>

#include <memory>
#include <optional>

namespace scrivla {

// A keychain call that failed, with the keychain's status.
class CredentialError : public Error {
public:
    // Produced here for an item whose data is not a UTF-8 text.
    static constexpr qint32 decodeStatus = -26275;

    explicit CredentialError(qint32 status) : m_status(status) {}
    qint32 status() const { return m_status; }
    QString message() const override;
    bool operator==(const CredentialError& other) const { return m_status == other.m_status; }

private:
    qint32 m_status;
};

// A store of one secret text. Calls block; they fail only with CredentialError.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // None when nothing is saved.
    virtual std::optional<QString> read(bool allowInteraction) = 0;
    // Creates the item or replaces its text.
    virtual void save(const QString& text, bool allowInteraction) = 0;
    // Succeeds also when nothing is saved.
    virtual void remove() = 0;
};

class KeychainCredentialStore : public CredentialStore {
public:
    // The service of the saved login.
    static QString accountService() { return QStringLiteral("com.corvane.mac.account"); }

    KeychainCredentialStore(QString service, std::shared_ptr<platform::Keychain> keychain);

    const QString& service() const { return m_service; }

    std::optional<QString> read(bool allowInteraction) override;
    void save(const QString& text, bool allowInteraction) override;
    void remove() override;

private:
    platform::KeychainItemID item() const;

    const QString m_service;
    const std::shared_ptr<platform::Keychain> m_keychain;
};

} // namespace scrivla
