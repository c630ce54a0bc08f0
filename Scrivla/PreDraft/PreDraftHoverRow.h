#pragma once
// A row of the Pre-drafts page that opens something: a quiet rounded tile
// behind the row's own content (laid out by the caller on the row), a little
// brighter under the pointer and brighter still while pressed. No shadow,
// tint or animation: the levels below are the whole look.

#include <QAbstractButton>

namespace scrivla {

struct PreDraftRowStyle {
    static constexpr qreal radius = 12;
    // White at this opacity fills the tile.
    static qreal fillOpacity(bool pressed, bool hovering);
    // The 1-point inner border, white at this opacity; pressing leaves it.
    static qreal borderOpacity(bool hovering);
};

class PreDraftHoverRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit PreDraftHoverRow(QWidget* parent = nullptr);

    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
};

} // namespace scrivla
