/*
 * Checks how a reply session turns typed text, an intent or an automatic request into directions
 * for its composer, and when that leads to a generation run. Each test takes a session from the
 * fixture, acts on it, then advances a controlled clock and pumps events so that waits and tasks
 * progress without real delays. Results are read from the session, from its composer and from the
 * inputs recorded by the fake engine, where an empty list shows that no run took place. Tables of
 * situations cover the guards, with fixture state reset between rows where a row changes it.
 */
#include "tests/app/ReplyPanel/MailReplySessionFixture.h"

#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Service/TovinEngineQuery.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Both texts are compared word for word with insertionMessage(), so a change of wording in the
// session has to be repeated here.
const QString skippedMessage = u"This reply already contains text. Automatic writing was skipped; use Read open Mail "
                               u"draft to continue manually."_s;
const QString libraryMessage = u"Library context is still loading. Press Return when it is ready."_s;

using ReplyDraftingTest = test::SignedInReplySessionTest;
using test::ownerA;
using test::ownerB;

// Walks through the sources of the directions: the new message prefix, the fixed automatic text, a
// saved quick action, and last the intent's own wording. Each session is set up so that one source
// applies, and the result is compared with the text built directly from that source.
TEST_F(ReplyDraftingTest, DirectionsFollowTheFirstMatchingRow)
{
    const auto fresh = composeSession(ComposeKind::newMessage);
    // The blanks around the sentence are there to be trimmed: a new message appends just "Ask Bob
    // for the numbers" to the prefix.
    fresh->setShortAnswer(u"  Ask Bob for the numbers \n"_s);
    EXPECT_EQ(fresh->directions(), NewEmailDraft::directionPrefix() + u"Ask Bob for the numbers"_s);

    const auto automatic = composeSession();
    automatic->startAutomaticDraft(false);
    ASSERT_TRUE(automatic->isAutomaticallyDrafting());
    EXPECT_EQ(automatic->directions(), AutomaticReplyDrafting::directions);

    ReplyPreferences saved;
    const QuickReplyAction agree(QuickReplyIntent::confirm, u"Agree"_s, u"Agree warmly."_s);
    saved.quickReplyActions = QList<QuickReplyAction>{agree};
    const auto quick = composeSession(ComposeKind::reply, saved);
    quick->setIntent(QuickReplyIntent::confirm);
    // A space and a newline count as no answer, so the saved action for this intent supplies the
    // text.
    quick->setShortAnswer(u" \n"_s);
    EXPECT_EQ(quick->directions(), agree.directions(true));

    // No saved action for `automatic`: the intent's own, the answer as typed.
    quick->setIntent(QuickReplyIntent::automatic);
    EXPECT_EQ(quick->directions(), directions(QuickReplyIntent::automatic, u" \n"_s, true));
    // Unlike in a new message, the outer spaces survive here, because a reply hands the answer on
    // as typed.
    quick->setShortAnswer(u"  Yes, Friday  "_s);
    EXPECT_EQ(quick->directions(), directions(QuickReplyIntent::automatic, u"  Yes, Friday  "_s, true));

    // Read from the viewer, the reply is not written into a compose window.
    const auto viewer = viewerSession();
    viewer->setShortAnswer(u"Yes"_s);
    EXPECT_EQ(viewer->directions(), directions(QuickReplyIntent::automatic, u"Yes"_s, false));
}

// The budget for typed text is what the model's limit leaves after the prefix, held between 0 and
// 1,400. A limit of 1,600 gives 1,600 - 512 = 1,088; 1,912 gives exactly 1,400; 3,000 would give
// 2,488 and is cut to 1,400.
TEST_F(ReplyDraftingTest, ANewMessagesBudgetFollowsTheModelsLimit)
{
    // The expected values below are worked out with this length, so a longer or shorter prefix
    // means recalculating them.
    EXPECT_EQ(NewEmailDraft::directionPrefix().size(), 512);
    // Limits of 0 and 511 are smaller than the prefix and must give 0, not a negative budget; 512
    // is the exact fit with nothing left over.
    const std::pair<qsizetype, qsizetype> cases[] = {{0, 0}, {511, 0}, {512, 0}, {1'600, 1'088}, {1'912, 1'400},
                                                     {3'000, 1'400}};
    for (const auto& [limit, expected] : cases)
        EXPECT_EQ(MailReplySession::newMessageShortAnswerLimit(limit), expected) << limit;

    const auto session = composeSession(ComposeKind::newMessage);
    EXPECT_EQ(session->shortAnswerLimit(),
              MailReplySession::newMessageShortAnswerLimit(session->composer().directionsLimit()));
    // A reply takes its limit from tone, length and style instead of from the composer's
    // directions limit, so changing one of those settings can change how much may be typed.
    const auto reply = composeSession();
    EXPECT_EQ(reply->shortAnswerLimit(), shortAnswerLimit(reply->composer().tone(), reply->composer().length(), true,
                                                          reply->composer().automaticStyle()));
}

