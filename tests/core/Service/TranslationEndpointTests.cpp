/*
 * Checks the translation request and the rules for its reply. Each endpoint test sets a scripted
 * reply, sends a draft through the client and looks at the recorded request, the decoded result or
 * the error code. Language codes are checked before sending. A reply is then checked for its size,
 * for holding a single answer, and for fitting the mode: reading wants a translation alone,
 * replying also wants an answer and its translation. The order of those checks matters, since it
 * decides which error the caller sees.
 */
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = ManagedServiceErrorCase;

const QString token = u"access-token"_s;

// Builds the same draft with or without optional context: a captured text, a document and a
// writing style. The format, the past example and the expected language are always set, so a test
// can show that they are not sent.
DraftInput input(bool withContext, bool background = false)
{
    QList<CapturedReplyContext> captures;
    // Dated ten seconds before the real time because the fixture's client runs on the system
    // clock; a fixed date would grow older with every run.
    if (withContext)
        captures.append({.id = QUuid::createUuid(),
                         .text = u"Model X200"_s,
                         .sourceApp = u"Notes"_s,
                         .capturedAt = double(QDateTime::currentSecsSinceEpoch()) - 10,
                         .verified = true,
                         .fields = {}});
    QList<DocumentContext> documents;
    if (withContext)
        documents.append({u"manual.txt"_s, u"Press reset."_s});
    return DraftInput(u"Der Drucker stoppt."_s, u"Be brief."_s, documents, ReplyFormat::email,
                      withContext ? std::optional(u"Warm."_s) : std::nullopt, DraftEffort::standard, true, captures,
                      {{u"Thanks"_s, u"en"_s}}, u"de"_s, background, std::nullopt);
}

// Encodes through the real type, so all four members are present even when empty. Tests that need
// a missing member write their JSON by hand.
QByteArray translated(const QString& reply, const QString& replyTranslation)
{
    return json::encodeToBytes(TranslatedEmail{u"de"_s, u"The printer stops."_s, reply, replyTranslation});
}

class TranslationEndpointTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    // Declared last because it is built from the script, gate and clock above, and members are
    // initialised in that order.
    ManagedServiceClient client{u"https://service.example"_s, std::make_shared<FakeTransport>(script), gate, clock};

    // Uses a new request ID for each call. A test that must know the ID calls the client directly.
    TranslatedEmail translate(const DraftInput& draft, TranslationMode mode, const QString& target = u"en"_s,
                              const QString& replyLanguage = u"auto"_s)
    {
        return runTask(client.translate(draft, mode, target, replyLanguage, token, QUuid::createUuid(), {}));
    }

    // Gives no value when the call raises no service error, so comparing the result with an
    // expected code also fails if the call succeeds.
    std::optional<C> failure(const std::function<void()>& call)
    {
        const auto error = errorThrown<ManagedServiceError>(call);
        return error ? std::optional(error->code()) : std::nullopt;
    }

    // Needs at least one recorded request, as taking the last of an empty list is not allowed.
    json::Json lastDraft() const { return json::parse(script->requests.last().body)["draft"]; }
};

} // namespace

