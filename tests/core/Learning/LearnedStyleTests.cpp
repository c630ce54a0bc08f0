/*
 * Checks how LearnedStyle condenses a list of StyleObservation values into means, a greeting and a
 * tone hint, and how it words those as a summary and a prompt. Observations start from one plain
 * baseline and a case changes just the habits it is about, so the expected hint follows from how
 * many entries carry them. Two tests build styles from observations, while the last sets fields
 * directly to hit exact length boundaries. An English default locale is in force, because the
 * expected text is compared word for word.
 */
#include "ScrivlaCore/Learning/LearnedStyle.h"

#include "tests/support/TestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Two sentences keep the single-sentence hint out of cases about other habits. Copies share id 1
// and one digest, so the cases rely on LearnedStyle counting list entries without merging equal
// ids.
StyleObservation observed(qint64 words = 10)
{
    StyleObservation observation;
    observation.id = 1;
    observation.digest = QString(64, u'a');
    observation.words = words;
    observation.sentences = 2;
    observation.paragraphs = 1;
    return observation;
}

// `n` observations, the first `m` of them changed by `change`.
std::vector<StyleObservation> some(qint64 n, qint64 m, void (*change)(StyleObservation&))
{
    // `m` must not exceed `n`, since the loop below indexes without a bounds check.
    std::vector<StyleObservation> observations(std::size_t(n), observed());
    for (qint64 i = 0; i < m; ++i)
        change(observations[std::size_t(i)]);
    return observations;
}

class EnglishLocale : public ::testing::Test {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(u"en"_s)); }

    };

// Expected with three formal greetings among five observations (60%) but not with five among ten
// (50%).
const QString formalHint = u"Usually uses a formal opening."_s;
const QString conversationalHint = u"Usually uses a conversational opening."_s;
const QString courtesyHint = u"Often uses courteous, appreciative wording."_s;
// Two of six observations bring it, one of six does not.
const QString expressiveHint = u"Sometimes uses exclamation marks; keep that warmth restrained."_s;
// Half is not enough here: four of six bring it, three of six do not.
const QString noGreetingHint = u"Usually starts directly without a greeting; do not add one by default."_s;
const QString singleSentenceHint = u"Often answers in a single sentence or natural fragment."_s;

QString expressions(const QString& phrases)
{
    return u"Characteristic expressions: "_s + phrases
        + u". Use only when the current intent calls for it; never infer agreement."_s;
}

} // namespace

using LearnedStyleTest = EnglishLocale;

