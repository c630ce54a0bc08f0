/*
 * Checks what a reply session does with suggestions once they exist: which text becomes the reply,
 * whether it goes into Mail without another click, and which message explains a refusal. A test
 * either hands suggestions straight to the session or starts a generation or read whose answers
 * the fixture scripts, then compares the session's state with the fixture's record of pastes and
 * target refreshes. That work is asynchronous, so its results are checked after `runUntil`,
 * `settle` or `finishDelivery` has let it run. Tables build a new session per row while the
 * account store, engine and paste record are shared, so rows reset whatever an earlier one could
 * have left behind.
 */
#include "tests/app/ReplyPanel/ReplyInsertionFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include "ScrivlaCore/Support/Json.h"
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
using State = ReplyVerificationReport::State;

namespace {

// These texts are compared whole, so a wording change in the session has to be repeated here.
const QString noReplyMessage = u"No readable reply was returned. Try generating again."_s;
const QString readyBelowMessage = u"Reply ready below. Check the highlighted facts before inserting."_s;
const QString pausedMessage = u"Automatic writing paused. Your reply is ready below."_s;
// The apostrophe is the typographic one. `QString` equality compares code units, so a plain one
// would not match.
const QString reviewChecksMessage = u"Review this reply’s factual checks before inserting."_s;
const QString contextChangedMessage = u"The reply context changed. Recheck your Mail draft before using it."_s;

class ReplyResultsTest : public test::ReplyInsertionTest {};

// Guards the assumption the other tests rest on. If the checks began to rate either text
// differently, the delivery tests would fail for reasons that have nothing to do with delivery,
// and this test points to the cause.
TEST_F(ReplyResultsTest, TheReportsOfTheTestTextsAreAsNamed)
{
    const auto session = replySession({readyText, reviewText});
    EXPECT_EQ(stateOf(*session, readyText), State::ready);
    // The exact state is left open, because the gate tests only need a report that is not ready.
    EXPECT_NE(stateOf(*session, reviewText), State::ready);
}

TEST_F(ReplyResultsTest, BlankSuggestionsAreDroppedAndTheChosenOneBecomesTheReply)
{
    const auto session = replySession({readyText}, reviewFirst());
    // Set beforehand so that the false expected below shows that new suggestions clear the mark.
    session->setCopied(true);
    session->receiveSuggestions({{u"Natural"_s, readyText}, {u"Alternative"_s, u" \n\t\n"_s}});
    ASSERT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->suggestions().first().text, readyText);
    EXPECT_EQ(session->reply(), readyText);
    EXPECT_FALSE(session->copied());
    // Review first: no insertion and no ready message.
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_FALSE(session->isDeliveringDirectly());
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(ReplyResultsTest, NoUsableSuggestionEndsAutomaticWork)
{
    const auto session = replySession();
    // A busy library keeps the automatic draft waiting, so the session still counts as drafting
    // automatically when the blank suggestion arrives.
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    session->startAutomaticDraft(false);
    ASSERT_TRUE(session->isAutomaticallyDrafting());
    // An old text in the reply shows that a blank result empties it instead of leaving the earlier
    // reply standing under the message.
    session->setReply(u"stale"_s);
    session->receiveSuggestions({{u"Natural"_s, u"  \n"_s}});
    EXPECT_EQ(session->insertionMessage(), noReplyMessage);
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_FALSE(session->isDeliveringDirectly());
    EXPECT_FALSE(session->automaticReplyOwner());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_TRUE(session->suggestions().isEmpty());
    // The waiting task ends with the session's work.
    session->cancel();
    settle();
}

// The same text can end up in Mail or in the panel depending on who started the generation. A text
// that needs review is inserted after a submit or the shortcut, since the user asked for it, but
// stays in the panel after an automatic opening. A ready text is inserted even then.
TEST_F(ReplyResultsTest, AFinishedGenerationIsDeliveredByItsTrigger)
{
    struct Situation {
        const char* name;
        QString text;
        std::function<void(MailReplySession&)> start;
        bool inserted;
        std::optional<QString> message;
    };
    const auto byUser = [](MailReplySession& session) { session.submit(std::nullopt, false); };
    const auto byShortcut = [](MailReplySession& session) { session.startAutomaticDraft(true); };
    const auto byOpening = [](MailReplySession& session) { session.startAutomaticDraft(false); };
    const Situation situations[] = {
        {"user, needs review", reviewText, byUser, true, u"Inserted into Mail. Review before sending."_s},
        {"shortcut, needs review", reviewText, byShortcut, true, u"Inserted into Mail. Review before sending."_s},
        {"automatic opening, needs review", reviewText, byOpening, false, readyBelowMessage},
        {"automatic opening, ready", readyText, byOpening, true, u"Inserted into Mail. Review before sending."_s},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // The paste record belongs to the fixture, so without this the second row would count the
        // first row's paste too.
        pasted.clear();
        // The text is captured by value, so the answer kept in the shared engine does not refer to
        // the table.
        engine->answer = [text = situation.text](const DraftInput&) {
            return QList<DraftSuggestion>{{u"Natural"_s, text}};
        };
        const auto session = composeSession();
        installMailHooks(*session);
        situation.start(*session);
        // A new session has no suggestions yet, so the last condition keeps the wait from ending
        // before the generation has delivered anything.
        runUntil([&] { return !session->composer().isGenerating() && !session->loading() && !session->suggestions().isEmpty(); });
        finishDelivery();
        EXPECT_EQ(session->reply(), situation.text);
        EXPECT_EQ(pasted.size(), situation.inserted ? 1 : 0);
        EXPECT_EQ(session->insertionMessage(), situation.message);
        EXPECT_FALSE(session->isAutomaticallyDrafting());
        EXPECT_FALSE(session->isDeliveringDirectly());
    }
}

// Permission for automatic drafting is asked again when the result arrives, not just at the start.
// Withdrawn in between, it costs the insertion but not the text, which stays in the panel as the
// reply.
TEST_F(ReplyResultsTest, AnAutomaticDraftNoLongerAllowedWaitsInThePanel)
{
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{{u"Natural"_s, readyText}}; };
    // Holding the answer on the test clock leaves a moment between request and answer in which the
    // permission can change.
    engine->holdOn = &clock;
    const auto session = composeSession();
    installMailHooks(*session);
    session->startAutomaticDraft(false);
    // The engine must have its request first. Withdrawing the permission earlier would test a
    // draft that does not start at all.
    runUntil([&] { return !engine->inputs.isEmpty(); });
    allowAutomatic = false;
    runUntil([&] { return !session->suggestions().isEmpty(); });
    finishDelivery();
    EXPECT_EQ(session->insertionMessage(), pausedMessage);
    EXPECT_EQ(session->reply(), readyText);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_FALSE(session->isAutomaticallyDrafting());
}

