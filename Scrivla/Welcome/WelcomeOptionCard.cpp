/*
 * Draws and measures one selectable card and arranges several in a two-column grid. The height
 * calculation and the painting share the same fonts, gaps and detailLines(), so the text fits the
 * height that was asked for; a change to one has to be made in the other. The selected flag
 * decides fill, border and symbol. It is set from outside through setSelected(), and a click by
 * itself leaves it alone.
 */
#include "WelcomeOptionCard.h"

#include "WelcomeLook.h"

#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/LabelText.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace scrivla {

namespace {

constexpr qreal symbolSide = 14;
constexpr int titleGap = 7;

const QFont& titleFont()
{
    static const QFont font = WelcomeLook::font(12, QFont::DemiBold);
    return font;
}

const QFont& detailFont()
{
    static const QFont font = WelcomeLook::font(11);
    return font;
}

} // namespace

WelcomeOptionCard::WelcomeOptionCard(QString title, QString detail, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_detail(std::move(detail))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The base class's text is not what is drawn: paintEvent draws `m_title` itself.
    setText(literalLabel(m_title));
    updateAccessibility();
}

// Returns a layout without a parent, which the caller has to install. Cards fill row by row: index
// 4 goes to row 2, column 0, and with an odd count the last right-hand cell stays empty.
QGridLayout* WelcomeOptionCard::grid(const QList<WelcomeOptionCard*>& cards)
{
    auto* layout = new QGridLayout;
    // The same gap between the columns wherever the grid stands: a grid
    // nested in a column would take that column's spacing.
    layout->setHorizontalSpacing(columnGap);
    layout->setVerticalSpacing(10);
    for (int i = 0; i < cards.size(); ++i)
        layout->addWidget(cards[i], i / 2, i % 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return layout;
}

void WelcomeOptionCard::setDetail(QString detail)
{
    // Needed by callers that set the detail while painting, as the history grid does; without this
    // return each paint would request the next one.
    if (detail == m_detail)
        return;
    m_detail = std::move(detail);
    updateAccessibility();
    // The height depends on how the detail wraps, so the surrounding layout has to ask for it
    // again.
    updateGeometry();
    update();
}

void WelcomeOptionCard::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleSelected(this, selected);
    update();
}

void WelcomeOptionCard::updateAccessibility()
{
    setAccessibleName(m_title + QStringLiteral(". ") + m_detail);
}

// Breaks the detail with the text layout and stops at the second line. The result is computed at
// each call, for measuring as well as painting.
QStringList WelcomeOptionCard::detailLines(int width) const
{
    // At least 1, so that a card narrower than its margins still gives the layout a positive
    // width. A width of 200 leaves 200 - 26 = 174.
    const qreal available = std::max(1, width - 2 * margin);
    QStringList lines;
    QTextLayout layout(m_detail, detailFont());
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the next line is created, because it decides where that
        // line starts.
        line.setLineWidth(available);
        if (lines.size() == 1) {
            // The second line takes the rest, cut at its end.
            const QString rest = m_detail.mid(line.textStart()).trimmed();
            // Text that fits comes back unchanged; only longer text gets the ellipsis.
            lines.append(QFontMetricsF(detailFont()).elidedText(rest, Qt::ElideRight, available));
            break;
        }
        lines.append(m_detail.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QColor WelcomeOptionCard::fill() const
{
    return m_selected ? VelmTheme::withOpacity(WelcomeLook::cream(), 0.09) : VelmTheme::white(0.035);
}

QColor WelcomeOptionCard::border() const
{
    return m_selected ? VelmTheme::withOpacity(WelcomeLook::cream(), 0.7) : VelmTheme::white(0.09);
}

QString WelcomeOptionCard::symbol() const
{
    return m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

// Rounds the content up and adds both margins, with the minimum as floor. Content of 40.2 gives 41
// + 26 = 67 and so 74; content of 52.5 gives 53 + 26 = 79.
int WelcomeOptionCard::heightForWidth(int width) const
{
    const qreal lines = qreal(detailLines(width).size());
    const qreal content = QFontMetricsF(titleFont()).height() + titleGap + lines * QFontMetricsF(detailFont()).height();
    return std::max(minimumHeight, int(std::ceil(content)) + 2 * margin);
}

QSize WelcomeOptionCard::sizeHint() const
{
    return {200, heightForWidth(200)};
}

// The tiny width lets the columns shrink below their hint; the title is then cut with an ellipsis.
QSize WelcomeOptionCard::minimumSizeHint() const
{
    return {10, minimumHeight};
}

// Uses the same rounded shape as the painting, so a press in a corner outside the curve does not
// count as a click.
bool WelcomeOptionCard::hitButton(const QPoint& position) const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    return card.contains(position);
}

void WelcomeOptionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath card;
    card.addRoundedRect(bounds, radius, radius);
    painter.fillPath(card, fill());
    QPainterPath edge;
    // Half a unit inside the edge, so that the one-unit stroke is not clipped.
    edge.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(border(), 1));
    painter.drawPath(edge);

    const QFontMetricsF titleMetrics(titleFont());
    const qreal titleHeight = titleMetrics.height();
    // Leaves room for the symbol and a gap of 2: a card 200 wide gives the title 200 - 26 - 14 - 2
    // = 158.
    const qreal textWidth = width() - 2 * margin - symbolSide - 2;
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(margin, margin, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    const QColor tint = m_selected ? WelcomeLook::cream() : VelmTheme::white(0.22);
    SymbolImage::paint(painter,
                       QRectF(width() - margin - symbolSide, margin + (titleHeight - symbolSide) / 2, symbolSide,
                              symbolSide),
                       symbol(), tint);

    painter.setFont(detailFont());
    painter.setPen(VelmTheme::white(0.55));
    const qreal lineHeight = QFontMetricsF(detailFont()).height();
    // Starts below the title by the same gap that heightForWidth counts.
    qreal y = margin + titleHeight + titleGap;
    for (const QString& line : detailLines(width())) {
        painter.drawText(QRectF(margin, y, width() - 2 * margin, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace scrivla
