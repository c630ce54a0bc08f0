/*
 * Follows NewEmailComposerModel from attached documents and typed instructions to a compose window
 * in a simulated Mail. The composer works on a DraftComposerModel that it does not own: it fills
 * in recipient and subject, passes the instructions on as directions, and hands the finished draft
 * to the workspace. The fixture switches to Private Mode, so drafts come from a scripted engine
 * that can be held on the clock while a test edits fields or makes the hand-off fail. Dropped
 * files go through an importer with actual readers and end in a status or in a draft made without
 * a further click. A successful hand-off is recorded once in the time savings ledger.
 */
#include "Scrivla/Drafting/NewEmailComposerModel.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <QFile>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::libraryDocument;

namespace {

const QString owner = QString(64, u'a');

// Holds the two models as a pair: drafting must outlive composer, which was built on a reference
// to it. The flag usable is read through a callback, so a test can pause the composer without
// building a new one.
class NewEmailComposerTest : public test::DraftComposerModelTest {
protected:
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        signIn(signedInSession(u"ada@example.com"_s), {.privateEngine = engine});
        // Private Mode needs the engine passed to signIn(), so it is switched on afterwards.
        test::runTask(store->privateAI().enablePrivateMode());
        setOwner(owner);
        engine->answer = [](const DraftInput&) {
            return QList<DraftSuggestion>{{u"Natural"_s, u"Dear Bob,\n\nThank you for your message.\n\nAda"_s}};
        };
        // One of the user's own addresses, which must not be offered as a recipient. The address
        // of the signed-in account is the other.
        learning.addresses = {u"me@home.example"_s};
    }

    // Users go before what they use: the composer, then the drafting model, then the fixture's
    // stores and clock.
    void TearDown() override
    {
        composer.reset();
        drafting.reset();
        DraftComposerModelTest::TearDown();
    }

    void makeComposer()
    {
        // Released before drafting is replaced, since the assignment below destroys the model the
        // old composer still refers to.
        composer.reset();
        drafting = makeModel();
        composer = std::make_unique<NewEmailComposerModel>(*drafting, *world.workspace, [this] { return usable; });
    }

    // Puts documents in the draft as an import would, and lets the context
    // settle.
    void attach(const QStringList& texts)
    {
        QList<ReferenceDocument> documents;
        for (const QString& text : texts) {
            ReferenceDocument document = libraryDocument(text, clock.now());
            document.automaticUse = false;
            documents.append(document);
        }
        // Replaces the documents of an earlier attach(). They are set on the drafting model
        // directly, which is why the composer is then told to work out the envelope again.
        drafting->setTemporaryDocuments(documents);
        composer->refreshEnvelope();
        settle();
    }

    void runUntil(const std::function<bool()>& done) { test::runUntil(clock, done); }


