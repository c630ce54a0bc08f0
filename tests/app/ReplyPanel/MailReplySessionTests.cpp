/*
 * Drives a MailReplySession through its states (empty, loading, filled from a compose window or
 * from the message selected in Mail, failed, cancelled) and checks what each step resets and what
 * it keeps. Most tests change the session through its own calls, then read back both the session
 * and the DraftComposerModel that composer() returns, because the two have to agree. Reads run
 * asynchronously against a simulated Mail, so a test that wants an outcome starts the read and
 * waits for it, while one that checks the starting state looks before waiting. Window bounds
 * reported by the session collect in the fixture's positions list.
 */
#include "tests/app/ReplyPanel/MailReplySessionFixture.h"

#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using platform::MailScriptKind;
using platform::ScriptError;
using platform::SimulatedMail;

namespace {

// Adds two helpers to the shared fixture. The reset tests start from dirtySession(), whose changed
// values let a forgotten reset show up, and the read tests use finishRead() to get past the
// asynchronous part.
class ReplySessionTest : public test::MailReplySessionTest {
protected:
    // A session loaded from a compose window, with a typed answer, a reply
    // under review and the model's choices changed.
    std::unique_ptr<MailReplySession> dirtySession()
    {
        // Loading has to come first, because it clears the short answer, intent, suggestions,
        // reply and several model options. Anything set before it would be lost.
        auto session = makeSession();
        session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
        session->setShortAnswer(u"Say yes"_s);
        session->setIntent(QuickReplyIntent::confirm);
        session->setSuggestions({{u"Natural"_s, u"Yes."_s}});
        // The order from the short answer down to here matters: a changed short answer clears the
        // suggestions, the reply and the copied flag, and a new reply clears the copied flag
        // again. So the copied flag is set after all of them.
        session->setReply(u"Yes."_s);
        session->setCopied(true);
        session->setIsDemo(true);
        // Gives the reset tests an override to remove. They then expect both the override to be
        // gone and the model's isNewMessage() to be false.
        session->overrideComposeKind(ComposeKind::newMessage);
        DraftComposerModel& model = session->composer();
        model.setApplyStyle(false);
        model.setFormat(ReplyFormat::letter);
        model.setFullReferenceText(true);
        model.setIncludeAlternative(true);
        model.setAutomaticDocumentSelection(false);
        model.setSelectedDocuments({QUuid::createUuid()});
        model.setRecipient(u"someone@example.com"_s);
        return session;
    }

    // Lets the reader's script run and its answer reach the session.
    void finishRead(MailReplySession& session)
    {
        // A failed ASSERT returns from this helper only, not from the calling test. That is why
        // the test that dereferences source() afterwards asserts it for itself first.
        ASSERT_TRUE(test::waitUntil([&] { return !session.loading(); }));
        settle();
    }
};

TEST_F(ReplySessionTest, ANewSessionStartsEmptyWithThePreferences)
{
    const auto session = makeSession();
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::reply);
    EXPECT_FALSE(session->insertionRecovery().outcome());
    EXPECT_FALSE(session->insertionRecovery().isInserting());
    EXPECT_FALSE(session->source());
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->hasLoadingTask());
    EXPECT_EQ(session->quickActions(), QuickReplyAction::defaults());
    EXPECT_TRUE(session->insertRepliesAutomatically());
    EXPECT_FALSE(session->composer().automaticStyle());

    // Preferences with no value at all differ from a stored false. Unset insertion counts as on
    // and unset quick reply style counts as off, the same results as for the session made above.
    ReplyPreferences unset;
    unset.automaticMailInsertion.reset();
    unset.automaticQuickReplyStyle.reset();
    EXPECT_TRUE(makeSession(unset)->insertRepliesAutomatically());
    EXPECT_FALSE(makeSession(unset)->composer().automaticStyle());

    ReplyPreferences chosen;
    chosen.automaticMailInsertion = false;
    chosen.automaticQuickReplyStyle = true;
    QuickReplyAction own(QuickReplyIntent::decline, u"No thanks"_s, u"Decline politely."_s);
    chosen.quickReplyActions = QList<QuickReplyAction>{own};
    const auto configured = makeSession(chosen);
    EXPECT_FALSE(configured->insertRepliesAutomatically());
    EXPECT_TRUE(configured->composer().automaticStyle());
    // The chosen list holds one action, yet it is looked up at index 1 and not 0: the session's
    // list has another entry ahead of it.
    EXPECT_EQ(configured->quickActions().at(1), own);
}

