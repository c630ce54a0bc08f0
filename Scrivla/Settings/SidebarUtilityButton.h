#pragma once
// A small row button of the settings sidebar's foot: a symbol, a one-line
// title and, for a button that leaves the window, a trailing arrow. It draws
// the selected state (its page is showing) and its own hover state, carries
// the focus ring, and the whole rounded row takes clicks.

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace scrivla {

class SidebarUtilityButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        // The symbol, title and arrow.
        QColor foreground;
        QColor background;
        bool operator==(const Look&) const = default;
    };

    static constexpr int rowHeight = 30;
    static constexpr qreal radius = 9;

    SidebarUtilityButton(const QString& title, const QString& icon, bool external, bool selected,
                         std::function<void()> action, QWidget* parent = nullptr);

    static Look look(bool selected, bool hovering);

    const QString& icon() const { return m_icon; }
    bool external() const { return m_external; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_icon;
    bool m_external;
    bool m_selected;
    bool m_hovering = false;
};

} // namespace scrivla
