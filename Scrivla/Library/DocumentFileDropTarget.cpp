#include "DocumentFileDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

namespace scrivla {

namespace {

bool carriesFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

DocumentFileDropTarget::DocumentFileDropTarget(QWidget* widget, qreal cornerRadius, Enabled enabled, Accept accept)
    : QObject(widget), m_cornerRadius(cornerRadius), m_enabled(std::move(enabled)), m_accept(std::move(accept))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool DocumentFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (carriesFiles(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const bool accepted = carriesFiles(drop->mimeData()) && m_enabled && m_enabled() && m_accept
            && m_accept(drop->mimeData()->urls());
        if (accepted)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace scrivla
