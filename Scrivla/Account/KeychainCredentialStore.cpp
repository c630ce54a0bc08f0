/*
 * Reads and writes one text in a single keychain item, named by the service and a fixed account.
 * The methods turn keychain statuses into CredentialError, except that a missing item is an
 * ordinary case: read answers none, save goes on to add, and remove counts it as done.
 */
#include "KeychainCredentialStore.h"

#include <QStringDecoder>

namespace scrivla {

namespace {
const QString itemAccount = QStringLiteral("api-key");
const QString itemLabel = QStringLiteral("Scrivla account");

void check(platform::KeychainStatus status)
{
    if (status != platform::KeychainStatus::success)
        throw CredentialError(qint32(status));
}
} // namespace

QString CredentialError::message() const
{
    if (m_status == qint32(platform::KeychainStatus::notAvailable))
        return platform::noSecretStoreMessage();
    return QStringLiteral("Your keyring couldn\u2019t complete this change. Unlock your keyring and try again.");
}

KeychainCredentialStore::KeychainCredentialStore(QString service, std::shared_ptr<platform::Keychain> keychain)
    : m_service(std::move(service)), m_keychain(std::move(keychain))
{
}

platform::KeychainItemID KeychainCredentialStore::item() const
{
    return {m_service, itemAccount};
}

std::optional<QString> KeychainCredentialStore::read(bool allowInteraction)
{
    const auto data = m_keychain->read(item(), allowInteraction);
    if (!data) {
        if (data.error() == platform::KeychainStatus::itemNotFound)
            return std::nullopt;
        throw CredentialError(qint32(data.error()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode gives a lazy object and the conversion runs on assignment to QString, so the type
    // must be spelled out: with auto, hasError would be asked before any byte was decoded.
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        throw CredentialError(CredentialError::decodeStatus);
    return text;
}

void KeychainCredentialStore::save(const QString& text, bool allowInteraction)
{
    const QByteArray data = text.toUtf8();
    // Update comes first, so a first save sees itemNotFound and then adds; only the last status
    // reaches check.
    platform::KeychainStatus status = m_keychain->update(item(), data, itemLabel, allowInteraction);
    if (status == platform::KeychainStatus::itemNotFound)
        status = m_keychain->add(item(), data, itemLabel, allowInteraction);
    check(status);
}

void KeychainCredentialStore::remove()
{
    const platform::KeychainStatus status = m_keychain->remove(item());
    if (status != platform::KeychainStatus::itemNotFound)
        check(status);
}

} // namespace scrivla
