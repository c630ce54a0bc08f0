/*
 * Decides when one of two reply drafts may be shown alone and when the user has to choose. Picks
 * of either variant go into a ReplyChoicePreference, whose counts fade with age and name a
 * preferred variant once they are clear enough. ReplyChoiceAssessment sorts a message into a
 * topic, a category and a review level, then combines that level with the preference to select and
 * order the drafts. The current time is passed in from one fixed moment, so decay gives the same
 * numbers on every run.
 */
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Policy/ReplyChoiceAssessment.h"
#include "ScrivlaCore/Model/ReplyChoicePreference.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Review = ReplyChoiceAssessment::Review;

const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A negative argument gives a date in the future; the decay table uses -10 for that.
QDateTime daysAgo(int days)
{
    return now.addDays(-days);
}

QList<QUuid> newEvents(int count)
{
    QList<QUuid> events;
    for (int i = 0; i < count; ++i)
        events.append(QUuid::createUuid());
    return events;
}

ReplyChoicePreference picks(qint64 natural, qint64 alternative, QDateTime updatedAt = now)
{
    // The event list starts empty, so an event id is new to the preference unless a test adds it
    // first.
    return {natural, alternative, std::move(updatedAt), {}};
}

ReplyChoiceAssessment assess(const QString& message, const QString& directions = {}, bool conflicting = false,
                             qint64 sourceCount = 0)
{
    return ReplyChoiceAssessment::assess(message, directions, false, conflicting, sourceCount);
}

const DraftSuggestion natural{DraftSuggestion::naturalLabel, u"Sure, Friday works."_s};
const DraftSuggestion alternative{DraftSuggestion::alternativeLabel, u"Thanks, Friday works well for me."_s};

} // namespace

TEST(ReplyChoicePreference, PreferredNeedsThreeRecentPicksAndAClearMajority)
{
    struct Case {
        qint64 natural;
        qint64 alternative;
        std::optional<ReplyVariant> expected;
    };
    // Two conditions must hold together. 2/0 is unanimous but has too few picks; 3/1 and 2/6 have
    // enough picks but a share of only 75 percent, while 7/1 reaches 87.5 percent and passes.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {2, 0, std::nullopt},
        {3, 0, ReplyVariant::natural},
        {3, 1, std::nullopt},
        {0, 3, ReplyVariant::alternative},
        {1, 7, ReplyVariant::alternative},
        {2, 6, std::nullopt},
        {7, 1, ReplyVariant::natural},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picks(c.natural, c.alternative).preferred(now), c.expected) << c.natural << "/" << c.alternative;
}

TEST(ReplyChoicePreference, CountsHalveEverySixtyDays)
{
    // Four picks fade to two and miss the minimum of three, while six fade to exactly three and
    // meet it. The decay is therefore applied before the minimum is checked.
    EXPECT_EQ(picks(4, 0, daysAgo(60)).preferred(now), std::nullopt);
    EXPECT_EQ(picks(6, 0, daysAgo(60)).preferred(now), ReplyVariant::natural);

    struct Case {
        qint64 natural;
        int days;
        qint64 decayed;
    };
    // Decayed values show through a pick of the other variant.
    const Case cases[] = {{4, 60, 2}, {4, 120, 1}, {3, 60, 2}, {1, 60, 1}, {1, 120, 0}, {4, -10, 4}, {4, 0, 4}};
    // Fractions round to the nearest whole, halves upwards: 3 becomes 1.5 and then 2, 1 becomes
    // 0.5 and then 1, but after two half-lives 1 is 0.25 and vanishes. A date ten days ahead
    // leaves 4 unchanged instead of letting it grow.
    for (const Case& c : cases) {
        ReplyChoicePreference preference = picks(c.natural, 0, daysAgo(c.days));
        ASSERT_TRUE(preference.observe(ReplyVariant::alternative, QUuid::createUuid(), now));
        // The event list is copied from the result because its identifier is random, so this line
        // checks the counts and the date. The date becomes now even in the row where it lay in the
        // future.
        EXPECT_EQ(preference, (ReplyChoicePreference{c.decayed, 1, now, preference.events})) << c.days;
    }
}