// Applies a full set of edits at once and checks that they reach both the session and its
// composer, with the document selection filtered by the mail account on the way.
TEST_F(ReplyDraftingTest, ApplyingEditsKeepsOnlyDocumentsOfThisAccount)
{
    ReferenceDocument shared = test::libraryDocument(u"Price list"_s, clock.now());
    ReferenceDocument mine = test::libraryDocument(u"Contract"_s, clock.now());
    mine.sharedAcrossAccounts = false;
    mine.allowedAccountIDs = std::set<QString>{u"ACC-1"_s};
    // Limited to ACC-2, whereas the message in this session belongs to ACC-1, so this document has
    // to drop out of the selection.
    ReferenceDocument foreign = test::libraryDocument(u"Other"_s, clock.now());
    foreign.sharedAcrossAccounts = false;
    foreign.allowedAccountIDs = std::set<QString>{u"ACC-2"_s};
    library.update([&](test::FakeDocumentLibrary& fake) { fake.saved = {shared, mine, foreign}; });
    const auto session = composeSession();

    MailReplySession::Edits edits;
    edits.answer = u"Say yes"_s;
    edits.intent = QuickReplyIntent::decline;
    edits.tone = ReplyTone::formal;
    edits.length = ReplyLength::brief;
    edits.automaticStyle = true;
    edits.applyStyle = false;
    // Four ids go in and two come out: the foreign document is refused for its account, and the
    // random id matches nothing in the library.
    edits.selectedDocuments = {shared.id, mine.id, foreign.id, QUuid::createUuid()};
    edits.automaticDocuments = false;
    edits.fullReferenceText = true;
    session->apply(edits);

    const DraftComposerModel& model = session->composer();
    EXPECT_EQ(model.selectedDocuments(), (std::set<QUuid>{shared.id, mine.id}));
    EXPECT_EQ(session->shortAnswer(), u"Say yes"_s);
    EXPECT_EQ(session->intent(), QuickReplyIntent::decline);
    EXPECT_EQ(model.tone(), ReplyTone::formal);
    EXPECT_EQ(model.length(), ReplyLength::brief);
    EXPECT_TRUE(model.automaticStyle());
    EXPECT_FALSE(model.applyStyle());
    EXPECT_FALSE(model.automaticDocumentSelection());
    EXPECT_TRUE(model.fullReferenceText());
    // The composer holds its own copy of the directions, so applying edits must refresh it after
    // the answer and intent are set.
    EXPECT_EQ(model.directions(), session->directions());

    // A reply session always reports automatic documents.
    const MailReplySession::Edits captured = session->currentEdits();
    EXPECT_TRUE(captured.automaticDocuments);
    EXPECT_EQ(captured.answer, u"Say yes"_s);
    EXPECT_EQ(captured.selectedDocuments, (std::set<QUuid>{shared.id, mine.id}));
    EXPECT_EQ(captured.tone, ReplyTone::formal);
}

