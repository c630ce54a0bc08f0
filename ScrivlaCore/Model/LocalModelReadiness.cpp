/*
 * Words a readiness for the user; the reason can be dereferenced because the unavailable factory
 * always sets one.
 */
#include "LocalModelReadiness.h"

namespace scrivla {

QString LocalModelReadiness::label() const
{
    switch (m_kind) {
    case Kind::unavailable: return userMessage(*m_reason);
    case Kind::ready: return QStringLiteral("Private AI is ready on your computer.");
    case Kind::cloudReady: return QStringLiteral("Cloud AI is ready.");
    }
    return {};
}

} // namespace scrivla
