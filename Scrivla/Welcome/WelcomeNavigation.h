#pragma once
// What the welcome's bottom bar offers on a step: Back, "Set up later", the
// primary control's title and enabled state, the footnote, and whether the
// learning notice stands in the footnote's place. Computed from the step and
// the learning and permission state of the moment; pure.

#include "ScrivlaCore/Learning/LearningStatus.h"

#include <QString>

#include <optional>

namespace scrivla {

struct WelcomeNavigation {
    static constexpr int stepCount = 7;
    static constexpr int learningStep = 4;
    static constexpr int tourStep = 5;
    static constexpr int lastStep = 6;

    bool showsBack = false;
    bool backEnabled = false;
    // "Set up later" is shown: learning is needed on the learning step and
    // the store is idle.
    bool showsSetUpLater = false;
    // The primary control starts learning ("Learn & continue").
    bool learnsOnPrimary = false;
    QString primaryTitle;
    bool canAdvance = false;
    // The learning notice replaces the footnote.
    bool showsNotice = false;
    // None while the notice is shown.
    std::optional<QString> footnote;

    struct Inputs {
        qint64 storedStep = 0;
        StyleLearningSetup setup;
        bool learningBusy = false;
        bool scanning = false;
        // A permission request waits for its answer.
        bool requesting = false;
    };

    // A stored step outside 0…6 counts as step 0.
    static int step(qint64 stored);
    static WelcomeNavigation make(const Inputs& inputs);
    // The drawn opacity of the primary control.
    qreal primaryOpacity() const { return canAdvance ? 1.0 : 0.4; }
    bool operator==(const WelcomeNavigation&) const = default;
};

namespace WelcomeSteps {
// "WELCOME" … "ALL SET".
QString title(int step);
// "n / 7".
QString counter(int step);
} // namespace WelcomeSteps

} // namespace scrivla
