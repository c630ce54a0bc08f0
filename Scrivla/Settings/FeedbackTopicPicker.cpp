/*
 * Draws the topic row and moves its highlight. A click only reports the topic through the
 * callback; the owner has to answer with setTopic() for the selection to change. setTopic() marks
 * the chips and then either places the highlight at once or starts the slide, whose values run
 * through springEasing() and arrive in placeHighlight(). Topic values double as indexes into the
 * chip array and as positions in the row, so the enum must count 0, 1, 2 in the order allCases
 * gives.
 */
#include "FeedbackTopicPicker.h"

#include "Scrivla/UI/AccessibleRole.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Seconds for one full swing if the spring had no damping; it sets the angular speed, 2π ÷ 0.22 ≈
// 28.6 per second.
constexpr qreal response = 0.22;
// Must stay below 1: spring() takes the root of 1 − damping² and divides by a multiple of it. At
// 0.85 the highlight overshoots by about 0.6 % of its way before settling.
constexpr qreal damping = 0.85;

QString symbol(FeedbackTopic topic)
{
    switch (topic) {
    case FeedbackTopic::feedback:
        return u"sparkles"_s;
    case FeedbackTopic::problem:
        return u"ladybug"_s;
    case FeedbackTopic::contact:
        return u"bubble.left"_s;
    }
    return {};
}

const QColor& chosenInk()
{
    static const QColor ink = QColor::fromRgbF(0.16f, 0.10f, 0.08f);
    return ink;
}

// Turns the animation's progress into seconds for the spring: 0.5 becomes 0.225 s of the 450 ms.
// The spring merely approaches 1, so the end is returned as exactly 1 and the highlight lands on
// its target.
qreal springEasing(qreal progress)
{
    if (progress >= 1)
        return 1;
    return FeedbackTopicPicker::spring(progress * FeedbackTopicPicker::slideMilliseconds / 1000.0);
}

// One chip: the symbol and the title on one line, shrinking to 85 % before
// it is cut; dark on the highlight, white at 65 % elsewhere.
class TopicChip final : public QAbstractButton {
public:
    TopicChip(FeedbackTopic topic) : m_topic(topic)
    {
        setText(title(topic));
        setAccessibleName(title(topic));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(AppTypography::compactBodyMedium());
    }

    // A plain field: whoever changes it must also call update(), as setTopic() does, or the old
    // ink stays on screen.
    bool chosen = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = chosen ? chosenInk() : VelmTheme::white(0.65);
        QFont font = this->font();
        const int symbolSide = 13;
        const int gap = 5;
        // The 16 leaves at least 8 pixels free on each side of the centred content. In a chip 118
        // wide the text gets 118 − 16 − 13 − 5 = 84.
        const int room = width() - 16 - symbolSide - gap;
        int textWidth = QFontMetrics(font).horizontalAdvance(text());
        if (textWidth > room) {
            // With room for 84, a text 90 wide is scaled by 0.93 and about fits; one 120 wide
            // would need 0.7, stops at 0.85 and is elided below.
            const qreal scale = std::max(0.85, qreal(room) / textWidth);
            setFontSize(font, font.pointSizeF() * scale);
            // Measured again because the centring below needs the width at the reduced size.
            textWidth = QFontMetrics(font).horizontalAdvance(text());
        }
        const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, room);
        const int contentWidth = symbolSide + gap + std::min(textWidth, room);
        const qreal left = (width() - contentWidth) / 2.0;
        SymbolImage::paint(painter, QRectF(left, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                           symbol(m_topic), ink);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + symbolSide + gap, 0, room, height()), Qt::AlignLeading | Qt::AlignVCenter,
                         shown);
    }

private:
    FeedbackTopic m_topic;
};

// The one warm capsule behind the chosen chip.
class Highlight final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::coral());
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

