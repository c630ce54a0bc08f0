#pragma once
// The program's version as its information list declares it, and the three
// labels shown for it. Each is computed once, on first use, and then stays the
// same for the life of the process; any thread may read them.

#include <QString>

namespace scrivla {

class BundleInfo;

// "CFBundleShortVersionString" of `info`, or "Unknown" without one.
QString versionText(const BundleInfo& info);
QString versionLabel(const QString& version);        // "Version 1.2"
QString shortVersionLabel(const QString& version);   // "v1.2"
QString productVersionLabel(const QString& version); // "Scrivla 1.2"

// The same for `BundleInfo::main()`.
const QString& appVersionText();
const QString& appVersionLabel();
const QString& appShortVersionLabel();
const QString& appProductVersionLabel();

} // namespace scrivla
