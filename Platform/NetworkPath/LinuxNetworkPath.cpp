/*
 * Keeps the last known reachability as an optional bool. The constructor connects to the backend's
 * changes first and then reads the present state without emitting `changed`; later changes are
 * stored and emitted by `receive`.
 */
#include "LinuxNetworkPath.h"

#include <QNetworkInformation>

namespace scrivla::platform {

LinuxNetworkPath::LinuxNetworkPath(QObject* parent) : NetworkPath(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information)
        return;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { receive(int(reachability)); });
    // Local and Disconnected give false; Unknown leaves the state absent, so it is not mistaken
    // for offline.
    if (information->reachability() != QNetworkInformation::Reachability::Unknown)
        m_online = information->reachability() == QNetworkInformation::Reachability::Online
                   || information->reachability() == QNetworkInformation::Reachability::Site;
}

void LinuxNetworkPath::receive(int reachability)
{
    const auto value = QNetworkInformation::Reachability(reachability);
    // Unknown is no report: the last state stays and nothing is emitted.
    if (value == QNetworkInformation::Reachability::Unknown)
        return;
    const bool online = value == QNetworkInformation::Reachability::Online
                        || value == QNetworkInformation::Reachability::Site;
    m_online = online;
    Q_EMIT changed(online);
}

} // namespace scrivla::platform
