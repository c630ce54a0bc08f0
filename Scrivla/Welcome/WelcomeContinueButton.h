#pragma once
// The welcome's primary button: its title and the "arrow.right" symbol, 18
// points apart, in black at 88 % on a 42-point-high rounded plate of `cream`
// (85 % while pressed), 23 points of padding on each side. Disabled, the
// whole button is drawn at 70 %.

#include <QAbstractButton>

namespace scrivla {

class WelcomeContinueButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int plateHeight = 42;
    static constexpr qreal radius = 11;
    static constexpr int padding = 23;
    static constexpr int arrowSpacing = 18;

    explicit WelcomeContinueButton(QWidget* parent = nullptr);

    // The plate's opacity and the whole button's; disabled, the dark label
    // still reads at 3:1 on the faded plate, a third of its enabled contrast.
    static qreal plateOpacity(bool pressed) { return pressed ? 0.85 : 1.0; }
    static qreal opacity(bool enabled) { return enabled ? 1.0 : 0.7; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace scrivla
