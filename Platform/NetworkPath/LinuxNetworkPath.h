#pragma once
// The network path from QNetworkInformation's reachability backend: online
// means the backend reports the site or the internet reachable. Without a
// backend nothing is ever reported, so `online()` stays absent.

#include "NetworkPath.h"

namespace scrivla::platform {

class LinuxNetworkPath final : public NetworkPath {
    Q_OBJECT

public:
    explicit LinuxNetworkPath(QObject* parent = nullptr);

    std::optional<bool> online() const override { return m_online; }

private:
    void receive(int reachability);

    std::optional<bool> m_online;
};

} // namespace scrivla::platform
