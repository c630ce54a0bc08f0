/*
 * Checks how PersonalWriting gets from a message, the user's instructions and a scan of sent mail
 * to a PersonalWritingContext. The first tests take language, isAutomated and context on their
 * own; the later ones call build on hand-made scans. There the target language comes from the
 * instructions or the recipient's history, the narrowest slice with enough observations gives the
 * scope, and excerpts are added if the caller allows them. Fixed recognizers, a fixed date and UTC
 * keep the results independent of real language detection and of the machine's clock and zone.
 */
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Support/Text.h"

#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

TEST(PersonalWritingLanguage, TakesTheLastLanguageTheInstructionsAskFor)
{
    // At 0.9 this recognizer is sure of English, so en is the answer when the instructions ask for
    // no language.
    const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
    // A negated request does not count: "Do not reply in English, answer in French" gives fr.
    // "Antworte nicht auf Deutsch" and "We cannot reply in Spanish" leave no request at all, so
    // the message's own en is used. The same goes for "English summary", which names a language
    // without asking for a reply in it.
    const struct {
        QString instructions;
        std::optional<QString> language;
    } cases[] = {
        {u"Please reply in German."_s, u"de"_s},
        {u"Antworte auf Deutsch"_s, u"de"_s},
        {u"odpověz česky"_s, u"cs"_s},
        {u"in English please"_s, u"en"_s},
        {u"Do not reply in English, answer in French"_s, u"fr"_s},
        {u"Translate to English, then reply in German"_s, u"de"_s},
        {u"Antworte nicht auf Deutsch"_s, u"en"_s},
        {u"We cannot reply in Spanish"_s, u"en"_s},
        {u"English summary"_s, u"en"_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::language(u"Hello there, how are you?"_s, entry.instructions, english),
                  entry.language)
            << entry.instructions.toStdString();
}

TEST(PersonalWritingLanguage, TrustsTheMessageFromAProbabilityOf055)
{
    // The bound is inclusive: 0.5 gives no language and 0.55 is enough. The instructions are empty
    // below, so the recognizer alone decides.
    const test::FixedRecognizer unsure({u"de"_s, {{u"de"_s, 0.5}}});
    const test::FixedRecognizer sure({u"de"_s, {{u"de"_s, 0.55}}});
    const test::FixedRecognizer none({std::nullopt, {}});
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), unsure), std::nullopt);
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), sure), u"de"_s);
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), none), std::nullopt);
}

TEST(PersonalWritingContext, EmptyHasNoProfile)
{
    // Prompt, language and excerpts are empty, but the scope still holds a text.
    EXPECT_EQ(PersonalWritingContext::empty(),
              (PersonalWritingContext{std::nullopt, {}, std::nullopt, u"No learned profile"_s}));
}

