/*
 * Chooses one suggestion from the verification reports, then decides whether that same one may be
 * inserted. The choice ignores the trigger, while the insertion depends on the setting, the
 * trigger and the chosen report.
 */
#include "ReplyDeliveryPolicy.h"

namespace scrivla::ReplyDeliveryPolicy {

namespace {

using State = ReplyVerificationReport::State;

// Prefers the first ready report, then the first report in any state, then index 0. For absent,
// not ready, ready it gives 2; for absent, not ready it gives 1. With all absent, index 0 is
// selected but allowsDirectInsertion() refuses it.
qsizetype selectedIndex(const QList<std::optional<ReplyVerificationReport>>& reports)
{
    for (qsizetype index = 0; index < reports.size(); ++index)
        if (reports[index] && reports[index]->state() == State::ready)
            return index;
    for (qsizetype index = 0; index < reports.size(); ++index)
        if (reports[index])
            return index;
    return 0;
}

} // namespace

Completion completion(const QList<std::optional<ReplyVerificationReport>>& reports, bool directInsertion,
                      Trigger trigger)
{
    if (reports.isEmpty())
        return {std::nullopt, false};
    const qsizetype index = selectedIndex(reports);
    const bool userRequested = trigger == Trigger::user || trigger == Trigger::shortcut;
    // A preview never inserts. A background run can, but only with a ready report.
    const bool insert
        = directInsertion && trigger != Trigger::preview && allowsDirectInsertion(reports[index], userRequested);
    return {index, insert};
}

bool allowsDirectInsertion(const std::optional<ReplyVerificationReport>& report, bool userRequested)
{
    if (!report)
        return false;
    return userRequested || report->state() == State::ready;
}

} // namespace scrivla::ReplyDeliveryPolicy
