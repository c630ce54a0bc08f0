/*
 * Translates an engine's readiness into whether Private Mode can be used, keeping the engine's own
 * reason where it has one.
 */
#include "PrivateModeAvailability.h"

namespace scrivla {

PrivateModeAvailability PrivateModeAvailability::from(const LocalModelReadiness& readiness)
{
    switch (readiness.kind()) {
    case LocalModelReadiness::Kind::ready:
        return ready();
    case LocalModelReadiness::Kind::unavailable:
        return modelUnavailable(*readiness.reason());
    // The cloud engine is ready but carries no reason, so a general one is supplied; detail()
    // relies on every non-ready value having one.
    case LocalModelReadiness::Kind::cloudReady:
        return modelUnavailable(PrivateAIErrorCase::unavailable);
    }
    return modelUnavailable(PrivateAIErrorCase::unavailable);
}

QString PrivateModeAvailability::detail() const
{
    if (m_kind == Kind::ready)
        return QStringLiteral("Replies are generated on this computer, with no automatic fallback to the cloud.");
    return userMessage(*m_reason);
}

} // namespace scrivla
