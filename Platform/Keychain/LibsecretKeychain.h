#pragma once
// The keychain over the Secret Service (libsecret, D-Bus), as provided by
// GNOME Keyring, KeePassXC or KWallet.
//
// A locked collection or item counts as locked: silent calls fail with
// `interactionNotAllowed` and only interactive calls ask the service to
// unlock, which may show its prompt. When no Secret Service answers, every
// call reports `notAvailable`; secrets are never kept anywhere else.
//
// Each call opens its own connection to the service, so no state outlives a
// call and a restarted service is picked up at once; nor does any pending
// work of the library's wait on the calling thread after it. Calls of the
// whole process run one at a time.
//
// Every call of the library is given the keychain's one cancellable, which
// `letGo` cancels: a service that keeps its name and never answers, or an
// unlock prompt nobody answers, then holds nothing up. A prompt let go stays
// open for the person to answer: the service is not asked to close it.

#include "Platform/Keychain/Keychain.h"

struct _GCancellable;

namespace scrivla::platform {

class LibsecretKeychain : public Keychain {
public:
    LibsecretKeychain();
    ~LibsecretKeychain() override;
    LibsecretKeychain(const LibsecretKeychain&) = delete;
    LibsecretKeychain& operator=(const LibsecretKeychain&) = delete;

    std::expected<QByteArray, KeychainStatus> read(const KeychainItemID& item, bool allowInteraction) override;
    KeychainStatus add(const KeychainItemID& item, const QByteArray& data, const QString& label,
                       bool allowInteraction) override;
    KeychainStatus update(const KeychainItemID& item, const QByteArray& data, const QString& label,
                          bool allowInteraction) override;
    KeychainStatus remove(const KeychainItemID& item) override;
    void letGo() override;

private:
    _GCancellable* const m_cancellable;
};

} // namespace scrivla::platform