TEST_F(ReplyResultsTest, ReviewFirstNeverRequestsAnInsertion)
{
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{{u"Natural"_s, readyText}}; };
    const auto session = composeSession(ComposeKind::reply, reviewFirst());
    installMailHooks(*session);
    session->submit(std::nullopt, false);
    runUntil([&] { return !session->suggestions().isEmpty(); });
    // Run although no paste is expected: an insertion started by mistake would need this time to
    // show up in `pasted`.
    finishDelivery();
    EXPECT_EQ(session->reply(), readyText);
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_TRUE(pasted.isEmpty());
}

// A prepared reply is used only for a plain read with exactly two suggestions. Drafting
// automatically, carrying over the panel's edits or the automatic style each rule it out, even
// when the two suggestions are there.
TEST_F(ReplyResultsTest, APreparedReplyIsShownAfterAReadWhenItHasTwoSuggestions)
{
    struct Situation {
        const char* name;
        QList<DraftSuggestion> offered;
        bool autoDraft;
        bool withEdits;
        bool automaticStyle;
        bool shown;
    };
    const QList<DraftSuggestion> two{{u"Natural"_s, readyText}, {u"Alternative"_s, u"Thanks, will do."_s}};
    const Situation situations[] = {
        {"two suggestions", two, false, false, false, true},
        {"one suggestion", {two.first()}, false, false, false, false},
        {"three suggestions", two + QList<DraftSuggestion>{{u"Third"_s, u"OK."_s}}, false, false, false, false},
        {"a read that drafts automatically", two, true, false, false, false},
        {"a read with the panel's edits", two, false, true, false, false},
        {"automatic style", two, false, false, true, false},
    };
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        ReplyPreferences preferences;
        preferences.automaticQuickReplyStyle = situation.automaticStyle;
        const auto session = makeSession(preferences);
        installMailHooks(*session);
        std::vector<SelectedMailMessage> asked;
        // The lambda refers to this row's `asked` by reference and is stored in the fixture, so
        // each row has to install its own before its read starts.
        preparedReplies.answer = [&](const SelectedMailMessage& message) -> std::optional<QList<DraftSuggestion>> {
            asked.push_back(message);
            return situation.offered;
        };
        std::optional<MailReplySession::Edits> edits;
        if (situation.withEdits)
            edits = session->currentEdits();
        session->startReading(situation.autoDraft, edits);
        ASSERT_TRUE(test::waitUntil([&] { return !session->loading() && session->source(); }));
        settle();
        EXPECT_EQ(session->usingPreparedReply(), situation.shown);
        if (situation.shown) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked.front(), *session->source());
            EXPECT_EQ(session->suggestions(), situation.offered);
            // Prepared texts get a verification report like generated ones; the insertion gate
            // later relies on it.
            EXPECT_TRUE(session->composer().verificationReport(readyText));
            EXPECT_EQ(session->reply(), readyText);
        } else if (situation.offered.size() == 2) {
            // With two suggestions on offer the refusal comes from the kind of read, so the source
            // must not even be asked. With one or three the count is known only after asking, so
            // those rows make no claim about it.
            EXPECT_TRUE(asked.empty());
        }
        EXPECT_TRUE(pasted.isEmpty());
        EXPECT_TRUE(refreshes.empty());
    }
}

