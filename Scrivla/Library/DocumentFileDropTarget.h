#pragma once
// Takes files dropped on a widget: a drop of file URLs is accepted exactly
// when the target is enabled and its accept callback answers true; while it
// is disabled every drop is refused without asking the callback. An event
// filter on the widget (which it sets to accept drops); it owns nothing else.

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

namespace scrivla {

class DocumentFileDropTarget final : public QObject {
    Q_OBJECT

public:
    using Enabled = std::function<bool()>;
    using Accept = std::function<bool(const QList<QUrl>& urls)>;

    // Filters `widget`'s drag and drop events; a child of it.
    DocumentFileDropTarget(QWidget* widget, qreal cornerRadius, Enabled enabled, Accept accept);

    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal m_cornerRadius;
    Enabled m_enabled;
    Accept m_accept;
};

} // namespace scrivla
