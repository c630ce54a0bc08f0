#pragma once
// A label with a system symbol before its text, both in one colour. The text
// is plain (it may come from outside the program) and wraps when asked to;
// the symbol stays beside its first line.

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace scrivla {

class SymbolLabel final : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color, bool wraps,
                QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QString text() const;
    void setText(const QString& text);
    const QColor& color() const { return m_color; }
    QLabel* textLabel() const { return m_text; }

private:
    class Icon;

    QString m_symbol;
    QColor m_color;
    Icon* m_icon;
    QLabel* m_text;
};

} // namespace scrivla
