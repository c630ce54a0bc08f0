/*
 * Reads the version text from an information list and puts a fixed prefix before it for each
 * label. The functions without parameters keep their result in a function-local static; the label
 * ones build on appVersionText(), so a first call to a label also settles the version text.
 */
#include "AppVersion.h"

#include "BundleInfo.h"

namespace scrivla {

QString versionText(const BundleInfo& info)
{
    return info.value(BundleInfo::shortVersionStringKey).value_or(QStringLiteral("Unknown"));
}

QString versionLabel(const QString& version)
{
    return QStringLiteral("Version ") + version;
}

QString shortVersionLabel(const QString& version)
{
    return QStringLiteral("v") + version;
}

QString productVersionLabel(const QString& version)
{
    return QStringLiteral("Scrivla ") + version;
}

const QString& appVersionText()
{
    static const QString text = versionText(BundleInfo::main());
    return text;
}

const QString& appVersionLabel()
{
    static const QString label = versionLabel(appVersionText());
    return label;
}

const QString& appShortVersionLabel()
{
    static const QString label = shortVersionLabel(appVersionText());
    return label;
}

const QString& appProductVersionLabel()
{
    static const QString label = productVersionLabel(appVersionText());
    return label;
}

} // namespace scrivla
