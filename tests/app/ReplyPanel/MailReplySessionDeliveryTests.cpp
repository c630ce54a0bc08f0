/*
 * Checks how a reply session gets its reply into Mail, by paste or by copy, and what it shows and
 * records when it can't. The fixture's hooks play Mail: a delivery refreshes the draft, pastes and
 * ends with an outcome, and `finishDelivery()` drives steps that were held back to their end. That
 * outcome governs what may follow: after `notInserted` the user can try again, while
 * `needsInspection` and `inserted` refuse further attempts until the draft is loaded again. The
 * last group drafts a pair of suggestions and checks which picks reach the learning store.
 */
#include "tests/app/ReplyPanel/ReplyInsertionFixture.h"

#include "ScrivlaCore/Support/Text.h"
#include "tests/app/Drafting/SealedLearningStore.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::readyText;
using test::reviewText;
using test::reviewFirst;
using test::inspectFirstMessage;
using test::alreadyInMessage;
using test::returnMessage;
using test::ownerA;
using test::ownerB;
using Kind = ReplyInsertionOutcome::Kind;

namespace {

// These are compared word for word with what the session shows, so a change of wording there has
// to be made here too.
const QString insertedMessage = u"Inserted into Mail. Review before sending."_s;
const QString cancelledMessage = u"Insertion was cancelled. Inspect Mail before trying again."_s;
const QString changedMessage = u"The reply or supporting context changed. Review it again before inserting."_s;
const QString stoppedMessage = u"Automatic insertion stopped. Review this reply before inserting."_s;
const QString checkDraftMessage = u"Reply ready. Check the Mail draft before inserting."_s;
const QString inspectMessage =
    u"Bring the original Mail draft forward to inspect it. Nothing will be inserted again automatically."_s;
const QString copiedMessage =
    u"Reply copied. Bring your Mail draft forward, place the cursor above the signature and press Ctrl+V."_s;

// Adds a recent-activity store to the insertion fixture, so that a test can see which deliveries
// and copies are recorded.
class ReplyDeliveryTest : public test::ReplyInsertionTest {
protected:
    void SetUp() override
    {
        ReplyInsertionTest::SetUp();
        activity = std::make_unique<RecentActivityStore>(defaults, folder.file(u"recent.scpw"_s), keys, clock);
        // A plain pointer to the store that `activity` owns. It is set here so that it is in place
        // before a test makes its session.
        recentActivity = activity.get();
    }

    std::optional<Kind> outcomeOf(const MailReplySession& session)
    {
        // nullopt means that no attempt has ended yet, or that loading the draft has cleared the
        // last outcome.
        const auto& last = session.insertionRecovery().outcome();
        return last ? std::optional(last->kind()) : std::nullopt;
    }

    // A read viewer message with the ready reply drafted for owner A; Mail
    // opens its reply draft a minute after it is asked.
    std::unique_ptr<MailReplySession> viewerReply()
    {
        auto session = viewerSession();
        installMailHooks(*session);
        holdPreparation(*session);
        // The draft is tied to `ownerA`. Tests switch the current owner to `ownerB` to take away
        // the permission for a direct delivery.
        session->composer().setUsageTiming(DraftUsageTiming{QUuid::createUuid(), ownerA, 3, 2.0});
        // The text is checked before it is shown, so the session has a verification result for the
        // reply it is about to deliver.
        session->composer().verifySuggestions({{u"Natural"_s, readyText}});
        show(*session, readyText);
        return session;
    }

