#pragma once
// Grabs of the settings views for people to look at: with SCRIVLA_SHOTS set
// to a folder, `saveShot` writes the widget's picture there as <name>.png,
// drawn in the settings window's palette over its backdrop, as it stands in
// the window; a lone view at its own height.

#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmTheme.h"
#include "tests/app/support/ViewShot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace scrivla::test {

inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("SCRIVLA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A view never shown has neither laid out nor shown its children.
    const bool shown = widget->isVisible();
    if (!shown) {
        widget->show();
        QCoreApplication::processEvents();
    }
    // A lone view (a card) at its own height, not stretched.
    std::optional<AtOwnHeight> ownHeight;
    if (widget->isWindow())
        ownHeight.emplace(*widget);
    VelmGlassBackdrop backdrop(VelmGlassKind::workspace, Qt::transparent);
    backdrop.resize(widget->size());
    QPixmap picture = backdrop.grab();
    const bool ownPalette = widget->testAttribute(Qt::WA_SetPalette);
    const QPalette before = widget->palette();
    QPalette window = VelmTheme::darkPalette();
    window.setColor(QPalette::Highlight, VelmTheme::coral());
    widget->setPalette(window);
    widget->render(&picture, {}, {}, QWidget::DrawChildren);
    widget->setPalette(ownPalette ? before : QPalette());
    if (!shown)
        widget->hide();
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace scrivla::test
