#pragma once
// Whether a session saved for one service address may be used with the
// current one: always with the same host, and otherwise only when the
// service moved on to a newer one of its known hosts, never back.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace scrivla {

class ServiceOriginPolicy {
public:
    // `knownHosts`: lower-case host names of the service, oldest first. By
    // default the deployment's list, fixed when the program is built.
    explicit ServiceOriginPolicy(QStringList knownHosts = deploymentKnownHosts());

    const QStringList& knownHosts() const { return m_knownHosts; }

    // False when either side is not an https origin with a host and no
    // further path, port (other than 443), user, query or fragment.
    bool canRestore(const QString& savedOrigin, const QUrl& current) const;

    // The lower-cased host of such an origin.
    static std::optional<QString> normalizedHost(const QString& origin);

    static QStringList deploymentKnownHosts();

private:
    QStringList m_knownHosts;
};

} // namespace scrivla