    // Declared before `activity`, which is built with it, so the keys outlive the store.
    test::FakeKeyProvider keys;
    std::unique_ptr<RecentActivityStore> activity;
};

// Follows one insertion from the user's request through refresh and paste to the message, the
// success count and the recorded activity.
TEST_F(ReplyDeliveryTest, TheWholeRoadOfAUsersInsertion)
{
    const auto session = replySession({readyText}, reviewFirst());
    // The suggestion carries spaces in front and three line breaks behind. What is pasted must be
    // the bare text with one blank line after it.
    session->setSuggestions({{u"Natural"_s, u"  "_s + readyText + u"\n\n\n"_s}});
    session->composer().verifySuggestions(session->suggestions());
    // The refresh is held so that the running state can be observed: inserting, and closed to a
    // second request. Without the hold there would be no certain moment to check it.
    holdRefresh = true;
    session->insertChosenReply();
    EXPECT_TRUE(session->insertionRecovery().isInserting());
    EXPECT_FALSE(session->canInsert());
    finishDelivery();
    // `false` marks the refresh of a first attempt; a retry after a refusal passes `true`.
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(pasted, QStringList{readyText + u"\n\n"_s});
    EXPECT_EQ(outcomeOf(*session), Kind::inserted);
    EXPECT_EQ(session->insertionMessage(), insertedMessage);
    EXPECT_TRUE(session->pasteSucceeded());
    EXPECT_EQ(pasteSuccesses, 1);
    EXPECT_FALSE(session->canInsert());
    // The entry appears in the store some time after the paste has succeeded, so the test waits
    // for it.
    ASSERT_TRUE(test::waitUntil([&] { return activity->items().size() == 1; }));
    const RecentActivity& entry = activity->items().first();
    EXPECT_EQ(entry.action, RecentActivityAction::inserted);
    EXPECT_TRUE(entry.privateAI);
    EXPECT_EQ(entry.subject, composeMessage().subject());
}

// A generation after the reply went into Mail (a translation of the
// e-mail) keeps the reply shown as inserted and is work under way: nothing
// else starts until it ends.
TEST_F(ReplyDeliveryTest, WorkAfterAnInsertionHoldsOtherWorkBack)
{
    const auto session = replySession({readyText}, reviewFirst());
    show(*session, readyText);
    session->insertForReview();
    finishDelivery();
    ASSERT_TRUE(session->pasteSucceeded());
    ASSERT_FALSE(session->busy());

    // The style is asked for in its opposite value twice. While generating, the request must
    // change nothing; afterwards the same call must take effect, which shows that the refusal came
    // from the work under way.
    const bool style = session->composer().automaticStyle();
    // The flag is set through the test access, so no draft is requested and no answer can replace
    // the reply.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    EXPECT_TRUE(session->pasteSucceeded());
    EXPECT_TRUE(session->busy());
    // The reply options stay as they are, and so does the reply.
    session->setAutomaticStyle(!style);
    EXPECT_EQ(session->composer().automaticStyle(), style);
    EXPECT_EQ(session->reply(), readyText);

    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    EXPECT_TRUE(session->pasteSucceeded());
    EXPECT_FALSE(session->busy());
    session->setAutomaticStyle(!style);
    EXPECT_EQ(session->composer().automaticStyle(), !style);
}

TEST_F(ReplyDeliveryTest, ADeliveryWaitingOnMailEndsWhenTheSessionGoes)
{
    // The first round holds the refresh, so nothing has been pasted when the session goes. The
    // second holds the paste, which Mail has by then received; hence the count of 0 or 1.
    for (const bool duringInsert : {false, true}) {
        SCOPED_TRACE(duringInsert);
        pasted.clear();
        holdRefresh = !duringInsert;
        holdInsert = duringInsert;
        auto session = replySession({readyText}, reviewFirst());
        show(*session, readyText);
        session->insertForReview();
        ASSERT_TRUE(session->insertionRecovery().isInserting());
        // The session is destroyed before the held step is let go. What resumes afterwards must
        // not reach into it or report a success.
        session.reset();
        finishDelivery();
        EXPECT_EQ(pasted.size(), duringInsert ? 1 : 0);
        EXPECT_EQ(pasteSuccesses, 0);
    }
}

TEST_F(ReplyDeliveryTest, ThePastedTextIsTrimmedAndEndsInOneBlankLine)
{
    // Only the ends are trimmed: the reply of A, two empty lines and B keeps its inner gap, while
    // the tab and space after the second reply's text go.
    const QString replies[] = {u"  Hi Bob,\n\nHere they are.\n\n\n"_s, u"\n\nThanks\t "_s, u"A\n\n\nB"_s};
    for (const QString& reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        pasted.clear();
        const auto session = replySession({reply}, reviewFirst());
        show(*session, reply);
        session->insertForReview();
        finishDelivery();
        EXPECT_EQ(pasted, QStringList{text::trimmed(reply) + u"\n\n"_s});
    }
}

// Separates the reasons that stay silent in an ordinary `deliver()` from the ones that are told to
// the user. In none of the cases may an insertion begin.
TEST_F(ReplyDeliveryTest, DeliverSaysWhyItCannotStartOnlyWhenDeliveringDirectly)
{
    struct Situation {
        const char* name;
        std::function<void(MailReplySession&)> change;
    };
    const Situation situations[] = {
        {"no paste hook", [this](MailReplySession& session) { hooks(session).onInsert = nullptr; }},
        {"an empty reply", [](MailReplySession& session) { session.setReply(QString()); }},
        {"generating", [](MailReplySession& session) { DraftComposerModelTestAccess(session.composer()).setIsGenerating(true); }},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // The reply is shown first and the obstacle added afterwards, so it is `deliver()` that
        // has to notice it. Each situation gets a new session, since the changes would otherwise
        // add up.
        const auto session = replySession();
        show(*session, readyText);
        situation.change(*session);
        session->deliver(false, true);
        EXPECT_FALSE(session->insertionMessage());
        EXPECT_FALSE(session->insertionRecovery().isInserting());
    }
    // Delivering directly, the missing paste hook is said.
    const auto direct = replySession();
    hooks(*direct).onInsert = nullptr;
    // With the default preferences, receiving a suggestion starts a direct delivery by itself, so
    // the hook has to be gone before this call.
    direct->receiveSuggestions({{u"Natural"_s, readyText}});
    EXPECT_EQ(direct->insertionMessage(), checkDraftMessage);
    EXPECT_FALSE(direct->isDeliveringDirectly());

    // Without a way into Mail at all, neither.
    const auto unreachable = makeSession({}, false);
    unreachable->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    show(*unreachable, readyText);
    unreachable->deliver(false, true);
    EXPECT_FALSE(unreachable->insertionMessage());
    EXPECT_FALSE(unreachable->insertionRecovery().isInserting());

    // Without a compose target nothing starts.
    const auto viewer = viewerSession();
    installMailHooks(*viewer);
    show(*viewer, readyText);
    viewer->deliver(false, true);
    EXPECT_FALSE(viewer->insertionRecovery().isInserting());
    EXPECT_FALSE(viewer->insertionMessage());

    // Neither Mail nor the assistant in front.
    const auto hidden = replySession();
    show(*hidden, readyText);
    // Here the user can't see the draft, so the refusal is put into words even though the delivery
    // isn't a direct one.
    hooks(*hidden).interactionAllowed = [] { return false; };
    hidden->deliver(false, true);
    EXPECT_EQ(hidden->insertionMessage(), returnMessage);
    // Running the delivery to its end shows that nothing was left waiting to paste later.
    finishDelivery();
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(ReplyDeliveryTest, AResearchReplyWhoseContextChangedIsNotDelivered)
{
    service.on(u"v1/research"_s, {test::researchAnswer()});
    const auto session = replySession({readyText}, reviewFirst());
    // The research has to finish and be taken over as the reply first; the test is about what
    // becomes of it when the message changes afterwards.
    session->startResearch(true);
    runUntil([&] { return !session->composer().isResearching(); });
    ASSERT_TRUE(session->composer().researchResult());
    session->useResearchReply(*session->composer().researchResult());
    ASSERT_TRUE(session->reviewedResearch());
    // The message changes under it.
    session->composer().setMessage(u"Something else entirely."_s);
    settle();
    EXPECT_FALSE(session->composer().currentResearch());
    session->deliver(false, true);
    // The reply's own check no longer counts either, and the gate says so first.
    EXPECT_EQ(session->insertionMessage(), u"The reply context changed. Recheck your Mail draft before using it."_s);
    finishDelivery();
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(ReplyDeliveryTest, ARefreshThatFailsLeavesTheReplyNotInserted)
{
    const auto session = replySession({readyText}, reviewFirst());
    show(*session, readyText);
    // Without the hook the session can't refresh its target and treats that as having no compose
    // window. The attempt ends as `notInserted`, which leaves `canInsert()` true.
    hooks(*session).refreshMailTarget = nullptr;
    session->insertForReview();
    finishDelivery();
    EXPECT_EQ(outcomeOf(*session), Kind::notInserted);
    EXPECT_EQ(session->insertionMessage(), userMessage(InsertionRefusalCase::noCompose));
    EXPECT_TRUE(session->canInsert());

    // Puts back the refresh hook removed above, so this second refusal comes from the hook itself.
    installMailHooks(*session);
    refusal = InsertionRefusalCase::bodyNotFocused;
    session->insertForReview();
    finishDelivery();
    EXPECT_EQ(session->insertionMessage(), rawValue(InsertionRefusalCase::bodyNotFocused));
    EXPECT_EQ(outcomeOf(*session), Kind::notInserted);
    EXPECT_TRUE(pasted.isEmpty());

    // The user's next request asks Mail to check the draft again.
    refusal.reset();
    // Cleared so that only the next refresh is counted. The attempt before it ended as
    // `notInserted`, which is why this one passes `true` where a first attempt passes `false`.
    refreshes.clear();
    session->insertForReview();
    finishDelivery();
    EXPECT_EQ(refreshes, std::vector<bool>{true});
    EXPECT_EQ(outcomeOf(*session), Kind::inserted);
}

TEST_F(ReplyDeliveryTest, ChangesDuringTheRefreshStopTheDelivery)
{
    holdRefresh = true;
    const auto edited = replySession({readyText}, reviewFirst());
    show(*edited, readyText);
    edited->insertForReview();
    // The edit arrives while the refresh is held, so the text that passed the check is no longer
    // the text that would go in. The delivery stops before the paste.
    edited->setReply(readyText + u" More."_s);
    finishDelivery();
    EXPECT_EQ(edited->insertionMessage(), changedMessage);
    EXPECT_EQ(outcomeOf(*edited), Kind::notInserted);

    const auto direct = replySession({readyText});
    show(*direct, readyText);
    // A direct delivery is stopped by the change of owner. It gets its own message, which asks for
    // a review, because the user hadn't asked for the insertion.
    direct->requestInsertion(true, true);
    ASSERT_TRUE(direct->isDeliveringDirectly());
    setOwner(ownerB);
    finishDelivery();
    EXPECT_EQ(direct->insertionMessage(), stoppedMessage);
    EXPECT_EQ(outcomeOf(*direct), Kind::notInserted);
    EXPECT_FALSE(direct->isDeliveringDirectly());
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(ReplyDeliveryTest, CancellingDuringThePasteNeedsInspection)
{
    holdInsert = true;
    // The held paste is set to report that nothing went in. That report arrives after the cancel
    // and must not turn the outcome back into one that allows another try.
    outcome = ReplyInsertionOutcome::notInserted(u"Nothing pasted."_s);
    const auto session = replySession({readyText}, reviewFirst());
    show(*session, readyText);
    session->insertForReview();
    // The paste starts only after some turns of the loop and may wait on the clock, so both are
    // moved on until it has begun, at most four times.
    for (int turn = 0; turn < 4 && pasted.isEmpty(); ++turn) {
        test::processEvents();
        clock.advance(1s);
    }
    ASSERT_EQ(pasted.size(), 1);
    // Not while an insertion runs.
    session->insertForReview();
    EXPECT_EQ(refreshes.size(), 1u);
    // Once the paste has been handed over, a cancel can't tell whether the text arrived. The
    // outcome therefore becomes `needsInspection` instead of `notInserted`.
    session->cancel();
    EXPECT_EQ(outcomeOf(*session), Kind::needsInspection);
    EXPECT_EQ(session->insertionRecovery().outcome()->message(), cancelledMessage);
    finishDelivery();
    EXPECT_EQ(outcomeOf(*session), Kind::needsInspection);
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_FALSE(session->canInsert());

    // Mail may hold the reply now: every later request is refused.
    session->insertForReview();
    finishDelivery();
    EXPECT_EQ(pasted.size(), 1);
    // Changing the short answer is refused as well, and here the reason is shown.
    session->setShortAnswer(u"Other"_s);
    EXPECT_EQ(session->insertionMessage(), inspectFirstMessage);
}

// Runs a direct delivery to each of the three outcomes. All of them end the direct and automatic
// states, while the success signal and the activity entry belong to the insertion alone.
TEST_F(ReplyDeliveryTest, EveryOutcomeEndsAutomaticWorkButOnlyAnInsertionIsRecorded)
{
    struct Situation {
        ReplyInsertionOutcome outcome;
        QString message;
    };
    // The insertion has to stay last: the activity store is shared by the rounds, so its entry
    // would break the expected count of 0 in a later one.
    const Situation situations[] = {
        {ReplyInsertionOutcome::notInserted(u"The draft moved."_s), u"The draft moved."_s},
        {ReplyInsertionOutcome::needsInspection(u"Check Mail."_s), u"Check Mail."_s},
        {ReplyInsertionOutcome::inserted(), insertedMessage},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.message.toStdString());
        pasteSuccesses = 0;
        outcome = situation.outcome;
        const auto session = replySession({readyText});
        // Receiving the suggestion starts the delivery at once; the hold keeps it open long enough
        // to see that it is direct.
        holdRefresh = true;
        session->receiveSuggestions({{u"Natural"_s, readyText}});
        EXPECT_TRUE(session->isDeliveringDirectly());
        finishDelivery();
        EXPECT_EQ(outcomeOf(*session), situation.outcome.kind());
        EXPECT_EQ(session->insertionMessage(), situation.message);
        EXPECT_FALSE(session->isDeliveringDirectly());
        EXPECT_FALSE(session->isAutomaticallyDrafting());
        const bool inserted = situation.outcome.kind() == Kind::inserted;
        EXPECT_EQ(session->pasteSucceeded(), inserted);
        EXPECT_EQ(pasteSuccesses, inserted ? 1 : 0);
        test::processEvents();
        EXPECT_EQ(activity->items().size(), inserted ? 1 : 0);
    }
}

TEST_F(ReplyDeliveryTest, RepeatedRequestsAfterAnOutcomeShowWhyTheyAreRefused)
{
    for (const auto& [result, message] :
         {std::pair{ReplyInsertionOutcome::needsInspection(u"Check Mail."_s), inspectFirstMessage},
          std::pair{ReplyInsertionOutcome::inserted(), alreadyInMessage}}) {
        const auto session = replySession({readyText}, reviewFirst());
        show(*session, readyText);
        insertOnce(*session, result);
        const QUuid revision = session->revision();
        // Drafting, research and clearing are tried one after another. None may start or change
        // the reply, since Mail holds it or may hold it.
        session->submit(std::nullopt, false);
        EXPECT_EQ(session->insertionMessage(), message);
        EXPECT_FALSE(session->loading());
        session->startResearch(true);
        EXPECT_FALSE(session->composer().isResearching());
        session->clearReply();
        EXPECT_EQ(session->insertionMessage(), message);
        // Loading the draft again starts afresh, without the message.
        session->setShortAnswer(u"Typed"_s);
        // Loading is the way out of both outcomes: it removes the message and the outcome and
        // moves the session to a new revision.
        session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
        EXPECT_FALSE(session->insertionMessage());
        EXPECT_FALSE(session->insertionRecovery().outcome());
        EXPECT_NE(session->revision(), revision);
    }
}

TEST_F(ReplyDeliveryTest, ADraftAfterARefusedInsertionReadsTheDraftAgainFirst)
{
    const auto session = replySession({readyText}, reviewFirst());
    show(*session, readyText);
    insertOnce(*session, ReplyInsertionOutcome::notInserted(u"Nothing pasted."_s));
    ASSERT_EQ(outcomeOf(*session), Kind::notInserted);

    refreshes.clear();
    // The draft can't be read again, so the request must end before anything reaches the drafting
    // engine; its list of inputs stays empty.
    refusal = InsertionRefusalCase::staleSession;
    holdRefresh = true;
    session->submit(std::nullopt, false);
    EXPECT_TRUE(session->waitingForMail());
    finishDelivery();
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(session->insertionMessage(), rawValue(InsertionRefusalCase::staleSession));
    EXPECT_FALSE(session->loading());
    EXPECT_TRUE(engine->inputs.isEmpty());

    refusal.reset();
    holdRefresh = false;
    session->submit(std::nullopt, false);
    // Both conditions are needed. Waiting only for generation to stop would succeed at once,
    // before the engine has been asked at all.
    runUntil([&] { return !engine->inputs.isEmpty() && !session->composer().isGenerating(); });
    EXPECT_FALSE(session->insertionRecovery().outcome());
}

TEST_F(ReplyDeliveryTest, AViewerReplyIsDeliveredOnceMailOpensItsDraft)
{
    const auto session = viewerReply();
    // A session on a read message has no draft to paste into. The request first has Mail open a
    // reply, and the session counts as loading and waiting until that draft becomes its target.
    session->insertForReview();
    EXPECT_TRUE(session->loading());
    EXPECT_TRUE(session->waitingForMail());
    finishDelivery();
    EXPECT_EQ(session->composeTarget(), preparedTarget);
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(pasted, QStringList{readyText + u"\n\n"_s});

    // A new read meanwhile: no target, nothing delivered.
    const auto superseded = viewerReply();
    superseded->insertForReview();
    // The new read replaces the wait for the draft. When Mail's draft turns up after that, it must
    // not become the target, and the single paste counted below is the one from the first part.
    superseded->startReading(false, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !superseded->loading(); }));
    finishDelivery();
    EXPECT_FALSE(superseded->composeTarget());
    EXPECT_EQ(pasted.size(), 1);

    // A failure shows its description.
    prepareFails = true;
    const auto failing = viewerReply();
    failing->insertForReview();
    finishDelivery();
    EXPECT_EQ(failing->insertionMessage(), userMessage(SelectedMailErrorCase::unavailable));
    EXPECT_FALSE(failing->loading());
    EXPECT_FALSE(failing->waitingForMail());
}

TEST_F(ReplyDeliveryTest, ADirectViewerReplyThatLostItsPermissionIsNotDelivered)
{
    const auto session = viewerReply();
    session->requestInsertion(true, true);
    ASSERT_TRUE(session->isDeliveringDirectly());
    // The owner changes while Mail is still opening the draft, so the permission has to be checked
    // again when the draft is there, not only at the start.
    setOwner(ownerB);
    finishDelivery();
    EXPECT_EQ(session->insertionMessage(), stoppedMessage);
    EXPECT_TRUE(pasted.isEmpty());

    // Neither target nor message: a direct request asks for the draft.
    setOwner(ownerA);
    const auto bare = makeSession();
    installMailHooks(*bare);
    bare->composer().setUsageTiming(DraftUsageTiming{QUuid::createUuid(), ownerA, 3, 2.0});
    bare->composer().verifySuggestions({{u"Natural"_s, readyText}});
    show(*bare, readyText);
    // `true` as the first argument makes the request direct. With nowhere to paste, a direct
    // request only shows a hint, while the user's own request below puts the reply on the
    // pasteboard.
    bare->requestInsertion(true, true);
    EXPECT_EQ(bare->insertionMessage(), u"Reply ready. Reopen the assistant from the intended Mail draft."_s);
    // A user's request copies it instead.
    bare->requestInsertion(false, true);
    EXPECT_EQ(world.pasteboardText(), readyText);
    EXPECT_TRUE(bare->copied());
}

TEST_F(ReplyDeliveryTest, CopyingWritesThePasteboardAndRecordsTheCopy)
{
    const QString reply = u"  "_s + readyText + u" \n"_s;
    const auto session = replySession({reply}, reviewFirst());
    show(*session, reply);
    // A plain copy keeps the text exactly as shown, spaces and line break included. Only copying
    // for Mail, further down, trims it and adds the blank line.
    session->copyReply();
    EXPECT_EQ(world.pasteboardText(), reply);
    EXPECT_TRUE(session->copied());
    ASSERT_TRUE(test::waitUntil([&] { return activity->items().size() == 1; }));
    EXPECT_EQ(activity->items().first().action, RecentActivityAction::copied);

    // Copy & open Mail: trimmed and one blank line; Mail brought forward.
    std::vector<ComposeSnapshot> raised;
    hooks(*session).onCopyAndReturn = [&](const ComposeSnapshot& target) {
        raised.push_back(target);
        return true;
    };
    session->copyAndOpenMail();
    EXPECT_EQ(world.pasteboardText(), readyText + u"\n\n"_s);
    EXPECT_EQ(raised, std::vector<ComposeSnapshot>{*session->composeTarget()});
    EXPECT_FALSE(session->insertionMessage());

    // `false` means that Mail couldn't be brought forward. The copy itself still counts, and the
    // user is told how to paste by hand.
    hooks(*session).onCopyAndReturn = [](const ComposeSnapshot&) { return false; };
    session->copyAndOpenMail();
    EXPECT_EQ(session->insertionMessage(), copiedMessage);
    EXPECT_TRUE(session->copied());
}

TEST_F(ReplyDeliveryTest, ACopyNeedsTheUsersConfirmationAndAPasteboardThatTakesIt)
{
    const auto session = replySession({reviewText}, reviewFirst());
    show(*session, reviewText);
    // A known text on the pasteboard shows whether a refused copy has written anything.
    world.pasteboard->setString(u"before"_s);

    confirmAnswer = false;
    session->copyReply();
    EXPECT_EQ(world.pasteboardText(), u"before"_s);
    EXPECT_FALSE(session->copied());
    EXPECT_EQ(confirmations.size(), 1u);

    confirmAnswer = true;
    // The user agrees this time, but the pasteboard refuses the text. The session may neither
    // claim a copy nor record one.
    world.pasteboard->setStringAccepted(false);
    session->copyReply();
    EXPECT_FALSE(session->copied());
    // Recording takes a turn of the event loop, so the loop runs before the list is checked to be
    // empty.
    test::processEvents();
    EXPECT_TRUE(activity->items().isEmpty());
    world.pasteboard->setStringAccepted(true);

    // The text the user confirmed is the one copied.
    const QString confirmed = session->reply();
    // The edit happens inside the confirmation. What is copied must be the text as it was when the
    // question was put.
    duringConfirmation = [&] { session->setReply(u"Changed while the alert was open."_s); };
    session->copyReply();
    EXPECT_EQ(world.pasteboardText(), confirmed);
    // The function refers to the local session, so it is removed before that session goes out of
    // scope.
    duringConfirmation = nullptr;
}

TEST_F(ReplyDeliveryTest, InspectingTheDraftBringsItForwardOrSaysHow)
{
    const auto viewer = viewerSession();
    viewer->showOriginalDraft();
    EXPECT_EQ(viewer->insertionMessage(), inspectMessage);

    // With a compose target, the hook's answer decides: the hint appears if Mail didn't come
    // forward and is left out if it did. The viewer session above has no target and gets the hint
    // right away.
    const auto session = replySession();
    hooks(*session).onCopyAndReturn = [](const ComposeSnapshot&) { return false; };
    session->showOriginalDraft();
    EXPECT_EQ(session->insertionMessage(), inspectMessage);

    const auto raised = replySession();
    hooks(*raised).onCopyAndReturn = [](const ComposeSnapshot&) { return true; };
    raised->showOriginalDraft();
    EXPECT_FALSE(raised->insertionMessage());
}

} // namespace