// An override is accepted for a new message and refused for reply-all or while a run is in
// progress. When it is accepted, the composer's message and directions are rebuilt for the new
// kind and the shown reply is dropped, since it was written for the old one.
TEST_F(ReplyDraftingTest, OverridingTheComposeKindRebuildsTheMessageAndDirections)
{
    const auto session = composeSession();
    session->setShortAnswer(u"Numbers for Q3"_s);
    session->setReply(u"Old"_s);

    session->overrideComposeKind(ComposeKind::replyAll);
    EXPECT_FALSE(session->composeKindOverride());

    // The flag is forced through test access, so no real run is needed; it has to be lowered again
    // before the override that should succeed.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    session->overrideComposeKind(ComposeKind::newMessage);
    EXPECT_FALSE(session->composeKindOverride());
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);

    session->overrideComposeKind(ComposeKind::newMessage);
    EXPECT_EQ(session->composeKindOverride(), ComposeKind::newMessage);
    EXPECT_TRUE(session->isNewMessageDraft());
    EXPECT_TRUE(session->composer().isNewMessage());
    EXPECT_EQ(session->composer().message(), composeMessage().composeContext(ComposeKind::newMessage));
    // The typed answer outlives the change of kind and is wrapped again, now behind the new
    // message prefix.
    EXPECT_EQ(session->composer().directions(), NewEmailDraft::directionPrefix() + u"Numbers for Q3"_s);
    EXPECT_TRUE(session->reply().isEmpty());

    // An empty override brings back the message's own kind, which is a reply here.
    session->overrideComposeKind(std::nullopt);
    EXPECT_FALSE(session->isNewMessageDraft());
    EXPECT_EQ(session->composer().message(), composeMessage().composeContext(ComposeKind::reply));

    // Only for a compose window's message.
    const auto viewer = viewerSession();
    viewer->overrideComposeKind(ComposeKind::newMessage);
    EXPECT_FALSE(viewer->composeKindOverride());
}

// Each row puts a fresh session into a state in which submit must do nothing. Loading, directions
// and focus request are recorded first and compared afterwards, since some rows are already
// loading before the call.
TEST_F(ReplyDraftingTest, SubmitRefusesUnderItsGuards)
{
    struct Situation {
        const char* name;
        // A factory instead of a finished session, so that each state is built inside the loop
        // just before it is tested.
        std::function<std::unique_ptr<MailReplySession>()> make;
    };
    const Situation situations[] = {
        {"no message", [&] { return makeSession(); }},
        {"generating",
         [&] {
             auto session = composeSession();
             DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
             return session;
         }},
        {"preparing context",
         [&] {
             auto session = composeSession();
             DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(true);
             return session;
         }},
        {"loading",
         [&] {
             auto session = composeSession();
             // The automatic draft sets loading at once, so the submit that follows meets a
             // session that is already busy.
             session->startAutomaticDraft(false);
             return session;
         }},
        {"instructions over the limit",
         [&] {
             auto session = composeSession();
             // One character over the limit is the smallest length that must be refused.
             session->setShortAnswer(QString(session->shortAnswerLimit() + 1, u'x'));
             return session;
         }},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        const auto session = situation.make();
        // An unchanged focus id sets these refusals apart from a new message without instructions,
        // where submit does ask for focus.
        const QUuid focus = session->focusRequest();
        const bool wasLoading = session->loading();
        const QString directions = session->composer().directions();
        session->submit(std::nullopt, false);
        EXPECT_EQ(session->loading(), wasLoading);
        EXPECT_EQ(session->composer().directions(), directions);
        EXPECT_EQ(session->focusRequest(), focus);
    }
}

// Blank instructions are not enough for a new message, as there is no received mail to answer.
// Submit then renews the focus request and leaves the typed blanks alone, without starting a task.
TEST_F(ReplyDraftingTest, ANewMessageWithoutInstructionsOnlyAsksForFocus)
{
    const auto session = composeSession(ComposeKind::newMessage);
    session->setShortAnswer(u"  "_s);
    const QUuid focus = session->focusRequest();
    session->submit(std::nullopt, false);
    EXPECT_NE(session->focusRequest(), focus);
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->hasLoadingTask());
    EXPECT_EQ(session->shortAnswer(), u"  "_s);
}

