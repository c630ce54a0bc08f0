/*
 * Checks how a tone sampling state takes in batches of sent mail and updates a learning
 * checkpoint, and how an excerpt of a mail is redacted before it is kept. The state counts
 * positions read and time used, while the checkpoint gathers ids, observations and examples, so
 * most tests feed a SamplingRun, which pairs the two, and then look at both. The later tests call
 * PersonalWriting directly, with name taggers whose findings are fixed in advance.
 */
#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Learning/ToneSampleBatch.h"
#include "ScrivlaCore/Library/LearningProtection.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "tests/support/LanguageFakes.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// A fixed time keeps the runs repeatable. Test mail is dated one day before it, so it stays inside
// the month window whatever the clock says.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
const MailFolder sent{u"A1"_s, u"Work"_s, {u"ann@example.com"_s}, {u"Sent"_s}};

const platform::IcuWordTokenizer words;
const platform::IcuSentenceTokenizer sentences;
const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
// Gives a Chinese code even for English text, so a test can pick the language without writing in
// it.
const test::FixedRecognizer traditionalChinese({u"zh-Hant"_s, {{u"zh-Hant"_s, 0.9}}});
// Globals in one file are built in the order written, and this one takes the three analyzers above
// it, so it must stay below them.
const StyleAnalyzers analyzers{words, sentences, english};
// The same object makes the key in the run and the expected key in the assertion, so the two can
// be compared.
const LearningProtection protection(QByteArray(32, 'k'));

// A distinct text of `count` words.
QString wordsText(int count, const QString& seed)
{
    // The index makes each word different: a count of 3 with seed w gives "w0 w1 w2".
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.push_back(seed + QString::number(i));
    return list.join(u' ');
}

// The sender is the address of the folder above. The default single recipient lets a recipient key
// be made; the optional last argument is what tells two mails with the same text apart.
SentMailSample mail(int id, QString text, std::vector<QString> recipients = {u"bob@example.org"_s},
                    std::optional<QString> key = std::nullopt)
{
    return {id, now.addDays(-1), u"ann@example.com"_s, std::move(text), std::move(recipients), u"Plans"_s, false,
            std::move(key)};
}

// The count is of positions read, not of samples, so it may be larger than the list: 12 with no
// samples is a valid batch.
ToneSampleBatch batch(int checked, std::vector<SentMailSample> samples)
{
    return {checked, std::move(samples)};
}

// Plain copyable members let a test copy the whole run and compare it after a call that should
// change nothing.
struct SamplingRun {
    // With 1000 mails the first batch covers positions 1 to 12, which sets the largest count a
    // first call may report.
    ToneSamplingState state{1000};
    LearningCheckpoint checkpoint{sent, HistoryWindow::month, now, {}};
    // Know no names; serve English, German and Czech.
    test::FakeNameTaggers taggers;

    void accept(const ToneSampleBatch& taken, double elapsed, bool keepExamples = false,
                const LearningProtection* keys = nullptr, const StyleAnalyzers& with = analyzers)
    {
        // Only a raw pointer goes into accept, so this local must hold the session until the call
        // returns.
        const std::shared_ptr<platform::NameTaggerSession> session = taggers.beginSession();
        state.accept(taken, elapsed, checkpoint,
                     {.now = now,
                      .analyzers = with,
                      .protection = keys,
                      .keepExamples = keepExamples,
                      .nameTaggers = session.get()});
    }
};

} // namespace

