#pragma once
// The widget a resizable scroll area holds when its content wraps text. The
// area lays such a body out by its height for the width it gets; the body
// claims no least height of its own (wrapped text measured at its narrowest
// width would be far taller), so the area shows its bar only when the content
// overflows. Only for the widget of a resizable scroll area.

#include <QWidget>

namespace scrivla {

class WrappingScrollBody final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override;
};

} // namespace scrivla