TEST_F(ReplyResultsTest, InsertRequestsRefuseWithTheirMessages)
{
    // Exactly the limit goes in; one unit more does not.
    const QString longest(MailReplySession::insertionLimit, u'a');
    const auto atLimit = replySession({longest}, reviewFirst());
    show(*atLimit, longest);
    atLimit->requestInsertion(false, true);
    finishDelivery();
    // The limit applies to the reply alone. The two line breaks added on insertion do not count,
    // so a reply of exactly `insertionLimit` units goes in as `insertionLimit` + 2.
    EXPECT_EQ(pasted, QStringList{longest + u"\n\n"_s});

    const QString tooLong = longest + u"a"_s;
    const auto overLimit = replySession({tooLong});
    show(*overLimit, tooLong);
    overLimit->requestInsertion(false, true);
    // An explicit request for a text that is too long ends without a message, unlike the direct
    // delivery below.
    EXPECT_FALSE(overLimit->insertionMessage());
    // Delivered directly, the same reply stops with a message.
    overLimit->receiveSuggestions({{u"Natural"_s, tooLong}});
    EXPECT_EQ(overLimit->insertionMessage(), u"Shorten this reply before inserting it."_s);
    EXPECT_FALSE(overLimit->isDeliveringDirectly());

    struct Blocked {
        ReplyInsertionOutcome outcome;
        QString message;
    };
    // Both outcomes block a second paste: after `inserted` the text is in Mail, and after
    // `needsInspection` it is unclear whether it is, so trying again could put the reply in twice.
    for (const Blocked& blocked : {Blocked{ReplyInsertionOutcome::needsInspection(u"Check Mail."_s), inspectFirstMessage},
                                   Blocked{ReplyInsertionOutcome::inserted(), alreadyInMessage}}) {
        const auto session = replySession();
        show(*session, readyText);
        insertOnce(*session, blocked.outcome);
        // Drops whatever the first insertion recorded, so the empty list expected below speaks for
        // the second attempt alone.
        pasted.clear();
        // The text is checked first so that a missing report cannot be what stops the delivery;
        // the earlier insertion has to be.
        session->composer().verifySuggestions({{u"Natural"_s, readyText}});
        session->receiveSuggestions({{u"Natural"_s, readyText}});
        EXPECT_EQ(session->insertionMessage(), blocked.message);
        EXPECT_TRUE(pasted.isEmpty());
    }
}

