#pragma once
// The feedback form's topic picker: one capsule row on a dark track with a
// chip per topic sharing its width, and one warm highlight capsule that
// slides to the chosen chip with a damped spring (response 0.22 s, damping
// 0.85), or jumps there under reduce motion. The row is an accessible group
// named "Message type"; the chosen chip carries the selected state.

#include "ScrivlaCore/Feedback/FeedbackMessage.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

namespace scrivla {

class FeedbackTopicPicker final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 34;
    static constexpr int inset = 3;

    // The position, 0 to 1 and a little beyond, of a spring released at 0
    // towards 1 after `seconds`.
    static qreal spring(qreal seconds);
    // How long the slide runs.
    static constexpr int slideMilliseconds = 450;

    explicit FeedbackTopicPicker(std::function<void(FeedbackTopic)> choose, QWidget* parent = nullptr);

    // Shows `topic` as chosen, sliding the highlight unless `animated` is false.
    void setTopic(FeedbackTopic topic, bool animated);
    FeedbackTopic topic() const { return m_topic; }

    const std::array<QAbstractButton*, 3>& chips() const { return m_chips; }
    QWidget* highlight() const { return m_highlight; }
    const QVariantAnimation& slide() const { return m_slide; }
    // The highlight's place over the chip of `topic`.
    QRect chipRect(FeedbackTopic topic) const;

    QSize sizeHint() const override { return {360, height}; }
    QSize minimumSizeHint() const override { return {240, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChips();
    void placeHighlight(qreal x);

    std::function<void(FeedbackTopic)> m_choose;
    FeedbackTopic m_topic = FeedbackTopic::feedback;
    std::array<QAbstractButton*, 3> m_chips{};
    QWidget* m_highlight;
    QVariantAnimation m_slide;
};

} // namespace scrivla
