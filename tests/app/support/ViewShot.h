#pragma once
// Saves a view as a person would see it, for looking at by eye: when
// SCRIVLA_SHOTS names a folder, `saveViewShot` grabs the widget into
// "<folder>/<name>"; otherwise it does nothing.

#include <QDir>
#include <QString>
#include <QWidget>

namespace scrivla::test {

inline void saveViewShot(QWidget& view, const QString& name)
{
    const QString folder = qEnvironmentVariable("SCRIVLA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    view.grab().save(QDir(folder).filePath(name));
}

} // namespace scrivla::test
