#pragma once
// A one-line text field that, until the user edits in it, shows a text too
// long for it cut at the end with an ellipsis instead of cut off at its edge;
// once the user clicks, tabs or types into it, it edits the whole text as any
// field does, until the focus moves to another control of its window (a
// context menu or another window taking it for a while changes nothing). A
// field focused only because its window opened still shows the ellipsis.

#include <QLineEdit>

namespace scrivla {

class ElidingLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // The text as the field shows it now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect textArea() const;
    void startEditing();

    bool m_editing = false;
};

} // namespace scrivla
