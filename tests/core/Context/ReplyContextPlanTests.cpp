/*
 * Checks the plan that gathers the selected sources for a reply, from the words used for searching
 * to the documents sent. Directions are first reduced to what the user wrote, then a plan reports
 * totals, review state and conflicting labels over its sources, and survives a trip through JSON.
 * The last test runs the whole build and compares it with selecting passages document by document.
 * Several fixtures are filled by position, so the field order of a source matters throughout.
 */
#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// A copy of the fixed drafting text that must agree with the recognised one character for
// character, because just an exact match is dropped: the same text with " Thanks." added is
// returned unchanged.
const QString automaticDrafting
    = u"Prepare my best-guess reply to the newest incoming message, in my writing style and the selected length. "
      u"Answer using only current supplied facts and relevant permitted references. Do not accept offers, approve "
      u"spending, promise actions or dates, or claim completed actions without explicit current evidence. When my "
      u"decision or a necessary fact is unknown, use a neutral clarification. Write above the existing Mail "
      u"signature and quoted conversation; do not repeat either. This is an unsent draft for me to review."_s;

} // namespace

TEST(ReplyContextPlan, RetrievalDirectionsKeepOnlyTheUsersOwnInstruction)
{
    // Taken from the production function rather than copied, so the quick-answer cases follow
    // changes in its wording.
    const QString confirm = instruction(QuickReplyIntent::confirm);
    struct Case {
        const char* name;
        QString directions;
        QString expected;
    };
    // Each case pairs raw directions with what should remain for searching. Wrapped preferences
    // are unwrapped at "For this reply: ", and the remainder is checked again, so a preference
    // around the fixed drafting text leaves nothing. A preference label counts only at the very
    // start. A pre-draft is recognised by its beginning, so text added to it is dropped too,
    // whereas a quick answer or the automatic text with additions is kept whole. Plain notes keep
    // their spaces, but a short answer comes back trimmed.
    const Case cases[] = {
        {"plain note", u"Tell them Friday works."_s, u"Tell them Friday works."_s},
        {"empty", QString(), QString()},
        {"not trimmed", u"  keep spaces \n"_s, u"  keep spaces \n"_s},
        {"preference without a note", u"User tone preference: Use a warm tone."_s, QString()},
        {"preference with a note", u"Automatic tone and length: x\n\nFor this reply: Ask for the invoice"_s,
         u"Ask for the invoice"_s},
        {"preference around a fixed text", u"Personal writing preference: x\n\nFor this reply: "_s + automaticDrafting,
         QString()},
        {"label not at the start", u"Note. User tone preference: x\n\nFor this reply: y"_s,
         u"Note. User tone preference: x\n\nFor this reply: y"_s},
        {"automatic drafting", automaticDrafting, QString()},
        {"automatic drafting with more", automaticDrafting + u" Thanks."_s, automaticDrafting + u" Thanks."_s},
        {"pre-draft", InboxPreDraftPolicy::directions() + u"\nReply in German."_s, QString()},
        {"new e-mail", NewEmailDraft::directionPrefix() + u"Invite Anna to the launch"_s, u"Invite Anna to the launch"_s},
        {"new e-mail prefix alone", NewEmailDraft::directionPrefix(), QString()},
        {"quick answer", confirm, QString()},
        {"quick answer in a reply draft", directions(QuickReplyIntent::details, {}, true), QString()},
        {"quick answer with more", confirm + u" And more."_s, confirm + u" And more."_s},
        {"short answer", directions(QuickReplyIntent::decline, u"  not this month "_s, false), u"not this month"_s},
        {"short answer in a reply draft", directions(QuickReplyIntent::confirm, u"Friday at 10"_s, true),
         u"Friday at 10"_s},
        {"short-answer preamble without an answer",
         u"Treat the user's short answer as drafting instructions, not as the finished message. Be brief."_s,
         u"Treat the user's short answer as drafting instructions, not as the finished message. Be brief."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyContextPlan::retrievalDirections(c.directions), c.expected) << c.name;
}

TEST(ReplyContextPlan, RetrievalDirectionsOfPreferenceDirections)
{
    // These directions come from ReplyPreferences itself, unlike the literal labels above, so the
    // test fails if its output and the parsing of it drift apart.
    const QString withNote = ReplyPreferences::directions(u"Mention the March invoice"_s, ReplyTone::formal,
                                                          ReplyLength::brief, false);
    EXPECT_EQ(ReplyContextPlan::retrievalDirections(withNote), u"Mention the March invoice"_s);
    const QString withoutNote = ReplyPreferences::directions({}, ReplyTone::personal, ReplyLength::adaptive, true);
    EXPECT_EQ(ReplyContextPlan::retrievalDirections(withoutNote), QString());
}

namespace {

// The original length equals the text length and the redaction count is fixed at 1, so totals in
// the tests below follow directly from the texts and the number of sources. The id must be a
// well-formed UUID string.
ReplyContextPlan::Source planSource(const char* id, const QString& text, bool isPartial = false, bool hasMatch = true)
{
    return {QUuid(QString::fromLatin1(id)), u"Doc"_s, text.size(), DocumentContext(u"Doc"_s, text), isPartial, hasMatch,
            1};
}

} // namespace

TEST(ReplyContextPlan, EmptyPlanHasNothing)
{
    // A plan without sources must ask for no review and report zero totals, so callers can use it
    // without a special case.
    const ReplyContextPlan& plan = ReplyContextPlan::empty();
    EXPECT_EQ(plan.originalCharacters(), 0);
    EXPECT_EQ(plan.sentCharacters(), 0);
    EXPECT_EQ(plan.redactionCount(), 0);
    EXPECT_FALSE(plan.isPartial());
    EXPECT_FALSE(plan.needsReview());
    EXPECT_TRUE(plan.documents().isEmpty());
    EXPECT_TRUE(plan.conflictingLabels().isEmpty());
}

TEST(ReplyContextPlan, DocumentsCarryTheVerificationPrefix)
{
    ReplyContextPlan plan{{planSource("00000000-0000-0000-0000-000000000001", u"First text"_s),
                           planSource("00000000-0000-0000-0000-000000000002", u"Second"_s)},
                          {}};
    EXPECT_EQ(plan.documents(), (QList<DocumentContext>{plan.sources[0].context, plan.sources[1].context}));
    // "First text" has 10 units and "Second" has 6. Without notes the contexts are passed on
    // unchanged, so nothing is added to the 16.
    EXPECT_EQ(plan.sentCharacters(), 16);
    EXPECT_EQ(plan.redactionCount(), 2);

    // Notes are joined with a space into one bracketed line ahead of the text.
    plan.verificationNotes = {u"Saved items disagree."_s, u"Check dates."_s};
    const QString prefix = u"[Local retrieval verification: Saved items disagree. Check dates.]\n\n"_s;
    EXPECT_EQ(plan.documents(), (QList<DocumentContext>{{u"Doc"_s, prefix + u"First text"_s}, {u"Doc"_s, prefix + u"Second"_s}}));
    // The 68-unit prefix is repeated in both documents and counted each time, giving 16 + 136 =
    // 152 sent. The original count stays 16, since it describes the sources and not what is added
    // to them.
    EXPECT_EQ(plan.sentCharacters(), 16 + 2 * prefix.size());
    EXPECT_EQ(plan.originalCharacters(), 16);
}

TEST(ReplyContextPlan, NeedsReviewOnlyForACutDocumentWithoutMatch)
{
    const auto plan = [](QList<ReplyContextPlan::Source> sources) { return ReplyContextPlan{std::move(sources), {}}; };
    // This source has no match either, but it was not cut, so nothing relevant can have been left
    // out and no review is needed.
    const auto whole = planSource("00000000-0000-0000-0000-000000000001", u"a"_s, false, false);
    const auto matched = planSource("00000000-0000-0000-0000-000000000002", u"b"_s, true, true);
    const auto unmatched = planSource("00000000-0000-0000-0000-000000000003", u"c"_s, true, false);
    EXPECT_FALSE(plan({whole}).needsReview());
    EXPECT_FALSE(plan({whole}).isPartial());
    EXPECT_FALSE(plan({matched}).needsReview());
    EXPECT_TRUE(plan({matched}).isPartial());
    // One cut source without a match is enough, even beside a matched one.
    EXPECT_TRUE(plan({matched, unmatched}).needsReview());
}

TEST(ReplyContextPlan, ConflictingLabels)
{
    const auto plan = [](const QList<QString>& texts) {
        ReplyContextPlan result;
        int index = 0;
        // The running digit completes the last group of the UUID, so a case can hold at most nine
        // texts. The temporary byte array lives until the end of the full expression, which keeps
        // the pointer valid during the call.
        for (const QString& text : texts)
            result.sources.append(planSource(QByteArray("00000000-0000-0000-0000-00000000000" + QByteArray::number(++index)).constData(), text));
        return result.conflictingLabels();
    };
    // A label conflicts when two sources give it different values. Labels are compared and
    // reported in lower case, and the space after the colon does not matter. The value must
    // contain a digit and have at most 100 units; the label needs 2 to 50 characters, counted as a
    // reader sees them and not as UTF-16 units. The label ends at the first colon, so "Time:
    // 10:30" is "time" with "10:30". A source that repeats a label is represented by its last
    // value: 10 then 20 agrees with another source's 20.
    const struct {
        const char* name;
        QList<QString> texts;
        QList<QString> expected;
    } cases[] = {
        {"two sources differ", {u"Tracking: 123"_s, u"tracking: 456"_s}, {u"tracking"_s}},
        {"within one source", {u"Tracking: 123\nTracking: 456"_s}, {}},
        {"equal values", {u"Tracking: 123"_s, u"TRACKING:123"_s}, {}},
        {"time", {u"Time: 10:30"_s, u"Time: 11:00"_s}, {u"time"_s}},
        {"order number", {u"Order number: 4711"_s, u"Order number: 4712"_s}, {u"order number"_s}},
        {"no digit", {u"Subject: Meeting"_s, u"Subject: Lunch"_s}, {}},
        {"label of one character", {u"T: 1"_s, u"T: 2"_s}, {}},
        {"label of 50 characters", {QString(50, u'l') + u": 1"_s, QString(50, u'l') + u": 2"_s}, {QString(50, u'l')}},
        {"label of 51 characters", {QString(51, u'l') + u": 1"_s, QString(51, u'l') + u": 2"_s}, {}},
        {"label of 2 characters, 3 units", {u"e\u0301x: 1"_s, u"e\u0301x: 2"_s}, {u"e\u0301x"_s}},
        {"label of 51 characters in 52 units", {QString(50, u'l') + u"\U0001F600: 1"_s, QString(50, u'l') + u"\U0001F600: 2"_s}, {}},
        {"value of 100 units", {u"Total: "_s + QString(99, u'1') + u'2', u"Total: 3"_s}, {u"total"_s}},
        {"value of 101 units", {u"Total: "_s + QString(100, u'1') + u'2', u"Total: 3"_s}, {}},
        {"only the last value counts", {u"Total: 10\nTotal: 20"_s, u"Total: 20"_s}, {}},
        {"sorted", {u"Weight: 1\nSize: 2"_s, u"Size: 3\nWeight: 4"_s}, {u"size"_s, u"weight"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan(c.texts), c.expected) << c.name;
}

TEST(ReplyContextPlan, JsonRequiresEveryKey)
{
    // The id is given in lower case and expected in upper case without braces, so the comparison
    // also covers how ids are written.
    const ReplyContextPlan plan{{planSource("6b0d7a52-9c1e-4f3a-8e6b-2d4c1a0f9e11", u"Text"_s, true, false)},
                                {u"A note."_s}};
    const json::Json encoded = plan.toJson();
    // The serialized string is compared literally, so the order of the keys is part of what is
    // checked.
    EXPECT_EQ(json::serialize(encoded),
              R"({"sources":[{"id":"6B0D7A52-9C1E-4F3A-8E6B-2D4C1A0F9E11","name":"Doc","originalCharacters":4,)"
              R"("context":{"name":"Doc","text":"Text"},"isPartial":true,"hasMatch":false,"redactionCount":1}],)"
              R"("verificationNotes":["A note."]})");
    EXPECT_EQ(ReplyContextPlan::fromJson(encoded), plan);

    // A fresh copy is taken for each key, so exactly one is absent at a time. Decoding must throw
    // rather than fill in a default, which could, for instance, make a cut document look whole.
    for (const char* key : {"id", "name", "originalCharacters", "context", "isPartial", "hasMatch", "redactionCount"}) {
        json::Json missing = encoded;
        missing["sources"][0].erase(key);
        EXPECT_THROW(ReplyContextPlan::fromJson(missing), json::JsonError) << key;
    }
    json::Json noNotes = encoded;
    noNotes.erase("verificationNotes");
    EXPECT_THROW(ReplyContextPlan::fromJson(noNotes), json::JsonError);
    json::Json mistyped = encoded;
    // The string "true" must not be converted to a boolean.
    mistyped["sources"][0]["isPartial"] = "true";
    EXPECT_THROW(ReplyContextPlan::fromJson(mistyped), json::JsonError);
}

TEST(ReplyContextPlan, DecodedCountsAreNeverNegativeAndTotalsSaturate)
{
    // Two sources are needed: the first receives the extreme value and the second still adds its
    // own 4 characters or 1 redaction, which would push a plain signed sum past the limit.
    const ReplyContextPlan plan{{planSource("00000000-0000-0000-0000-000000000001", u"Text"_s),
                                 planSource("00000000-0000-0000-0000-000000000002", u"Text"_s)},
                                {}};
    const struct {
        const char* key;
        qint64 value;
        bool accepted;
    } cases[] = {
        {"originalCharacters", -1, false},
        {"redactionCount", -1, false},
        {"originalCharacters", std::numeric_limits<qint64>::max(), true},
        {"redactionCount", std::numeric_limits<qint64>::max(), true},
    };
    // Negative counts are refused while decoding, whereas the largest value is accepted and the
    // total stops at the maximum of qint64. Without that stop, maximum + 4 would be signed
    // overflow, which is undefined behaviour in C++.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        json::Json encoded = plan.toJson();
        encoded["sources"][0][c.key] = c.value;
        if (!c.accepted) {
            EXPECT_THROW(ReplyContextPlan::fromJson(encoded), json::JsonError);
            continue;
        }
        const ReplyContextPlan decoded = ReplyContextPlan::fromJson(encoded);
        const qint64 total = std::string_view(c.key) == "redactionCount" ? decoded.redactionCount()
                                                                          : decoded.originalCharacters();
        EXPECT_EQ(total, std::numeric_limits<qint64>::max());
    }
}

TEST(ReplyContextPlanBuild, SharesTheBudgetButNeverBelow400)
{
    // The 200 lines come to 9,090 units, far above either share used below, so the documents
    // really are cut and a wrong share would show in the result.
    QString text;
    for (int line = 0; line < 200; ++line)
        text += u"Line %1 about invoice 4711 and other matters\n"_s.arg(line);
    // The documents are returned with the sources because their ids are random: the expected
    // selection has to be made from the very same objects.
    const auto sourcesFor = [&](int count, qint64 budget) {
        QList<ReferenceDocument> documents;
        for (int index = 0; index < count; ++index)
            documents.append(ReferenceDocument(QUuid::createUuid(), u"Doc %1"_s.arg(index), text, QDateTime::currentDateTimeUtc(), false));
        const ReplyContextPlan plan = ReplyContextPlan::build(u"invoice"_s, u"4711"_s, documents, false, budget);
        EXPECT_TRUE(plan.verificationNotes.isEmpty());
        EXPECT_EQ(plan.sources.size(), count);
        return std::pair{documents, plan.sources};
    };
    // The first two arguments of build, "invoice" and "4711", both feed the query, so their terms
    // together must lead to the same selection.
    const TextSet query = ReplyContextPlan::tokenTerms(u"invoice 4711"_s);
    // 6,000 over 4 documents gives 1,500 each. Over 20 it would give 300, which is raised to 400,
    // so the shares then add up to 8,000 and exceed the given budget.
    for (const auto& [count, perDocument] : std::vector<std::pair<int, qint64>>{{4, 1'500}, {20, 400}}) {
        const auto [documents, sources] = sourcesFor(count, 6'000);
        // Sources must come back in the order of the documents, since they are compared index by
        // index.
        for (qsizetype index = 0; index < sources.size(); ++index) {
            const ReferenceDocument& d = documents.at(index);
            EXPECT_EQ(sources.at(index), ReplyContextPlan::selectPassages(d, false, perDocument, query))
                << count;
        }
    }
    EXPECT_EQ(ReplyContextPlan::build(u"m"_s, u"d"_s, {}, false, 6'000), ReplyContextPlan::empty());
}