// Step response of an underdamped spring. At 0 s the bracket is 1 and the result 0; the sine
// term's factor decay ÷ damped makes the starting speed zero, so the slide sets off softly.
qreal FeedbackTopicPicker::spring(qreal seconds)
{
    const qreal omega = 2 * std::numbers::pi / response;
    const qreal decay = damping * omega;
    const qreal damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

FeedbackTopicPicker::FeedbackTopicPicker(std::function<void(FeedbackTopic)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(u"Message type"_s);
    setAccessibleRole(this, QAccessible::Grouping);
    m_highlight = new Highlight(this);
    std::size_t index = 0;
    // The array has three places and the index is not checked, so allCases must give exactly three
    // topics.
    for (const FeedbackTopic topic : allCases<FeedbackTopic>()) {
        auto* chip = new TopicChip(topic);
        chip->setParent(this);
        connect(chip, &QAbstractButton::clicked, this, [this, topic] { m_choose(topic); });
        m_chips[index++] = chip;
    }
    QEasingCurve easing;
    // A custom easing takes a plain function pointer, which cannot carry state; the spring's
    // parameters are therefore constants of this file.
    easing.setCustomType(springEasing);
    m_slide.setEasingCurve(easing);
    m_slide.setDuration(slideMilliseconds);
    connect(&m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { placeHighlight(value.toReal()); });
    // Comes last because setTopic() uses the chips and the highlight. The widget has no final
    // width yet; resizeEvent() puts everything in its proper place.
    setTopic(FeedbackTopic::feedback, false);
}

// Rounds the two edges and not the width, so neighbouring chips share an edge without gap or
// overlap. At width 250 a chip is 81.33 wide and the edges fall on 3, 84, 166 and 247, giving
// widths 81, 82 and 81.
QRect FeedbackTopicPicker::chipRect(FeedbackTopic topic) const
{
    const qreal chipWidth = (width() - 2.0 * inset) / 3.0;
    const auto index = static_cast<int>(topic);
    const int left = qRound(inset + index * chipWidth);
    const int right = qRound(inset + (index + 1) * chipWidth);
    return QRect(left, inset, right - left, height - 2 * inset);
}

void FeedbackTopicPicker::setTopic(FeedbackTopic topic, bool animated)
{
    // Stored before the highlight moves, since placeHighlight() takes width and height from the
    // chip of m_topic.
    m_topic = topic;
    for (std::size_t index = 0; index < m_chips.size(); ++index) {
        auto* chip = static_cast<TopicChip*>(m_chips[index]);
        chip->chosen = index == static_cast<std::size_t>(topic);
        setAccessibleSelected(chip, chip->chosen);
        chip->update();
    }
    const qreal target = chipRect(topic).left();
    m_slide.stop();
    const bool reduceMotion = VelmDisplay::settings(this).reduceMotion;
    if (!animated || reduceMotion || !isVisible()) {
        placeHighlight(target);
        return;
    }
    // Starts from where the highlight is now, so a choice made during a slide continues from there
    // without a jump. Both ends are qreal because QVariantAnimation interpolates between values of
    // one type.
    m_slide.setStartValue(qreal(m_highlight->x()));
    m_slide.setEndValue(target);
    m_slide.start();
}

void FeedbackTopicPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel outline lies wholly inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(QPen(VelmTheme::white(0.08), 1));
    painter.setBrush(QColor(0, 0, 0, qRound(0.25 * 255)));
    painter.drawRoundedRect(track, radius, radius);
}

void FeedbackTopicPicker::resizeEvent(QResizeEvent*)
{
    placeChips();
    // A running slide aims at a position computed for the old width, so it is dropped and the
    // highlight set directly.
    m_slide.stop();
    placeHighlight(chipRect(m_topic).left());
}

void FeedbackTopicPicker::placeChips()
{
    for (const FeedbackTopic topic : allCases<FeedbackTopic>())
        m_chips[static_cast<std::size_t>(topic)]->setGeometry(chipRect(topic));
}

void FeedbackTopicPicker::placeHighlight(qreal x)
{
    const QRect chosen = chipRect(m_topic);
    m_highlight->setGeometry(qRound(x), chosen.top(), chosen.width(), chosen.height());
    // Keeps the highlight beneath the chips, whose symbols and titles are painted over it.
    m_highlight->lower();
}

} // namespace scrivla