// Each refused batch must throw and leave state and checkpoint equal to their copies, so a check
// made after a partial update would show up here.
TEST(ToneSamplingAccept, RefusedBatchesChangeNothing)
{
    // The defaults for elapsed and stopped let a row name only what it varies. 13 is one more than
    // the 12 positions on offer, and the last row is a well-formed batch refused only because
    // sampling has already stopped.
    const struct {
        const char* name;
        ToneSampleBatch taken;
        double elapsed = 1;
        bool stopped = false;
    } cases[] = {
        {"checked 0", batch(0, {})},
        {"checked above the next positions", batch(13, {})},
        {"more samples than checked", batch(1, {mail(1, u"One two three"_s), mail(2, u"Four five six"_s)})},
        {"a repeated id", batch(3, {mail(4, u"One two three"_s), mail(4, u"Four five six"_s)})},
        {"id 0", batch(3, {mail(0, u"One two three"_s)})},
        {"negative elapsed", batch(3, {}), -0.5},
        {"infinite elapsed", batch(3, {}), std::numeric_limits<double>::infinity()},
        {"stopped", batch(3, {}), 1, true},
    };
    for (const auto& entry : cases) {
        SamplingRun run;
        // One observation is there beforehand, so a refusal that cleared or extended the list
        // would be noticed.
        run.checkpoint.observations.push_back(*StyleObservation::analyze(mail(99, u"Already here, thanks."_s), sent,
                                                                        HistoryWindow::month, now, analyzers));
        // This must come before the copy below, or the comparison would report the stop itself as
        // a change.
        if (entry.stopped)
            run.state.stop = ToneSamplingStop::mailBusy;
        const SamplingRun before = run;
        try {
            run.accept(entry.taken, entry.elapsed);
            // A non-fatal failure lets the comparisons below and the remaining rows still run.
            ADD_FAILURE() << entry.name << " was accepted";
        } catch (const MailHistoryError& error) {
            EXPECT_EQ(error.code(), MailHistoryError::Case::invalidResponse) << entry.name;
        }
        EXPECT_EQ(run.state, before.state) << entry.name;
        EXPECT_EQ(run.checkpoint, before.checkpoint) << entry.name;
    }
}

TEST(ToneSamplingAccept, Stops)
{
    SamplingRun timed;
    // 44.9 seconds is just under the limit, so only the counters move.
    timed.accept(batch(12, {}), 44.9);
    EXPECT_EQ(timed.state.stop, std::nullopt);
    EXPECT_EQ(timed.state.checked, 12);
    // Time adds up over batches: 44.9 + 0.1 = 45.0, and reaching the limit exactly is enough to
    // stop.
    timed.accept(batch(12, {}), 0.1);
    EXPECT_EQ(timed.state.stop, ToneSamplingStop::timeLimit);
    EXPECT_DOUBLE_EQ(timed.state.elapsed, 45.0);

    // The goal reached mid-batch: the rest is only consumed.
    SamplingRun goal;
    // Mails 1 and 2 fill the goal. Mail 3 adds no observation, but its id is recorded and it
    // counts as processed, so 4 positions read give 3 ids. The 50 seconds are past the time limit
    // too, yet the goal is the reason reported.
    goal.state.goal = 2;
    goal.accept(batch(4, {mail(1, u"First answer here."_s), mail(2, u"Second answer here."_s),
                          mail(3, u"Third answer here."_s)}),
                50);
    EXPECT_EQ(goal.state.stop, ToneSamplingStop::enoughExamples);
    EXPECT_EQ(goal.checkpoint.observations.size(), 2u);
    EXPECT_EQ(goal.checkpoint.ids, (std::vector{1, 2, 3}));
    EXPECT_EQ(goal.checkpoint.processed, 3);

    // The last positions read as the time runs out: the sample limit.
    SamplingRun last;
    // A folder of 12 is used up by this one batch. At 46 seconds the time has run out as well, but
    // having no positions left takes precedence.
    last.state = ToneSamplingState(12);
    last.accept(batch(12, {}), 46);
    EXPECT_EQ(last.state.stop, ToneSamplingStop::sampleLimit);
}

