/*
 * Lays out a consent card once, in the constructor: title, explanation and caption stacked above a
 * left-aligned row of buttons. A click runs the callback given for that button and nothing else,
 * so the card looks the same afterwards. One accent colour feeds the title, the fill and the
 * border, and the card paints its rounded background itself.
 */
#include "TovinEngineView.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

constexpr qreal cornerRadius = 12;

} // namespace

// `proceed` and `cancel` must hold a callable, because the click handlers call them without a
// test; only `inspect` may be empty.
PrivateResearchConsentView::PrivateResearchConsentView(std::function<void()> proceed, std::function<void()> cancel,
                                                       std::function<void()> inspect, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    m_title = new SymbolLabel(u"globe"_s, u"Tovin Engine connects to online AI"_s,
                              AppTypography::systemFont(12, QFont::Medium), accent(), false);
    column->addWidget(m_title, 0, Qt::AlignLeft);

    const QFont small = AppTypography::systemFont(10);
    m_explanation = makeWrappingLabel(
        u"This request sends the email and conversation, your instructions, selected Library and capture excerpts, "
        u"and enabled writing style/examples through Scrivla to OpenAI. The research question is also used for web "
        u"search."_s,
        small, VelmTheme::white(0.68));
    column->addWidget(m_explanation);
    m_caption = makePlainLabel(u"Internet required"_s, small, VelmTheme::white(0.68));
    column->addWidget(m_caption);

    // The row has no parent yet; adding it to the column below makes its buttons children of the
    // card, which then owns them.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_continue = new VelmButton(u"Continue online"_s, VelmButton::Style::primary);
    VelmControlSize::set(m_continue, ControlSize::small);
    connect(m_continue, &QAbstractButton::clicked, this, [proceed = std::move(proceed)] { proceed(); });
    row->addWidget(m_continue, 0, Qt::AlignVCenter);
    m_cancel = new PlainSymbolButton(QString(), u"Cancel"_s, small, VelmTheme::primaryText());
    connect(m_cancel, &QAbstractButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    // Tested before the move into the click handler; when it is empty, m_inspect keeps its null
    // default.
    if (inspect) {
        m_inspect = new PlainSymbolButton(QString(), u"View context"_s, small, VelmTheme::primaryText());
        connect(m_inspect, &QAbstractButton::clicked, this, [inspect = std::move(inspect)] { inspect(); });
        row->addWidget(m_inspect, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the buttons keep their own size at the left edge.
    row->addStretch(1);
    column->addLayout(row);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QColor PrivateResearchConsentView::accent()
{
    return VelmTheme::coral();
}

QColor PrivateResearchConsentView::fill()
{
    return VelmTheme::withOpacity(accent(), 0.055);
}

QColor PrivateResearchConsentView::border()
{
    return VelmTheme::withOpacity(accent(), 0.2);
}

// Drawn before the child widgets, so labels and buttons lie on top of the translucent fill.
void PrivateResearchConsentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlassSurface(painter, QRectF(rect()), cornerRadius, {fill(), border()});
}

} // namespace scrivla
