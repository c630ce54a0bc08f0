#include "DocumentFileDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

namespace scrivla {

DocumentFileDropTarget::DocumentFileDropTarget(QWidget* target, qreal cornerRadius, Accept accept)
    : QObject(target), m_target(target), m_cornerRadius(cornerRadius), m_accept(std::move(accept))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QList<QUrl> DocumentFileDropTarget::localFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !std::ranges::all_of(urls, [](const QUrl& url) { return url.isLocalFile(); }))
        return {};
    return urls;
}

bool DocumentFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        m_targeted = m_enabled && !localFiles(drag->mimeData()).isEmpty();
        if (m_targeted)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        m_targeted = false;
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        m_targeted = false;
        const QList<QUrl> files = localFiles(drop->mimeData());
        const bool taken = m_enabled && !files.isEmpty() && m_accept && m_accept(files);
        if (taken)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

} // namespace scrivla
