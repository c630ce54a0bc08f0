#pragma once
// A disclosure title: a chevron pointing right, or down while expanded, then
// the title; dimmed while disabled. Checked means expanded.

#include <QAbstractButton>
#include <QColor>

namespace scrivla {

class DisclosureButton final : public QAbstractButton {
    Q_OBJECT

public:
    DisclosureButton(const QString& title, const QFont& font, const QColor& titleColor, const QColor& chevronColor,
                     QWidget* parent = nullptr);

    // Shows `title` character for character.
    void setTitle(const QString& title);
    QString title() const;
    const QColor& titleColor() const { return m_titleColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int chevron = 9;
    static constexpr int gap = 5;

    QColor m_titleColor;
    QColor m_chevronColor;
};

} // namespace scrivla
