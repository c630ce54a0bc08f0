/*
 * Answers lookups from a map of texts that is filled once, at construction. The shared list from
 * main() is built on first use from the build settings.
 */
#include "BundleInfo.h"

#include "ScrivlaCore/Support/BuildConfiguration.h"

namespace scrivla {

BundleInfo::BundleInfo(std::map<QString, QString> values) : m_values(std::move(values)) {}

const BundleInfo& BundleInfo::main()
{
    static const BundleInfo info = [] {
        std::map<QString, QString> values;
        const auto setIfGiven = [&values](const QString& key, const char* setting) {
            // An empty setting gets no entry at all, because serviceURL() moves on to its second
            // key only when value() finds nothing under the first.
            if (*setting != '\0')
                values.emplace(key, QString::fromUtf8(setting));
        };
        setIfGiven(scrivlaServiceURLKey, build::scrivlaServiceURL);
        setIfGiven(corvaneServiceURLKey, build::corvaneServiceURL);
        setIfGiven(websiteURLKey, build::websiteURL);
        setIfGiven(updateFeedURLKey, build::updateFeedURL);
        setIfGiven(updatePublicKeyKey, build::updatePublicKey);
        setIfGiven(shortVersionStringKey, build::shortVersionString);
        return BundleInfo(std::move(values));
    }();
    return info;
}

std::optional<QString> BundleInfo::value(const QString& key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> BundleInfo::serviceURL() const
{
    // An entry that exists but holds an empty text still wins here.
    if (auto url = value(scrivlaServiceURLKey))
        return url;
    return value(corvaneServiceURLKey);
}

} // namespace scrivla
