/*
 * Gives a dialog its modality, dark palette, font and chrome flag, then applies the common glass
 * window styling.
 */
#include "GlassSheet.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "VelmEnvironment.h"
#include "VelmTheme.h"

#include <QDialog>

namespace scrivla {

void styleGlassSheet(QDialog* sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    QPalette dark = VelmTheme::darkPalette();
    // Changes a local copy, so the shared dark palette keeps its own highlight.
    dark.setColor(QPalette::Highlight, VelmTheme::coral());
    sheet->setPalette(dark);
    sheet->setFont(AppTypography::systemFont(12));
    VelmChromeKey::set(sheet, true);
    styleGlassWindow(sheet);
}

} // namespace scrivla