TEST(TranslatedEmail, ValidForItsMode)
{
    // Each value is right for one mode and wrong for the other: reading must have no answer,
    // replying must have both the answer and its translation.
    const TranslatedEmail read{u"de"_s, u"Hello"_s, {}, {}};
    const TranslatedEmail reply{u"de"_s, u"Hello"_s, u"Thanks"_s, u"Danke"_s};
    EXPECT_TRUE(read.valid(TranslationMode::read));
    EXPECT_FALSE(read.valid(TranslationMode::reply));
    EXPECT_TRUE(reply.valid(TranslationMode::reply));
    EXPECT_FALSE(reply.valid(TranslationMode::read));

    // Takes the value by copy, so every check starts from the untouched original and differs in
    // one member.
    const auto changed = [](TranslatedEmail value, const std::function<void(TranslatedEmail&)>& change) {
        change(value);
        return value;
    };
    // A single space counts as text where the member must be empty, yet the blank line breaks in
    // the next check do not count where text is required.
    EXPECT_FALSE(changed(read, [](auto& v) { v.reply = u" "_s; }).valid(TranslationMode::read));
    EXPECT_FALSE(changed(reply, [](auto& v) { v.replyTranslation = u"\n\n"_s; }).valid(TranslationMode::reply));
    EXPECT_FALSE(changed(reply, [](auto& v) { v.reply = u"Option A:\nYes.\nOption B:\nNo."_s; })
                     .valid(TranslationMode::reply));
    EXPECT_FALSE(changed(reply, [](auto& v) { v.replyTranslation = u"Natural\nJa.\nAlternative\nNein."_s; })
                     .valid(TranslationMode::reply));
    EXPECT_FALSE(changed(read, [](auto& v) { v.translation = u" \t"_s; }).valid(TranslationMode::read));
    EXPECT_FALSE(changed(read, [](auto& v) { v.sourceLanguage.clear(); }).valid(TranslationMode::read));

    // Every member is tried at its limit and at one unit more, for example 12,000 and 12,001 for
    // the reply. The other members stay valid, so only the length can decide.
    const struct {
        std::function<void(TranslatedEmail&, qsizetype)> set;
        qsizetype limit;
    } bounds[] = {
        {[](auto& v, qsizetype n) { v.sourceLanguage = QString(n, u'x'); }, 100},
        {[](auto& v, qsizetype n) { v.translation = QString(n, u'x'); }, 24'000},
        {[](auto& v, qsizetype n) { v.reply = QString(n, u'x'); }, 12'000},
        {[](auto& v, qsizetype n) { v.replyTranslation = QString(n, u'x'); }, 24'000},
    };
    for (const auto& bound : bounds) {
        EXPECT_TRUE(changed(reply, [&](auto& v) { bound.set(v, bound.limit); }).valid(TranslationMode::reply));
        EXPECT_FALSE(changed(reply, [&](auto& v) { bound.set(v, bound.limit + 1); }).valid(TranslationMode::reply));
    }

    EXPECT_EQ(fromRawValue<TranslationMode>(u"Reply"_s), std::nullopt);
    // A missing member is a decoding error and is not filled in with an empty text.
    EXPECT_THROW(json::decodeFromBytes<TranslatedEmail>(R"({"sourceLanguage":"de","translation":"x","reply":""})"),
                 json::JsonError);
}

TEST_F(TranslationEndpointTest, LanguageCodesAreCheckedBeforeSending)
{
    // "auto" is accepted for the reply language in lower case only, and never as the target.
    // Regions and scripts are joined by a hyphen, not an underscore, and a full language name is
    // not a code.
    const struct {
        QString target;
        QString reply;
        bool accepted;
    } cases[] = {
        {u"en"_s, u"auto"_s, true},       {u"de-CH"_s, u"zh-Hant-TW"_s, true}, {u"gsw"_s, u"en"_s, true},
        {u"en"_s, u"Auto"_s, false},      {u"en"_s, u"en_US"_s, false},        {u"en"_s, u"english"_s, false},
        {u"auto"_s, u"auto"_s, false},
    };
    for (const auto& c : cases) {
        // Also set for the refused cases, so that a request sent by mistake would succeed and be
        // noticed.
        script->reply = {translated({}, {}), 200};
        const qsizetype before = script->requests.size();
        if (c.accepted)
            EXPECT_NO_THROW(translate(input(false), TranslationMode::read, c.target, c.reply));
        else
            EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::read, c.target, c.reply); }),
                      C::invalidInput);
        // The count must not move for a refused code, which shows that the check comes before
        // anything is sent.
        EXPECT_EQ(script->requests.size(), before + (c.accepted ? 1 : 0)) << c.target.toStdString();
    }
    // The language codes are good here; it is the background draft that is refused.
    EXPECT_EQ(failure([&] { translate(input(false, true), TranslationMode::read); }), C::invalidInput);
}

