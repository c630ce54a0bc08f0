#pragma once
// The kit's segmented control for dark surfaces: exclusive segments on a
// glass track. It keeps only which segment it shows as chosen: a click or an
// arrow key is reported, and the owner, which decides what it means, sets
// the chosen segment back. Main thread only.

#include "VelmEnvironment.h"

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace scrivla {

class VelmSegmentedControl final : public QWidget {
    Q_OBJECT

public:
    // Compact sizes: 11-point text in 22-point segments; the others 13 in 26.
    explicit VelmSegmentedControl(ControlSize size, QWidget* parent = nullptr);

    // New titles make new segments, none of them chosen; equal ones change
    // nothing.
    void setTitles(const QStringList& titles);
    QStringList titles() const;
    QList<QAbstractButton*> segments() const;

    // -1 while none is chosen.
    int currentIndex() const;
    // Shows segment `index` as chosen (none when it names no segment);
    // reports nothing.
    void setCurrentIndex(int index);

Q_SIGNALS:
    // A segment was clicked; it is not chosen until the owner says so.
    void segmentClicked(int index);
    // Left (−1) or Right (+1) while the control has the keyboard focus.
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showChosen();

    ControlSize m_size;
    int m_current = -1;
    QButtonGroup* m_group;
    QHBoxLayout* m_row;
};

} // namespace scrivla