// The length guard that stops a plain submit does not apply when an intent is passed in, because
// the typed text is discarded and not sent.
TEST_F(ReplyDraftingTest, AQuickAnswerPassesOverLongInstructionsAndClearsThem)
{
    const auto session = composeSession();
    session->setShortAnswer(QString(session->shortAnswerLimit() + 1, u'x'));
    session->submit(QuickReplyIntent::confirm, false);
    EXPECT_TRUE(session->loading());
    EXPECT_TRUE(session->shortAnswer().isEmpty());
    EXPECT_EQ(session->intent(), QuickReplyIntent::confirm);
    // A compose session already has a window to write into, so no reply draft is requested from
    // Mail first.
    EXPECT_FALSE(session->waitingForMail());
    EXPECT_EQ(session->composer().directions(), session->directions());
    // Both conditions are needed: before the engine is asked, isGenerating() may still be false,
    // and the recorded input alone does not show that the run has ended.
    runUntil([&] { return engine->inputs.size() == 1 && !session->composer().isGenerating(); });
    EXPECT_FALSE(session->loading());
    // The value must be present but empty, which is different from having no value at all.
    EXPECT_EQ(session->composer().timeSavingInstructions(), std::optional<QString>(QString()));
}

// Runs an automatic submit and then a manual one on the same session. The first clears the old
// reply and records the signed-in owner; the second must remove that owner again, so that a manual
// reply is not treated as automatic.
TEST_F(ReplyDraftingTest, SubmitResetsTheShownReplyAndRecordsTheAutomaticOwner)
{
    const auto session = composeSession();
    session->setSuggestions({{u"Natural"_s, u"Old"_s}});
    session->setReply(u"Old"_s);
    session->setCopied(true);
    session->submit(std::nullopt, true);
    EXPECT_TRUE(session->isAutomaticallyDrafting());
    EXPECT_EQ(session->automaticReplyOwner(), ownerA);
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(session->copied());
    EXPECT_EQ(session->composer().directions(), AutomaticReplyDrafting::directions);
    // The first run has to finish before the second submit, which would otherwise be refused while
    // generating.
    runUntil([&] { return engine->inputs.size() == 1 && !session->composer().isGenerating(); });

    session->setShortAnswer(u"Yes"_s);
    session->submit(std::nullopt, false);
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_FALSE(session->automaticReplyOwner());
    runUntil([&] { return engine->inputs.size() == 2 && !session->composer().isGenerating(); });
    EXPECT_EQ(session->composer().timeSavingInstructions(), u"Yes"_s);
}

// A message read in Mail's viewer has no compose window yet, so submit first requests a reply
// draft and generates once it exists. The order is checked by holding the preparation: loading and
// waiting are set, but the engine has no input until the clock moves on.
TEST_F(ReplyDraftingTest, AViewerMessageAsksMailForAReplyDraftBeforeGenerating)
{
    const auto session = viewerSession();
    holdPreparation(*session);
    session->setShortAnswer(u"Yes"_s);
    session->submit(std::nullopt, false);
    EXPECT_TRUE(session->loading());
    EXPECT_TRUE(session->waitingForMail());
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared.front(), *session->source());
    // Lets pending work run without moving the clock, which shows that generation really depends
    // on the preparation.
    settle();
    EXPECT_TRUE(engine->inputs.isEmpty());

    clock.advance(10min);
    settle();
    EXPECT_EQ(session->composeTarget(), preparedTarget);
    // The directions are now those of a compose window.
    EXPECT_EQ(session->composer().directions(), directions(QuickReplyIntent::automatic, u"Yes"_s, true));
    runUntil([&] { return engine->inputs.size() == 1 && !session->composer().isGenerating(); });
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->waitingForMail());
}

// Covers two ways of getting no reply draft: the preparation fails, or there is no hook to ask.
// Both must leave a message, end loading and keep the engine unused.
TEST_F(ReplyDraftingTest, AFailedReplyDraftStopsWithItsMessage)
{
    const auto session = viewerSession();
    holdPreparation(*session);
    prepareFails = true;
    session->submit(std::nullopt, false);
    clock.advance(10min);
    settle();
    EXPECT_EQ(session->insertionMessage(), userMessage(SelectedMailErrorCase::unavailable));
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->waitingForMail());
    EXPECT_FALSE(session->composeTarget());

    // Without the hook: Mail's viewer is needed.
    hooks(*session).prepareMailReply = nullptr;
    session->submit(std::nullopt, false);
    settle();
    EXPECT_EQ(session->insertionMessage(), userMessage(SelectedMailErrorCase::viewerRequired));
    EXPECT_FALSE(session->loading());
    // Extra time after the failure would bring out a run that had been left scheduled.
    clock.advance(1min);
    settle();
    EXPECT_TRUE(engine->inputs.isEmpty());
}

