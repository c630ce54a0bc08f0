#pragma once
// The small indeterminate progress indicator: a turning arc, running only
// while shown.

#include <QTimer>
#include <QWidget>

namespace scrivla {

class ProgressSpinner final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int side = 12, QWidget* parent = nullptr);

    bool turning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace scrivla