TEST_F(ReplySessionTest, OptionSettersRefuseWhileBusyOrUnchanged)
{
    // Each row is one reason for a setter to do nothing. The first passes values the model already
    // has; the other two pass different values while the session cannot take them.
    struct Situation {
        const char* name;
        std::function<void(MailReplySession&)> setUp;
    };
    // failIncompleteRead() leaves loading() true without any script running, so the loading row
    // needs no waiting. The generating row sets the model's flag directly, so no real generation
    // has to start.
    const Situation situations[] = {
        {"an equal value", [](MailReplySession&) {}},
        {"loading", [](MailReplySession& session) { session.failIncompleteRead(); }},
        {"generating", [](MailReplySession& session) { DraftComposerModelTestAccess(session.composer()).setIsGenerating(true); }},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        const auto session = makeSession();
        // The set-up runs before the suggestions and the reply are stored. If either is missing at
        // the end, one of the option setters removed it and not the set-up.
        situation.setUp(*session);
        session->setSuggestions({{u"Natural"_s, u"Kept."_s}});
        session->setReply(u"Kept."_s);
        int styleChanges = 0;
        QObject::connect(session.get(), &MailReplySession::automaticStyleChanged, [&](bool) { ++styleChanges; });
        // The row's name picks the values passed below, so renaming the first row means changing
        // this text too. Wrapping it in a string_view compares characters; two plain const char
        // pointers would compare addresses.
        const bool equal = std::string_view(situation.name) == "an equal value";
        // A new session has automatic style off, so false is the equal value and true the
        // differing one. The tone and length below follow the same pattern with personal and
        // adaptive.
        session->setAutomaticStyle(equal ? false : true);
        session->setComposerOption(equal ? ReplyTone::personal : ReplyTone::formal);
        session->setComposerOption(equal ? ReplyLength::adaptive : ReplyLength::brief);
        // The comparison passes the current value in the equal row and the flipped one otherwise.
        // With the flag at false, equal gives false != false, which is false, and the other rows
        // give false != true, which is true.
        session->setComposerOption(MailReplySession::ComposerFlag{
            MailReplySession::ComposerFlag::Field::includeAlternative, session->composer().includeAlternative() != !equal});
        EXPECT_FALSE(session->composer().automaticStyle());
        EXPECT_EQ(session->composer().tone(), ReplyTone::personal);
        EXPECT_EQ(session->composer().length(), ReplyLength::adaptive);
        EXPECT_EQ(session->reply(), u"Kept."_s);
        EXPECT_EQ(session->suggestions().size(), 1);
        // A refused or unchanged style must not be announced either, so listeners hear nothing in
        // all three rows.
        EXPECT_EQ(styleChanges, 0);
    }
}

TEST_F(ReplySessionTest, OptionSettersSetTheOptionAndClearTheReply)
{
    const auto session = makeSession();
    std::vector<bool> styleChanges;
    QObject::connect(session.get(), &MailReplySession::automaticStyleChanged,
                     [&](bool value) { styleChanges.push_back(value); });
    // Each setter under test empties the reply, so it has to be filled again before the next one.
    // Otherwise the later checks would pass on a reply that was already gone.
    const auto withReply = [&] {
        session->setSuggestions({{u"Natural"_s, u"Old."_s}});
        session->setReply(u"Old."_s);
    };

    withReply();
    session->setAutomaticStyle(true);
    EXPECT_TRUE(session->composer().automaticStyle());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_EQ(styleChanges, std::vector<bool>{true});

    withReply();
    // setComposerOption() is overloaded, and the argument's type selects the option: a ReplyTone,
    // a ReplyLength, or a ComposerFlag that names its field and carries the value.
    session->setComposerOption(ReplyTone::formal);
    EXPECT_EQ(session->composer().tone(), ReplyTone::formal);
    EXPECT_TRUE(session->reply().isEmpty());

    withReply();
    session->setComposerOption(ReplyLength::detailed);
    EXPECT_EQ(session->composer().length(), ReplyLength::detailed);
    EXPECT_TRUE(session->suggestions().isEmpty());

    withReply();
    session->setComposerOption(MailReplySession::ComposerFlag{MailReplySession::ComposerFlag::Field::fullReferenceText,
                                                              true});
    EXPECT_TRUE(session->composer().fullReferenceText());
    EXPECT_TRUE(session->reply().isEmpty());
    // The hook hears only of the automatic style.
    EXPECT_EQ(styleChanges, std::vector<bool>{true});
}

