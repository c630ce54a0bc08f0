#pragma once
// Makes a widget a drop destination for files: a drag of local files is
// offered while the target is enabled, and a drop is taken exactly when the
// owner's `accept` answers true. A disabled target refuses every drop
// without asking; a drag holding anything but local files (a web address)
// is refused whole. It reads no file. Lives as a child of its target.

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QMimeData;
class QWidget;

namespace scrivla {

class DocumentFileDropTarget final : public QObject {
    Q_OBJECT

public:
    using Accept = std::function<bool(const QList<QUrl>& files)>;

    DocumentFileDropTarget(QWidget* target, qreal cornerRadius, Accept accept);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    qreal cornerRadius() const { return m_cornerRadius; }
    // Files are being dragged over the enabled target.
    bool isTargeted() const { return m_targeted; }

    // The dragged local files; empty when the drag holds anything else.
    static QList<QUrl> localFiles(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    qreal m_cornerRadius;
    Accept m_accept;
    bool m_enabled = true;
    bool m_targeted = false;
};

} // namespace scrivla
