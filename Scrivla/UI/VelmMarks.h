#pragma once
// The brand marks: the program's icon mark, the research feature's icon
// (drawn in the current foreground colour) and the word mark.

#include <QWidget>

namespace scrivla {

class VelmMark final : public QWidget {
    Q_OBJECT

public:
    explicit VelmMark(qreal size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Drawn as a template in the widget's foreground (window text) colour.
class TovinEngineIcon final : public QWidget {
    Q_OBJECT

public:
    explicit TovinEngineIcon(qreal size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// `width` wide and width × 564 / 2790 high; accessibility reads "Scrivla".
class ScrivlaWordmark final : public QWidget {
    Q_OBJECT

public:
    explicit ScrivlaWordmark(qreal width, QWidget* parent = nullptr);

    static qreal heightFor(qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_width;
};

} // namespace scrivla
