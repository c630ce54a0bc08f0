/*
 * Runs translation and research on DraftComposerModel against a scripted service. A run starts
 * only after the model's checks on text, sign-in and other work, and its answer counts only while
 * the draft and owner it was started for still stand. The fixture signs in and sets the owner,
 * mailModel() supplies a model whose first preparation is over, and service.hold() with release()
 * opens a gap in which a test can change the draft before the answer arrives. Waits for the
 * service go through waitUntil(), while waits for a busy library need the fixture's clock moved in
 * steps. Owner, sign-in and library state are shared by the models of one test, so loops must put
 * them back.
 */
#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"


using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString translatePath = u"v1/translate"_s;
const QString researchPath = u"v1/research"_s;
const QString signInMessage = u"Sign in to your Scrivla account to continue."_s;
// Long enough for its language to be recognised as German. The word "Freitag" is later looked for
// in the request body.
const QString germanMail = u"Können wir uns am Freitag treffen? Ich würde gern mit Ihnen über das neue Projekt und "
                           u"den Zeitplan für die nächsten Wochen sprechen."_s;
const HTTPResult translatedReply{
    R"({"sourceLanguage":"de","translation":"Can we meet on Friday?","reply":"","replyTranslation":""})", 200};

// A function rather than a constant because researchedAt comes from the system clock, not the
// fixture's. Five seconds back makes the report recent without placing it in the future.
HTTPResult researchReply()
{
    return {uR"({"reply":"Update the firmware [1].","findings":"Firmware 2.2 fixes it.",)"
            uR"("sources":[{"title":"Notes","url":"https://example.com/fw"}],"researchedAt":%1})"_s
                .arg(QDateTime::currentSecsSinceEpoch() - 5)
                .toUtf8(),
            200};
}

// Adds a signed-in session and a fixed owner to the composer fixture. Both matter: translation and
// research are refused without an owner, and a stored result stops being current when the owner or
// the sign-in changes.
class DraftTranslationTest : public test::DraftComposerModelTest {
protected:
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        signIn(signedInSession());
        setOwner(QString(64, u'a'));
        // The account refresh after each request keeps the same owner.
        service.on(test::accountPath,
                   {HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + QByteArray(64, 'a') + "\"}",
                               200}});
    }


    // Settles after setting the message, so callers begin with a prepared context and not in the
    // middle of the quiet period.
    std::unique_ptr<DraftComposerModel> mailModel(const QString& message = germanMail)
    {
        auto model = makeModel();
        model->setMessage(message);
        settle();
        return model;
    }

    // Returns the body of the first request whose path ends with the given one; later requests to
    // the same path are not looked at. If there is none, the test is marked as failed but goes on
    // with an empty value, because a function that returns a value cannot stop the test itself.
    json::Json sentBody(const QString& path)
    {
        for (const HTTPRequest& request : service.requests())
            if (request.url.path().endsWith(path))
                return json::parse(request.body);
        ADD_FAILURE() << "nothing sent to " << path.toStdString();
        return {};
    }
};

} // namespace

// The message's language is compared with the native ones by base language, so German text needs
// no translation for "de-CH". If no native language is set or none is recognised in the text, the
// answer is no. For a new message without text, the language asked for in the directions decides.
TEST_F(DraftTranslationTest, WhetherTheMessageNeedsATranslation)
{
    struct Case {
        const char* name;
        QString message;
        bool newMessage;
        QString directions;
        QStringList native;
        bool needs;
    };
    const std::vector<Case> cases = {
        {"no native languages", germanMail, false, {}, {}, false},
        {"a foreign message", germanMail, false, {}, {u"en"_s}, true},
        {"native by base language", germanMail, false, {}, {u"de-CH"_s}, false},
        {"no language recognised", u"12345 67890"_s, false, {}, {u"en"_s}, false},
        {"a new message asking for German", {}, true, u"Please reply in German."_s, {u"en"_s}, true},
    };
    for (const Case& c : cases) {
        ReplyPreferences preferences;
        preferences.nativeLanguageCodes = c.native;
        const auto model = makeModel(true, true, preferences);
        model->setIsNewMessage(c.newMessage);
        model->setMessage(c.message);
        model->setDirections(c.directions);
        // Asked right after the setters, without settle(): the answer depends on the fields and
        // not on the prepared context.
        EXPECT_EQ(model->needsTranslation(), c.needs) << c.name;
    }
}