namespace {

// Text, subject and the automated flag are all that varies between samples, so a row's result
// rests on these three.
SentMailSample sentMail(QString text, std::optional<QString> subject = std::nullopt, bool automated = false)
{
    return {1, QDateTime::fromSecsSinceEpoch(1'800'000'000), u"ann@example.com"_s, std::move(text), {}, std::move(subject),
            automated, std::nullopt};
}

} // namespace

TEST(PersonalWritingClassifiers, AutomatedOrForwarded)
{
    // 999 letters and a space make 1,000 characters, so the word put after them starts at 1,001.
    // In the row before, 989 letters plus the 11 of "unsubscribe" end exactly at 1,000, which
    // still counts.
    const QString thousand = QString(999, u'a') + u" "_s;
    // The flag alone is enough. Forward prefixes count in upper or lower case and after leading
    // spaces, but not behind "Re:", so a reply to a forwarded mail is not automated. "Begin
    // forwarded message:" under a plain subject shows that the text is looked at too.
    const struct {
        SentMailSample sample;
        bool automated;
    } cases[] = {
        {sentMail(u"Hi"_s, std::nullopt, true), true},
        {sentMail(u"Hi"_s, u"Fwd: plans"_s), true},
        {sentMail(u"Hi"_s, u"FW: plans"_s), true},
        {sentMail(u"Hi"_s, u"  wg: Termin"_s), true},
        {sentMail(u"Hi"_s, u"Re: Fwd: plans"_s), false},
        {sentMail(u"Hi"_s, u"Out of office"_s), true},
        // "unsubscribe" ending at character 1,000, and beginning at 1,001.
        {sentMail(QString(989, u'a') + u"unsubscribe"_s), true},
        {sentMail(thousand + u"unsubscribe"_s), false},
        {sentMail(u"Begin forwarded message:"_s, u"Plans"_s), true},
        {sentMail(u"Hi Bob, see you"_s, u"Plans"_s), false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::isAutomated(entry.sample), entry.automated)
            << entry.sample.subject.value_or(u"-"_s).toStdString() << " " << entry.sample.text.left(40).toStdString();
}

TEST(PersonalWritingClassifiers, ConversationStyle)
{
    // The capital in "Sie" makes the second row formal; lower-case "sie" can mean "she" or "they"
    // and stays neutral. Formal signs win over a casual greeting, as in "Hi Anna, können Sie
    // morgen?". In the last row the formal greeting stands in the quoted mail, which does not
    // count.
    const struct {
        QString text;
        WritingContext context;
    } cases[] = {
        {u"Sehr geehrte Damen und Herren, anbei die Unterlagen."_s, WritingContext::formal},
        {u"Könnten Sie mir das schicken?"_s, WritingContext::formal},
        {u"sie kommt morgen"_s, WritingContext::neutral},
        {u"Hi there, lunch?"_s, WritingContext::conversational},
        {u"Dear colleague, the report is attached."_s, WritingContext::neutral},
        {u"Hi Anna, können Sie morgen?"_s, WritingContext::formal},
        {u"Passt gut.\n\nAm 3. März 2026 um 10:00 schrieb Jan <jan@example.com>:\n> Sehr geehrte Frau Vogt,"_s,
         WritingContext::neutral},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::context(entry.text), entry.context) << entry.text.toStdString();
}

namespace {

// Ages below count back from here. The tests pass it as the current time together with UTC, so the
// month window covers the same days on any machine.
const QDateTime buildNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
const QString alice = QString(64, u'a');
const QString bob = QString(64, u'b');
// Names no language for the message, so a target language has to come from the instructions or the
// recipient's history.
const test::FixedRecognizer notSure({std::nullopt, {}});

// The defaults describe an observation that counts: two days old, so inside the month, with a
// neutral style and no recipient.
StyleObservation observed(const QString& language, std::optional<QString> recipient = std::nullopt,
                          qint64 words = 40, int daysAgo = 2,
                          std::optional<WritingContext> style = WritingContext::neutral)
{
    // Shared by all tests in the process. It gives every observation its own id and digest, but
    // the values depend on which tests ran before, so expectations must not name them.
    static int next = 0;
    StyleObservation observation;
    observation.id = ++next;
    observation.date = buildNow.addDays(-daysAgo);
    observation.digest = QString::number(next).rightJustified(64, u'0');
    observation.words = words;
    observation.sentences = 2;
    observation.language = language;
    observation.recipientKey = std::move(recipient);
    observation.communicationContext = style;
    return observation;
}

LearningCheckpoint scanOf(std::vector<StyleObservation> observations)
{
    LearningCheckpoint scan(MailFolder{u"acc"_s, u"Work"_s, {u"me@example.com"_s}, {u"Sent"_s}},
                            HistoryWindow::month, buildNow.addDays(-1), {});
    scan.observations = std::move(observations);
    return scan;
}

// Makes new observations instead of copying like, so that ids and digests differ. Language,
// recipient, words and style are carried over, but the age is set to two days whatever like has.
// The language must be set, since it is dereferenced.
std::vector<StyleObservation> repeated(qsizetype count, const StyleObservation& like)
{
    std::vector<StyleObservation> result;
    for (qsizetype i = 0; i < count; ++i)
        result.push_back(observed(*like.language, like.recipientKey, like.words, 2, like.communicationContext));
    return result;
}

// The fold expression appends the lists in the order of the arguments.
template <typename... Lists>
std::vector<StyleObservation> joined(Lists... lists)
{
    std::vector<StyleObservation> result;
    (result.insert(result.end(), lists.begin(), lists.end()), ...);
    return result;
}

// The first field is the same for all excerpts, so they differ just in what the caller passes.
HistoricalWritingExample excerpt(const QString& text, const QString& language, int daysAgo = 2,
                                 std::optional<QString> recipient = std::nullopt, qint64 words = 40)
{
    return {QString(64, u'e'), buildNow.addDays(-daysAgo), language, std::move(recipient),
            WritingContext::neutral, words, text};
}

} // namespace

TEST(PersonalWritingBuild, TheRecipientsLanguageNeedsFiveAndSixtyPercent)
{
    // 5 of 8 is 62.5 percent and passes, 5 of 9 is about 56 percent and fails, and 4 of 4 has the
    // share but not the count. The last row has five observations, but they belong to bob while
    // the reply goes to alice.
    const struct {
        const char* name;
        std::vector<StyleObservation> observations;
        std::optional<QString> language;
        QString scope;
    } cases[] = {
        {"5 German, 3 French", joined(repeated(5, observed(u"de"_s, alice)), repeated(3, observed(u"fr"_s, alice))),
         u"de"_s, u"Recipient and language"_s},
        {"5 German, 4 French", joined(repeated(5, observed(u"de"_s, alice)), repeated(4, observed(u"fr"_s, alice))),
         std::nullopt, u"General habits; no matching language profile yet"_s},
        {"4 German", repeated(4, observed(u"de"_s, alice)), std::nullopt,
         u"General habits; no matching language profile yet"_s},
        {"5 German to someone else", repeated(5, observed(u"de"_s, bob)), std::nullopt,
         u"General habits; no matching language profile yet"_s},
    };
    for (const auto& entry : cases) {
        // A lone question mark, empty instructions and notSure leave the recipient's history as
        // the one possible source of a language.
        const PersonalWritingContext context = PersonalWriting::build(
            scanOf(entry.observations), u"?"_s, QString(), alice, false, buildNow, notSure, QTimeZone::utc());
        EXPECT_EQ(context.language, entry.language) << entry.name;
        EXPECT_EQ(context.matchedScope, entry.scope) << entry.name;
    }
    // Without a recipient key there is no recipient language.
    const PersonalWritingContext keyless
        = PersonalWriting::build(scanOf(repeated(6, observed(u"de"_s, alice))), u"?"_s, QString(), std::nullopt,
                                 false, buildNow, notSure, QTimeZone::utc());
    EXPECT_EQ(keyless.language, std::nullopt);
    EXPECT_EQ(keyless.matchedScope, u"General habits; no matching language profile yet"_s);
}

TEST(PersonalWritingBuild, ScopesFromTheNarrowestSliceWithFiveObservations)
{
    // The note has neither formal nor casual signs, so its own style is neutral. That decides
    // which observations below match by style.
    const auto scopeOf = [](const std::vector<StyleObservation>& observations, const QString& instructions,
                            const std::optional<QString>& recipient) {
        return PersonalWriting::build(scanOf(observations), u"Thanks for the note."_s, instructions, recipient,
                                      false, buildNow, notSure, QTimeZone::utc());
    };
    const auto german = repeated(5, observed(u"de"_s, alice, 40, 2, WritingContext::formal));
    const auto neutralGerman = repeated(5, observed(u"de"_s, bob, 40, 2, WritingContext::neutral));
    const auto unstyled = repeated(5, observed(u"de"_s, bob, 40, 2, std::nullopt));

    // The recipient's slice comes first and does not look at style: alice's observations are
    // formal, the note is neutral, and they still match.
    EXPECT_EQ(scopeOf(german, u"Reply in German"_s, alice).matchedScope, u"Recipient and language"_s);
    // Without a recipient, five of the ten observations share the note's neutral style, which is
    // just enough for that slice.
    EXPECT_EQ(scopeOf(joined(german, neutralGerman), u"Reply in German"_s, std::nullopt).matchedScope,
              u"Language and conversation style"_s);
    // Observations without a conversation style never match one.
    EXPECT_EQ(scopeOf(unstyled, u"Reply in German"_s, std::nullopt).matchedScope, u"Matching language"_s);
    // Five formal observations against a neutral note leave the style slice empty, so the wider
    // language slice with all five is used.
    const PersonalWritingContext matching = scopeOf(german, u"Reply in German"_s, std::nullopt);
    EXPECT_EQ(matching.matchedScope, u"Matching language"_s);
    EXPECT_EQ(matching.language, u"de"_s);
    EXPECT_TRUE(matching.prompt);

    // Observations outside the month are not history.
    std::vector<StyleObservation> old;
    // Built one by one because repeated would set the age back to two days.
    for (int i = 0; i < 6; ++i)
        old.push_back(observed(u"de"_s, alice, 40, 40));
    const PersonalWritingContext none = scopeOf(old, u"Reply in German"_s, alice);
    // With nothing left in the window there is no prompt, although the scope still speaks of
    // general habits. The scope text alone does not tell whether a prompt exists.
    EXPECT_EQ(none.prompt, std::nullopt);
    EXPECT_EQ(none.matchedScope, u"General habits; no matching language profile yet"_s);
}

TEST(PersonalWritingBuild, GeneralHabitsWhenTheTargetLanguageHasTooLittleHistory)
{
    // The history is otherwise alike in both rounds, so the average number of words decides the
    // wording: 60 gives "brief" and 75 gives "moderate-length".
    for (const auto& [average, word] : {std::pair{60, u"brief"_s}, std::pair{75, u"moderate-length"_s}}) {
        // Three German observations are under the five needed, and the 17 others are in another
        // language. So the prompt keeps to length and spacing and takes over nothing that belongs
        // to English.
        const auto observations
            = joined(repeated(3, observed(u"de"_s, std::nullopt, average)), repeated(17, observed(u"en"_s, std::nullopt, average)));
        const PersonalWritingContext context = PersonalWriting::build(
            scanOf(observations), u"?"_s, u"Reply in German"_s, std::nullopt, false, buildNow, notSure, QTimeZone::utc());
        EXPECT_EQ(context.matchedScope, u"General habits; no matching language profile yet"_s);
        EXPECT_EQ(context.prompt, u"General writing habits only: prefer "_s + word
                                      + u" replies with natural paragraph spacing. There is not enough history in the "
                                        u"current language: do not import another language's greetings, sign-offs or "
                                        u"formality. Follow this conversation and the current user instructions."_s);
    }
}

TEST(PersonalWritingBuild, FeedbackGoesInFrontOfAProfilePromptOnly)
{
    // plain is built from this scan before the feedback is set, so the two prompts can differ just
    // by the feedback.
    LearningCheckpoint scan = scanOf(repeated(6, observed(u"en"_s)));
    const PersonalWritingContext plain
        = PersonalWriting::build(scan, u"?"_s, u"Reply in English"_s, std::nullopt, false, buildNow, notSure,
                                 QTimeZone::utc());
    ASSERT_TRUE(plain.prompt);

    // A count of 0 adds no sentence, so the expected prompt speaks of length and not of formality.
    scan.feedback = std::map<QString, qint64>{{u"too_long"_s, 2}, {u"too_formal"_s, 0}};
    const PersonalWritingContext withFeedback
        = PersonalWriting::build(scan, u"?"_s, u"Reply in English"_s, std::nullopt, false, buildNow, notSure,
                                 QTimeZone::utc());
    ASSERT_TRUE(withFeedback.prompt);
    // The limit applies to the joined text with the feedback in front, so a prompt that is too
    // long loses the end of its profile part and not the feedback. Cutting by graphemes keeps a
    // character made of several code units whole.
    EXPECT_EQ(*withFeedback.prompt,
              text::graphemePrefix(u"The user prefers shorter replies with unnecessary introductions removed. "_s
                                       + *plain.prompt,
                                   1'000));
    EXPECT_LE(text::graphemeCount(*withFeedback.prompt), 1'000);

    // Two observations give no profile prompt, and feedback alone does not make one.
    LearningCheckpoint few = scanOf(repeated(2, observed(u"en"_s)));
    few.feedback = scan.feedback;
    EXPECT_EQ(PersonalWriting::build(few, u"?"_s, u"Reply in English"_s, std::nullopt, false, buildNow, notSure,
                                     QTimeZone::utc())
                  .prompt,
              std::nullopt);
}

TEST(PersonalWritingBuild, ChoosesUpToThreeDistinctExcerptsInTheTargetLanguage)
{
    LearningCheckpoint scan = scanOf({});
    // In the English run the 60-day-old excerpt and the German one drop out. The two invoice texts
    // share garden, project and invoice with the message and lead; the newer one stays. Lunch,
    // contract and parcel share no term with the message, so their ages of 4, 6 and 7 days order
    // them, and the limit of three leaves out the parcel.
    scan.examples = std::vector<HistoricalWritingExample>{
        excerpt(u"The invoice for the garden project is attached"_s, u"en"_s, 5),
        excerpt(u"The invoice for the garden project is attached here"_s, u"en"_s, 3), // near copy, newer
        excerpt(u"Die Rechnung für das Gartenprojekt liegt bei"_s, u"de"_s, 2),
        excerpt(u"Lunch on Friday sounds lovely"_s, u"en"_s, 4),
        excerpt(u"Happy to review our contract tomorrow"_s, u"en"_s, 6),
        excerpt(u"Thanks, your parcel arrived safely"_s, u"en"_s, 7),
        excerpt(u"Old news about the garden invoice"_s, u"en"_s, 60), // outside the month
    };
    const QString message = u"Could you send the garden project invoice?"_s;

    const PersonalWritingContext english = PersonalWriting::build(scan, message, u"Reply in English"_s,
                                                                  std::nullopt, true, buildNow, notSure,
                                                                  QTimeZone::utc());
    ASSERT_EQ(english.examples.size(), 3);
    // The term overlap puts the invoice first; its near copy is left out.
    EXPECT_EQ(english.examples[0].text, u"The invoice for the garden project is attached here"_s);
    // Equal scores: the more recent first.
    EXPECT_EQ(english.examples[1].text, u"Lunch on Friday sounds lovely"_s);
    EXPECT_EQ(english.examples[2].text, u"Happy to review our contract tomorrow"_s);
    for (const AuthorizedWritingExample& example : english.examples)
        EXPECT_EQ(example.language, u"en"_s);

    // The flag before the date is the permission: with false, the same scan and message give no
    // excerpts.
    EXPECT_TRUE(PersonalWriting::build(scan, message, u"Reply in English"_s, std::nullopt, false, buildNow, notSure,
                                       QTimeZone::utc())
                    .examples.isEmpty());
    // No target language: excerpts of any language.
    const PersonalWritingContext anyLanguage
        = PersonalWriting::build(scan, u"!!"_s, QString(), std::nullopt, true, buildNow, notSure, QTimeZone::utc());
    EXPECT_EQ(anyLanguage.language, std::nullopt);
    // "!!" has no words that could overlap with an excerpt, so the most recent one leads, here two
    // days old.
    EXPECT_EQ(anyLanguage.examples.front().text, u"Die Rechnung für das Gartenprojekt liegt bei"_s);
}