// A new read replaces the message that the draft was requested for. The earlier preparation must
// then have no effect, even once its time has come: no compose target, no message and no run.
TEST_F(ReplyDraftingTest, ANewReadDuringThePreparationVoidsTheDraftRun)
{
    const auto session = viewerSession();
    holdPreparation(*session);
    session->submit(std::nullopt, false);
    session->startReading(false, std::nullopt);
    // The read has to end first, so that the checks below see what the old preparation does and
    // not the read itself.
    ASSERT_TRUE(test::waitUntil([&] { return !session->loading(); }));
    // Passes the point at which the held preparation would have delivered its target.
    clock.advance(10min);
    settle();
    EXPECT_FALSE(session->composeTarget());
    EXPECT_FALSE(session->insertionMessage());
    clock.advance(1min);
    settle();
    EXPECT_TRUE(engine->inputs.isEmpty());
}

// Research shares the length guard with submit: limit + 1 characters are refused, exactly the
// limit is accepted. Once started, it clears the suggestions and reply and puts the intent back to
// automatic.
TEST_F(ReplyDraftingTest, ResearchStartsWithTheSourcesSubjectAndClearsTheReply)
{
    const auto session = composeSession();
    session->setShortAnswer(QString(session->shortAnswerLimit() + 1, u'x'));
    session->startResearch(true);
    EXPECT_FALSE(session->composer().isResearching());

    session->setShortAnswer(QString(session->shortAnswerLimit(), u'x'));
    session->setIntent(QuickReplyIntent::confirm);
    session->setSuggestions({{u"Natural"_s, u"Old"_s}});
    session->setReply(u"Old"_s);
    session->startResearch(true);
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    EXPECT_TRUE(session->composer().isResearching());
    runUntil([&] { return !session->composer().isResearching(); });
    // The expected query is built by the same steps: suggested from the message and its subject,
    // then redacted, then trimmed. Changing their order in the session could alter the text sent.
    const QString expected = text::trimmed(TovinEngineQuery::redacted(
        TovinEngineQuery::suggested(session->composer().message(), true, composeMessage().subject())));
    // Without this flag the test would pass when no research request was sent, since the
    // comparison inside the loop would not run.
    bool sent = false;
    for (const HTTPRequest& request : service.requests())
        if (request.url.path().endsWith(u"v1/research"_s)) {
            sent = true;
            EXPECT_EQ(QString::fromStdString(json::parse(request.body).at("query").get<std::string>()), expected);
        }
    EXPECT_TRUE(sent);
}

// A translation works on the reply being shown, so preparing for one must keep the reply and its
// suggestions while an earlier translation is removed.
TEST_F(ReplyDraftingTest, ATranslationStartKeepsTheReplyAndDropsTheOldTranslation)
{
    const auto session = composeSession();
    session->setSuggestions({{u"Natural"_s, u"Kept"_s}});
    session->setReply(u"Kept"_s);
    session->prepareForTranslation();
    EXPECT_EQ(session->reply(), u"Kept"_s);
    EXPECT_EQ(session->suggestions().size(), 1);

    // Not while generating.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    // An existing translation makes the guard visible: the first call must leave it in place while
    // generating, the second must remove it.
    DraftComposerModelTestAccess(session->composer()).setTranslationResult(TranslatedEmail{u"de"_s, u"Hallo"_s, QString(), QString()});
    session->prepareForTranslation();
    EXPECT_TRUE(session->composer().translationResult());
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    session->prepareForTranslation();
    EXPECT_FALSE(session->composer().translationResult());
}