TEST_F(ReplySessionTest, ShowingAReadFailureResetsTheSession)
{
    const auto session = dirtySession();
    // Revisions are fresh ids with no predictable value, so the old one is kept and the test
    // checks only that it was replaced.
    const QUuid before = session->revision();
    // The second argument comes back as accessibilityRequired(), and the text is stored unchanged
    // as readError().
    session->showReadFailure(u"Mail is not running."_s, true);
    const DraftComposerModel& model = session->composer();
    EXPECT_NE(session->revision(), before);
    EXPECT_FALSE(session->composeKindOverride());
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::reply);
    // The override made in dirtySession() had set the kind to new message. Dropping it must reach
    // the model as well, not only the session.
    EXPECT_FALSE(model.isNewMessage());
    EXPECT_TRUE(session->accessibilityRequired());
    EXPECT_FALSE(session->isDemo());
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(session->readError(), u"Mail is not running."_s);
    EXPECT_FALSE(session->composeTarget());
    EXPECT_FALSE(session->insertionRecovery().outcome());
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_FALSE(session->source());
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(session->copied());
    EXPECT_FALSE(model.isComposeContext());
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_FALSE(model.usageTiming());
    // The expected value is an optional that holds a string, so an account id that was left unset
    // would fail here.
    EXPECT_EQ(model.sourceAccountID(), std::optional<QString>(QString()));
    EXPECT_EQ(model.styleAccountID(), QString());
    // Left as they were.
    EXPECT_EQ(session->shortAnswer(), u"Say yes"_s);
    EXPECT_EQ(model.format(), ReplyFormat::letter);
    EXPECT_EQ(model.recipient(), u"someone@example.com"_s);
    EXPECT_FALSE(model.applyStyle());
}

TEST_F(ReplySessionTest, StartingAReadResetsTheSessionAndLoads)
{
    const auto session = dirtySession();
    // Starting from a failure gives the new read an error text and an accessibility flag to clear;
    // dirtySession() alone sets neither.
    session->showReadFailure(u"Earlier."_s, true);
    session->setShortAnswer(u"Typed"_s);
    session->composer().setChoiceAccountScope(u"scope"_s);
    const QUuid before = session->revision();
    // The checks that follow describe what startReading() leaves behind on return, before
    // finishRead() lets the answer arrive.
    session->startReading(false, std::nullopt);
    const DraftComposerModel& model = session->composer();
    EXPECT_NE(session->revision(), before);
    EXPECT_TRUE(session->hasLoadingTask());
    EXPECT_FALSE(session->composeKindOverride());
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::reply);
    EXPECT_FALSE(model.isNewMessage());
    EXPECT_FALSE(session->accessibilityRequired());
    EXPECT_FALSE(session->usingPreparedReply());
    EXPECT_TRUE(session->loading());
    EXPECT_FALSE(session->readError());
    EXPECT_FALSE(session->composeTarget());
    EXPECT_FALSE(session->source());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(model.isComposeContext());
    EXPECT_EQ(model.choiceAccountScope(), QString());
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_EQ(model.sourceAccountID(), std::optional<QString>(QString()));
    // Here a started read goes further than a shown failure, which leaves the recipient in place.
    EXPECT_EQ(model.recipient(), QString());
    // Left for the read to set.
    EXPECT_EQ(session->shortAnswer(), u"Typed"_s);
    EXPECT_EQ(model.format(), ReplyFormat::letter);
    // The read runs to its end while the session still exists. Its outcome is not checked in this
    // test.
    finishRead(*session);
}

