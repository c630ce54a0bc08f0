/*
 * Settles which finished draft gets selected and whether it may be inserted without a further
 * step. The verification reports arrive in draft order; completion picks an index from them and
 * weighs the chosen report against the trigger and the direct-insertion setting.
 * SuggestionSelection then covers moving between at most two drafts.
 */
#include "ScrivlaCore/Policy/ReplyDeliveryPolicy.h"
#include "ScrivlaCore/Model/SuggestionSelection.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReplyVerificationReport::State;
using Trigger = ReplyDeliveryPolicy::Trigger;
using Reports = QList<std::optional<ReplyVerificationReport>>;

ReplyVerificationReport report(State state)
{
    // An untouched report serves as the ready one. The other two states are reached through the
    // fields that cause them, limited coverage or an unverifiable claim, and not by setting a
    // state.
    ReplyVerificationReport result;
    if (state == State::needsReview)
        result.coverageLimited = true;
    if (state == State::missingInformation)
        result.claims = {{0, u"It shipped."_s, u"Completed business action"_s,
                          ReplyVerificationReport::Verdict::unverifiable, {}, {}, false}};
    return result;
}

constexpr std::nullopt_t none = std::nullopt;

} // namespace

TEST(ReplyDeliveryPolicy, CompletionSelectsAndDecides)
{
    const auto ready = report(State::ready);
    const auto review = report(State::needsReview);
    const auto missing = report(State::missingInformation);
    struct Case {
        const char* name;
        Reports reports;
        bool direct;
        Trigger trigger;
        ReplyDeliveryPolicy::Completion expected;
    };
    // The index goes to the first ready report, else the first present one, else 0; only an empty
    // list gives no index. Insertion needs the setting on, a trigger other than preview and a
    // report. A report that is not ready passes for user and shortcut but not for background.
    const Case cases[] = {
        {"no reports", {}, true, Trigger::user, {none, false}},
        {"first ready wins over earlier review", {review, ready}, true, Trigger::background, {1, true}},
        {"first ready of two", {ready, ready}, true, Trigger::background, {0, true}},
        {"missing information, user", {missing, missing}, true, Trigger::user, {0, true}},
        {"missing information, shortcut", {missing, missing}, true, Trigger::shortcut, {0, true}},
        {"missing information, background", {missing, missing}, true, Trigger::background, {0, false}},
        {"first present report when none is ready", {none, review}, true, Trigger::user, {1, true}},
        {"unverified, user", {none, none}, true, Trigger::user, {0, false}},
        {"unverified, background", {none, none}, true, Trigger::background, {0, false}},
        {"absent then ready", {none, ready}, true, Trigger::background, {1, true}},
        {"preview never inserts", {ready}, true, Trigger::preview, {0, false}},
        {"direct insertion off", {ready, ready}, false, Trigger::user, {0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyDeliveryPolicy::completion(c.reports, c.direct, c.trigger), c.expected) << c.name;
}

TEST(ReplyDeliveryPolicy, DirectInsertionNeedsAReportAndReadinessUnlessRequested)
{
    // A request can override a poor report but not an absent one.
    EXPECT_FALSE(ReplyDeliveryPolicy::allowsDirectInsertion(none, true));
    EXPECT_TRUE(ReplyDeliveryPolicy::allowsDirectInsertion(report(State::needsReview), true));
    EXPECT_FALSE(ReplyDeliveryPolicy::allowsDirectInsertion(report(State::needsReview), false));
    EXPECT_FALSE(ReplyDeliveryPolicy::allowsDirectInsertion(report(State::missingInformation), false));
    EXPECT_TRUE(ReplyDeliveryPolicy::allowsDirectInsertion(report(State::ready), false));
}

TEST(SuggestionSelection, CountIsClampedAndMovesStayInside)
{
    // The count is held between 0 and 2.
    EXPECT_EQ(SuggestionSelection(5).count(), 2);
    EXPECT_EQ(SuggestionSelection(-1).count(), 0);
    EXPECT_EQ(SuggestionSelection(1).count(), 1);

    SuggestionSelection two(2);
    two.move(1);
    EXPECT_EQ(two.index(), 1);
    two.move(1);
    EXPECT_EQ(two.index(), 1);
    two.move(-3);
    EXPECT_EQ(two.index(), 0);

    // With no drafts the index still reads 0, so a caller must check count() before using it.
    SuggestionSelection empty(0);
    empty.move(1);
    EXPECT_EQ(empty.index(), 0);
    SuggestionSelection one(1);
    one.move(1);
    EXPECT_EQ(one.index(), 0);
}
