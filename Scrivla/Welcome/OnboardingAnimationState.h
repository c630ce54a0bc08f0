#pragma once
// Whether the welcome's line waves may move: one published flag that only
// the welcome window writes. Every write emits `changed()`, also an
// unchanged value. Main thread only.

#include <QObject>

namespace scrivla {

class OnboardingAnimationState final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isAnimating() const { return m_isAnimating; }
    void setAnimating(bool animating);

Q_SIGNALS:
    void changed();

private:
    bool m_isAnimating = false;
};

} // namespace scrivla