// Each refusal must return before a flag is raised, as no run would follow to lower it again.
TEST_F(DraftTranslationTest, RefusalsChangeNoFlags)
{
    const auto model = mailModel();
    DraftComposerModelTestAccess(*model).setIsGenerating(true);
    // Refused without an error, since the work already under way is reason enough and its own
    // messages should not be overwritten.
    model->translate(u"en"_s, u"auto"_s);
    EXPECT_FALSE(model->isTranslating());
    EXPECT_FALSE(model->error());
    DraftComposerModelTestAccess(*model).setIsGenerating(false);

    // The model still holds the German mail, so this refusal comes from the blank text passed in:
    // it is not replaced by the message.
    model->translate(u"en"_s, u"auto"_s, u"   "_s);
    EXPECT_EQ(model->error(), u"Paste a message or import the letter you’d like to reply to."_s);
    EXPECT_FALSE(model->isTranslating());
    EXPECT_FALSE(model->isGenerating());

    setOwner(std::nullopt);
    model->translate(u"en"_s, u"auto"_s);
    EXPECT_EQ(model->error(), signInMessage);
    EXPECT_FALSE(model->isTranslating());
    EXPECT_EQ(service.count(translatePath), 0);
}

// The stored translation and its validity are separate. translationResult() keeps the answer,
// while currentTranslation() compares it with the draft, the owner and the sign-in at the time of
// the call. That is why each change below takes effect at once and is undone by putting the old
// value back.
TEST_F(DraftTranslationTest, ATranslationOfTheSampleIsKeptWhileItBelongsToTheMessage)
{
    const auto model = mailModel();
    service.on(translatePath, {translatedReply});
    model->translate(u"en"_s, u"auto"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isTranslating(); }));
    ASSERT_TRUE(model->translationResult());
    EXPECT_EQ(model->translationResult()->translation, u"Can we meet on Friday?"_s);
    EXPECT_TRUE(model->currentTranslation());
    // A translation leaves no usage timing behind, whereas a research run does.
    EXPECT_FALSE(model->usageTiming());
    const json::Json body = sentBody(translatePath);
    EXPECT_EQ(json::serialize(body).contains("Freitag"), true);

    model->setIsComposeContext(true);
    EXPECT_FALSE(model->currentTranslation());
    model->setIsComposeContext(false);
    EXPECT_TRUE(model->currentTranslation());
    setOwner(QString(64, u'b'));
    EXPECT_FALSE(model->currentTranslation());
    setOwner(QString(64, u'a'));
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_FALSE(model->currentTranslation());
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Comes last because it is not undone: any change to the text, even an added word, separates
    // the translation from the message.
    model->setMessage(germanMail + u" Danke."_s);
    EXPECT_FALSE(model->currentTranslation());
}

// The change is made after the request has gone out and before its answer is released. The model
// must then drop the answer without an error, and still lower its flags.
TEST_F(DraftTranslationTest, ALateAnswerForAChangedDraftIsDropped)
{
    struct Case {
        const char* name;
        std::function<void(DraftComposerModel&)> change;
    };
    const std::vector<Case> cases = {
        {"message edited", [](auto& m) { m.setMessage(u"Something else entirely"_s); }},
        {"compose flag flipped", [](auto& m) { m.setIsComposeContext(true); }},
        {"another owner", [this](auto&) { setOwner(QString(64, u'c')); }},
        {"cleared", [](auto& m) { m.clearTranslation(); }},
    };
    for (const Case& c : cases) {
        // One case switches to another owner, and that lasts beyond its model.
        setOwner(QString(64, u'a'));
        const auto model = mailModel();
        service.on(translatePath, {translatedReply});
        service.hold(translatePath);
        model->translate(u"en"_s, u"auto"_s);
        // The request has to have reached the service before the change. Otherwise the case would
        // test a run stopped early and not a late answer.
        ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == 1; })) << c.name;
        c.change(*model);
        service.release();
        // The answer, dropped or not, has reached the model once its task ended.
        ASSERT_TRUE(test::waitUntil([&] { return !DraftComposerModelTestAccess(*model).taskRunning(); })) << c.name;
        EXPECT_FALSE(model->translationResult()) << c.name;
        EXPECT_FALSE(model->isTranslating()) << c.name;
        EXPECT_FALSE(model->isGenerating()) << c.name;
        EXPECT_FALSE(model->error()) << c.name;
    }
}

