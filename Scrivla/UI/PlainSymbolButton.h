#pragma once
// A borderless button: an optional symbol, then an optional text, both in one
// colour. The content sits centred (or at the leading edge) in a frame at
// least `minimumFrame` large, which takes clicks over its whole area. Dimmed
// while disabled, a little while pressed. The text is drawn as it stands,
// never as rich text.

#include <QAbstractButton>
#include <QColor>

namespace scrivla {

class PlainSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    PlainSymbolButton(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                      QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    void setMinimumFrame(QSize size);
    void setContentAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;
    qreal contentWidth() const;

    QString m_symbol;
    QColor m_color;
    QSize m_minimumFrame;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

} // namespace scrivla
