/*
 * Runs StyleObservation::analyze on single sent mails and checks when it refuses one and what it
 * measures otherwise. The mail helper builds a sample to start from, and the analyze helper
 * supplies the folder, the month window, a fixed time and the tokenizers. Word and sentence counts
 * come from the real ICU tokenizers and languages from CLD2, unless a test passes the recognizer
 * that names none. The last tests cover the JSON form and the word tokenizer by itself.
 */
#include "ScrivlaCore/Learning/StyleObservation.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"

#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
// The capitals differ from the address in mail, so each accepted sample also shows that the sender
// is matched without regard to case.
const MailFolder sent{u"A1"_s, u"Work"_s, {u"Ann@Example.com"_s}, {u"Sent"_s}};

const platform::IcuWordTokenizer words;
const platform::IcuSentenceTokenizer sentences;
const platform::Cld2LanguageRecognizer cld2;
const test::FixedRecognizer none({std::nullopt, {}});

SentMailSample mail(QString text)
{
    return {7, now.addDays(-2), u"Ann Example <ann@example.com>"_s, std::move(text), {u"bob@example.org"_s},
            u"Plans"_s, false, u"<abc@example.com>"_s};
}

std::optional<StyleObservation> analyze(const SentMailSample& sample, const MailFolder& folder = sent,
                                        const platform::LanguageRecognizer& recognizer = cld2)
{
    return StyleObservation::analyze(sample, folder, HistoryWindow::month, now, {words, sentences, recognizer});
}

} // namespace

