#pragma once
// Makes a widget a drop zone for files. While a drag of URLs hovers over an
// enabled target, a highlight card covers it ("Drop files to write a new
// email" in a dashed teal border); a drop hands every URL, as delivered, to
// the owner's `accept`, whose answer takes or refuses the drop. A disabled
// target refuses every drop without asking. It reads no file: importing,
// and refusing what is not a file, is the owner's work. Lives as a child of
// its target. Main thread only.

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

namespace scrivla {

class VelmOverlay;

class DocumentFileDropTarget final : public QObject {
    Q_OBJECT

public:
    using Accept = std::function<bool(const QList<QUrl>& urls)>;

    static inline const QString highlightText = QStringLiteral("Drop files to write a new email");

    DocumentFileDropTarget(QWidget* target, qreal cornerRadius, Accept accept);

    bool enabled() const { return m_enabled; }
    // Shows or hides the highlight at once, also in the middle of a drag.
    void setEnabled(bool enabled);
    qreal cornerRadius() const { return m_cornerRadius; }
    // A drag of URLs is over the target, enabled or not.
    bool isTargeted() const { return m_targeted; }
    // The highlight card over the target; shown exactly while enabled and
    // targeted.
    QWidget* highlight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);
    void refresh();

    QWidget* m_target;
    qreal m_cornerRadius;
    Accept m_accept;
    bool m_enabled = true;
    bool m_targeted = false;
    VelmOverlay* m_highlight;
};

} // namespace scrivla