TEST(ReplyChoicePreference, ObserveCountsEachEventOnce)
{
    const QUuid event = QUuid::createUuid();
    ReplyChoicePreference preference = picks(4, 0, daysAgo(60));
    preference.events = {event};
    const ReplyChoicePreference before = preference;
    // A known event must change nothing. If the decay ran before the refusal, the 60-day-old count
    // of 4 would be rewritten as 2.
    EXPECT_FALSE(preference.observe(ReplyVariant::natural, event, now));
    EXPECT_EQ(preference, before);

    ReplyChoicePreference busy = picks(30, 10);
    // One second is too short for decay, so the drop comes from the size of the counts. With the
    // new pick they stand at 31 and 10, and halving gives 16 (15.5 rounded up) and 5, which
    // roughly keeps their ratio.
    EXPECT_TRUE(busy.observe(ReplyVariant::natural, QUuid::createUuid(), now.addSecs(1)));
    EXPECT_EQ(busy.natural, 16);
    EXPECT_EQ(busy.alternative, 5);
    EXPECT_EQ(busy.updatedAt, now.addSecs(1));
}

TEST(ReplyChoicePreference, ARevisedPickMovesItsOneCount)
{
    const QUuid event = QUuid::createUuid();
    // A full half-life back, so an unwanted decay during revise would show: 3 would have become 2
    // before the move.
    const QDateTime counted = daysAgo(60);
    ReplyChoicePreference preference = picks(3, 1, counted);
    preference.events = {event};

    // Counted as natural, finally alternative: still one count for the event,
    // and no decay, since no new pick came.
    EXPECT_TRUE(preference.revise(ReplyVariant::natural, ReplyVariant::alternative, event, now));
    EXPECT_EQ(preference, (ReplyChoicePreference{2, 2, counted, {event}}));
    // And back.
    EXPECT_TRUE(preference.revise(ReplyVariant::alternative, ReplyVariant::natural, event, now));
    EXPECT_EQ(preference, (ReplyChoicePreference{3, 1, counted, {event}}));

    struct Case {
        const char* name;
        ReplyChoicePreference start;
        ReplyVariant earlier;
        ReplyVariant variant;
    };
    // Where there is nothing to move, revise returns false and leaves every field alone. In the
    // second row natural is already 0, and taking one away would give a negative count, which
    // valid() refuses.
    const Case unchanged[] = {
        {"the same variant", {3, 1, counted, {event}}, ReplyVariant::natural, ReplyVariant::natural},
        {"the earlier count faded away", {0, 1, counted, {event}}, ReplyVariant::natural, ReplyVariant::alternative},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        ReplyChoicePreference revised = c.start;
        EXPECT_FALSE(revised.revise(c.earlier, c.variant, event, now));
        EXPECT_EQ(revised, c.start);
    }

    // An event that was never counted (the earlier report was refused) is a
    // plain pick of the new variant.
    ReplyChoicePreference fresh = picks(2, 0, now);
    // Natural keeps its 2 although it is named as the earlier variant, because the event is not in
    // the list.
    EXPECT_TRUE(fresh.revise(ReplyVariant::natural, ReplyVariant::alternative, event, now));
    EXPECT_EQ(fresh, (ReplyChoicePreference{2, 1, now, {event}}));
}

TEST(ReplyChoicePreference, KeepsTheLastSixteenEvents)
{
    ReplyChoicePreference preference(now);
    const QList<QUuid> events = newEvents(17);
    for (const QUuid& event : events)
        ASSERT_TRUE(preference.observe(ReplyVariant::natural, event, now));
    // The oldest identifier drops out when the seventeenth arrives, but its pick stays counted, so
    // natural may exceed the number of stored events.
    EXPECT_EQ(preference.events, events.mid(1));
    EXPECT_EQ(preference.natural, 17);
    EXPECT_TRUE(preference.valid());
    // Repeats are recognised only among the stored identifiers, so the one that dropped out counts
    // as new again.
    EXPECT_TRUE(preference.observe(ReplyVariant::natural, events.first(), now));
}

TEST(ReplyChoicePreference, Validity)
{
    const QUuid repeated = QUuid::createUuid();
    struct Case {
        const char* name;
        ReplyChoicePreference preference;
        bool valid;
    };
    // The limits are inclusive: a count of 100 and 16 events pass, 101 and 17 fail. The repeated
    // identifier has another one between its two places, so comparing neighbours alone would miss
    // it. The date must lie after the Unix epoch, if only by a millisecond.
    const Case cases[] = {
        {"new", ReplyChoicePreference(now), true},
        {"counts at the bounds", {100, 0, now, newEvents(16)}, true},
        {"count of 101", {101, 0, now, {}}, false},
        {"count of -1", {0, -1, now, {}}, false},
        {"17 events", {1, 1, now, newEvents(17)}, false},
        {"repeated event", {1, 1, now, {repeated, QUuid::createUuid(), repeated}}, false},
        {"at 1970", {1, 1, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), {}}, false},
        {"before 1970", {1, 1, QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC), {}}, false},
        {"just after 1970", {1, 1, QDateTime::fromMSecsSinceEpoch(1, Qt::UTC), {}}, true},
        {"no date", {1, 1, QDateTime(), {}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.preference.valid(), c.valid) << c.name;
}