namespace {

TEST_F(ReplyDeliveryTest, NothingChangesTheReplyWhileAnInsertionRuns)
{
    holdRefresh = true;
    const auto session = replySession({readyText}, reviewFirst());
    show(*session, readyText);
    int styleChanges = 0;
    QObject::connect(session.get(), &MailReplySession::automaticStyleChanged, [&](bool) { ++styleChanges; });
    session->insertForReview();
    ASSERT_TRUE(session->insertionRecovery().isInserting());
    // Every call asks for something other than the present value, so any that got through would
    // show in the checks below.
    session->setAutomaticStyle(true);
    session->setComposerOption(ReplyTone::formal);
    session->overrideComposeKind(ComposeKind::newMessage);
    session->submit(QuickReplyIntent::confirm, false);
    session->startResearch(true);
    EXPECT_FALSE(session->composer().automaticStyle());
    EXPECT_EQ(session->composer().tone(), ReplyTone::personal);
    EXPECT_FALSE(session->composeKindOverride());
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    EXPECT_FALSE(session->composer().isResearching());
    EXPECT_EQ(session->reply(), readyText);
    EXPECT_EQ(styleChanges, 0);
    finishDelivery();
    EXPECT_EQ(pasted.size(), 1);
}

TEST_F(ReplyDeliveryTest, InterruptingAnAutomaticInsertionAsksForInspection)
{
    holdInsert = true;
    // The engine answers with a single ready reply, which the automatic draft goes on to insert
    // without a request from the user.
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{{u"Natural"_s, readyText}}; };
    const auto session = composeSession();
    installMailHooks(*session);
    session->startAutomaticDraft(false);
    // Stops as soon as the paste has been handed to Mail; `holdInsert` keeps it from ending, so
    // the interruption falls in the middle of it.
    runUntil([&] { return !pasted.isEmpty(); });
    ASSERT_TRUE(session->isAutomaticallyDrafting());
    ASSERT_TRUE(session->insertionRecovery().isInserting());
    // The reason passed in isn't what the user sees. Mail may already hold the reply, so the
    // request to inspect the draft takes its place.
    session->interruptAutomaticDrafting(u"The Mail draft changed. Automatic writing stopped; choose Draft when you are "
                                        u"ready."_s);
    EXPECT_EQ(session->insertionMessage(), inspectFirstMessage);
    EXPECT_EQ(outcomeOf(*session), Kind::needsInspection);
    // The paste ends after the interruption, and its result no longer counts as a success.
    finishDelivery();
    EXPECT_EQ(session->insertionMessage(), inspectFirstMessage);
    EXPECT_FALSE(session->pasteSucceeded());
}

