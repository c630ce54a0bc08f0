#include "WrappingScrollBody.h"

#include <QLayout>

namespace scrivla {

QSize WrappingScrollBody::minimumSizeHint() const
{
    const QSize least = QWidget::minimumSizeHint();
    if (!layout() || !layout()->hasHeightForWidth())
        return least;
    // The area gives a body whose layout wraps the height for the width it
    // gets; a least height measured at the narrowest width would only add a
    // bar.
    return {least.width(), 0};
}

} // namespace scrivla
