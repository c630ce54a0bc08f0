#pragma once
// How long library items are kept: the one storage period of the run,
// published to the views and the library store and kept in the settings under
// "library.retention.v1". The coordinator makes the one instance, before the
// library store, and hands it to every reader.
//
// Assigning a policy only publishes it; `save` only stores it. The library's
// repository reads the stored value at each load and save, so a new period is
// saved first and then assigned, and both apply the same one. Main thread
// only.

#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"

#include <QDateTime>
#include <QObject>

namespace scrivla {

class UserDefaults;

class LibraryRetentionStore final : public QObject {
    Q_OBJECT

public:
    // The stored policy, or seven days adopted at `now` when none can be
    // read, stored at once, so a first start writes the default and an
    // unreadable value is replaced, kept under the key + ".unreadable".
    // `defaults` outlives the store.
    LibraryRetentionStore(UserDefaults& defaults, const QDateTime& now, QObject* parent = nullptr);

    const LibraryRetentionPolicy& policy() const { return m_policy; }
    // Publishes `policy` (every assignment, even of the same value); stores
    // nothing.
    void setPolicy(LibraryRetentionPolicy policy);
    // Stores what `policy` changes of the stored one under
    // `LibraryRetentionPolicy::defaultsKey`; publishes nothing.
    void save(const LibraryRetentionPolicy& policy);

    UserDefaults& defaults() const { return m_defaults; }

Q_SIGNALS:
    void changed();

private:
    UserDefaults& m_defaults;
    LibraryRetentionPolicy m_policy;
};

} // namespace scrivla
