#pragma once
// Grabs of the settings views for people to look at: with SCRIVLA_SHOTS set
// to a folder, `saveShot` writes the widget's picture there as <name>.png.

#include <QDir>
#include <QWidget>

namespace scrivla::test {

inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("SCRIVLA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace scrivla::test
