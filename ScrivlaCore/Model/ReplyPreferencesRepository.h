#pragma once
// Keeps the reply preferences as one JSON value in the user defaults. Loading
// never fails (missing, unreadable or invalid data gives the defaults) and
// saving never stores an invalid value; it keeps a stored value that does not
// load under the key + ".unreadable" before replacing it. Main thread only.

#include "ReplyPreferences.h"

#include <QString>

#include <optional>

namespace scrivla {

class UserDefaults;

class ReplyPreferencesRepository {
public:
    explicit ReplyPreferencesRepository(UserDefaults& defaults);

    UserDefaults& defaults() const { return *m_defaults; }
    const QString& key() const { return m_key; }

    // A value stored before the personal tone became the default moves from
    // `balanced` to `personal` once, and is written back with the flag set.
    ReplyPreferences load() const;
    // Replaces the stored value.
    void save(const ReplyPreferences& value) const;
    // Writes only the fields in which `value` differs from `previous`, the
    // value the change was made from, over the stored record: a field this
    // change left alone keeps what the settings hold, also when the
    // settings file could not be read meanwhile.
    void save(const ReplyPreferences& value, const ReplyPreferences& previous) const;

private:
    // The stored value when it decodes and is valid.
    std::optional<ReplyPreferences> stored() const;

    UserDefaults* m_defaults;
    QString m_key;
};

} // namespace scrivla