TEST(StyleObservation, Refusals)
{
    // analyze returns nullopt without a reason, so a row proves its point just when the rest of
    // its sample is acceptable. "Hi Anna," and the quoted lines are refused because no text of the
    // user's own is left.
    const struct {
        const char* name;
        SentMailSample sample;
        // Rows without a folder get the shared one, which knows the sender's address.
        MailFolder folder = sent;
    } cases[] = {
        {"before the window",
         [] {
             auto s = mail(u"Sounds good, see you on Monday at the office."_s);
             // One second before the lower end is already too old.
             s.date = cutoff(HistoryWindow::month, now).addSecs(-1);
             return s;
         }()},
        {"WG: subject",
         [] {
             auto s = mail(u"Sounds good, see you on Monday."_s);
             s.subject = u"WG: x"_s;
             return s;
         }()},
        {"Fwd: subject",
         [] {
             auto s = mail(u"Sounds good, see you on Monday."_s);
             s.subject = u"Fwd: x"_s;
             return s;
         }()},
        {"another sender",
         [] {
             auto s = mail(u"Sounds good, see you on Monday."_s);
             s.sender = u"Eve <eve@example.com>"_s;
             return s;
         }()},
        {"folder without addresses", mail(u"Sounds good, see you on Monday."_s),
         MailFolder{u"A1"_s, u"Work"_s, {}, {u"Sent"_s}}},
        {"sign-off only", mail(u"Best regards"_s)},
        {"two short lines", mail(u"Sounds good\nBest"_s)},
        {"greeting only", mail(u"Hi Anna,"_s)},
        {"only quotes", mail(u"> Can you come?\n> Anna"_s)},
        {"20,001 units", mail(QString(20'001, u'a'))},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(analyze(entry.sample, entry.folder), std::nullopt) << entry.name;
}

TEST(StyleObservation, GreetingsAndSignOffs)
{
    // Phrases match in whole words and are stored in lower case. "geehrter" is not "geehrte", so
    // the second row has no greeting, and "Beste" is not taken for "best". A mail whose greeting
    // is not recognized is still observed.
    const struct {
        QString text;
        std::optional<QString> greeting;
        std::optional<QString> closing;
    } cases[] = {
        {u"Sehr geehrte Frau Berger,\nanbei die Unterlagen für morgen."_s, u"sehr geehrte"_s, std::nullopt},
        {u"Sehr geehrter Herr Berger,\nanbei die Unterlagen für morgen."_s, std::nullopt, std::nullopt},
        {u"Vážený pane Nováku,\nposílám podklady na zítřek."_s, std::nullopt, std::nullopt},
        {u"The files are attached for tomorrow.\nBest regards,\nAnn"_s, std::nullopt, u"best"_s},
        {u"Die Unterlagen sind angehängt.\nBeste Grüße\nAnn"_s, std::nullopt, u"beste grüße"_s},
    };
    for (const auto& entry : cases) {
        const auto observation = analyze(mail(entry.text));
        ASSERT_TRUE(observation) << entry.text.toStdString();
        EXPECT_EQ(observation->greeting, entry.greeting) << entry.text.toStdString();
        EXPECT_EQ(observation->closing, entry.closing) << entry.text.toStdString();
    }
    // A long first line stays in the body although its greeting counts.
    const auto long_ = analyze(mail(u"Dear Anna Smith and all colleagues in Prague,\nThe plan is ready."_s));
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->greeting, u"dear"_s);
    // 8 words in the first line and 4 in the second. The short greeting line "Hi Anna," in the
    // next test is left out of the body count instead.
    EXPECT_EQ(long_->bodyWords, 12);
}

TEST(StyleObservation, WholeObservations)
{
    const auto thanks = analyze(mail(u"Thanks!"_s));
    ASSERT_TRUE(thanks);
    StyleObservation expected;
    expected.id = 7;
    expected.date = now.addDays(-2);
    expected.digest = crypto::sha256Hex(u"thanks!"_s);
    expected.words = 1;
    expected.sentences = 1;
    expected.paragraphs = 1;
    // The one word is both sign-off and body, so bodyWords is 1 and not 0. "Best regards" on its
    // own is refused above.
    expected.closing = u"thanks"_s;
    expected.language = thanks->language; // CLD2 may or may not name one for a single word
    expected.courtesy = true;
    expected.expressive = true;
    expected.communicationContext = WritingContext::neutral;
    // Zero here and the empty phrase list below mean that nothing was found. That differs from
    // nullopt, which fromJson gives for a key that is missing.
    expected.contractionCount = 0;
    expected.noGreeting = true;
    expected.noClosing = false;
    expected.characteristicPhrases = QStringList{};
    expected.bodyWords = 1;
    expected.bodySentences = 1;
    expected.messageKeyDigest = crypto::sha256Hex(u"<abc@example.com>"_s);
    EXPECT_EQ(*thanks, expected);

    const auto reply = analyze(mail(u"Hi Anna,\nSounds good.\nBest,\nJan"_s));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->greeting, u"hi"_s);
    EXPECT_EQ(reply->closing, u"best"_s);
    EXPECT_EQ(reply->bodyWords, 2);
    EXPECT_EQ(reply->bodySentences, 1);
    // Hi, Anna, Sounds, good and Best make 5. The name after the sign-off is dropped, which is
    // also why the digest below ends at "best,".
    EXPECT_EQ(reply->words, 5);
    EXPECT_EQ(reply->characteristicPhrases, QStringList{u"sounds good"_s});
    EXPECT_EQ(reply->communicationContext, WritingContext::conversational);
    EXPECT_EQ(reply->noGreeting, false);
    EXPECT_EQ(reply->digest, crypto::sha256Hex(u"hi anna,\nsounds good.\nbest,"_s));

    auto upper = mail(u"Thanks!"_s);
    upper.sender = u"  ANN EXAMPLE <ANN@EXAMPLE.COM>\n"_s;
    // The upper end of the window is included. The spaces and line break around the sender do no
    // harm either.
    upper.date = now;
    EXPECT_TRUE(analyze(upper));

    const auto german = analyze(mail(u"Vielen Dank für die Unterlagen, ich schaue sie mir morgen früh in Ruhe an "
                                     u"und melde mich dann bei Ihnen."_s));
    ASSERT_TRUE(german);
    EXPECT_EQ(german->language, u"de"_s);
    // "Ihnen" with its capital is the formal sign; the "sie" in this text is lower case.
    EXPECT_EQ(german->communicationContext, WritingContext::formal);
    EXPECT_EQ(analyze(mail(u"Thanks!"_s), sent, none)->language, std::nullopt);
}

TEST(StyleObservation, OtherCounts)
{
    const auto counted = analyze(mail(u"First part, I'm thankful.\n\n \n\nSecond part, it’s done. Really!\n\n"
                                      u"Third don't"_s));
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->paragraphs, 3);
    EXPECT_EQ(counted->contractionCount, 3);
    EXPECT_EQ(counted->courtesy, true);
    EXPECT_EQ(counted->expressive, true);
    EXPECT_EQ(counted->sentences, 4);
}

TEST(StyleObservation, Digests)
{
    // The text is lower-cased before hashing, so other capitals give the same digest. The message
    // key is hashed as it stands, so a change of case gives another digest, and an empty key gives
    // none.
    EXPECT_EQ(analyze(mail(u"Sounds good, see you Monday."_s))->digest,
              analyze(mail(u"SOUNDS GOOD, see you MONDAY."_s))->digest);
    auto other = mail(u"Sounds good, see you Monday."_s);
    other.messageKey = u"<ABC@example.com>"_s;
    EXPECT_NE(analyze(other)->messageKeyDigest, analyze(mail(u"Sounds good, see you Monday."_s))->messageKeyDigest);
    other.messageKey = u""_s;
    EXPECT_EQ(analyze(other)->messageKeyDigest, std::nullopt);
}

TEST(StyleObservation, CodedForm)
{
    const StyleObservation observation = *analyze(mail(u"Hi Anna,\nSounds good.\nBest,\nJan"_s));
    StyleObservation keyed = observation;
    // Set by hand, since analyze leaves the recipient key unset, as the last check of this test
    // shows.
    keyed.recipientKey = QString(64, u'k');
    EXPECT_EQ(StyleObservation::fromJson(keyed.toJson()), keyed);
    json::Json coded = observation.toJson();
    // Optional keys may be missing and are then read as nullopt, while a missing digest makes
    // fromJson throw.
    coded.erase("characteristicPhrases");
    coded.erase("bodyWords");
    const StyleObservation older = StyleObservation::fromJson(coded);
    EXPECT_EQ(older.characteristicPhrases, std::nullopt);
    EXPECT_EQ(older.bodyWords, std::nullopt);
    EXPECT_EQ(older.closing, u"best"_s);
    coded.erase("digest");
    EXPECT_THROW(StyleObservation::fromJson(coded), json::JsonError);
    EXPECT_EQ(observation.toJson()["communicationContext"], "conversational");
    EXPECT_FALSE(observation.toJson().contains("recipientKey"));
}

TEST(IcuWordTokenizer, WordsHoldALetterOrDigit)
{
    // Spaces, dashes and punctuation hold no letter or digit and are not reported. Apostrophes of
    // both kinds and the point in 3.5 stay inside their word.
    const struct {
        QString text;
        std::vector<QString> words;
    } cases[] = {
        {u""_s, {}},
        {u"  — … !"_s, {}},
        {u"Hi Anna, it's 5 o’clock."_s, {u"Hi"_s, u"Anna"_s, u"it's"_s, u"5"_s, u"o’clock"_s}},
        {u"Grüße an 3.5 Leute"_s, {u"Grüße"_s, u"an"_s, u"3.5"_s, u"Leute"_s}},
    };
    for (const auto& entry : cases) {
        std::vector<QString> found;
        // Returning true asks for the next word. Start and length are used as QString positions,
        // so they count UTF-16 units.
        words.enumerateWords(entry.text, [&](qsizetype start, qsizetype length) {
            found.push_back(entry.text.mid(start, length));
            return true;
        });
        EXPECT_EQ(found, entry.words) << entry.text.toStdString();
    }
}
