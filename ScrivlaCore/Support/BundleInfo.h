#pragma once
// The program's information list: fixed texts of the deployment, read by key.
// This build takes them from its build configuration (CMake cache variables
// such as SCRIVLA_SERVICE_URL); a key whose setting is empty is missing.
// Tests make their own list.

#include <QString>

#include <map>
#include <optional>

namespace scrivla {

class BundleInfo {
public:
    // The program's identity; also the scheme of its sign-in callback.
    static inline const QString bundleIdentifier = QStringLiteral("com.corvane.mac");

    static inline const QString scrivlaServiceURLKey = QStringLiteral("ScrivlaServiceURL");
    static inline const QString corvaneServiceURLKey = QStringLiteral("CorvaneServiceURL");
    // The base address of the product's web pages.
    static inline const QString websiteURLKey = QStringLiteral("ScrivlaWebsiteURL");
    // The software updater's feed URL and its signing key (Base64 of the raw
    // 32-byte Ed25519 public key).
    static inline const QString updateFeedURLKey = QStringLiteral("ScrivlaUpdateFeedURL");
    static inline const QString updatePublicKeyKey = QStringLiteral("ScrivlaUpdatePublicKey");
    // The version shown to the user (the build's project version).
    static inline const QString shortVersionStringKey = QStringLiteral("CFBundleShortVersionString");

    explicit BundleInfo(std::map<QString, QString> values = {});

    // The list this program was built with.
    static const BundleInfo& main();

    std::optional<QString> value(const QString& key) const;

    // The hosted service's base URL text: under "ScrivlaServiceURL", and only
    // when that key is missing, under "CorvaneServiceURL".
    std::optional<QString> serviceURL() const;

private:
    std::map<QString, QString> m_values;
};

} // namespace scrivla