// A refused run must not cost the user the report from an earlier one, so the result is checked
// again after each kind of refusal.
TEST_F(DraftTranslationTest, ResearchRefusalsKeepAnEarlierResult)
{
    const auto model = mailModel(u"Our printer shows error E-47 after the firmware update. How do we fix it?"_s);
    service.on(researchPath, {researchReply()});
    model->research(u"How do we fix printer error E-47?"_s, false);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isResearching(); }));
    ASSERT_TRUE(model->researchResult()) << model->error().value_or(QString()).toStdString();

    struct Case {
        const char* name;
        std::optional<QString> query;
        std::optional<QString> message;
    };
    // Just outside the accepted range of 8 to 2,000 units, one on either side. The test that
    // follows takes the two limits themselves.
    const std::vector<Case> cases = {
        {"7 units", u"1234567"_s, DraftComposerModel::researchQueryMessage},
        {"2,001 units", QString(2001, u'q'), DraftComposerModel::researchQueryMessage},
    };
    for (const Case& c : cases) {
        model->research(c.query, false);
        EXPECT_EQ(model->error(), c.message) << c.name;
        EXPECT_TRUE(model->researchResult()) << c.name;
        EXPECT_FALSE(model->isResearching()) << c.name;
    }
    DraftComposerModelTestAccess(*model).setIsImporting(true);
    // The cases above left the query message as the error. It is cleared here to show that a
    // refusal during an import adds none.
    model->setError(std::nullopt);
    model->research(u"A question long enough"_s, false);
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isResearching());
    DraftComposerModelTestAccess(*model).setIsImporting(false);

    setOwner(std::nullopt);
    model->research(u"A question long enough"_s, false);
    EXPECT_EQ(model->error(), signInMessage);
    EXPECT_TRUE(model->researchResult());
}

TEST_F(DraftTranslationTest, QueryLengthsOf8And2000AreAccepted)
{
    const auto model = mailModel(u"Our printer shows error E-47 after the firmware update. How do we fix it?"_s);
    // One answer for each of the two queries, as both are sent.
    service.on(researchPath, {researchReply(), researchReply()});
    for (const QString& query : {u"12345678"_s, QString(2000, u'q')}) {
        // The account refresh that follows a request settles first.
        ASSERT_TRUE(test::waitUntil([&] { return !store->isRefreshingUsage(); }));
        // Held, so the run cannot end before it is looked at.
        service.hold(researchPath);
        model->research(query, false);
        EXPECT_TRUE(model->isResearching()) << query.size();
        service.release();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isResearching(); }));
        EXPECT_TRUE(model->researchResult()) << query.size();
        EXPECT_FALSE(model->error()) << query.size() << model->error().value_or(QString()).toStdString();
    }
}

// Follows one run from start to finish. Starting clears the old error and timing at once, while
// finishing stores the report, the input it was based on and a new timing.
TEST_F(DraftTranslationTest, AResearchRunStoresOneReportAndGoesStaleWithTheDraft)
{
    const auto model = mailModel(u"Our printer shows error E-47 after the firmware update. How do we fix it?"_s);
    // Whatever reports these two suggestions lead to must be gone after the run: just one is left,
    // filed under the digest of the researched email's text.
    model->verifySuggestions({{u"Natural"_s, u"One"_s}, {u"Alternative"_s, u"Two"_s}});
    model->setError(u"old"_s);
    model->setUsageTiming(DraftUsageTiming{QUuid::createUuid(), u"x"_s, 1, 1});
    service.on(researchPath, {researchReply()});
    service.hold(researchPath);
    model->research(std::nullopt, false);
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->usageTiming());
    // Read while the answer is held, so this is the id of the running request. The timing stored
    // at the end must carry the same one.
    const QUuid id = model->requestID();
    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isResearching(); }));
    ASSERT_TRUE(model->researchResult());
    EXPECT_FALSE(model->isGenerating());
    ASSERT_EQ(model->verificationReports().size(), 1u);
    EXPECT_TRUE(model->verificationReports().contains(
        InboxPreDraftPolicy::digest(model->researchResult()->emailText())));
    EXPECT_EQ(model->researchInput(), model->makeDraftInput());
    ASSERT_TRUE(model->usageTiming());
    EXPECT_EQ(model->usageTiming()->id, id);
    EXPECT_TRUE(model->currentResearch());

    // The directions are part of the draft input, so editing them makes the report outdated. It
    // stays available through researchResult(), and only currentResearch() stops offering it.
    model->setDirections(u"Keep it short"_s);
    EXPECT_FALSE(model->currentResearch());
    EXPECT_TRUE(model->researchResult());
}

