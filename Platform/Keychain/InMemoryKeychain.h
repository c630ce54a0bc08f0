#pragma once
// A keychain held in memory, for tests of the code that uses one. It answers
// like the host's store: the whole store can be locked (silent calls then fail
// with `interactionNotAllowed`; interactive calls show a prompt that the test
// decides to grant or refuse) or unavailable (`notAvailable`).

#include "Platform/Keychain/Keychain.h"

#include <QMap>

#include <mutex>
#include <optional>
#include <utility>

namespace scrivla::platform {

class InMemoryKeychain : public Keychain {
public:
    struct StoredItem {
        QByteArray data;
        QString label;
        bool operator==(const StoredItem&) const = default;
    };

    std::expected<QByteArray, KeychainStatus> read(const KeychainItemID& item, bool allowInteraction) override;
    KeychainStatus add(const KeychainItemID& item, const QByteArray& data, const QString& label,
                       bool allowInteraction) override;
    KeychainStatus update(const KeychainItemID& item, const QByteArray& data, const QString& label,
                          bool allowInteraction) override;
    KeychainStatus remove(const KeychainItemID& item) override;
    void letGo() override;

    void setLocked(bool locked);
    void setAvailable(bool available);
    // What the user answers to an unlock prompt: true unlocks the store.
    void setGrantsUnlock(bool grants);
    // Puts an item in place directly, as another program would.
    void put(const KeychainItemID& item, StoredItem stored);

    std::optional<StoredItem> item(const KeychainItemID& item) const;
    bool isLocked() const;
    // How many unlock prompts were shown.
    int promptCount() const;

private:
    // Called with the mutex held: success when the store can be reached.
    KeychainStatus reach() const;
    // Called with the mutex held; success when the store may be used now.
    KeychainStatus access(bool allowInteraction);

    mutable std::mutex m_mutex;
    QMap<std::pair<QString, QString>, StoredItem> m_items;
    bool m_locked = false;
    bool m_available = true;
    bool m_letGo = false;
    bool m_grantsUnlock = false;
    int m_promptCount = 0;
};

} // namespace scrivla::platform