TEST_F(ReplySessionTest, LoadingAComposeWindowFillsTheSessionAndTheModel)
{
    const auto session = dirtySession();
    // Puts the session into the waiting state, so the checks on loading() and waitingForMail()
    // prove that loading a compose window ends it.
    session->failIncompleteRead();
    session->setShortAnswer(u"Typed"_s);
    // dirtySession() has already loaded a compose window and so reported its bounds once. Without
    // clearing, the final check would find two entries instead of one.
    positions.clear();
    const ComposeSnapshot target = snapshot(ComposeKind::replyAll, u"ann@example.com"_s);
    session->loadComposeMessage(composeMessage(ComposeKind::reply), target, composeBounds);
    const DraftComposerModel& model = session->composer();
    EXPECT_FALSE(session->composeKindOverride());
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::reply);
    EXPECT_FALSE(session->isNewMessageDraft());
    EXPECT_FALSE(model.isNewMessage());
    EXPECT_FALSE(session->isDemo());
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->waitingForMail());
    EXPECT_FALSE(session->readError());
    EXPECT_EQ(session->composeTarget(), target);
    EXPECT_EQ(session->source(), composeMessage(ComposeKind::reply));
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_TRUE(session->shortAnswer().isEmpty());
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    EXPECT_TRUE(model.applyStyle());
    EXPECT_TRUE(model.isComposeContext());
    EXPECT_EQ(model.choiceAccountScope(), u"ann@example.com"_s);
    EXPECT_EQ(model.message(), composeMessage().context());
    EXPECT_EQ(model.format(), ReplyFormat::email);
    EXPECT_TRUE(model.selectedDocuments().empty());
    // Compared with the model's own default and not with a fixed value, so the test holds
    // whichever way that default goes.
    EXPECT_EQ(model.automaticDocumentSelection(), model.automaticContextDefault());
    EXPECT_FALSE(model.fullReferenceText());
    EXPECT_FALSE(model.includeAlternative());
    EXPECT_EQ(model.sourceAccountID(), u"ACC-1"_s);
    EXPECT_EQ(model.styleAccountID(), u"ACC-1"_s);
    EXPECT_EQ(model.recipient(), u"bob@example.org"_s);
    // The model must end up with the same directions the session computes, here after the intent
    // has gone back to automatic.
    EXPECT_EQ(model.directions(), session->directions());
    EXPECT_EQ(positions, std::vector<std::vector<double>>{composeBounds});
}

TEST_F(ReplySessionTest, AComposeWindowsKindAndAccountComeFromTheMessageThenTheSnapshot)
{
    const auto session = makeSession();
    // No kind of its own: the snapshot's; no account in the snapshot: the message's.
    session->loadComposeMessage(composeMessage(std::nullopt, QString()), snapshot(ComposeKind::newMessage, std::nullopt),
                                composeBounds);
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::newMessage);
    EXPECT_TRUE(session->isNewMessageDraft());
    EXPECT_TRUE(session->composer().isNewMessage());
    EXPECT_EQ(session->composer().choiceAccountScope(), QString());
    EXPECT_EQ(session->composer().sourceAccountID(), std::optional<QString>(QString()));
    EXPECT_EQ(session->composer().styleAccountID(), QString());

    // The same session is loaded again with the roles swapped. The message's own kind, new
    // message, beats the snapshot's reply, and with no account in the snapshot the choice scope
    // falls back to the message's ACC-1.
    session->loadComposeMessage(composeMessage(ComposeKind::newMessage), snapshot(ComposeKind::reply, std::nullopt),
                                composeBounds);
    EXPECT_EQ(session->detectedComposeKind(), ComposeKind::newMessage);
    EXPECT_EQ(session->composer().choiceAccountScope(), u"ACC-1"_s);
}

TEST_F(ReplySessionTest, AViewerReadFillsTheSessionFromTheSelectedMessage)
{
    // The second argument lists the positions of the selected messages: {0} selects the first, and
    // the failure table below passes {} for no selection.
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    const auto session = makeSession();
    // The typed answer and the intent survive the start of a read, as the test on starting shows.
    // It is the finished read that clears them.
    session->setShortAnswer(u"Typed"_s);
    session->setIntent(QuickReplyIntent::decline);
    session->startReading(false, std::nullopt);
    finishRead(*session);

    ASSERT_TRUE(session->source());
    const SelectedMailMessage& read = *session->source();
    EXPECT_EQ(read.subject(), u"Quarterly numbers"_s);
    // A message read from a viewer carries no compose kind, and the session accordingly has no
    // compose target and the model no compose context.
    EXPECT_FALSE(read.composeKind());
    EXPECT_FALSE(session->readError());
    EXPECT_FALSE(session->composeTarget());
    EXPECT_TRUE(session->shortAnswer().isEmpty());
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    const DraftComposerModel& model = session->composer();
    EXPECT_EQ(model.message(), read.context());
    EXPECT_FALSE(model.isComposeContext());
    EXPECT_EQ(model.sourceAccountID(), test::SimulatedMailWorld::accountID);
    EXPECT_EQ(model.styleAccountID(), test::SimulatedMailWorld::accountID);
    EXPECT_EQ(model.choiceAccountScope(), test::SimulatedMailWorld::accountID);
    EXPECT_EQ(model.recipient(), read.sender());
    EXPECT_EQ(model.directions(), instruction(QuickReplyIntent::automatic));
    // Exactly one position is reported, taken from the bounds that came with the message.
    EXPECT_EQ(positions, std::vector<std::vector<double>>{read.windowBounds()});
}

