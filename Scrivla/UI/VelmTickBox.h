#pragma once
// A tick box for the dark surfaces: the desktop style draws an unticked
// box's frame a little darker than the window, which vanishes on the glass
// cards, so the kit draws the indicator itself (a light frame unticked, a
// teal fill with a dark tick when ticked) and leaves the label, the focus
// frame and the metrics to the style.

#include <QCheckBox>

namespace scrivla {

class VelmTickBox : public QCheckBox {
    Q_OBJECT

public:
    explicit VelmTickBox(QWidget* parent = nullptr);
    // `text` as a native tick box takes it (a "&" marks a mnemonic).
    explicit VelmTickBox(const QString& text, QWidget* parent = nullptr);

    // The unticked frame, chosen to stand out from the cards it lies on.
    static QColor frameColor();
    static void paintIndicator(QPainter& painter, const QRectF& rect, Qt::CheckState state, bool keyboardFocus);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace scrivla