TEST_F(LearnedStyleTest, Summarises)
{
    // An empty list has to end up equal to a default style, without dividing by the zero count;
    // the paragraph count is still 1, not 0.
    const LearnedStyle none{std::vector<StyleObservation>{}};
    EXPECT_EQ(none, LearnedStyle());
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.paragraphCount, 1);
    EXPECT_FALSE(none.ready());

    const struct {
        const char* name;
        std::vector<StyleObservation> observations;
        std::optional<QString> greeting;
        std::optional<QString> toneHint;
    } cases[] = {
        {"four, three sharing a greeting and a phrase",
         some(4, 3, [](StyleObservation& o) {
             // With four observations the greeting is reported, but `hi` in three of them brings
             // no hint about the opening. The phrase hint does not wait for five.
             o.greeting = u"hi"_s;
             o.characteristicPhrases = QStringList{u"sounds good"_s};
         }),
         u"hi"_s, expressions(u"sounds good"_s)},
        {"five, three formal", some(5, 3, [](StyleObservation& o) { o.greeting = u"dear"_s; }), u"dear"_s, formalHint},
        {"ten, five formal: the conversational test runs",
         [] {
             // Five formal greetings are exactly half of ten, which does not bring the formal
             // hint. `dear` is still the greeting, with five against four `hi` and one `hey`.
             auto list = some(10, 5, [](StyleObservation& o) { o.greeting = u"dear"_s; });
             for (std::size_t i = 5; i < 10; ++i)
                 list[i].greeting = u"hi"_s;
             list[9].greeting = u"hey"_s;
             return list;
         }(),
         u"dear"_s, std::nullopt},
        {"hi ×3 and dear ×3",
         [] {
             // Three against three is a tie, settled for the text that sorts first: `dear` before
             // `hi`, although `hi` comes first in the list.
             auto list = some(6, 3, [](StyleObservation& o) { o.greeting = u"hi"_s; });
             for (std::size_t i = 3; i < 6; ++i)
                 list[i].greeting = u"dear"_s;
             return list;
         }(),
         u"dear"_s, std::nullopt},
        {"hi ×3 and hello ×3",
         [] {
             auto list = some(6, 3, [](StyleObservation& o) { o.greeting = u"hi"_s; });
             for (std::size_t i = 3; i < 6; ++i)
                 list[i].greeting = u"hello"_s;
             return list;
         }(),
         u"hello"_s, std::nullopt},
        {"courtesy in 3 of 6", some(6, 3, [](StyleObservation& o) { o.courtesy = true; }), std::nullopt,
         courtesyHint},
        {"expressive in 2 of 6", some(6, 2, [](StyleObservation& o) { o.expressive = true; }), std::nullopt,
         expressiveHint},
        {"expressive in 1 of 6", some(6, 1, [](StyleObservation& o) { o.expressive = true; }), std::nullopt,
         std::nullopt},
        {"no greeting in 4 of 6", some(6, 4, [](StyleObservation& o) { o.noGreeting = true; }), std::nullopt,
         noGreetingHint},
        {"no greeting in 3 of 6", some(6, 3, [](StyleObservation& o) { o.noGreeting = true; }), std::nullopt,
         std::nullopt},
        {"contraction counts of 0", some(6, 6, [](StyleObservation& o) { o.contractionCount = 0; }), std::nullopt,
         std::nullopt},
        {"single sentences by `sentences`, not `bodySentences`",
         some(6, 3,
              [](StyleObservation& o) {
                  // A body count of 3 beside a total of 1 separates the two fields: the hint must
                  // follow the total, whereas the sentence mean in `Means` prefers the body
                  // values.
                  o.sentences = 1;
                  o.bodySentences = 3;
              }),
         std::nullopt, singleSentenceHint},
        {"courteous and single-sentence",
         some(5, 5,
              [](StyleObservation& o) {
                  o.courtesy = true;
                  o.sentences = 1;
              }),
         std::nullopt, courtesyHint + u" "_s + singleSentenceHint},
        {"four with every habit: the phrase hint alone",
         some(4, 4,
              [](StyleObservation& o) {
                  // Below five observations these habits stay silent even when all entries show
                  // them; the greeting and the phrase hint are given all the same.
                  o.greeting = u"dear"_s;
                  o.courtesy = o.expressive = o.noGreeting = o.noClosing = true;
                  o.contractionCount = 2;
                  o.sentences = 1;
                  o.characteristicPhrases = QStringList{u"sounds good"_s};
              }),
         u"dear"_s, expressions(u"sounds good"_s)},
        {"phrases counted 5, 4 and 3",
         [] {
             auto list = some(5, 5, [](StyleObservation& o) { o.characteristicPhrases = QStringList{u"alles klar"_s}; });
             for (std::size_t i = 0; i < 4; ++i)
                 list[i].characteristicPhrases->push_back(u"klingt gut"_s);
             // `díky` stands in three of five entries, behind counts of five and four, and is left
             // out; the two kept phrases are listed with the more frequent first.
             for (std::size_t i = 0; i < 3; ++i)
                 list[i].characteristicPhrases->push_back(u"díky"_s);
             return list;
         }(),
         std::nullopt, expressions(u"alles klar; klingt gut"_s)},
        {"one listing a phrase twice, one other",
         [] {
             // Listings are counted, not observations: two in this entry and one in the other make
             // three, which is enough for the hint.
             auto list = some(2, 1, [](StyleObservation& o) {
                 o.characteristicPhrases = QStringList{u"vielen dank"_s, u"vielen dank"_s};
             });
             list[1].characteristicPhrases = QStringList{u"vielen dank"_s};
             return list;
         }(),
         std::nullopt, expressions(u"vielen dank"_s)},
        {"a phrase of only two", some(5, 2, [](StyleObservation& o) { o.characteristicPhrases = QStringList{u"díky"_s}; }),
         std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        const LearnedStyle style(entry.observations);
        EXPECT_EQ(style.greeting, entry.greeting) << entry.name;
        EXPECT_EQ(style.toneHint, entry.toneHint) << entry.name;
    }
    // One short of the minimum of five: a greeting is known, yet there is no prompt and the
    // summary asks for more mail.
    const LearnedStyle four(some(4, 3, [](StyleObservation& o) { o.greeting = u"hi"_s; }));
    EXPECT_FALSE(four.ready());
    EXPECT_EQ(four.prompt(), std::nullopt);
    EXPECT_EQ(four.summary(), u"At least 5 usable sent emails are needed to suggest a writing style."_s);
}

