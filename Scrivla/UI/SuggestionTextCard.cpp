#include "SuggestionTextCard.h"

#include "VelmPageHeading.h"
#include "VelmTheme.h"
#include "WrappingScrollBody.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

SuggestionTextCard::BoundedScroll::BoundedScroll(QWidget* body, int limit) : m_limit(limit)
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
    return std::min(widget()->heightForWidth(inner), m_limit) + frame.top() + frame.bottom();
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
    m_text = makeWrappingLabel(QString(), font, VelmTheme::primaryText());
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!textHeightLimit) {
        m_column->addWidget(m_text);
        return;
    }
    auto* body = new WrappingScrollBody;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_text);
    m_scroll = new BoundedScroll(body, *textHeightLimit);
    m_column->addWidget(m_scroll);
}

QString SuggestionTextCard::text() const { return m_text->text(); }

void SuggestionTextCard::setText(const QString& text)
{
    if (m_text->text() == text)
        return;
    m_text->setText(text);
    if (m_scroll) {
        m_scroll->verticalScrollBar()->setValue(0);
        m_scroll->updateGeometry();
    }
}

} // namespace scrivla