TEST_F(ReplyResultsTest, ADirectRequestNotAllowedStopsWithAReadyOrReviewMessage)
{
    const auto ready = replySession({readyText});
    // The draft is marked as belonging to owner B while the store is signed in as owner A. That
    // mismatch turns direct delivery down even though the text itself is ready.
    ready->composer().setUsageTiming(DraftUsageTiming{QUuid::createUuid(), ownerB, 3, 2.0});
    show(*ready, readyText);
    ready->requestInsertion(true, true);
    EXPECT_EQ(ready->insertionMessage(), returnMessage);
    EXPECT_EQ(ready->reply(), readyText);

    const auto review = replySession({reviewText});
    show(*review, reviewText);
    // Here the report is the obstacle: the text needs review and the second flag says that nobody
    // asked for it.
    review->requestInsertion(true, false);
    EXPECT_EQ(review->insertionMessage(), reviewChecksMessage);
    finishDelivery();
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(ReplyResultsTest, TheGateDecidesByWhoAskedAndTheReport)
{
    // The user's own, reviewed insert: the report's state does not matter.
    const auto review = replySession({reviewText});
    show(*review, reviewText);
    EXPECT_TRUE(review->confirmReplyUse(false, true));
    EXPECT_TRUE(confirmations.empty());

    // Direct, or nobody asked: only a ready report passes.
    EXPECT_FALSE(review->confirmReplyUse(true, false));
    EXPECT_EQ(review->insertionMessage(), reviewChecksMessage);
    // Still direct, but now the user asked, so the text refused just above passes without an
    // alert.
    EXPECT_TRUE(review->confirmReplyUse(true, true));

    // Neither flag: the review alert decides.
    confirmAnswer = false;
    EXPECT_FALSE(review->confirmReplyUse(false, false));
    confirmAnswer = true;
    EXPECT_TRUE(review->confirmReplyUse(false, false));
    EXPECT_EQ(confirmations.size(), 2u);
    const auto ready = replySession({readyText});
    show(*ready, readyText);
    EXPECT_TRUE(ready->confirmReplyUse(false, false));
    // Still two, both from the text that needs review: a ready report passes without showing the
    // alert.
    EXPECT_EQ(confirmations.size(), 2u);

    // An automatic draft of an automatic opening counts as unattended even
    // when the request says the user asked.
    library.update([](test::FakeDocumentLibrary& fake) { fake.busy = true; });
    const auto automatic = replySession({reviewText});
    automatic->startAutomaticDraft(false);
    // The gate looks at the draft in progress, so the refusal below means something only while
    // this holds.
    ASSERT_TRUE(automatic->isAutomaticallyDrafting());
    show(*automatic, reviewText);
    EXPECT_FALSE(automatic->confirmReplyUse(true, true));
    // Same text and same flags as before; only the trigger differs. The shortcut counts as the
    // user asking, so the gate lets it through.
    const auto shortcut = replySession({reviewText});
    shortcut->startAutomaticDraft(true);
    show(*shortcut, reviewText);
    EXPECT_TRUE(shortcut->confirmReplyUse(true, true));
    automatic->cancel();
    shortcut->cancel();
    settle();
}

// Starts from a session in which direct delivery is possible and breaks one condition per row.
// Delivery needs a report for the shown text, a ready state or a user who asked, automatic
// insertion switched on, a signed-in account whose owner matches the draft's, and Mail allowing
// interaction.
TEST_F(ReplyResultsTest, DirectDeliveryNeedsEveryStep)
{
    struct Situation {
        const char* name;
        QString text;
        std::function<void(MailReplySession&)> change;
        std::optional<QString> owner;
        bool userRequested;
        bool allowed;
    };
    const auto none = [](MailReplySession&) {};
    const Situation situations[] = {
        {"all passes", readyText, none, ownerA, false, true},
        {"no report", readyText, [](MailReplySession& session) { show(session, u"Unchecked text."_s); }, ownerA, true,
         false},
        {"needs review, nobody asked", reviewText, none, ownerA, false, false},
        {"needs review, the user asked", reviewText, none, ownerA, true, true},
        {"review first", readyText, [](MailReplySession& session) { session.setInsertRepliesAutomatically(false); },
         ownerA, true, false},
        {"no owner", readyText, none, std::nullopt, true, false},
        {"another owner", readyText, none, ownerB, true, false},
        {"signed out", readyText,
         [this](MailReplySession&) { AccountStoreTestAccess(*store).setIsSignedIn(false); }, ownerA, true, false},
        {"Mail not in front",
         readyText,
         [this](MailReplySession& session) { hooks(session).interactionAllowed = [] { return false; }; },
         ownerA,
         true,
         false},
        {"Mail in front",
         readyText,
         [this](MailReplySession& session) { hooks(session).interactionAllowed = [] { return true; }; },
         ownerA,
         true,
         true},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // The store is shared by the rows. Without signing in again, the rows after "signed out"
        // would be refused for that reason and not for their own.
        AccountStoreTestAccess(*store).setIsSignedIn(true);
        const auto session = replySession({situation.text});
        show(*session, situation.text);
        // Applied after the text is shown, because the "no report" row replaces that text with one
        // that was not checked.
        situation.change(*session);
        EXPECT_EQ(session->allowsDirectDelivery(situation.owner, situation.userRequested), situation.allowed);
    }
}

TEST_F(ReplyResultsTest, TheInsertActionDraftsFirstThenInsertsTheChosenReply)
{
    const auto empty = replySession({readyText}, reviewFirst());
    // A choice other than automatic makes it visible that drafting from the insert action resets
    // the intent.
    empty->setIntent(QuickReplyIntent::decline);
    empty->insertChosenReply();
    EXPECT_TRUE(empty->loading());
    EXPECT_EQ(empty->intent(), QuickReplyIntent::automatic);
    runUntil([&] { return !empty->composer().isGenerating() && !empty->suggestions().isEmpty(); });

    const auto session = replySession({readyText}, reviewFirst());
    // Only the suggestions are set, not the reply, so the action itself has to choose the text it
    // inserts.
    session->setSuggestions({{u"Natural"_s, readyText}});
    session->insertChosenReply();
    EXPECT_EQ(session->reply(), readyText);
    finishDelivery();
    EXPECT_EQ(pasted, QStringList{readyText + u"\n\n"_s});
    EXPECT_TRUE(session->pasteSucceeded());
    EXPECT_EQ(pasteSuccesses, 1);

    // Once in Mail, never again.
    session->insertChosenReply();
    finishDelivery();
    EXPECT_EQ(pasted.size(), 1);
}

TEST_F(ReplyResultsTest, AnEditedReplyIsCheckedBeforeItIsInserted)
{
    const auto session = replySession({readyText}, reviewFirst());
    session->setSuggestions({{u"Natural"_s, readyText}});
    const QString edited = readyText + u" Best, Ann"_s;
    session->setReply(edited);
    // Reports belong to an exact text. The edit has none, even though the suggestion it grew from
    // may have been checked.
    EXPECT_FALSE(session->composer().verificationReport(edited));
    session->insertChosenReply();
    // Checked before `finishDelivery`, which shows that the report is made within the call itself,
    // ahead of the paste.
    EXPECT_TRUE(session->composer().verificationReport(edited));
    finishDelivery();
    EXPECT_EQ(pasted, QStringList{edited + u"\n\n"_s});
}

TEST_F(ReplyResultsTest, AResearchReplyIsTakenOverOnlyWhileCurrent)
{
    service.on(u"v1/research"_s, {test::researchAnswer()});
    const auto session = replySession({readyText}, reviewFirst());
    session->startResearch(true);
    runUntil([&] { return !session->composer().isResearching(); });
    ASSERT_TRUE(session->composer().researchResult()) << session->composer().error().value_or(QString()).toStdString();
    const ResearchReply research = *session->composer().researchResult();
    // The session took the finished research over by itself.
    ASSERT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->reviewedResearch(), research);
    // Emptied so that a later takeover, or its refusal, can be read from the list.
    session->setSuggestions({});

    // Differs from the composer's current result in its reply text alone, which is enough for the
    // session to ignore it.
    ResearchReply other = research;
    other.reply = u"Something else."_s;
    session->useResearchReply(other);
    EXPECT_TRUE(session->suggestions().isEmpty());

    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    session->useResearchReply(research);
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    session->useResearchReply(research);
    ASSERT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->suggestions().first().label, u"Natural"_s);
    // The suggestion carries the email form of the research, `emailText()`, not the `reply` field
    // changed above.
    EXPECT_EQ(session->suggestions().first().text, research.emailText());
    EXPECT_EQ(session->reply(), research.emailText());
    EXPECT_EQ(session->reviewedResearch(), research);
    EXPECT_FALSE(session->isDeliveringDirectly());
    EXPECT_TRUE(refreshes.empty());

    // After the reply went into Mail, never.
    insertOnce(*session, ReplyInsertionOutcome::inserted());
    // The list is emptied once more, so that it stays empty only if the inserted reply blocks the
    // takeover.
    session->setSuggestions({});
    session->useResearchReply(research);
    EXPECT_TRUE(session->suggestions().isEmpty());
}

} // namespace
