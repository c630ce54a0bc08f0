#pragma once
// The library page's search box: a rounded field 34 high with a faint fill
// and border, the magnifying glass, the text field ("Search captures and
// documents") and, while the field holds any character, the clear button.
// Main thread only.

#include <QWidget>

class QLineEdit;

namespace scrivla {

class PlainSymbolButton;

class LibrarySearchBox final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxHeight = 34;

    explicit LibrarySearchBox(QWidget* parent = nullptr);

    QString text() const;
    // Shows `text` without announcing it as the user's.
    void setText(const QString& text);
    QLineEdit* field() const { return m_field; }
    PlainSymbolButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    // The user typed or cleared the field.
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QLineEdit* m_field;
    PlainSymbolButton* m_clear;
};

} // namespace scrivla