TEST(ToneSamplingAccept, SkipsAndDeduplication)
{
    SamplingRun run;
    // Mail 7 is already in the checkpoint, so reading it again must neither repeat the id nor add
    // an observation.
    run.checkpoint.ids = {7};
    run.checkpoint.processed = 1;
    run.accept(batch(1, {mail(7, u"Known already, thanks."_s)}), 1);
    EXPECT_EQ(run.checkpoint.ids, std::vector{7});
    EXPECT_TRUE(run.checkpoint.observations.empty());

    // A reply this program generated: only its id is kept.
    const QString generated = u"Hi Bob,\nThe numbers are attached, let me know if anything is missing.\nBest,\nAnn"_s;
    SamplingRun own;
    own.checkpoint.generatedFingerprints = std::vector{GeneratedWritingFingerprint::of(generated)};
    // The added signature line means the mail is no longer the generated text to the letter, and
    // it must still be recognised.
    own.accept(batch(1, {mail(8, generated + u"\nAnn Example"_s)}), 1);
    EXPECT_EQ(own.checkpoint.ids, std::vector{8});
    EXPECT_TRUE(own.checkpoint.observations.empty());

    // Different message keys let the same 20-word text count twice, as short replies do recur. At
    // 30 words the text alone marks a repeat, and an equal key or no key at all also leaves one.
    const struct {
        int words;
        std::optional<QString> firstKey;
        std::optional<QString> secondKey;
        std::size_t kept;
    } repeats[] = {
        {20, u"<a@x>"_s, u"<b@x>"_s, 2},
        {30, u"<a@x>"_s, u"<b@x>"_s, 1},
        {20, u"<a@x>"_s, u"<a@x>"_s, 1},
        {20, std::nullopt, std::nullopt, 1},
    };
    for (const auto& entry : repeats) {
        SamplingRun twice;
        const QString text = wordsText(entry.words, u"w"_s);
        // Both mails share one text and have no recipients, so only the length and the keys decide
        // the result.
        twice.accept(batch(2, {mail(1, text, {}, entry.firstKey), mail(2, text, {}, entry.secondKey)}), 1);
        EXPECT_EQ(twice.checkpoint.observations.size(), entry.kept) << entry.words;
        // The dropped repeat is still remembered by its id.
        EXPECT_EQ(twice.checkpoint.ids, (std::vector{1, 2}));
    }
}

TEST(ToneSamplingAccept, RecipientKeysAndExamples)
{
    SamplingRun run;
    // Only a mail with exactly one recipient gets a recipient key here: mail 1 goes to one person,
    // mail 2 to two. Examples are switched off, so the list stays absent rather than empty.
    run.accept(batch(3, {mail(1, u"Sounds good, see you Monday."_s),
                         mail(2, u"Fine by me, see you Tuesday."_s, {u"a@x.org"_s, u"b@x.org"_s}),
                         mail(3, u"All right, see you Friday."_s)}),
               1, false, &protection);
    // A fatal check, since the lines below index into the list.
    ASSERT_EQ(run.checkpoint.observations.size(), 3u);
    EXPECT_EQ(run.checkpoint.observations[0].recipientKey, protection.recipientKey(u"bob@example.org"_s));
    EXPECT_EQ(run.checkpoint.observations[1].recipientKey, std::nullopt);
    EXPECT_EQ(run.checkpoint.examples, std::nullopt);

    // The recipient is the same as for mail 1 above, but without protection no key can be made.
    SamplingRun unkeyed;
    unkeyed.accept(batch(1, {mail(1, u"Sounds good, see you Monday."_s)}), 1);
    EXPECT_EQ(unkeyed.checkpoint.observations[0].recipientKey, std::nullopt);

    // Examples: the list is made, and one digest gives one example.
    SamplingRun kept;
    // The different keys keep both short mails as observations. Their text is equal, so they share
    // a digest, and the second example is left out.
    kept.accept(batch(2, {mail(1, u"Short and sweet."_s, {}, u"<a@x>"_s), mail(2, u"Short and sweet."_s, {}, u"<b@x>"_s)}),
                1, true);
    EXPECT_EQ(kept.checkpoint.observations.size(), 2u);
    ASSERT_TRUE(kept.checkpoint.examples);
    ASSERT_EQ(kept.checkpoint.examples->size(), 1u);
    EXPECT_EQ(kept.checkpoint.examples->front().text, u"Short and sweet."_s);

    // Each excerpt's names are taken out by a tagger made for it.
    SamplingRun named;
    named.taggers = test::FakeNameTaggers({{u"Anna Novak"_s, platform::TaggedName::Kind::personalName}});
    named.accept(batch(2, {mail(1, u"Ask Anna Novak, she knows."_s), mail(2, u"Anna Novak agrees."_s)}), 1, true);
    ASSERT_TRUE(named.checkpoint.examples);
    ASSERT_EQ(named.checkpoint.examples->size(), 2u);
    EXPECT_EQ(named.checkpoint.examples->at(0).text, u"Ask [name], she knows."_s);
    EXPECT_EQ(named.checkpoint.examples->at(1).text, u"[name] agrees."_s);
    EXPECT_EQ(named.taggers.taggersMade(), 2);

    // No tagger for the mail's language, or none at all: the observation
    // counts, no excerpt is kept; a later batch with a tagger keeps it.
    SamplingRun unserved;
    // The recognizer reports English while only German is served, so no tagger can be had for this
    // mail.
    unserved.taggers.setServed({u"de"_s});
    unserved.accept(batch(1, {mail(1, u"Ask Anna Novak, she knows."_s)}), 1, true);
    EXPECT_EQ(unserved.checkpoint.observations.size(), 1u);
    ASSERT_TRUE(unserved.checkpoint.examples);
    EXPECT_TRUE(unserved.checkpoint.examples->empty());
    // The earlier refusal must not stick: the next batch is judged afresh, and its excerpt becomes
    // the first in the list.
    unserved.taggers.setServed({u"en"_s});
    unserved.accept(batch(1, {mail(2, u"Fine by me."_s)}), 1, true);
    ASSERT_EQ(unserved.checkpoint.examples->size(), 1u);
    EXPECT_EQ(unserved.checkpoint.examples->front().text, u"Fine by me."_s);
    // Called without SamplingRun, because its accept always passes a session and this case needs a
    // null one.
    ToneSamplingState untagged{1000};
    LearningCheckpoint without{sent, HistoryWindow::month, now, {}};
    untagged.accept(batch(1, {mail(1, u"Ask Anna Novak, she knows."_s)}), 1, without,
                    {.now = now, .analyzers = analyzers, .keepExamples = true, .nameTaggers = nullptr});
    EXPECT_EQ(without.observations.size(), 1u);
    ASSERT_TRUE(without.examples);
    EXPECT_TRUE(without.examples->empty());

    // A language code the state could not hold and no tagger serves: the
    // observation without an example.
    SamplingRun chinese;
    chinese.accept(batch(1, {mail(1, u"Sounds good, see you Monday."_s)}), 1, true, nullptr,
                   StyleAnalyzers{words, sentences, traditionalChinese});
    EXPECT_EQ(chinese.checkpoint.observations.size(), 1u);
    // The observation keeps the recognizer's code unchanged even though no example goes with it.
    EXPECT_EQ(chinese.checkpoint.observations[0].language, u"zh-Hant"_s);
    ASSERT_TRUE(chinese.checkpoint.examples);
    EXPECT_TRUE(chinese.checkpoint.examples->empty());
}