TEST_F(LearnedStyleTest, Means)
{
    // (10 + 11) / 2 is 10.5, and the mean is cut to 10.
    EXPECT_EQ(LearnedStyle({observed(10), observed(11)}).averageWords, 10);
    StyleObservation older = observed(30);
    older.sentences = 3;
    StyleObservation newer = observed(40);
    // Body values replace the totals where present: 20 words and 1 sentence instead of 40 and 2.
    // Pooled with the older 30 and 3, that is 50 / 4 = 12; averaging the two messages' own means
    // would give 15.
    newer.bodyWords = 20;
    newer.bodySentences = 1;
    const LearnedStyle mixed({older, newer});
    EXPECT_EQ(mixed.sentenceWords, (30 + 20) / (3 + 1));
    StyleObservation none = observed(12);
    // Zero sentences must not become a divisor; the 12 words then count as one sentence.
    none.bodySentences = 0;
    none.sentences = 0;
    EXPECT_EQ(LearnedStyle({none}).sentenceWords, 12);
    StyleObservation paragraphs = observed();
    paragraphs.paragraphs = 5;
    EXPECT_EQ(LearnedStyle({paragraphs, observed()}).paragraphCount, 3);
    // Two equal entries are too few for a favourite. Three are enough, and the tie on the next
    // line goes to the text that sorts first.
    EXPECT_EQ(LearnedStyle::mostCommon({u"hi"_s, u"hi"_s}), std::nullopt);
    EXPECT_EQ(LearnedStyle::mostCommon({u"b"_s, u"a"_s, u"b"_s, u"a"_s, u"b"_s, u"a"_s}), u"a"_s);
}

TEST_F(LearnedStyleTest, SummaryAndPrompt)
{
    const auto withWords = [](qint64 average, qint64 sentenceWords) {
        LearnedStyle style;
        style.count = 5;
        style.averageWords = average;
        style.sentenceWords = sentenceWords;
        return style;
    };
    // Values on either side of the limits: 74 words are concise and 75 moderate, 179 moderate and
    // 180 detailed; 14 words per sentence are short and 15 moderate.
    const struct {
        qint64 average;
        qint64 sentenceWords;
        const char* words;
    } lengths[] = {
        {74, 14, "Prefer concise replies and short sentences"},
        {75, 15, "Prefer moderate-length replies and moderate-length sentences"},
        {179, 10, "Prefer moderate-length replies and short sentences"},
        {180, 10, "Prefer detailed replies and short sentences"},
    };
    for (const auto& entry : lengths)
        EXPECT_TRUE(withWords(entry.average, entry.sentenceWords).prompt()->contains(QString::fromUtf8(entry.words)))
            << entry.words;

    LearnedStyle style = withWords(42, 9);
    style.count = 12;
    style.greeting = u"hi"_s;
    style.closing = u"best"_s;
    style.language = u"de"_s;
    style.toneHint = courtesyHint;
    style.paragraphCount = 2;
    EXPECT_EQ(style.summary(), u"Typical reply: about 42 words. Sentences average 9 words. Common opening: hi. Common "
                               u"closing: best. Often uses courteous, appreciative wording. Most common language: "
                               u"German."_s);
    EXPECT_EQ(style.prompt(),
              u"Style preferences inferred locally from 12 sent emails. Prefer concise replies and short sentences; "
              u"adapt length to the task. Typical greeting style: hi. Typical closing style: best. Often uses "
              u"courteous, appreciative wording. Typical paragraph count: 2; use natural spacing suited to the reply. "
              u"Use these as tone hints only; follow the current message's language, user instructions and "
              u"letter/email format. They supply no facts, identity, agreements or policy."_s);
    style.language = u"qq"_s;
    EXPECT_TRUE(style.summary().endsWith(u"Most common language: qq."_s));

    // Cut to 1,000 characters inside its last part.
    style.toneHint = QString(700, u'x');
    const QString prompt = *style.prompt();
    EXPECT_EQ(prompt.size(), 1000);
    const QString last = u"Use these as tone hints only; follow the current message's language, user instructions and "
                         u"letter/email format. They supply no facts, identity, agreements or policy."_s;
    const qsizetype at = prompt.indexOf(u"Use these"_s);
    ASSERT_GT(at, 0);
    // Shorter than the full closing part, yet a prefix of it: the cut drops the end of the text
    // and adds no ellipsis.
    EXPECT_LT(prompt.size() - at, last.size());
    EXPECT_TRUE(last.startsWith(prompt.mid(at)));
}
