#pragma once
// The host's store of secrets: generic-password items, each named by a
// service and an account, holding bytes and a label.
//
// Every call says whether the user may be asked. Without interaction a store
// that is locked fails at once with `interactionNotAllowed`; it never shows a
// prompt and never unlocks anything on its own. With interaction the store may
// ask the user to unlock it. Items are kept on this machine only.
//
// Calls block and may wait for the user: run them on a worker thread, never on
// the main thread. Implementations are safe to call from several threads.
//
// The quit lets go of the store (`letGo`): a call under way ends at once,
// whatever the store does, and every later one fails at once. A write let go
// may or may not have landed; the store keeps each item whole either way.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>

namespace scrivla::platform {

// Outcome of a keychain call. The numbers follow the host keychain's own, so a
// status shown to the user or logged reads the same on every platform. Other
// values may come from the store and are passed on as they are.
enum class KeychainStatus : std::int32_t {
    success = 0,
    userCanceled = -128,            // the user refused or dismissed an unlock prompt
    internalComponent = -2070,      // the store failed in some other way
    notAvailable = -25291,          // no secret store is reachable
    duplicateItem = -25299,         // add: the item exists already
    itemNotFound = -25300,
    interactionNotAllowed = -25308, // locked, and the caller may not ask the user
};

// Told to the user once when no secret store runs: then no login or key can
// be kept, and unlocking cannot help. What waits for one opens once it runs.
inline QString noSecretStoreMessage()
{
    return QStringLiteral("Scrivla keeps your login and its encryption keys in a secret store, and none is running. "
                          "Start GNOME Keyring or KWallet’s Secret Service.");
}

struct KeychainItemID {
    QString service;
    QString account;
    bool operator==(const KeychainItemID&) const = default;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // The item's bytes, or the failure (`itemNotFound` when there is none).
    virtual std::expected<QByteArray, KeychainStatus> read(const KeychainItemID& item, bool allowInteraction) = 0;
    // Creates the item; `duplicateItem` when one exists already, and then
    // nothing is changed.
    virtual KeychainStatus add(const KeychainItemID& item, const QByteArray& data, const QString& label,
                               bool allowInteraction) = 0;
    // Replaces the bytes and label of an existing item; `itemNotFound` when
    // there is none.
    virtual KeychainStatus update(const KeychainItemID& item, const QByteArray& data, const QString& label,
                                  bool allowInteraction) = 0;
    // Deletes the item; `itemNotFound` when there is none. May ask the user to
    // unlock the store.
    virtual KeychainStatus remove(const KeychainItemID& item) = 0;
    // For good, from any thread: calls under way and later ones end with
    // `userCanceled` without waiting for the store or the user.
    virtual void letGo() = 0;
};

} // namespace scrivla::platform
