/*
 * Stores the flag before emitting, so slots reading it see the new value.
 */
#include "OnboardingAnimationState.h"

#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

void OnboardingAnimationState::setAnimating(bool animating)
{
    assertMainThread();
    m_isAnimating = animating;
    Q_EMIT changed();
}

} // namespace scrivla