TEST_F(ReplySessionTest, AFailedViewerReadShowsTheReadersMessage)
{
    using Case = SelectedMailErrorCase;
    // One way for a read to fail: setUp prepares the simulated Mail, and expected is the error
    // case whose user message the session must show.
    struct Situation {
        const char* name;
        std::function<void(test::SimulatedMailWorld&)> setUp;
        Case expected;
    };
    const Situation situations[] = {
        {"Mail without windows", [](test::SimulatedMailWorld& world) { world.mail->launch(); }, Case::viewerRequired},
        {"no message selected",
         [](test::SimulatedMailWorld& world) { world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {}); },
         Case::selection},
        {"a blank message",
         [](test::SimulatedMailWorld& world) {
             SimulatedMail::Message blank = test::SimulatedMailWorld::sampleMessage();
             // The body is two characters long but only white space, and that counts as empty.
             blank.body = u" \n"_s;
             world.openInbox({blank}, {0});
         },
         Case::empty},
        {"a message too long",
         [](test::SimulatedMailWorld& world) {
             SimulatedMail::Message longOne = test::SimulatedMailWorld::sampleMessage();
             longOne.body = QString(16'000, u'x');
             world.openInbox({longOne}, {0});
         },
         Case::tooLong},
        {"automation refused",
         [](test::SimulatedMailWorld& world) {
             // The inbox and selection are in order, so the refused automation is the only thing
             // that can fail. The next row does the same with a script error.
             world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
             world.mail->setAutomationAllowed(false);
         },
         Case::permission},
        {"Mail failing",
         [](test::SimulatedMailWorld& world) {
             world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
             // The error's own text, "No.", must not be what the user sees. The expected message
             // is built from the error case alone.
             world.mail->setScriptFault(MailScriptKind::selectedMessage,
                                        {.error = ScriptError{ScriptError::noSuchObject, u"No."_s}});
         },
         Case::unavailable},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // Every row gets its own world, so a refusal or fault from one cannot leak into the next.
        // It is declared before the session and therefore outlives it.
        test::SimulatedMailWorld scene;
        situation.setUp(scene);
        // The session is built by hand here because its scripting and pasteboard have to come from
        // this row's scene.
        auto session = std::make_unique<MailReplySession>(
            *store, &library, &learning, ReplyPreferences{},
            MailReplySession::Services{.scripting = scene.mail,
                                       .clock = clock,
                                       .tokenizer = tokenizer,
                                       .workers = workers(),
                                       .pasteboard = scene.pasteboard,
                                       .recentActivity = nullptr,
                                       .delivery = nullptr,
                                       .preparedReplies = nullptr});
        // Gives the failure a source, a reply and a model message to remove; on an empty session
        // the checks below would hold without any reset.
        session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
        session->setReply(u"Old"_s);
        session->startReading(false, std::nullopt);
        finishRead(*session);
        EXPECT_EQ(session->readError(), userMessage(situation.expected));
        EXPECT_FALSE(session->source());
        EXPECT_FALSE(session->loading());
        EXPECT_TRUE(session->reply().isEmpty());
        EXPECT_TRUE(session->composer().message().isEmpty());
        EXPECT_EQ(session->composer().sourceAccountID(), std::optional<QString>(QString()));
    }
}

