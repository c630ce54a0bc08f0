#pragma once
// A shortcut drawn as a row of keyboard keys: one keycap per modifier in the
// order Ctrl Alt Shift Super, then the key. Small for inline use, large for
// the shortcut cards. Only displays; accessibility reads it as one element
// named as the desktop writes the combination ("Ctrl+Alt+R").

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QWidget>

namespace scrivla {

class ShortcutKeycaps final : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        QFont font;
        int horizontalPadding = 0;
        QSize minimumSize;
    };

    ShortcutKeycaps(const KeyboardShortcut& shortcut, bool large, QWidget* parent = nullptr);

    static Metrics metrics(bool large);
    // The keycaps' frames, left to right, in the order of their labels.
    QList<QRect> keycapRects() const;
    const QStringList& labels() const { return m_labels; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_labels;
    Metrics m_metrics;
};

} // namespace scrivla