TEST_F(ReplyDeliveryTest, ATakenOverResearchReplyGoesInDirectlyWhenTheUserWantsThat)
{
    service.on(u"v1/research"_s, {test::researchAnswer()});
    // Made without the review-first preferences used in the other research test, so a finished
    // research reply is delivered directly.
    const auto session = replySession({readyText});
    // The hold stops the delivery at its refresh, so the test can look at the verification report
    // and the direct state before the text goes in.
    holdRefresh = true;
    session->startResearch(true);
    // The session takes the finished research over by itself.
    runUntil([&] { return !session->composer().isResearching(); });
    ASSERT_TRUE(session->composer().researchResult());
    const ResearchReply research = *session->composer().researchResult();
    // Nobody asked for this insertion, so only a ready check lets it go in.
    ASSERT_EQ(session->composer().verificationReport(research.emailText()).value().state(),
              ReplyVerificationReport::State::ready);
    EXPECT_TRUE(session->isDeliveringDirectly());
    EXPECT_EQ(session->reviewedResearch(), research);
    finishDelivery();
    EXPECT_EQ(pasted, QStringList{text::trimmed(research.emailText()) + u"\n\n"_s});
    EXPECT_EQ(outcomeOf(*session), Kind::inserted);
    EXPECT_FALSE(session->isDeliveringDirectly());
}

} // namespace