TEST(ReplyChoicePreference, JsonUsesTheFieldNamesAndRequiresAll)
{
    const ReplyChoicePreference preference{3, 1, now, newEvents(2)};
    const json::Json encoded = json::encode(preference);
    // Comparing the dumped text pins the field names and the written form as well as the values:
    // the date as reference seconds, the identifiers as text.
    EXPECT_EQ(encoded.dump(), json::Json({{"natural", 3},
                                          {"alternative", 1},
                                          {"updatedAt", json::toReferenceSeconds(now)},
                                          {"events", {json::detail::toStd(json::uuidText(preference.events[0])),
                                                      json::detail::toStd(json::uuidText(preference.events[1]))}}})
                                  .dump());
    EXPECT_EQ(json::decode<ReplyChoicePreference>(encoded), preference);
    for (const char* key : {"natural", "alternative", "updatedAt", "events"}) {
        json::Json damaged = encoded;
        damaged.erase(key);
        EXPECT_THROW(json::decode<ReplyChoicePreference>(damaged), json::JsonError) << key;
    }
    // The match is exact, capital included, so the lower-case word that serves as a JSON field
    // name above is not a variant.
    EXPECT_EQ(fromRawValue<ReplyVariant>(u"Alternative"_s), ReplyVariant::alternative);
    EXPECT_EQ(fromRawValue<ReplyVariant>(u"natural"_s), std::nullopt);
}

