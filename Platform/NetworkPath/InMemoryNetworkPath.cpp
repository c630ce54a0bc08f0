/*
 * Stores the state before emitting, so slots reading `online()` see the new value.
 */
#include "InMemoryNetworkPath.h"

namespace scrivla::platform {

void InMemoryNetworkPath::report(bool online)
{
    m_online = online;
    Q_EMIT changed(online);
}

} // namespace scrivla::platform
