#pragma once
// One choice of the welcome's choice grids: a plain checkable button whose
// whole rounded face is the card. The title with "checkmark.circle.fill" in
// the accent (selected) or "circle" in white at 22 %, the detail below cut
// after two lines; at least 74 points high. Selected: accent fill at 9 % and
// border at 70 %; otherwise white fill at 3.5 % and border at 9 %. Read by
// accessibility as "title. detail" with its selected state.

#include <QAbstractButton>
#include <QList>
#include <QStringList>

class QGridLayout;

namespace scrivla {

class WelcomeOptionCard final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 74;
    static constexpr int margin = 13;
    static constexpr qreal radius = 12;

    WelcomeOptionCard(QString title, QString detail, QWidget* parent = nullptr);

    // The platform's default spacing between a grid's columns.
    static constexpr int columnGap = 8;

    // The cards of a choice in two equally wide columns, in order, 10 points
    // apart vertically and `columnGap` across.
    static QGridLayout* grid(const QList<WelcomeOptionCard*>& cards);

    const QString& title() const { return m_title; }
    const QString& detail() const { return m_detail; }
    void setDetail(QString detail);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // The detail as drawn at `width`: at most two lines, the second cut.
    QStringList detailLines(int width) const;
    QColor fill() const;
    QColor border() const;
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void updateAccessibility();

    QString m_title;
    QString m_detail;
    bool m_selected = false;
};

} // namespace scrivla
