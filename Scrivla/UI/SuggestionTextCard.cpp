/*
 * Shows one selectable label on a glass card, placed straight in the column or, with a height
 * limit, inside a BoundedScroll. The layout asks that scroll area for its height at a given width,
 * and it answers with the larger of the text's height and roomHeight(), capped at the limit.
 * setText() and setRoomFor() call updateGeometry() on it so that the layout asks again.
 */
#include "SuggestionTextCard.h"

#include "VelmPageHeading.h"
#include "VelmTheme.h"
#include "WrappingScrollBody.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

SuggestionTextCard::BoundedScroll::BoundedScroll(QWidget* body, int limit, const SuggestionTextCard& card)
    : m_limit(limit), m_card(card)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setWidget(body);
    // The card shows through.
    viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
}

int SuggestionTextCard::BoundedScroll::heightForWidth(int width) const
{
    const QMargins frame = contentsMargins();
    const int inner = std::max(0, width - frame.left() - frame.right());
    // With a text 120 high, room for 200 and a limit of 160, the content gets 160. The limit
    // leaves out the frame margins, which are added afterwards.
    const int content = std::max(widget()->heightForWidth(inner), m_card.roomHeight(inner));
    return std::min(content, m_limit) + frame.top() + frame.bottom();
}

QSize SuggestionTextCard::BoundedScroll::sizeHint() const
{
    const int width = QScrollArea::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize SuggestionTextCard::BoundedScroll::minimumSizeHint() const
{
    // Wrapped text has no least height of its own; the layout asks for the
    // height at the width it gives.
    return {QScrollArea::minimumSizeHint().width(), 0};
}

SuggestionTextCard::SuggestionTextCard(int padding, const QFont& font, std::optional<int> textHeightLimit,
                                       QWidget* parent)
    : VelmGlassCard(12, false, parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    const auto makeText = [&font] {
        QLabel* label = makeWrappingLabel(QString(), font, VelmTheme::primaryText());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    m_text = makeText();
    // Without a limit m_scroll and m_measure stay null. setRoomFor() then returns early and m_room
    // stays empty, so roomHeight() does not reach the null m_measure.
    if (!textHeightLimit) {
        m_column->addWidget(m_text);
        return;
    }
    auto* body = new WrappingScrollBody;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_text);
    m_scroll = new BoundedScroll(body, *textHeightLimit, *this);
    m_column->addWidget(m_scroll);
    m_measure = makeText();
    // Owned by the card but in no layout, so it takes up no space.
    m_measure->setParent(this);
    m_measure->hide();
}

QScrollArea* SuggestionTextCard::scrollArea() const { return m_scroll; }

QString SuggestionTextCard::text() const { return m_text->text(); }

void SuggestionTextCard::setRoomFor(const QStringList& texts)
{
    if (!m_scroll || m_room == texts)
        return;
    m_room = texts;
    // The cache is keyed by width alone; left in place, it would hand out the old texts' height.
    m_roomAtWidth.reset();
    m_scroll->updateGeometry();
}

int SuggestionTextCard::roomHeight(int width) const
{
    if (m_room.isEmpty())
        return 0;
    // Remembers just the last width asked for, which spares laying out every text again on
    // repeated layout passes.
    if (m_roomAtWidth && m_roomAtWidth->first == width)
        return m_roomAtWidth->second;
    int tallest = 0;
    for (const QString& text : m_room) {
        m_measure->setText(text);
        tallest = std::max(tallest, m_measure->heightForWidth(width));
    }
    m_measure->clear();
    m_roomAtWidth = std::pair(width, tallest);
    return tallest;
}

void SuggestionTextCard::setText(const QString& text)
{
    // Setting the same text again keeps the reader's scroll position.
    if (m_text->text() == text)
        return;
    m_text->setText(text);
    if (m_scroll) {
        m_scroll->verticalScrollBar()->setValue(0);
        m_scroll->updateGeometry();
    }
}

} // namespace scrivla