namespace {

// A drafted pair whose first suggestion needs review: both are shown, and
// the second, whose check passed, becomes the reply.
const QList<DraftSuggestion> checkedPair{{u"Natural"_s, reviewText}, {u"Alternative"_s, readyText}};

// Sets the engine to answer each draft with the same pair, so the tests can follow which
// suggestion is on show, which one goes into Mail and whether that teaches anything.
class ReplyChoiceTest : public ReplyDeliveryTest {
protected:
    void SetUp() override
    {
        ReplyDeliveryTest::SetUp();
        engine->answer = [](const DraftInput&) { return checkedPair; };
    }

    // A session on a reply draft that has drafted the pair for review.
    std::unique_ptr<MailReplySession> draftedPair(const ReplyPreferences& preferences = reviewFirst())
    {
        // The hooks are in place before the draft is requested, because with direct insertion the
        // reply goes on into Mail by itself. `finishDelivery()` then lets that attempt end before
        // the session is returned; with the review-first default it leaves the reply waiting for
        // the user.
        auto session = composeSession(ComposeKind::reply, preferences);
        installMailHooks(*session);
        session->submit(std::nullopt, false);
        runUntil([&] { return !session->suggestions().isEmpty(); });
        finishDelivery();
        return session;
    }
};

} // namespace

