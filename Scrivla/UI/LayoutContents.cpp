/*
 * Empties a layout from the front until `takeAt` returns null.
 */
#include "LayoutContents.h"

#include <QLayout>
#include <QWidget>

namespace scrivla {

void discardLayoutContents(QLayout* layout, const QWidget* keep)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != keep) {
            widget->hide();
            widget->deleteLater();
        }
        // The caller of `takeAt` owns the item; deleting it leaves its widget alive.
        delete item;
    }
}

} // namespace scrivla
