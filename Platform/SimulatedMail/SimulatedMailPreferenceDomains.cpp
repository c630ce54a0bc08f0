/*
 * Looks up Mail's preferences in the simulated Mail; other names, or a null Mail, give no domain.
 */
#include "SimulatedMailPreferenceDomains.h"

#include "Platform/SimulatedMail/SimulatedMail.h"

namespace scrivla::platform {

std::optional<QVariantMap> SimulatedMailPreferenceDomains::persistentDomain(const QString& name) const
{
    if (name != mailPreferenceDomain || !m_mail)
        return std::nullopt;
    return m_mail->preferencesDomain();
}

} // namespace scrivla::platform