TEST(PersonalWritingExample, Redaction)
{
    // Made from an unrelated text on purpose: the excerpt has to come from the mail passed in, and
    // the digest and word count from this observation.
    const StyleObservation observation = *StyleObservation::analyze(mail(1, u"Anything goes here."_s), sent,
                                                                    HistoryWindow::month, now, analyzers);
    const test::FakeNameTagger tagger({{u"Anna Novak"_s, platform::TaggedName::Kind::personalName}});
    // The phone number takes the space after it along, so "now" follows the placeholder directly,
    // while the short number in "Room 12." stays. 800 units are kept whole. The last text has 550
    // + 1 + 250 = 801, so its first 550 and last 150 are kept around a marker, which drops the b
    // and 100 of the c's.
    const struct {
        QString text;
        QString excerpt;
    } cases[] = {
        {u"call 555 1234 now"_s, u"call [detail]now"_s},
        {u"Room 12."_s, u"Room 12."_s},
        {u"Write to Anna.Novak@Example.COM today"_s, u"Write to [detail] today"_s},
        {u"See https://example.com/a?b=1 or www.example.org now"_s, u"See [detail] or [detail] now"_s},
        {u"Ask Anna Novak, she knows."_s, u"Ask [name], she knows."_s},
        {QString(800, u'a'), QString(800, u'a')},
        {QString(550, u'a') + u"b"_s + QString(250, u'c'), QString(550, u'a') + u"\n[…]\n"_s + QString(150, u'c')},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::example(mail(1, entry.text), observation, &tagger).text, entry.excerpt)
            << entry.text.left(60).toStdString();
    // Without a tagger names stay.
    EXPECT_EQ(PersonalWriting::example(mail(1, u"Ask Anna Novak."_s), observation, nullptr).text, u"Ask Anna Novak."_s);

    // A lone surrogate is kept as the stored UTF-8 holds it.
    const QString lone = u"Fine "_s + QChar(0xD83D) + u" and "_s + QChar(0xDE00) + u" too \U0001F600."_s;
    // The two halves of a pair stand apart here, and UTF-8 can encode neither, so each becomes
    // U+FFFD. The complete pair at the end survives. Replacing them when the example is made keeps
    // it equal to itself after a round trip through JSON.
    const HistoricalWritingExample surrogate = PersonalWriting::example(mail(1, lone), observation, &tagger);
    EXPECT_EQ(surrogate.text, u"Fine \uFFFD and \uFFFD too \U0001F600."_s);
    EXPECT_EQ(HistoricalWritingExample::fromJson(json::parse(json::serialize(surrogate.toJson()))), surrogate);

    const HistoricalWritingExample made = PersonalWriting::example(mail(1, u"Fine."_s), observation, nullptr);
    EXPECT_EQ(made.digest, observation.digest);
    EXPECT_EQ(made.words, observation.words);
    EXPECT_EQ(made.language, u"en"_s);
    // An observation may lack language and context; the example then falls back to "und" and
    // neutral.
    StyleObservation unknown = observation;
    unknown.language.reset();
    unknown.communicationContext.reset();
    EXPECT_EQ(PersonalWriting::example(mail(1, u"Fine."_s), unknown, nullptr).language, u"und"_s);
    EXPECT_EQ(PersonalWriting::example(mail(1, u"Fine."_s), unknown, nullptr).context, WritingContext::neutral);
}