// Lists the conditions for an automatic draft, one per row. A refusal is silent except where text
// already stands above the quote, which is explained to the user. A start sets loading and the
// owner at once and leaves the revision as it was.
TEST_F(ReplyDraftingTest, AnAutomaticDraftStartsOnlyWhenEveryCheckPasses)
{
    struct Situation {
        const char* name;
        std::function<std::unique_ptr<MailReplySession>()> make;
        // Matters for viewer messages: they start from the shortcut and are refused without it,
        // while a compose reply starts without it.
        bool fromShortcut;
        bool starts;
        std::optional<QString> message;
    };
    const Situation situations[] = {
        {"a fresh reply", [&] { return composeSession(); }, false, true, std::nullopt},
        {"a new message", [&] { return composeSession(ComposeKind::newMessage); }, true, false, std::nullopt},
        {"no hook",
         [&] {
             auto session = composeSession();
             hooks(*session).automaticAllowed = nullptr;
             return session;
         },
         true, false, std::nullopt},
        {"the hook refusing",
         [&] {
             allowAutomatic = false;
             return composeSession();
         },
         true, false, std::nullopt},
        {"no message", [&] { return makeSession(); }, true, false, std::nullopt},
        {"a viewer message without the shortcut", [&] { return viewerSession(); }, false, false, std::nullopt},
        {"a viewer message from the shortcut",
         [&] {
             auto session = viewerSession();
             // Returns a target without waiting on the clock, so the run can go on to the engine
             // like one from a compose window.
             hooks(*session).prepareMailReply = [](SelectedMailMessage) -> QCoro::Task<ComposeSnapshot> {
                 co_return snapshot();
             };
             return session;
         },
         true, true, std::nullopt},
        {"generating",
         [&] {
             auto session = composeSession();
             DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
             return session;
         },
         true, false, std::nullopt},
        {"a single space typed",
         [&] {
             auto session = composeSession();
             // Even one space counts as typing here, although submit treats blanks in a new
             // message as no instructions.
             session->setShortAnswer(u" "_s);
             return session;
         },
         true, false, std::nullopt},
        {"suggestions shown",
         [&] {
             auto session = composeSession();
             session->setSuggestions({{u"Natural"_s, u"Hi"_s}});
             return session;
         },
         true, false, std::nullopt},
        {"text already written above the quote",
         [&] {
             // Built by hand, because this row needs a message with its own body. The line above
             // "On Monday Bob wrote:" is the user's text and must not be overwritten by an
             // automatic reply.
             auto session = makeSession();
             hooks(*session).automaticAllowed = [](bool) { return true; };
             session->loadComposeMessage(
                 SelectedMailMessage(u"Re: Quarterly numbers"_s, u"bob@example.org"_s,
                                     u"Hi Bob, here they are.\n\nOn Monday Bob wrote:\n> Could you send the numbers?"_s,
                                     u"ACC-1"_s, {}, std::nullopt, ComposeKind::reply),
                 snapshot(), composeBounds);
             return session;
         },
         true, false, skippedMessage},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // The row with the refusing hook lowers this flag, so it is raised again before each
        // session is made.
        allowAutomatic = true;
        const auto session = situation.make();
        const QUuid revision = session->revision();
        session->startAutomaticDraft(situation.fromShortcut);
        EXPECT_EQ(session->isAutomaticallyDrafting(), situation.starts);
        EXPECT_EQ(session->loading(), situation.starts);
        EXPECT_EQ(session->insertionMessage(), situation.message);
        EXPECT_EQ(session->revision(), revision);
        if (situation.starts) {
            EXPECT_EQ(session->automaticFromShortcut(), situation.fromShortcut);
            EXPECT_EQ(session->automaticReplyOwner(), ownerA);
            // The run is finished and its input removed inside the row, so that the count of 1
            // holds for the next row that starts.
            runUntil([&] { return !engine->inputs.isEmpty() && !session->composer().isGenerating(); });
            EXPECT_EQ(engine->inputs.size(), 1);
            engine->inputs.clear();
        }
    }
}

// While the library is busy, the draft waits in fixed intervals up to a set number. The loop stops
// one interval short to show that the session is still waiting; the next interval uses up the last
// wait and ends it with the library message.
TEST_F(ReplyDraftingTest, AnAutomaticDraftGivesUpWhileTheLibraryStaysBusy)
{
    const auto session = composeSession();
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    settle();
    session->startAutomaticDraft(false);
    for (int wait = 0; wait < MailReplySession::automaticDraftWaits - 1; ++wait) {
        clock.advance(MailReplySession::automaticDraftWaitInterval);
        // Events are pumped after each interval so that the session can take one wait and begin
        // the next before the clock moves again.
        test::processEvents();
    }
    EXPECT_TRUE(session->isAutomaticallyDrafting());
    EXPECT_TRUE(session->loading());
    clock.advance(MailReplySession::automaticDraftWaitInterval);
    settle();
    EXPECT_EQ(session->insertionMessage(), libraryMessage);
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_TRUE(engine->inputs.isEmpty());
}

