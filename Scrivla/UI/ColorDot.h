#pragma once
// A round dot of one colour, `side` points across: the status dot of a card,
// the colour key of a list row.

#include <QColor>
#include <QWidget>

namespace scrivla {

class ColorDot final : public QWidget {
    Q_OBJECT

public:
    ColorDot(QColor color, int side, QWidget* parent = nullptr);

    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace scrivla
