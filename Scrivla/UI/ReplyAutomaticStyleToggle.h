#pragma once
// The switch that lets the program choose a reply's tone and length: a small
// capsule chip with a sparkle, the label and a round check indicator. The
// whole capsule is the hit area. Accessibility sees a check box with the
// label, bound to the same checked value a click flips.

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace scrivla {

class ReplyAutomaticStyleToggle final : public QAbstractButton {
    Q_OBJECT

public:
    struct Colors {
        QColor foreground;
        QColor gradientFirst;
        QColor gradientSecond;
        QColor border;
        QColor indicatorFill;
        // The check mark when on; a ring around the indicator when off.
        QColor indicatorMark;

        bool operator==(const Colors&) const = default;
    };

    // A disabled chip shows no hover.
    static Colors colors(bool on, bool hovered, bool enabled);
    static qreal opacity(bool enabled);

    explicit ReplyAutomaticStyleToggle(const QString& label, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // The running cross-fade between the old and new colours, if any.
    QVariantAnimation* animation() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    void startTransition(bool checked);

    bool m_hovered = false;
    // The state the colours are fading from, and how far the fade is.
    bool m_fromChecked = false;
    qreal m_progress = 1.0;
    QVariantAnimation* m_animation;
};

} // namespace scrivla
