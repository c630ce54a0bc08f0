/*
 * Lays an icon and a text label out in one row. The icon keeps no symbol of its own: each paint
 * reads symbol and colour from the owning label, so a new symbol needs a repaint and no new
 * layout.
 */
#include "SymbolLabel.h"

#include "SymbolImage.h"
#include "VelmPageHeading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace scrivla {

class SymbolLabel::Icon final : public QWidget {
public:
    // Starts without a parent; adding its column to the row layout makes it a child of the label.
    Icon(SymbolLabel& owner, int side) : m_owner(owner) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolImage::paint(painter, QRectF(rect()), m_owner.symbol(), m_owner.color());
    }

private:
    SymbolLabel& m_owner;
};

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color, bool wraps,
                         QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_color(color)
{
    const QFontMetrics metrics(font);
    m_icon = new Icon(*this, metrics.ascent());
    m_text = wraps ? makeWrappingLabel(text, font, color) : makePlainLabel(text, font, color);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(std::max(4, metrics.ascent() / 2));
    // The symbol sits on the first line, centred on its height.
    m_icon->setContentsMargins(0, 0, 0, 0);
    auto* iconColumn = new QVBoxLayout;
    // With a line height of 16 and an ascent of 12, the 12-point icon starts 2 down, however many
    // lines the text wraps to.
    iconColumn->setContentsMargins(0, (metrics.height() - metrics.ascent()) / 2, 0, 0);
    iconColumn->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(iconColumn);
    row->addWidget(m_text, 1);
    // Maximum makes the size hint the upper limit, so spare height goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SymbolLabel::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    m_icon->update();
}

QString SymbolLabel::text() const
{
    return m_text->text();
}

void SymbolLabel::setText(const QString& text)
{
    m_text->setText(text);
}

} // namespace scrivla