    // The newest compose window of the simulated Mail: To, Subject, body.
    std::optional<std::tuple<QStringList, QString, QString>> mailDraft()
    {
        for (const auto window : world.mail->windows()) {
            if (const auto compose = world.mail->composeWindow(window)) {
                QStringList to;
                for (const auto& address : world.mail->recipients(compose->to))
                    to.append(address.address);
                return std::tuple{to, world.mail->text(compose->subject), world.mail->text(compose->body)};
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
    test::SimulatedMailWorld world;
    bool usable = true;
    std::unique_ptr<DraftComposerModel> drafting;
    std::unique_ptr<NewEmailComposerModel> composer;
    // The readers used by the drop tests. As members they last as long as the imports that use
    // them.
    platform::LinuxDocumentText documentText;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    platform::TesseractTextRecognizer recognizer;
};

} // namespace

// The composer suggests a recipient and a subject but must not overrule the user. The steps go
// from one possible recipient to two, then to a subject taken from the instructions, and last to
// typed values.
TEST_F(NewEmailComposerTest, TheEnvelopeComesFromTheDocumentsAndInstructions)
{
    makeComposer();
    EXPECT_TRUE(drafting->isNewMessage());
    EXPECT_TRUE(drafting->usesTemporaryDocumentsOnly());

    attach({u"From: bob@example.org\nSubject: Invoice 4711\nCopy to ME@home.example and ada@example.com"_s});
    EXPECT_EQ(composer->candidates(), QStringList{u"bob@example.org"_s});
    EXPECT_EQ(composer->recipient(), u"bob@example.org"_s);
    EXPECT_EQ(composer->subject(), u"Invoice 4711"_s);
    EXPECT_TRUE(drafting->message().startsWith(u"Subject: Invoice 4711\nTo: bob@example.org"_s));

    attach({u"bob@example.org and carol@example.org"_s});
    EXPECT_EQ(composer->candidates(), (QStringList{u"bob@example.org"_s, u"carol@example.org"_s}));
    // Two candidates give no clear recipient, so the field is emptied again and the choice is left
    // to the user.
    EXPECT_TRUE(composer->recipient().isEmpty());

    composer->setProblem(u"Ask about the delivery date\nand the price"_s);
    // These documents have no subject line, so the first line of the instructions is used and the
    // text after the line break left out.
    EXPECT_EQ(composer->subject(), u"Ask about the delivery date"_s);
    EXPECT_EQ(drafting->directions(), NewEmailDraft::directionPrefix() + composer->problem());

    // Typed values survive later keystrokes; an emptied field is refilled.
    composer->setRecipient(u"carol@example.org"_s);
    composer->setSubject(u"My own subject"_s);
    composer->setProblem(u"Ask about the delivery date and the price, please"_s);
    EXPECT_EQ(composer->recipient(), u"carol@example.org"_s);
    EXPECT_EQ(composer->subject(), u"My own subject"_s);
    composer->setSubject({});
    composer->setProblem(u"Ask about the price"_s);
    EXPECT_EQ(composer->subject(), u"Ask about the price"_s);
}

// Starts from a composer that may generate and closes the gate with one condition at a time.
// Undoing the condition has to open it again, which also makes sure that no case spoils the next.
TEST_F(NewEmailComposerTest, TheGateOfGeneration)
{
    makeComposer();
    composer->setProblem(u"Ask Bob about the meeting"_s);
    settle();
    ASSERT_TRUE(composer->canGenerate());

    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"paused", [this] { usable = false; }, [this] { usable = true; }},
        {"signed out", [this] { AccountStoreTestAccess(*store).setIsSignedIn(false); },
         [this] { AccountStoreTestAccess(*store).setIsSignedIn(true); }},
        {"busy", [this] { DraftComposerModelTestAccess(*drafting).setIsImporting(true); }, [this] { DraftComposerModelTestAccess(*drafting).setIsImporting(false); }},
        {"preparing context", [this] { drafting->refreshContext(); }, [this] { settle(); }},
        {"too many documents",
         [this] {
             // Five sources are already too many. The plan is set directly, so no documents have
             // to be imported for it.
             ReplyContextPlan plan;
             for (int index = 0; index < 5; ++index)
                 plan.sources.append({QUuid::createUuid(), u"Doc"_s, 1, {u"Doc"_s, u"x"_s}, false, true, 0});
             drafting->setContextPlan(plan);
         },
         [this] { drafting->setContextPlan(ReplyContextPlan::empty()); }},
        {"blank instructions", [this] { composer->setProblem(u" \n"_s); },
         [this] { composer->setProblem(u"Ask Bob about the meeting"_s); settle(); }},
        {"instructions over the limit",
         [this] {
             composer->setProblem(QString(drafting->directionsLimit() - 511, u'x'));
         },
         [this] { composer->setProblem(u"Ask Bob about the meeting"_s); settle(); }},
        {"invalid recipient", [this] { composer->setRecipient(u"bob at example"_s); },
         [this] { composer->setRecipient({}); }},
        {"subject over 180 units", [this] { composer->setSubject(QString(181, u's')); },
         [this] { composer->setSubject(u"Meeting"_s); }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_FALSE(composer->canGenerate()) << c.name;
        c.undo();
        EXPECT_TRUE(composer->canGenerate()) << c.name << " undone";
    }
    // The longest instructions accepted are 512 units below directionsLimit(). The case in the
    // table is one unit longer, at 511 below.
    composer->setProblem(QString(drafting->directionsLimit() - 512, u'x'));
    settle();
    EXPECT_TRUE(composer->canGenerate()) << "exactly at the limit";
}

// The flag for a new sign-in stays set throughout; only the mode changes between the two checks. A
// gate that looked at the flag alone would also block drafting that needs no account service.
TEST_F(NewEmailComposerTest, ARenewedSignInBlocksOnlyCloudGeneration)
{
    makeComposer();
    composer->setProblem(u"Ask Bob about the meeting"_s);
    settle();
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    EXPECT_TRUE(composer->canGenerate()) << "Private Mode drafts on this machine";
    test::runTask(store->privateAI().resetAIModeToCloud());
    EXPECT_FALSE(composer->canGenerate());
}

// The whole path from documents to Mail. The envelope is fixed when generate() is called, so the
// window has to show Bob and his subject although both fields are edited during the run.
TEST_F(NewEmailComposerTest, GenerateAndOpenMail)
{
    makeComposer();
    attach({u"From: bob@example.org\nSubject: Meeting next week"_s});
    composer->setProblem(u"Ask Bob whether Tuesday works"_s);
    settle();
    ASSERT_TRUE(composer->canGenerate());
    // Holds the answer on the clock, which keeps the run open for the edits below until the clock
    // is advanced by a second.
    engine->holdOn = &clock;
    composer->generate();
    EXPECT_TRUE(drafting->isGenerating());
    // The instructions are recorded as typed, without the prefix that the directions carry.
    EXPECT_EQ(drafting->timeSavingInstructions(), u"Ask Bob whether Tuesday works"_s);
    // Edits during the run do not change the draft.
    composer->setRecipient(u"someone@else.example"_s);
    composer->setSubject(u"Other"_s);
    clock.advance(1s);
    runUntil([&] { return composer->openedInMail(); });
    ASSERT_TRUE(composer->generated());
    EXPECT_EQ(composer->generated()->recipient, u"bob@example.org"_s);
    EXPECT_EQ(composer->generated()->subject, u"Meeting next week"_s);
    const auto draft = mailDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(std::get<0>(*draft), QStringList{u"bob@example.org"_s});
    EXPECT_EQ(std::get<1>(*draft), u"Meeting next week"_s);
    EXPECT_EQ(std::get<2>(*draft), u"Dear Bob,\n\nThank you for your message.\n\nAda"_s);
    EXPECT_EQ(world.workspace->openedWithApplication().size(), 1u);

    // Recorded once, the timing taken from the drafting model.
    EXPECT_EQ(timeSavings.ledger(owner).recentDrafts().size(), 1);
    // The timing is handed over once the draft is recorded, so the same run cannot be counted a
    // second time.
    EXPECT_FALSE(drafting->usageTiming());
    // Opening again does nothing once the draft is in Mail. The number of opened windows stays at
    // one.
    composer->openInMail();
    test::processEvents();
    EXPECT_EQ(world.workspace->openedWithApplication().size(), 1u);
    EXPECT_FALSE(composer->canGenerate()) << "an opened draft waits for the next edit";
}

// An answer without suggestions and one whose text is only white space are treated alike: an
// error, no generated draft, and Mail is not opened.
TEST_F(NewEmailComposerTest, EmptyOrBlankResultsOpenNothing)
{
    for (const QList<DraftSuggestion>& answer :
         {QList<DraftSuggestion>{}, QList<DraftSuggestion>{{u"Natural"_s, u"  \n"_s}}}) {
        makeComposer();
        composer->setProblem(u"Ask Bob whether Tuesday works"_s);
        settle();
        engine->answer = [answer](const DraftInput&) { return answer; };
        composer->generate();
        // Waits for the run to end and not for openedInMail(), which does not become true here.
        runUntil([&] { return !drafting->isGenerating(); });
        test::processEvents();
        EXPECT_EQ(composer->handoffError(), NewEmailComposerModel::emptyResultMessage) << answer.size();
        EXPECT_FALSE(composer->generated());
        EXPECT_TRUE(world.workspace->openedWithApplication().empty());
    }
}

// The draft is finished in each case, and the trouble comes at the hand-off. The composer must
// then name the cause, keep the generated draft, end the busy state and record nothing.
TEST_F(NewEmailComposerTest, HandOffFailures)
{
    makeComposer();
    composer->setProblem(u"Ask Bob whether Tuesday works"_s);
    settle();
    // A successful run comes first, so the ledger holds one entry that the failures must not add
    // to.
    composer->generate();
    runUntil([&] { return composer->openedInMail(); });
    EXPECT_EQ(timeSavings.ledger(owner).recentDrafts().size(), 1);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    const std::vector<Case> cases = {
        {"paused", [this] { usable = false; }, NewEmailComposerModel::pausedMessage},
        {"body over 12,000 units",
         [this] { engine->answer = [](const DraftInput&) {
                      // One unit more than the 12,000 that a body may have.
                      return QList<DraftSuggestion>{{u"Natural"_s, QString(12'001, u'b')}};
                  }; },
         NewEmailComposerModel::noLinkMessage},
        {"the workspace fails", [this] { world.workspace->setOpenURLsFailure(u"No."_s); },
         NewEmailComposerModel::handoffFailedMessage},
        {"Mail missing", [this] { world.mail->setInstalled(false); },
         NewEmailComposerModel::mailMissingAtHandoffMessage},
    };
    for (const Case& c : cases) {
        usable = true;
        world.mail->setInstalled(true);
        world.workspace->setOpenURLsFailure(std::nullopt);
        engine->answer = [](const DraftInput&) {
            return QList<DraftSuggestion>{{u"Natural"_s, u"Dear Bob, thank you."_s}};
        };
        // An opened draft blocks generation until the next edit. The added full stop is such an
        // edit, and settle() ends the preparation it schedules.
        composer->setProblem(composer->problem() + u"."_s);
        settle();
        ASSERT_TRUE(composer->canGenerate()) << c.name;
        // The failure is arranged while the engine is held, after generate() has made its own
        // checks. With Mail missing from the start the run would be refused at once, with a
        // different message.
        engine->holdOn = &clock;
        composer->generate();
        test::processEvents();
        c.arrange();
        clock.advance(1s);
        runUntil([&] { return !drafting->isGenerating() && !composer->isOpeningMail(); });
        test::processEvents();
        EXPECT_EQ(composer->handoffError(), c.message) << c.name;
        EXPECT_TRUE(composer->generated()) << c.name;
        EXPECT_FALSE(composer->isOpeningMail()) << c.name;
        EXPECT_FALSE(composer->openedInMail()) << c.name;
    }
    EXPECT_EQ(timeSavings.ledger(owner).recentDrafts().size(), 1) << "only a successful hand-off counts";
}

// Whether Mail is installed is checked before the engine is asked, so no time is spent on a draft
// that could not be opened.
TEST_F(NewEmailComposerTest, GenerateWithoutMailStartsNothing)
{
    makeComposer();
    composer->setProblem(u"Ask Bob whether Tuesday works"_s);
    settle();
    world.mail->setInstalled(false);
    composer->generate();
    EXPECT_EQ(composer->handoffError(), NewEmailComposerModel::mailMissingMessage);
    EXPECT_FALSE(drafting->isGenerating());
    EXPECT_TRUE(engine->inputs.isEmpty());
}

// One composer takes several drops in turn, and each outcome depends on what was there before: no
// instructions, a file already included, instructions ready, instructions edited during the
// import, and a cancelled drop.
TEST_F(NewEmailComposerTest, DroppedFiles)
{
    // Set before makeComposer(), which builds the model that does the importing.
    importer = DraftComposerModel::importerFactory(
        clock, DocumentImporter::Readers{documentText, pdf, images, recognizer});
    makeComposer();
    const QUrl letter = writeFile(u"letter.txt"_s, "From: bob@example.org\nSubject: Offer\nPlease confirm the offer.");
    const auto settleDrop = [&] { runUntil([&] { return !composer->isPreparingDrop(); }); };

    DraftComposerModelTestAccess(*drafting).setIsGenerating(true);
    // While a draft is being written a drop is turned down with false and must not leave the
    // composer busy.
    EXPECT_FALSE(composer->acceptDroppedFiles({letter}));
    EXPECT_FALSE(composer->isPreparingDrop());
    DraftComposerModelTestAccess(*drafting).setIsGenerating(false);

    ASSERT_TRUE(composer->acceptDroppedFiles({letter}));
    EXPECT_TRUE(composer->isPreparingDrop());
    settleDrop();
    // The file has filled in the envelope, but there are no instructions yet. The status asks for
    // them and nothing is generated.
    EXPECT_EQ(composer->dropStatus(), NewEmailComposerModel::addWordsStatus);
    EXPECT_EQ(composer->recipient(), u"bob@example.org"_s);
    EXPECT_EQ(composer->subject(), u"Offer"_s);

    ASSERT_TRUE(composer->acceptDroppedFiles({letter}));
    settleDrop();
    EXPECT_EQ(composer->dropStatus(), NewEmailComposerModel::alreadyIncludedStatus);

    // Instructions typed before, the same owner: it drafts by itself.
    composer->setProblem(u"Confirm the offer"_s);
    settle();
    ASSERT_TRUE(composer->acceptDroppedFiles({writeFile(u"price.txt"_s, "Price: 200 EUR")}));
    runUntil([&] { return composer->openedInMail(); });
    EXPECT_FALSE(composer->dropStatus());
    // The first draft in this test, so the earlier drops reached no engine. The checks below
    // expect the count to stay at one.
    EXPECT_EQ(engine->inputs.size(), 1);

    // Instructions edited while the files were read: only a status.
    ASSERT_TRUE(composer->acceptDroppedFiles({writeFile(u"third.txt"_s, "Third document")}));
    // Edited after the drop was accepted. The drop then no longer has the instructions it started
    // with, so it leaves generating to the user.
    composer->setProblem(u"Confirm the offer, please"_s);
    settleDrop();
    EXPECT_EQ(composer->dropStatus(), NewEmailComposerModel::checkInstructionsStatus);
    EXPECT_EQ(engine->inputs.size(), 1);

    // Cancelled during the drop: no status, not busy, and the late import
    // completion changes nothing.
    ASSERT_TRUE(composer->acceptDroppedFiles({writeFile(u"fourth.txt"_s, "Fourth document")}));
    composer->cancel();
    EXPECT_FALSE(composer->isPreparingDrop());
    EXPECT_FALSE(composer->dropStatus());
    // Cancelling frees the composer at once, although the import itself may still be running. The
    // test waits for its end and then gives a late completion 2 s on the clock to do any harm.
    runUntil([&] { return !DraftComposerModelTestAccess(*drafting).importRunning(); });
    for (int turn = 0; turn < 20; ++turn) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_FALSE(composer->isPreparingDrop());
    EXPECT_FALSE(composer->dropStatus());
    EXPECT_EQ(engine->inputs.size(), 1);
}

// The drafting model stays and finishes its preparation, which is what the drop was waiting for.
// The drop must then find its composer gone and neither touch it nor start a draft.
TEST_F(NewEmailComposerTest, AModelGoneWhileADropWaitsForTheContextDraftsNothing)
{
    importer = DraftComposerModel::importerFactory(
        clock, DocumentImporter::Readers{documentText, pdf, images, recognizer});
    makeComposer();
    composer->setProblem(u"Confirm the offer"_s);
    settle();
    ASSERT_TRUE(composer->acceptDroppedFiles({writeFile(u"price.txt"_s, "Price: 200 EUR")}));
    // The import is done; the drop now waits for the context's quiet period.
    ASSERT_TRUE(test::waitUntil([&] { return !drafting->isImporting(); }));
    ASSERT_TRUE(drafting->isPreparingContext());
    composer.reset();
    // Here the wait of the abandoned drop comes to its end. The events run afterwards give it the
    // chance to go on, and the engine must still have no input.
    runUntil([&] { return !drafting->isPreparingContext(); });
    test::processEvents();
    EXPECT_TRUE(engine->inputs.isEmpty());
}
