/*
 * Derives the whole bottom bar from one snapshot of inputs. The stored step is first brought into
 * range, then the flags are set, then the primary title, which depends on them, and last the
 * footnote, which gives way to the notice. Nothing is remembered between calls, so a caller has to
 * compute the value again after any input changes.
 */
#include "WelcomeNavigation.h"

#include <array>

namespace scrivla {

int WelcomeNavigation::step(qint64 stored)
{
    // The range is tested on the 64-bit value, before it is narrowed. Narrowed first, 4294967299
    // would turn into 3; here it gives 0, as do 7 and -1.
    return stored >= 0 && stored < stepCount ? int(stored) : 0;
}

WelcomeNavigation WelcomeNavigation::make(const Inputs& inputs)
{
    const int current = step(inputs.storedStep);
    const bool onLearning = current == learningStep;
    const bool needsLearning = inputs.setup.needsLearning();
    WelcomeNavigation result;
    result.showsBack = current > 0;
    result.backEnabled = result.showsBack && !inputs.requesting && !(onLearning && inputs.learningBusy);
    result.learnsOnPrimary = onLearning && needsLearning;
    result.showsSetUpLater = result.learnsOnPrimary && !inputs.learningBusy;
    // Tested first, so needed learning wins over a running scan: on step 4 the title is "Learn &
    // continue" even while scanning, and "Tour while it learns" appears only once learning is no
    // longer needed.
    if (result.learnsOnPrimary)
        result.primaryTitle = QStringLiteral("Learn & continue");
    else if (current == 0)
        result.primaryTitle = QStringLiteral("Let’s go");
    else if (current == lastStep)
        result.primaryTitle = QStringLiteral("Open Scrivla");
    else if (onLearning && inputs.scanning)
        result.primaryTitle = QStringLiteral("Tour while it learns");
    else
        result.primaryTitle = QStringLiteral("Continue");
    // The learning setup holds the person back only on its own step; elsewhere a waiting
    // permission request is the sole obstacle.
    result.canAdvance = !inputs.requesting && (!onLearning || inputs.setup.canContinue());
    result.showsNotice = onLearning && !inputs.setup.canContinue();

    // Leaves the footnote unset, as the notice takes its place.
    if (result.showsNotice)
        return result;
    switch (current) {
    case 3:
        result.footnote = QStringLiteral("You can manage access later in Privacy & Permissions.");
        break;
    case learningStep:
        result.footnote = inputs.setup.message();
        break;
    case tourStep:
        result.footnote = inputs.scanning
            ? QStringLiteral("The demo uses fictional text; your selected local scan continues in the background.")
            : QStringLiteral("An interactive sample. This demo doesn’t read Mail or call AI.");
        break;
    case lastStep:
        result.footnote = QStringLiteral("Your defaults are saved on this computer. You can connect Mail when needed.");
        break;
    default:
        result.footnote = QStringLiteral("You can revisit these choices in Settings.");
        break;
    }
    return result;
}

namespace WelcomeSteps {

QString title(int step)
{
    static const std::array<QString, WelcomeNavigation::stepCount> titles{
        QStringLiteral("WELCOME"),          QStringLiteral("YOUR VOICE"),   QStringLiteral("YOUR HISTORY"),
        QStringLiteral("PERMISSIONS"),      QStringLiteral("LEARN YOUR STYLE"), QStringLiteral("A QUICK TOUR"),
        QStringLiteral("ALL SET")};
    // Passing through step() keeps the index inside the array: 7 gives "WELCOME".
    return titles[std::size_t(WelcomeNavigation::step(step))];
}

QString counter(int step)
{
    // Counts from one, after the range check: step 6 reads "7 / 7", step 9 reads "1 / 7".
    return QStringLiteral("%1 / %2").arg(WelcomeNavigation::step(step) + 1).arg(WelcomeNavigation::stepCount);
}

} // namespace WelcomeSteps

} // namespace scrivla
