#pragma once
// Keeps one time-savings ledger per owner in the user defaults, as JSON data
// under "timeSavings.v1." + the owner key (64 lower-case hexadecimal digits).
// Loading never fails and never writes: anything unusable gives a new
// ledger; saving stores only a valid ledger under a well-formed owner.

#include "TimeSavingsLedger.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace scrivla {

class UserDefaults;

class TimeSavingsRepository {
public:
    static inline const QString keyPrefix = QStringLiteral("timeSavings.v1.");

    explicit TimeSavingsRepository(UserDefaults& defaults);

    // No key for an owner that is not 64 lower-case hexadecimal digits.
    static std::optional<QString> storageKey(const QString& owner);

    // What an owner's key held when it was read.
    enum class Stored { nothing, ledger, unreadable };
    struct Loaded {
        TimeSavingsLedger ledger;
        Stored stored = Stored::nothing;
    };

    TimeSavingsLedger load(const QString& owner, const QDateTime& now) const { return read(owner, now).ledger; }
    // As `load`, saying what was stored.
    Loaded read(const QString& owner, const QDateTime& now) const;
    void save(const TimeSavingsLedger& ledger, const QString& owner) const;
    // Keeps the owner's stored value under the key + ".unreadable", before a
    // save replaces a value that could not be read.
    void keepUnreadable(const QString& owner) const;

private:
    UserDefaults* m_defaults;
};

} // namespace scrivla
