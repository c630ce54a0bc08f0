/*
 * Boils the saved learning state and the store's momentary activity flags down to one status, then
 * maps that status to fixed wording. The setup step, the overall readiness and the account row
 * each decide separately, by a first-match chain in which the order of the tests carries the
 * meaning. Where examples are counted, inWindow judges them against the caller's `now`, so the
 * results are snapshots and have to be built again as time passes.
 */
#include "LearningStatus.h"

#include "Platform/Keychain/Keychain.h"

#include <QStringList>

#include <algorithm>
#include <ranges>

namespace scrivla {

namespace {

// Observations in the checkpoint's window at `now`.
qint64 inWindow(const LearningCheckpoint& checkpoint, const QDateTime& now)
{
    const WindowPeriod period(checkpoint.window, now);
    return qint64(std::ranges::count_if(checkpoint.observations, [&](const StyleObservation& observation) {
        return period.contains(observation.date);
    }));
}

} // namespace

// Tallies the enabled plans and the ready scans first, since the chain at the end compares the two
// counts. The activity flags outrank the counts, so while something is running the tallies are
// filled in but do not decide the status.
StyleLearningSetup::StyleLearningSetup(const AccountLearningState& state, const std::set<QString>& unavailableAccountIDs,
                                       LearningActivity activity, const QDateTime& now)
{
    for (const AccountLearningPlan& plan : state.plans) {
        // A deselected account counts neither as selected nor as blocked, so its missing folder
        // cannot hold up setup.
        if (!plan.enabled)
            continue;
        ++selectedCount;
        if (!plan.folder || unavailableAccountIDs.contains(plan.id))
            blockedAccounts.push_back(plan);
    }
    for (const LearningCheckpoint& ready : state.readyScans(now)) {
        ++readyCount;
        learnedExamples += inWindow(ready, now);
    }
    // noSelection has to be tested before the equality below, because with nothing selected 0 == 0
    // could pass as ready. Ready in turn comes before the folder tests: with 2 selected and 2
    // ready, a blocked account no longer matters, while with 3 selected, 2 ready and 1 blocked the
    // status is chooseFolders.
    if (activity.scanning)
        status = Status::learning;
    else if (activity.loading)
        status = Status::loading;
    else if (activity.connecting)
        status = Status::connecting;
    else if (activity.locked)
        status = activity.noSecretStore ? Status::noSecretStore : Status::locked;
    else if (selectedCount == 0)
        status = Status::noSelection;
    else if (readyCount == selectedCount)
        status = Status::ready;
    else if (blockedAccounts.empty())
        status = Status::canLearn;
    else
        status = Status::chooseFolders;
}

// canLearn passes here although needsLearning is also true for it: continuing is what starts the
// sample.
bool StyleLearningSetup::canContinue() const
{
    return status == Status::learning || status == Status::ready || status == Status::canLearn;
}

bool StyleLearningSetup::needsLearning() const
{
    return status != Status::learning && status != Status::ready;
}

QString StyleLearningSetup::message() const
{
    switch (status) {
    case Status::loading: return QStringLiteral("Saving or unlocking your writing settings…");
    case Status::connecting: return QStringLiteral("Checking your Mail accounts and Sent folders…");
    case Status::locked: return QStringLiteral("Unlock your local writing profile to continue, or set up later.");
    case Status::noSecretStore: return platform::noSecretStoreMessage();
    case Status::learning:
        return QStringLiteral("Learning continues in the background while you explore the tour.");
    case Status::noSelection: return QStringLiteral("Select at least one account, or choose Set up later.");
    case Status::chooseFolders: {
        QStringList names;
        // At most two names are spelled out and the rest are only counted. With five blocked
        // accounts the text reads "A, B and 3 more".
        for (const AccountLearningPlan& plan : blockedAccounts | std::views::take(2))
            names.push_back(plan.name);
        QString accounts = names.join(QStringLiteral(", "));
        // Below three there is no rest to count, and the unsigned subtraction would wrap for fewer
        // than two.
        if (blockedAccounts.size() >= 3)
            accounts += QStringLiteral(" and ") + QString::number(blockedAccounts.size() - 2) + QStringLiteral(" more");
        const QString plural = blockedAccounts.size() == 1 ? QString() : QStringLiteral("s");
        return QStringLiteral("Choose an available Sent folder for ") + accounts
            + QStringLiteral(", or deselect the account") + plural + QStringLiteral(" to continue.");
    }
    case Status::ready: return QStringLiteral("Your selected styles are saved. No new scan is needed.");
    case Status::canLearn: return QStringLiteral("Learn & continue starts a small local sample, then opens the tour.");
    }
    return {};
}

namespace WritingStyleReadinessRules {

// Tests loading before scanning, the reverse of the setup chain: with both flags set this answers
// checking where StyleLearningSetup says learning. The connecting and locked flags have no
// influence here.
WritingStyleReadiness evaluate(const LearningActivity& activity, bool personalization,
                               const std::set<QString>& readyAccounts)
{
    if (activity.loading)
        return WritingStyleReadiness::checking;
    if (activity.scanning)
        return WritingStyleReadiness::learning;
    if (!personalization)
        return WritingStyleReadiness::disabled;
    return readyAccounts.empty() ? WritingStyleReadiness::needsExamples : WritingStyleReadiness::ready;
}

QString title(WritingStyleReadiness readiness)
{
    switch (readiness) {
    case WritingStyleReadiness::checking: return QStringLiteral("Checking your writing style");
    case WritingStyleReadiness::learning: return QStringLiteral("Learning your writing style");
    case WritingStyleReadiness::needsExamples: return QStringLiteral("First, let’s learn your writing style");
    case WritingStyleReadiness::disabled: return QStringLiteral("Your writing style is switched off");
    case WritingStyleReadiness::ready: return QStringLiteral("Your writing style is ready");
    }
    return {};
}

QString explanation(WritingStyleReadiness readiness)
{
    switch (readiness) {
    case WritingStyleReadiness::checking:
        return QStringLiteral("Scrivla is checking your saved profile. You can draft with the current conversation and "
                              "your instructions.");
    case WritingStyleReadiness::learning:
        return QStringLiteral("Scrivla is learning how you write from your selected sent emails. Basic drafting "
                              "remains available while a profile is being learned.");
    case WritingStyleReadiness::needsExamples:
        return QStringLiteral("Choose a Sent folder to learn your style. Basic replies are available now using the "
                              "current conversation and your instructions.");
    case WritingStyleReadiness::disabled:
        return QStringLiteral("Replies use the current conversation and your instructions. Turn on personalization "
                              "when you want to use your learned habits.");
    case WritingStyleReadiness::ready:
        return QStringLiteral("Your learned style is ready to shape replies. Choose a learned account when drafting.");
    }
    return {};
}

std::optional<QString> generationProblem(const QString&, bool, const std::set<QString>&)
{
    return std::nullopt;
}

} // namespace WritingStyleReadinessRules

// The two checkpoints are only read here, not kept, and either may be null: a missing scan or
// profile counts as zero examples, and a missing scan as unfinished.
AccountLearningSummary::AccountLearningSummary(const LearningCheckpoint* scan, const LearningCheckpoint* profile,
                                               Conditions conditions, const QDateTime& now)
    : sampledExamples(scan ? inWindow(*scan, now) : 0),
      learnedExamples(profile ? inWindow(*profile, now) : 0),
      sampleFinished(scan && scan->completedAt),
      folderUnavailable(conditions.folderUnavailable),
      sampling(conditions.sampling)
{
}

// Takes the first state that applies. `learned` looks at the retained profile alone, so a refresh
// or a lost folder still reports the saved style as ready, however small the current scan is.
QString AccountLearningSummary::title() const
{
    const bool learned = learnedExamples >= AccountLearningState::readyObservations;
    if (folderUnavailable)
        return learned ? QStringLiteral("Sent folder unavailable · saved style ready")
                       : QStringLiteral("Choose an available Sent folder");
    if (sampling)
        return learned ? QStringLiteral("Refreshing · saved style ready") : QStringLiteral("Learning your style…");
    if (learned)
        return QStringLiteral("Writing style ready");
    if (sampleFinished)
        return QStringLiteral("Sample finished · more examples needed");
    // Reached only when no sample runs and none has finished, so examples in hand mean a scan that
    // stopped partway.
    if (sampledExamples > 0)
        return QStringLiteral("Sample paused · not learned yet");
    return QStringLiteral("Not learned yet");
}

} // namespace scrivla