TEST_F(ReplyChoiceTest, ThePickMadeInThePanelReachesTheLearningStoreOnce)
{
    test::SealedLearningStore sealed(defaults, clock, folder, tokenizer);
    // Has to be set before `draftedPair()` makes the session. The sealed store is declared first,
    // so it also outlives the session.
    sessionLearning = sealed.store.get();
    const auto session = draftedPair();
    EXPECT_EQ(session->suggestions(), checkedPair);
    EXPECT_EQ(session->reply(), readyText);
    // The key is taken before the insertion, so the learned preference is looked up under the pair
    // that was actually shown.
    const std::optional<QString> key = session->composer().replyChoiceKey();
    ASSERT_TRUE(key);

    // Edited, it still counts for the suggestion it came from.
    session->setReply(readyText + u" Best, Ann"_s);
    session->insertChosenReply();
    finishDelivery();
    ASSERT_TRUE(session->pasteSucceeded());
    sealed.settle();
    EXPECT_EQ(sealed.store->replyChoiceNotice(), u"Your choice was learned on this computer."_s);
    const std::optional<ReplyChoicePreference> learned = sealed.store->replyChoicePreference(key);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->natural, 0);
    EXPECT_EQ(learned->alternative, 1);

    // Copied as well: the same pick.
    session->copyReply();
    ASSERT_TRUE(session->copied());
    sealed.settle();
    EXPECT_EQ(sealed.store->preferencesSource().learnedReplyChoiceCount(), 1);
}