TEST(ReplyChoiceAssessment, TopicFromTheMessageSubjectAndOwnInstruction)
{
    struct Case {
        QString message;
        QString directions;
        QString topic;
    };
    // "The refund for my order" fits two topics and orders wins over returns, so the ranking of
    // topics matters. The same neutral sentence moves from general to meetings or orders once the
    // directions or a subject line supply a telling word.
    const Case cases[] = {
        {u"Where is my parcel? It has been a week."_s, {}, u"orders"_s},
        {u"The kettle broke, is it still under warranty."_s, {}, u"returns"_s},
        {u"Can we schedule a call next week."_s, {}, u"meetings"_s},
        {u"Which firmware does the unit need."_s, {}, u"technical"_s},
        {u"Please check the specification."_s, {}, u"technical"_s},
        {u"Please check the spec."_s, {}, u"general"_s},
        {u"Lovely to hear from you."_s, {}, u"general"_s},
        {u"Lovely to hear from you."_s, u"Suggest a meeting on Monday"_s, u"meetings"_s},
        {u"Subject: Tracking for Anna\n\nLovely to hear from you."_s, {}, u"orders"_s},
        {u"The refund for my order."_s, {}, u"orders"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assess(c.message, c.directions).topic, c.topic) << c.message.toStdString();
}

TEST(ReplyChoiceAssessment, ReviewRulesInOrder)
{
    const QString refundQuestion = u"Hello, will you approve the refund for the broken lamp?"_s;
    // Takes the real wording of the confirm quick answer, so a rewording that assess no longer
    // accepts as a decision fails here.
    const QString quickConfirm = directions(QuickReplyIntent::confirm, {}, false);
    struct Case {
        const char* name;
        ReplyChoiceAssessment assessment;
        ReplyChoiceAssessment expected;
    };
    // A conflict outranks the other categories, yet the topic is still worked out. Questions weigh
    // together with sources: four are enough with no source, two need two sources, and two with
    // one source stay routine. Whole assessments are compared, so the explanation text is pinned
    // too; it is empty for routine.
    const Case cases[] = {
        {"conflict beats sensitive",
         assess(u"About the liability for the lost parcel."_s, {}, true),
         {Review::required, u"The saved references disagree. Review the facts before using a reply."_s,
          u"conflict"_s, u"orders"_s}},
        {"sensitive", assess(u"What dosage is safe for my dog?"_s),
         {Review::required, u"This message needs a careful decision. Review the complete reply."_s,
          u"sensitive"_s, u"general"_s}},
        {"decision", assess(refundQuestion),
         {Review::required, u"Your decision is still needed. Choose the wording after reviewing it."_s,
          u"decision"_s, u"returns"_s}},
        {"decision answered by the confirm quick answer", assess(refundQuestion, quickConfirm),
         {Review::routine, {}, u"routine"_s, u"returns"_s}},
        {"decision answered by a short yes", assess(refundQuestion, u"Yes, go ahead"_s),
         {Review::routine, {}, u"routine"_s, u"returns"_s}},
        {"decision words without a request", assess(u"We approve the refund for the broken lamp."_s),
         {Review::routine, {}, u"routine"_s, u"returns"_s}},
        {"four questions", assess(u"Colour? Size? Price? Date?"_s),
         {Review::learnable, u"This email has several points to address. Review the complete replies."_s,
          u"several-questions"_s, u"general"_s}},
        {"question marks alone count as none", assess(u"???"_s), {Review::routine, {}, u"routine"_s, u"general"_s}},
        {"two questions and two sources", assess(u"Colour? Size?"_s, {}, false, 2),
         {Review::learnable, u"This email has several points to address. Review the complete replies."_s,
          u"several-questions"_s, u"general"_s}},
        {"two questions and one source", assess(u"Colour? Size?"_s, {}, false, 1),
         {Review::routine, {}, u"routine"_s, u"general"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.assessment, c.expected) << c.name;
    EXPECT_EQ(assess(refundQuestion).scope(), u"returns:decision"_s);
}

TEST(ReplyChoiceAssessment, SizeThresholdsCountCharacters)
{
    // "e" with a combining accent: two UTF-16 units, one character.
    const auto text = [](qsizetype characters, const QString& tail) {
        // The tail counts towards the total. For 299 characters, 291 accented letters go before
        // the eight of "a? b? c?", which makes 590 UTF-16 units. A limit of 300 applied to size()
        // would already be passed, and that row would fail.
        return QString(u"e\u0301"_s).repeated(characters - tail.size()) + tail;
    };
    struct Case {
        QString message;
        QString category;
    };
    // The rows sit on both sides of a limit: 3,500 characters are still routine and 3,501 are
    // long, and three questions count as several only from 300 characters on.
    const Case cases[] = {
        {text(3'500, {}), u"routine"_s},
        {text(3'501, {}), u"long-request"_s},
        {text(299, u"a? b? c?"_s), u"routine"_s},
        {text(300, u"a? b? c?"_s), u"several-questions"_s},
    };
    for (const Case& c : cases) {
        // Makes sure sampling leaves the texts whole; a cut would shift the exact lengths these
        // rows depend on.
        ASSERT_EQ(ReplyLanguage::sample(c.message, false), c.message);
        EXPECT_EQ(assess(c.message).category, c.category) << c.message.size();
    }
}

TEST(ReplyChoiceAssessment, NeedsChoiceAndPresentedCandidates)
{
    const ReplyChoiceAssessment routine{Review::routine, {}, u"routine"_s, u"general"_s};
    const ReplyChoiceAssessment learnable{Review::learnable, u"r"_s, u"long-request"_s, u"general"_s};
    const ReplyChoiceAssessment required{Review::required, u"r"_s, u"decision"_s, u"general"_s};
    const std::optional<ReplyChoicePreference> noPreference;
    const std::optional<ReplyChoicePreference> undecided = picks(1, 1);
    const std::optional<ReplyChoicePreference> prefersAlternative = picks(0, 5);
    const QList<DraftSuggestion> both{natural, alternative};

    // A required review asks even when the preference is clear, and a learnable one asks until a
    // variant is preferred. A stored preference of 1/1 settles nothing and counts the same as
    // none.
    EXPECT_TRUE(required.needsChoice(prefersAlternative, now));
    EXPECT_FALSE(routine.needsChoice(noPreference, now));
    EXPECT_TRUE(learnable.needsChoice(noPreference, now));
    EXPECT_TRUE(learnable.needsChoice(undecided, now));
    EXPECT_FALSE(learnable.needsChoice(prefersAlternative, now));

    struct Case {
        const char* name;
        // Held by reference, so the three assessments above must outlive the table.
        const ReplyChoiceAssessment& assessment;
        QList<DraftSuggestion> suggestions;
        std::optional<ReplyChoicePreference> preference;
        QList<DraftSuggestion> expected;
    };
    // Where one draft is enough, the preference replaces the natural default; for a required
    // review both stay and the preferred one moves to the front. If the natural draft is missing,
    // the remaining one is shown, and an empty list stays empty.
    const Case cases[] = {
        {"routine shows the natural one", routine, both, noPreference, {natural}},
        {"routine follows the learned preference", routine, both, prefersAlternative, {alternative}},
        {"learnable without preference shows both", learnable, both, noPreference, {natural, alternative}},
        {"learnable with a preference shows one", learnable, both, prefersAlternative, {alternative}},
        {"required shows both, preferred first", required, both, prefersAlternative, {alternative, natural}},
        {"only an alternative", routine, {alternative}, noPreference, {alternative}},
        {"nothing", required, {}, noPreference, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.assessment.presentedCandidates(c.suggestions, c.preference, now), c.expected) << c.name;
}