namespace {

// Reports the ranges it is given, whatever the text.
class RangeTagger final : public platform::NameTagger {
public:
    // Each pair is a start and a length, not a start and an end.
    explicit RangeTagger(std::vector<std::pair<qsizetype, qsizetype>> ranges) : m_ranges(std::move(ranges)) {}
    // The visitor returns false to end the listing early, so the loop must stop there.
    void enumerateNames(const QString&, const std::function<bool(const platform::TaggedName&)>& visit) const override
    {
        for (const auto& [start, length] : m_ranges)
            if (!visit({start, length, platform::TaggedName::Kind::personalName}))
                return;
    }

private:
    std::vector<std::pair<qsizetype, qsizetype>> m_ranges;
};

} // namespace

// Exactly the ranges reported go, also where the same word stands untagged
// before them; a range reaching into the one before extends its placeholder,
// one partly outside the text is cut to it, and one without an end a size
// can hold is left out.
TEST(PersonalWritingExample, NamesGoByTheirRanges)
{
    const QString text = u"Mark the date. I told Mark."_s;
    // {15, 6} and {17, 9} overlap and merge into 15 to 26, giving one placeholder. {22, 40} is cut
    // at 27 and so takes the full stop with it. {-3, 7} ends at 4 and covers the first "Mark",
    // while {30, 5} lies past the end and {5, 0} is empty. Adding 22 to the largest size would
    // overflow, so that range is dropped and its neighbour still applies.
    const struct {
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        QString result;
    } cases[] = {
        {{{22, 4}}, u"Mark the date. I told [name]."_s},
        {{{0, 4}, {22, 4}}, u"[name] the date. I told [name]."_s},
        {{{15, 6}, {17, 9}}, u"Mark the date. [name]."_s},
        {{{22, 40}}, u"Mark the date. I told [name]"_s},
        {{{-3, 7}, {30, 5}, {5, 0}}, u"[name] the date. I told Mark."_s},
        // Ranges whose end no size can hold, or of negative length, are
        // left out.
        {{{0, 4}, {22, std::numeric_limits<qsizetype>::max()}}, u"[name] the date. I told Mark."_s},
        {{{std::numeric_limits<qsizetype>::max() - 1, 5}, {22, 4}}, u"Mark the date. I told [name]."_s},
        {{{std::numeric_limits<qsizetype>::max(), std::numeric_limits<qsizetype>::max()}}, text},
        {{{22, -4}, {std::numeric_limits<qsizetype>::min(), 4}}, text},
        {{}, text},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::withoutNames(text, RangeTagger(entry.ranges)), entry.result)
            << entry.result.toStdString();
}
