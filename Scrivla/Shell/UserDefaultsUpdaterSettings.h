/*
 * Lets the updater keep its settings in UserDefaults while it sees the UpdaterSettings interface
 * alone.
 */
#pragma once
// The updater's own settings in the program's user defaults.

#include "Platform/Updates/Updates.h"

namespace scrivla {

class UserDefaults;

class UserDefaultsUpdaterSettings final : public platform::UpdaterSettings {
public:
    // The keys name what is already stored: after renaming one, the earlier value is no longer
    // found.
    static inline const QString automaticChecksKey = QStringLiteral("updates.automaticChecks");
    // Seconds since 2001-01-01T00:00:00Z.
    static inline const QString lastCheckKey = QStringLiteral("updates.lastCheck");

    explicit UserDefaultsUpdaterSettings(UserDefaults& defaults);

    std::optional<bool> automaticChecks() const override;
    void setAutomaticChecks(bool on) override;
    std::optional<QDateTime> lastCheck() const override;
    void setLastCheck(const QDateTime& date) override;

private:
    // Borrowed, not owned: the defaults must outlive this object.
    UserDefaults* m_defaults;
};

} // namespace scrivla