TEST_F(ReplySessionTest, OnlyTheLatestOfTwoReadsReachesTheSession)
{
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    // Mail takes its time with the first script, which answers another
    // message; meanwhile the user asks again.
    using platform::AppleEventDescriptor;
    const AppleEventDescriptor other(AppleEventDescriptor::List{
        AppleEventDescriptor(u"Lunch"_s), AppleEventDescriptor(u"Cleo"_s), AppleEventDescriptor(u"Lunch?"_s),
        AppleEventDescriptor(u"ACC"_s), AppleEventDescriptor(), AppleEventDescriptor(7)});
    // The fault is good for one script run: the first read gets the delayed Lunch answer, and the
    // second gets the message that is really selected.
    world.mail->setScriptFault(MailScriptKind::selectedMessage, {.delay = 1s, .answer = other, .remaining = 1});
    const auto session = makeSession();
    bool askedAgain = false;
    // The hook is called while the simulated script blocks, so the second read starts from inside
    // the first. std::exchange returns the old value, false on the first call and true after that,
    // so later waits do not start yet another read.
    world.mail->setBlockingHook([&](std::chrono::nanoseconds) {
        if (!std::exchange(askedAgain, true))
            session->startReading(false, std::nullopt);
    });

    session->startReading(false, std::nullopt);
    // Waits for a source and not for loading() to end, since the two reads overlap. The settle()
    // that follows gives an outdated answer the chance to arrive and overwrite the right one.
    ASSERT_TRUE(test::waitUntil([&] { return session->source().has_value(); }));
    settle();
    EXPECT_TRUE(askedAgain);
    EXPECT_EQ(session->source()->subject(), u"Quarterly numbers"_s);
    // The overtaken read must not report its window either, so one position is expected for two
    // reads.
    EXPECT_EQ(positions.size(), 1u);
    EXPECT_FALSE(session->loading());
    // The hook holds references to local variables of this test, while the world belongs to the
    // fixture and lives longer. It is removed before those variables go.
    world.mail->setBlockingHook(nullptr);
}

TEST_F(ReplySessionTest, AnIncompleteReadWaitsForMailWithoutAMessage)
{
    const auto session = dirtySession();
    // Nothing is being read afterwards, yet loading() stays true: waiting for Mail counts as
    // loading and is not an error. The compose window's source and target are dropped.
    session->failIncompleteRead();
    EXPECT_FALSE(session->readError());
    EXPECT_TRUE(session->waitingForMail());
    EXPECT_TRUE(session->loading());
    EXPECT_FALSE(session->source());
    EXPECT_FALSE(session->composeTarget());

    // A cancel leaves the waiting state.
    session->cancel();
    EXPECT_FALSE(session->waitingForMail());
    EXPECT_FALSE(session->loading());
}

TEST_F(ReplySessionTest, CancellingStopsTheLongTaskAndRenewsTheRevision)
{
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    const auto session = makeSession();
    session->startReading(false, std::nullopt);
    // Taken after the read has started, because starting renews the revision too. An id from
    // before would differ even if cancel() left it alone.
    const QUuid reading = session->revision();
    session->cancel();
    EXPECT_NE(session->revision(), reading);
    EXPECT_FALSE(session->hasLoadingTask());
    EXPECT_FALSE(session->loading());
    // The read's answer comes too late.
    for (int turn = 0; turn < 20; ++turn)
        settle();
    // After twenty rounds of settling, an answer that was still accepted would show up here as a
    // source. A cancelled read is not reported as a failure either.
    EXPECT_FALSE(session->source());
    EXPECT_FALSE(session->readError());
}

TEST_F(ReplySessionTest, InterruptingWhileNotDraftingAutomaticallyChangesNothing)
{
    const auto session = makeSession();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    const QUuid revision = session->revision();
    int changes = 0;
    // Connected after the compose window is loaded, so that the changes made by loading are not
    // counted.
    QObject::connect(session.get(), &MailReplySession::changed, [&] { ++changes; });
    session->interruptAutomaticDrafting(u"Stopped."_s);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(session->insertionMessage());
    EXPECT_EQ(session->revision(), revision);
}

TEST_F(ReplySessionTest, TheShortAnswerClearsTheReplyOnlyWhenItChanges)
{
    const auto session = makeSession();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    session->setShortAnswer(u"Yes"_s);
    session->setSuggestions({{u"Natural"_s, u"Yes, gladly."_s}});
    session->setReply(u"Yes, gladly."_s);
    // Set last, because storing a reply resets the copied flag. The same-value call below must
    // then leave all three alone.
    session->setCopied(true);

    session->setShortAnswer(u"Yes"_s);
    EXPECT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->reply(), u"Yes, gladly."_s);
    EXPECT_TRUE(session->copied());

    // A different answer makes the reply outdated, so the suggestions, the reply and the copied
    // flag go together.
    session->setShortAnswer(u"Yes, Friday"_s);
    EXPECT_TRUE(session->suggestions().isEmpty());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(session->copied());
    EXPECT_FALSE(session->insertionMessage());
}

