#pragma once
// A layer drawn over a widget and all of its children (a border, a focus
// ring, a hover outline). It covers its parent exactly, stays the topmost
// child, takes no mouse events (clicks reach what lies under it) and is not
// seen by accessibility.

#include <QWidget>

#include <functional>

namespace scrivla {

class VelmOverlay final : public QWidget {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter&, const QRectF& bounds)>;

    VelmOverlay(QWidget* parent, Paint paint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Paint m_paint;
};

} // namespace scrivla
