#pragma once
// A determinate progress bar: a thin rounded track filled in teal to the
// value's share of the total. The shown share never leaves 0…1, whatever the
// value; a total of 0 or less shows an empty track. Assistive tools read its
// name and the share as a percentage.

#include <QWidget>

namespace scrivla {

class LinearProgressBar final : public QWidget {
    Q_OBJECT

public:
    explicit LinearProgressBar(QWidget* parent = nullptr);

    void setProgress(double value, double total);
    double value() const { return m_value; }
    double total() const { return m_total; }
    // The share drawn, within 0…1.
    double fraction() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
    double m_total = 1;
};

} // namespace scrivla
