#include "VelmOverlay.h"

#include <QChildEvent>
#include <QPainter>

namespace scrivla {

VelmOverlay::VelmOverlay(QWidget* parent, Paint paint) : QWidget(parent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
}

bool VelmOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // A child added later would cover the layer: lift it again once
            // the child is in place, at the latest before it is first shown.
            if (static_cast<QChildEvent*>(event)->child() == this)
                break;
            if (event->type() == QEvent::ChildPolished)
                raise();
            else
                QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VelmOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(rect()));
}

} // namespace scrivla
