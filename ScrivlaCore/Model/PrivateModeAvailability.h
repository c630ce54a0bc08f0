#pragma once
// Whether Private Mode can be used here, as the settings show it: ready, or
// the on-device model unavailable for a reason.

#include "LocalModelReadiness.h"
#include "PrivateAIError.h"

#include <QString>

#include <optional>

namespace scrivla {

class PrivateModeAvailability {
public:
    enum class Kind { ready, modelUnavailable };

    static PrivateModeAvailability ready() { return {Kind::ready, std::nullopt}; }
    static PrivateModeAvailability modelUnavailable(PrivateAIErrorCase reason) { return {Kind::modelUnavailable, reason}; }
    // A cloud-ready engine cannot run Private Mode: it counts as unavailable.
    static PrivateModeAvailability from(const LocalModelReadiness& readiness);

    Kind kind() const { return m_kind; }
    // Why the model is unavailable; none when ready.
    std::optional<PrivateAIErrorCase> reason() const { return m_reason; }
    // The reason's message, or that replies stay on this Mac with no
    // fallback to the cloud.
    QString detail() const;

    bool operator==(const PrivateModeAvailability&) const = default;

private:
    PrivateModeAvailability(Kind kind, std::optional<PrivateAIErrorCase> reason) : m_kind(kind), m_reason(reason) {}

    Kind m_kind;
    std::optional<PrivateAIErrorCase> m_reason;
};

} // namespace scrivla
