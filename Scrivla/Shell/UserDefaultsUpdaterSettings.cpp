/*
 * Reads and writes the updater's settings straight in the user defaults and keeps no copy, so each
 * read asks the defaults anew.
 */
#include "UserDefaultsUpdaterSettings.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <cmath>

namespace scrivla {

UserDefaultsUpdaterSettings::UserDefaultsUpdaterSettings(UserDefaults& defaults) : m_defaults(&defaults) {}

std::optional<bool> UserDefaultsUpdaterSettings::automaticChecks() const
{
    return m_defaults->boolValue(automaticChecksKey);
}

void UserDefaultsUpdaterSettings::setAutomaticChecks(bool on)
{
    m_defaults->setBool(automaticChecksKey, on);
}

std::optional<QDateTime> UserDefaultsUpdaterSettings::lastCheck() const
{
    // NaN needs the isfinite test, as comparing it with 1e12 gives false and would let it through.
    // By the key's epoch, a stored 86400 means one day after the start of 2001.
    const std::optional<double> seconds = m_defaults->doubleValue(lastCheckKey);
    // Anything outside a plausible clock range reads as never checked.
    if (!seconds || !std::isfinite(*seconds) || std::abs(*seconds) > 1e12)
        return std::nullopt;
    return json::fromReferenceSeconds(*seconds);
}

void UserDefaultsUpdaterSettings::setLastCheck(const QDateTime& date)
{
    m_defaults->setDouble(lastCheckKey, json::toReferenceSeconds(date));
}

} // namespace scrivla
