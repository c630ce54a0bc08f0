#pragma once
// A network path the test sets: each `report` stores the state and emits
// `changed` at once.

#include "NetworkPath.h"

namespace scrivla::platform {

class InMemoryNetworkPath final : public NetworkPath {
    Q_OBJECT

public:
    using NetworkPath::NetworkPath;

    std::optional<bool> online() const override { return m_online; }
    void report(bool online);

private:
    std::optional<bool> m_online;
};

} // namespace scrivla::platform