TEST_F(ReplySessionTest, SuggestionsAndReplyObserversDropWhatDependsOnThem)
{
    const auto session = makeSession();
    // The translation belongs to the text it was made from, so new suggestions must drop it. In
    // the same way, a new reply drops the copied flag, which spoke of the earlier text.
    session->setReviewedTranslation(TranslatedEmail{u"de"_s, u"Hello"_s, QString(), QString()});
    session->setSuggestions({{u"Natural"_s, u"A"_s}});
    EXPECT_FALSE(session->reviewedTranslation());
    session->setCopied(true);
    session->setReply(u"B"_s);
    EXPECT_FALSE(session->copied());
}

TEST_F(ReplySessionTest, MarkingPresentedAsksForFocus)
{
    const auto session = makeSession();
    // A focus request is an id that is replaced, not a flag that is set, so a request is
    // recognised by comparing it with the last one seen.
    const QUuid focus = session->focusRequest();
    session->markPresented(false);
    EXPECT_TRUE(session->isPassivePresentation());
    EXPECT_NE(session->focusRequest(), focus);
    session->markPresented(true);
    EXPECT_FALSE(session->isPassivePresentation());
    EXPECT_FALSE(session->pasteSucceeded());
}

TEST_F(ReplySessionTest, InsertingNeedsAComposeTarget)
{
    const auto session = makeSession();
    EXPECT_FALSE(session->canInsert());
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    EXPECT_TRUE(session->canInsert());
    // A failure without a text still takes away the compose target, and with it the possibility to
    // insert.
    session->showReadFailure(std::nullopt, false);
    EXPECT_FALSE(session->canInsert());
}

TEST_F(ReplySessionTest, APreviewReplacesTheReplyAndAFailureEndsAutomaticWork)
{
    const auto session = makeSession();
    session->setReply(u"Draft"_s);
    session->setCopied(true);
    // An empty preview replaces the reply like any other, so it clears the draft and, with it, the
    // copied flag.
    session->receivePreview(QString());
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(session->copied());

    session->setReply(u"Kept"_s);
    // Unlike a preview, a failed generation leaves the reply the user already has.
    session->generationFailed();
    EXPECT_FALSE(session->isDeliveringDirectly());
    EXPECT_FALSE(session->isAutomaticallyDrafting());
    EXPECT_FALSE(session->automaticReplyOwner());
    EXPECT_EQ(session->reply(), u"Kept"_s);
}

// No view is needed: the session follows its drafting model's reports.
TEST_F(ReplySessionTest, TheModelsReportsReachTheSessionWithoutAView)
{
    const auto session = makeSession();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    // Signals are public member functions in Qt, so the test can emit the model's reports itself
    // without running a generation.
    Q_EMIT session->composer().previewed(u"Draft so far"_s);
    EXPECT_EQ(session->reply(), u"Draft so far"_s);

    // Only the model's flag changes, and the session's phase and busy() follow it in both
    // directions.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    EXPECT_EQ(session->phase().step, ReplyPhase::Step::generating);
    EXPECT_TRUE(session->busy());
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    EXPECT_FALSE(session->busy());

    // Finished suggestions are stored, and the text of the single one becomes the reply in place
    // of the earlier preview.
    Q_EMIT session->composer().completed({{u"Natural"_s, u"Thanks, I will send them."_s}});
    ASSERT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->reply(), u"Thanks, I will send them."_s);
}

// No view needed: the session itself follows the library.
TEST_F(ReplySessionTest, DeletedLibraryDocumentsLeaveTheSelection)
{
    const ReferenceDocument kept = test::libraryDocument(u"Prices 2026"_s, clock.now());
    const ReferenceDocument gone = test::libraryDocument(u"Old prices"_s, clock.now());
    // Both documents are in the library before the session exists and while they are selected. The
    // second update is therefore the only step that removes one, and the selection shrinks from
    // {kept, gone} to {kept}.
    library.update([&](test::FakeDocumentLibrary& fake) { fake.saved = {kept, gone}; });
    auto session = makeSession();
    session->composer().setSelectedDocuments({kept.id, gone.id});
    library.update([&](test::FakeDocumentLibrary& fake) { fake.saved = {kept}; });
    EXPECT_EQ(session->composer().selectedDocuments(), std::set<QUuid>{kept.id});
}

} // namespace
