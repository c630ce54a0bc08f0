#pragma once
// Names of the copies kept beside a file or a setting that could not be read
// before it is replaced: "<name><suffix>", then "<name><suffix>.2",
// "<name><suffix>.3", … A later copy never replaces an earlier one.

#include <QString>

#include <functional>

namespace scrivla::SideCopies {

// The first of those names that `taken` says is free.
QString freeName(const QString& name, const QString& suffix, const std::function<bool(const QString&)>& taken);
// Whether `candidate` is one of those names.
bool isName(const QString& candidate, const QString& name, const QString& suffix);
// Removes the side-copy files of the file at `path`; false when one of them
// could not be removed.
bool removeFiles(const QString& path, const QString& suffix);

} // namespace scrivla::SideCopies