TEST_F(ReplyChoiceTest, RepliesTheUserDidNotPickBetweenTeachNothing)
{
    learning.choiceKeys = true;
    // Copies of replies that need review are confirmed.
    confirmAnswer = true;
    ReplyPreferences direct;
    direct.automaticMailInsertion = true;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MailReplySession>()> show;
    };
    // Neither case involves a choice by the user: in the first the program inserts the reply
    // itself, in the second only one suggestion can be read.
    const Case cases[] = {
        {"a reply that went into Mail by itself",
         [&] {
             auto session = draftedPair(direct);
             EXPECT_TRUE(session->pasteSucceeded());
             return session;
         }},
        {"one readable suggestion",
         [&] {
             // The second suggestion consists of blanks and is left out of the list, so only the
             // first is offered, although the engine returned two.
             engine->answer = [](const DraftInput&) {
                 return QList<DraftSuggestion>{checkedPair.first(), {u"Alternative"_s, u" \n"_s}};
             };
             auto session = draftedPair();
             EXPECT_EQ(session->suggestions(), QList<DraftSuggestion>{checkedPair.first()});
             return session;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        learning.observed.clear();
        // Set again for each round, because the second case replaces the engine's answer.
        engine->answer = [](const DraftInput&) { return checkedPair; };
        const auto session = c.show();
        // The drafting model did present a pair.
        EXPECT_TRUE(session->composer().replyChoiceEvent());
        // The first case is already in Mail by now; only the second still needs the user's
        // insertion. After that both are copied, so both ways of using a reply are covered.
        if (!session->pasteSucceeded()) {
            session->insertChosenReply();
            finishDelivery();
            EXPECT_TRUE(session->pasteSucceeded());
        }
        session->copyReply();
        EXPECT_TRUE(session->copied());
        EXPECT_TRUE(learning.observed.isEmpty());
    }
}

TEST_F(ReplyChoiceTest, EachSuggestionKeepsItsEditAndTheOneOnShowIsTaken)
{
    learning.choiceKeys = true;
    const auto session = draftedPair();
    // The delivery policy's pick is on show first: the one whose check passed.
    EXPECT_EQ(session->suggestionSelection().index(), 1);
    ASSERT_TRUE(session->canChooseSuggestion());

    const QString edited = readyText + u" Best, Ann"_s;
    // The edit belongs to suggestion 1. Showing suggestion 0 sets it aside, and moving one step
    // forward brings it back instead of the drafted text.
    session->setReply(edited);
    session->showSuggestion(0);
    EXPECT_EQ(session->reply(), reviewText);
    session->moveSuggestion(1);
    EXPECT_EQ(session->reply(), edited);
    // Never past either end.
    session->moveSuggestion(5);
    EXPECT_EQ(session->suggestionSelection().index(), 1);
    EXPECT_EQ(session->reply(), edited);

    // While the reply goes into Mail, the choice stays as it is.
    holdInsert = true;
    session->insertForReview();
    test::processEvents();
    ASSERT_TRUE(session->insertionRecovery().isInserting());
    EXPECT_FALSE(session->canChooseSuggestion());
    session->showSuggestion(0);
    EXPECT_EQ(session->suggestionSelection().index(), 1);
    EXPECT_EQ(session->reply(), edited);
    holdInsert = false;
    finishDelivery();
    ASSERT_TRUE(session->pasteSucceeded());
    EXPECT_EQ(pasted, QStringList{edited + u"\n\n"_s});
    // One choice is observed, and it names the suggestion that was on show although its text had
    // been edited.
    ASSERT_EQ(learning.observed.size(), 1);
    EXPECT_EQ(learning.observed[0].variant, ReplyVariant::alternative);
    // Mail holds it now: no other suggestion can be taken.
    EXPECT_FALSE(session->canChooseSuggestion());
}

TEST_F(ReplyChoiceTest, AfterTheProgramsOwnAttemptStopsTheUsersPickCounts)
{
    learning.choiceKeys = true;
    ReplyPreferences direct;
    direct.automaticMailInsertion = true;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MailReplySession>()> stopped;
    };
    const Case cases[] = {
        {"a direct insertion that pasted nothing",
         [&] {
             // The outcome must be set before the pair is drafted, since the direct attempt runs
             // inside that call. It is changed back straight afterwards so that the user's own
             // insertion can succeed.
             outcome = ReplyInsertionOutcome::notInserted(u"Nothing was pasted."_s);
             auto session = draftedPair(direct);
             outcome = ReplyInsertionOutcome::inserted();
             EXPECT_EQ(pasted.size(), 1);
             return session;
         }},
        {"automatic writing paused",
         [&] {
             // The engine waits on the clock, which leaves time to withdraw the permission after
             // the request has gone out and before the answer comes.
             engine->holdOn = &clock;
             auto session = composeSession(ComposeKind::reply, direct);
             installMailHooks(*session);
             // The engine keeps its inputs from the round before, so the test waits for one more
             // than there are now, not for the first.
             const qsizetype requests = engine->inputs.size();
             session->startAutomaticDraft(false);
             runUntil([&] { return engine->inputs.size() > requests; });
             allowAutomatic = false;
             runUntil([&] { return !session->suggestions().isEmpty(); });
             finishDelivery();
             EXPECT_EQ(session->insertionMessage(), u"Automatic writing paused. Your reply is ready below."_s);
             engine->holdOn = nullptr;
             // Allowed again only after the pause has been seen, so the rest of the round runs
             // under the usual conditions.
             allowAutomatic = true;
             return session;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are shared by the rounds and are emptied before the session is made, because
        // a case may paste while it sets itself up.
        learning.observed.clear();
        pasted.clear();
        const auto session = c.stopped();
        EXPECT_FALSE(session->pasteSucceeded());
        EXPECT_TRUE(learning.observed.isEmpty()) << "the program's own attempt is no pick";
        ASSERT_TRUE(session->canChooseSuggestion());
        EXPECT_EQ(session->reply(), readyText);

        // The user turns from the ready reply to the other suggestion. The one recorded choice
        // must be the natural variant, with the key and event of this very pair.
        session->showSuggestion(0);
        session->insertForReview();
        finishDelivery();
        ASSERT_TRUE(session->pasteSucceeded());
        EXPECT_EQ(pasted.last(), reviewText + u"\n\n"_s);
        const std::optional<QUuid> event = session->composer().replyChoiceEvent();
        ASSERT_TRUE(event);
        EXPECT_EQ(learning.observed,
                  (QList<test::FakeStyleLearning::Choice>{
                      {session->composer().replyChoiceKey(), ReplyVariant::natural, *event}}));
    }
}