TEST_F(ReplyDraftingTest, AnAutomaticDraftWaitsForTheLibraryThenSubmits)
{
    const auto session = composeSession();
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    settle();
    session->startAutomaticDraft(false);
    // Ten intervals must stay below automaticDraftWaits, or the session would give up before the
    // library is freed.
    for (int wait = 0; wait < 10; ++wait) {
        clock.advance(MailReplySession::automaticDraftWaitInterval);
        test::processEvents();
    }
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = false; });
    runUntil([&] { return !engine->inputs.isEmpty() && !session->composer().isGenerating(); });
    EXPECT_EQ(engine->inputs.size(), 1);
    EXPECT_NE(session->insertionMessage(), libraryMessage);
}

// Typing takes the reply back from the automatic draft: one letter ends the wait at once and
// leaves no message.
TEST_F(ReplyDraftingTest, TypingDuringTheWaitInterruptsTheAutomaticDraft)
{
    const auto session = composeSession();
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    settle();
    session->startAutomaticDraft(false);
    clock.advance(MailReplySession::automaticDraftWaitInterval);
    test::processEvents();
    session->setShortAnswer(u"N"_s);
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->insertionMessage());
    // With the library free again, a wait that was still alive would now submit. Sixty further
    // intervals give it ample time to do so, and the engine must stay unused.
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = false; });
    for (int turn = 0; turn < 60; ++turn) {
        clock.advance(MailReplySession::automaticDraftWaitInterval);
        test::processEvents();
    }
    EXPECT_TRUE(engine->inputs.isEmpty());
    EXPECT_FALSE(session->loading());
}

// Permission is asked for again during the wait, not just at the start. The library stays busy
// throughout, so it is the withdrawn permission that ends the draft, and unlike running out of
// waits this shows no message.
TEST_F(ReplyDraftingTest, AnAutomaticDraftNoLongerAllowedEndsSilently)
{
    const auto session = composeSession();
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    settle();
    session->startAutomaticDraft(false);
    allowAutomatic = false;
    clock.advance(MailReplySession::automaticDraftWaitInterval);
    settle();
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_TRUE(engine->inputs.isEmpty());
}

// An automatic draft belongs to the account that started it. Each row starts one, changes a single
// condition and asks whether it may still go on.
TEST_F(ReplyDraftingTest, AutomaticRepliesStayAllowedOnlyForTheirOwner)
{
    struct Situation {
        const char* name;
        std::function<void(MailReplySession&)> change;
        bool allowed;
    };
    // The signed-out row leaves ownerA in place, so a matching owner is not enough without a
    // signed-in account.
    const Situation situations[] = {
        {"unchanged", [](MailReplySession&) {}, true},
        {"the hook absent", [&](MailReplySession& session) { hooks(session).automaticAllowed = nullptr; }, false},
        {"the hook refusing", [&](MailReplySession&) { allowAutomatic = false; }, false},
        {"another owner", [&](MailReplySession&) { setOwner(ownerB); }, false},
        {"no owner", [&](MailReplySession&) { setOwner(std::nullopt); }, false},
        {"signed out", [&](MailReplySession&) { AccountStoreTestAccess(*store).setIsSignedIn(false); }, false},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // The rows change state shared through the fixture, so hook, owner and sign-in are
        // restored before each new session.
        allowAutomatic = true;
        setOwner(ownerA);
        AccountStoreTestAccess(*store).setIsSignedIn(true);
        const auto session = composeSession();
        // A busy library keeps the draft in its wait, so the recorded owner is still there when
        // the condition changes.
        library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
        session->startAutomaticDraft(false);
        ASSERT_TRUE(session->isAutomaticallyDrafting());
        situation.change(*session);
        EXPECT_EQ(session->automaticReplyStillAllowed(), situation.allowed);
        // Cancelling drops the recorded owner, so the answer becomes false even in the unchanged
        // row.
        session->cancel();
        // Without an owner nothing is allowed.
        EXPECT_FALSE(session->automaticReplyStillAllowed());
        library.update([](test::FakeDocumentLibrary& fake) { fake.busy = false; });
    }
    // The last recorded value matches the false passed to startAutomaticDraft in this test.
    EXPECT_EQ(asked.back(), false);
}

} // namespace