TEST_F(TranslationEndpointTest, TheDraftCarriesOnlyWhatTheModeNeeds)
{
    const QUuid requestID = QUuid::createUuid();
    script->reply = {translated({}, {}), 200};
    // The draft has every kind of context, but reading sends just the message, empty directions
    // and the model.
    runTask(client.translate(input(true), TranslationMode::read, u"en"_s, u"auto"_s, token, requestID, {}));
    // A reference into the list of requests. It may only be used before the next call, because
    // adding a request can move the list's elements.
    const HTTPRequest& request = script->requests.last();
    EXPECT_EQ(request.url, QUrl(u"https://service.example/v1/translate"_s));
    EXPECT_EQ(request.header("Idempotency-Key"), json::uuidText(requestID).toLatin1());
    // Compares the whole text, so an extra member or another order would fail the test as well.
    EXPECT_EQ(json::parse(request.body).dump(),
              R"({"mode":"read","targetLanguage":"en","replyLanguage":"auto",)"
              R"("draft":{"message":"Der Drucker stoppt.","directions":"","model":"automatic"}})");

    script->reply = {translated(u"Thanks"_s, u"Danke"_s), 200};
    // Without context the documents are still sent as an empty list, while the writing style and
    // captured text are left out.
    translate(input(false), TranslationMode::reply);
    EXPECT_EQ(lastDraft().dump(),
              R"({"message":"Der Drucker stoppt.","directions":"Be brief.","model":"automatic","documents":[]})");

    // Kept in a variable because each new draft gets a fresh capture ID; a second one would not
    // match what was sent.
    const DraftInput full = input(true);
    translate(full, TranslationMode::reply);
    const json::Json draft = lastDraft();
    EXPECT_EQ(draft["documents"], json::encode(full.documents()));
    EXPECT_EQ(draft["writingStyle"], "Warm.");
    EXPECT_EQ(draft["capturedContext"], json::encode(full.capturedContext()));
    EXPECT_FALSE(draft.contains("format") || draft.contains("historicalExamples") || draft.contains("expectedLanguage"));
}

TEST_F(TranslationEndpointTest, RepliesAreCheckedForOneClearReplyThenForTheMode)
{
    // Two labelled options win over the mode check (read mode wants no reply).
    script->reply = {translated(u"Option A:\nYes.\nOption B:\nNo."_s, u"Ja."_s), 200};
    EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::read); }), C::translationMultipleReplies);
    // Labelled options in the translation alone are enough, even when the reply itself is a single
    // answer.
    script->reply = {translated(u"Yes."_s, u"Natural\nJa.\nAlternative\nNein."_s), 200};
    EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::reply); }), C::translationMultipleReplies);

    script->reply = {translated(u"Yes."_s, u"Ja."_s), 200};
    EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::read); }), C::invalidResponse);
    // The missing member fails in decoding, and the caller sees the same code as for a reply that
    // does not fit the mode.
    script->reply = {R"({"sourceLanguage":"de","translation":"x","reply":""})", 200};
    EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::read); }), C::invalidResponse);
    script->reply = {translated(u"Yes."_s, u"Ja."_s), 200};
    EXPECT_EQ(translate(input(false), TranslationMode::reply).replyTranslation, u"Ja."_s);
}

TEST_F(TranslationEndpointTest, AnOverlongReplyFailsBeforeItsTextIsExamined)
{
    const QString breaks(300'000, u'\n');
    // The first two texts are far over their limits of 12,000 and 24,000 units, so they fail for
    // size although they hold two options. In the third, 11,000 breaks and 28 units of options
    // make 11,028, which is within the limit, so the options are found and reported.
    const struct {
        QString reply;
        QString replyTranslation;
        C expected;
    } cases[] = {
        {breaks + u"Option A:\nYes.\nOption B:\nNo."_s, u"Ja."_s, C::invalidResponse},
        {u"Yes."_s, breaks + u"Natural\nJa.\nAlternative\nNein."_s, C::invalidResponse},
        {QString(11'000, u'\n') + u"Option A:\nYes.\nOption B:\nNo."_s, u"Ja."_s, C::translationMultipleReplies},
    };
    for (const auto& c : cases) {
        script->reply = {translated(c.reply, c.replyTranslation), 200};
        // Started after the reply is built, so only the call itself is measured, in CPU time.
        const double before = cpuMilliseconds();
        EXPECT_EQ(failure([&] { translate(input(false), TranslationMode::reply); }), c.expected);
        EXPECT_LT(cpuMilliseconds() - before, 1000);
    }
}