// A run first waits for the library to become idle. Here that does not happen, so the run must
// give up with its own message, before anything is sent to the service.
TEST_F(DraftTranslationTest, ABusyLibraryEndsTheRunWithItsMessage)
{
    const auto model = mailModel(u"Our printer shows error E-47 after the firmware update. How do we fix it?"_s);
    library.update([](auto& l) { l.busy = true; });
    model->research(u"How do we fix printer error E-47?"_s, false);
    // Sixty steps of 100 ms move the clock by 6 s, within which the wait has to end.
    for (int poll = 0; poll < 60; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_EQ(model->error(), DraftComposerModel::researchContextMessage);
    EXPECT_FALSE(model->isResearching());
    EXPECT_FALSE(model->isGenerating());
    EXPECT_EQ(service.count(researchPath), 0);
}

// Three ways to make a waiting run pointless: another message, signing out and clearing the
// research. Each must end it without an error, a result or a request.
TEST_F(DraftTranslationTest, ARunEndsSilentlyWhenTheDraftChangesWhileItWaits)
{
    for (const int variant : {0, 1, 2}) {
        const auto model =
            mailModel(u"Our printer shows error E-47 after the firmware update. How do we fix it?"_s);
        library.update([](auto& l) { l.busy = true; });
        model->research(u"How do we fix printer error E-47?"_s, false);
        // Lets the run get as far as waiting for the library, so that the change below meets it
        // there.
        clock.advance(100ms);
        test::processEvents();
        if (variant == 0)
            model->setMessage(u"Another message altogether"_s);
        else if (variant == 1)
            AccountStoreTestAccess(*store).setIsSignedIn(false);
        else
            model->clearResearch();
        // With the library idle again nothing else holds the run back. If the model missed the
        // change, a request would go out during the next 2 s.
        library.update([](auto& l) { l.busy = false; });
        for (int poll = 0; poll < 10; ++poll) {
            clock.advance(200ms);
            test::processEvents();
        }
        EXPECT_FALSE(model->isResearching()) << variant;
        EXPECT_FALSE(model->isGenerating()) << variant;
        EXPECT_FALSE(model->error()) << variant;
        EXPECT_FALSE(model->researchResult()) << variant;
        EXPECT_FALSE(model->researchInput()) << variant;
        // The sign-in belongs to the fixture, so the next variant would otherwise start signed
        // out.
        AccountStoreTestAccess(*store).setIsSignedIn(true);
    }
    EXPECT_EQ(service.count(researchPath), 0);
}

TEST_F(DraftTranslationTest, AWaiterEndsWhenResearchTakesTheSlot)
{
    // A generation waiting for the library, then research, then cancelWork:
    // when the library is idle nobody drafts.
    const auto model = mailModel();
    // The last check allows no request of any kind, so those from the setup have to be removed
    // first.
    service.clearRequests();
    library.update([](auto& l) { l.busy = true; });
    // The order matters: the generation is waiting when research takes its place, and cancelWork()
    // then ends the research. The older waiter must notice that it was replaced and not take the
    // cancelled state as leave to carry on.
    model->generate();
    model->research(u"How do we fix printer error E-47?"_s, false);
    model->cancelWork();
    library.update([](auto& l) { l.busy = false; });
    for (int poll = 0; poll < 60; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(service.requests().isEmpty());
}
