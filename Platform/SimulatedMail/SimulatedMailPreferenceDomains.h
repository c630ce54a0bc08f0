#pragma once
// The preference domains a Linux desktop has of the Mac's: Mail's own
// ("com.apple.mail") is the simulated Mail's; no other domain exists here,
// the global one included.

#include "Platform/HotKeys/PreferenceDomains.h"

#include <memory>

namespace scrivla::platform {

class SimulatedMail;

class SimulatedMailPreferenceDomains final : public PreferenceDomains {
public:
    explicit SimulatedMailPreferenceDomains(std::shared_ptr<const SimulatedMail> mail) : m_mail(std::move(mail)) {}
    std::optional<QVariantMap> persistentDomain(const QString& name) const override;

private:
    std::shared_ptr<const SimulatedMail> m_mail;
};

} // namespace scrivla::platform
