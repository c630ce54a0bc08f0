/*
 * Runs a DraftComposerModel against a scripted reply engine, a fake library and a clock moved by
 * hand, and checks what the model reports after a run succeeds, fails, is refused, cancelled or
 * overtaken by a change. Signals from the model land in recorders owned by the fixture, so their
 * counts add up when a test builds several models. To act while a run is in flight, a test points
 * the engine's hold at the clock before calling generate(), makes its change, then advances the
 * clock and pumps events until the model is idle. The later tests follow a presented pair of
 * suggestions to the user's pick and to the time-saving ledger.
 */
#include "tests/app/Drafting/DraftComposerModelFixture.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Policy/ReplyChoiceAssessment.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Usage/WritingTimeEstimate.h"

#include "tests/support/ScriptedReplyEngine.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <algorithm>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::libraryDocument;

namespace {

// Two different owners of the same length, so a test can switch accounts and see whether a result
// or a ledger entry stays with the first one.
const QString ownerA = QString(64, u'a');
const QString ownerB = QString(64, u'b');

class DraftGenerationTest : public test::DraftComposerModelTest {
protected:
    // Signed in, Private Mode on: runs go to the scripted engine.
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        // The engine is handed over at sign-in, so the member must already exist here. Later
        // changes to its script reach the model because both sides share the one object.
        signIn(signedInSession(), {.privateEngine = engine});
        test::runTask(store->privateAI().enablePrivateMode());
        setOwner(ownerA);
        // The default answer has two candidates whose labels match the reply variants. Tests count
        // on both the number and the labels, and replace this function when they need another
        // outcome.
        engine->answer = [](const DraftInput&) {
            return QList<DraftSuggestion>{{u"Natural"_s, u"Thank you for your message."_s},
                                          {u"Alternative"_s, u"Thanks for writing."_s}};
        };
    }


    // A model with a message, settled, with its callbacks recorded.
    std::unique_ptr<DraftComposerModel> readyModel()
    {
        auto model = makeModel();
        model->setMessage(u"Hello, thank you for the photos from our trip to the coast."_s);
        // Settling before the connections below keeps anything emitted during preparation out of
        // the recorders, so a test starts from empty lists and zero failures.
        settle();
        // The lambdas write to the fixture through `this`, which is sound because the tests hold
        // the model in a local variable that dies before the fixture does.
        QObject::connect(model.get(), &DraftComposerModel::completed,
                         [this](const QList<DraftSuggestion>& candidates) { completed.append(candidates); });
        QObject::connect(model.get(), &DraftComposerModel::generationFailed, [this] { ++failures; });
        QObject::connect(model.get(), &DraftComposerModel::previewed,
                         [this](const QString& text) { previews.append(text); });
        return model;
    }

    // Runs queued work and the checks off the main thread until `done`.
    void runUntil(const std::function<bool()>& done) { test::runUntil(clock, done); }

    // Its hold and answer outlive a single model: a test that sets them for one run must reset
    // them before the next run if it wants other behaviour.
    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
    // One entry per completed signal, holding the candidates presented. That can be fewer than the
    // engine returned, since a routine request presents only the first.
    QList<QList<DraftSuggestion>> completed;
    int failures = 0;
    // Texts from the previewed signal in order of arrival. An empty string is the model clearing
    // its preview.
    QStringList previews;
};

} // namespace

TEST_F(DraftGenerationTest, ASuccessfulRunHandsOverTheCandidates)
{
    const auto model = readyModel();
    // With the hold on the clock the engine cannot answer at once, so the running state and the
    // first stage can be observed straight after generate().
    engine->holdOn = &clock;
    model->generate();
    EXPECT_TRUE(model->isGenerating());
    EXPECT_EQ(model->generationStage(), DraftComposerModel::preparingStage);
    clock.advance(1s);
    runUntil([&] { return !model->isGenerating(); });
    ASSERT_EQ(completed.size(), 1);
    ASSERT_EQ(engine->inputs.size(), 1);
    // Nothing in the draft changed during the run, so building the input again must give exactly
    // what the engine received.
    EXPECT_EQ(engine->inputs.front(), model->makeDraftInput());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->canRetryGeneration());
    EXPECT_TRUE(model->lastGenerationSeconds());
    // Both candidates are kept and verified here, whatever number of them was presented through
    // completed.
    EXPECT_EQ(model->lastCandidates().size(), 2);
    EXPECT_EQ(model->verificationReports().size(), 2u);
    ASSERT_TRUE(model->usageTiming());
    // The timing carries the ID of the run and the owner it ran for, which is how a later use of
    // the reply can be credited to the right account.
    EXPECT_EQ(model->usageTiming()->id, model->requestID());
    EXPECT_EQ(model->usageTiming()->ownerID, ownerA);
    EXPECT_EQ(learning.remembered.size(), 1);
}

TEST_F(DraftGenerationTest, GuardsRefuseWithoutClearingEarlierResults)
{
    auto model = readyModel();
    model->generate();
    runUntil([&] { return !model->isGenerating(); });
    // Kept to show further down that three refusals in a row leave the results of the successful
    // run untouched.
    const auto candidates = model->lastCandidates();

    // The flag is set directly, so no real import has to be kept going. It is taken back before
    // the next guard, because otherwise it could be the reason for that refusal too.
    DraftComposerModelTestAccess(*model).setIsImporting(true);
    model->generate();
    EXPECT_EQ(model->error(), DraftComposerModel::importingMessage);
    EXPECT_EQ(failures, 1);
    DraftComposerModelTestAccess(*model).setIsImporting(false);

    // The directions ask for a tracking number, yet neither they nor the message contain one, so
    // the run is refused before the engine is reached.
    model->setDirections(u"Please add the tracking number."_s);
    settle();
    model->generate();
    EXPECT_EQ(model->error(), DraftComposerModel::trackingMessage);
    EXPECT_EQ(failures, 2);

    // Clearing the directions leaves the blank message as the only reason to refuse. The three
    // spaces show that whitespace counts as no message.
    model->setDirections({});
    model->setMessage(u"   "_s);
    settle();
    model->generate();
    EXPECT_EQ(model->error(), u"Paste a message or import the letter you’d like to reply to."_s);
    EXPECT_EQ(failures, 3);
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->canRetryGeneration());
    EXPECT_EQ(model->lastCandidates(), candidates);
    // Still the one input from the first run: none of the refusals reached the engine.
    EXPECT_EQ(engine->inputs.size(), 1);

    // A run already going: nothing at all.
    model->setMessage(u"Hello again"_s);
    settle();
    engine->holdOn = &clock;
    model->generate();
    // A second generate() during a run must not issue a new ID. The refusal is also silent, unlike
    // the guards above, which set an error and emit a failure.
    const QUuid running = model->requestID();
    model->generate();
    EXPECT_EQ(model->requestID(), running);
    test::processEvents();
    // One input from the first run and one from the held run. A third would mean that the repeated
    // call had started work of its own.
    EXPECT_EQ(engine->inputs.size(), 2);
}

TEST_F(DraftGenerationTest, ABusyLibraryPostponesTheRun)
{
    const auto model = readyModel();
    library.update([](auto& l) { l.busy = true; });
    settle();
    model->generate();
    model->generate(); // a second call during the wait: still one run
    // Waiting for the library does not count as generating, and it is not an error either. Callers
    // see an idle model until the run really starts.
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->error());
    // Ten polls of 100 ms make one second, well inside the fifty polls after which the model gives
    // up.
    for (int poll = 0; poll < 10; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_TRUE(engine->inputs.isEmpty());
    library.update([](auto& l) { l.busy = false; });
    // This waits for a result instead of for an idle model: the model is idle during the library
    // wait too, so that condition would hold at once and prove nothing.
    runUntil([&] { return completed.size() == 1; });
    EXPECT_EQ(engine->inputs.size(), 1);
}

TEST_F(DraftGenerationTest, ALibraryBusyForFiftyPollsGivesUp)
{
    const auto model = readyModel();
    library.update([](auto& l) { l.busy = true; });
    settle();
    model->generate();
    // Forty-nine polls of 100 ms reach 4.9 s and must stay silent. The single step after the loop
    // is the fiftieth, at 5 s, and brings the message, so the pair of checks pins the exact limit.
    for (int poll = 0; poll < 49; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_FALSE(model->error());
    clock.advance(100ms);
    test::processEvents();
    EXPECT_EQ(model->error(), DraftComposerModel::savedContextMessage);
    EXPECT_TRUE(model->canRetryGeneration());
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(engine->inputs.isEmpty());

    // A run going at the 50th poll: no message.
    model->setError(std::nullopt);
    model->generate();
    // Setting the flag by hand stands for a run that began while this waiter was still polling.
    // The waiter must then end quietly, and the failure count stays at one.
    DraftComposerModelTestAccess(*model).setIsGenerating(true);
    for (int poll = 0; poll < 50; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_FALSE(model->error());
    EXPECT_EQ(failures, 1);
}

TEST_F(DraftGenerationTest, ACancelledWaiterNeverStartsARun)
{
    const auto model = readyModel();
    library.update([](auto& l) { l.busy = true; });
    settle();
    model->generate();
    // One poll passes first, so the cancellation meets a waiter that is already under way.
    clock.advance(100ms);
    test::processEvents();
    model->cancelWork();
    library.update([](auto& l) { l.busy = false; });
    // Sixty polls go past the limit of fifty. That rules out both a late start, now that the
    // library is free, and a late give-up message.
    for (int poll = 0; poll < 60; ++poll) {
        clock.advance(100ms);
        test::processEvents();
    }
    EXPECT_TRUE(engine->inputs.isEmpty());
    EXPECT_FALSE(model->error());
    EXPECT_EQ(failures, 0);
}

TEST_F(DraftGenerationTest, ProgressFromAnotherThread)
{
    const auto model = readyModel();
    engine->holdOn = &clock;
    engine->progressEvents = {DraftProgress::stage(u"Reading your message"_s)};
    model->generate();
    test::processEvents();
    EXPECT_EQ(model->generationStage(), u"Reading your message"_s);

    // Sends an event from a real second thread. The join makes it safe to capture `event` by
    // reference, and the events processed afterwards let the main thread take up what was sent.
    const auto send = [&](DraftProgress event) {
        std::thread([&] {
            QCoro::Task<void> sent = engine->lastProgress(event);
            (void)sent;
        }).join();
        test::processEvents();
    };
    // The text is planted so that the next check can tell a preview event that leaves it alone
    // from one that replaces it with "Draft".
    DraftComposerModelTestAccess(*model).setPreviewText(u"partial"_s);
    send(DraftProgress::preview({u"Natural"_s, u"Draft"_s}));
    EXPECT_EQ(model->generationStage(), DraftComposerModel::previewStage);
    EXPECT_EQ(model->previewText(), u"partial"_s);
    EXPECT_TRUE(previews.isEmpty());
    // A reset is the event that clears the text, and it announces this with one empty preview.
    send(DraftProgress::reset());
    EXPECT_TRUE(model->previewText().isEmpty());
    EXPECT_EQ(previews, QStringList{QString()});

    clock.advance(1s);
    runUntil([&] { return !model->isGenerating(); });
    // The progress callback can still be called after the run has ended. Neither a late stage nor
    // a late reset may change the model then, so the stage stays and the preview count remains
    // one.
    const QString finalStage = model->generationStage();
    send(DraftProgress::stage(u"Late"_s));
    send(DraftProgress::reset());
    EXPECT_EQ(model->generationStage(), finalStage);
    EXPECT_EQ(previews.size(), 1);
}

TEST_F(DraftGenerationTest, AChangedDraftMakesTheResultUnusable)
{
    struct Case {
        const char* name;
        std::function<void(DraftComposerModel&)> change;
    };
    // Each case changes one thing the result depends on. The owner belongs to the account and not
    // to the model, so that case goes through the fixture.
    const std::vector<Case> cases = {
        {"message", [](auto& m) { m.setMessage(u"Another message"_s); }},
        {"directions", [](auto& m) { m.setDirections(u"Be brief"_s); }},
        {"tone", [](auto& m) { m.setTone(ReplyTone::formal); }},
        {"owner", [this](auto&) { setOwner(ownerB); }},
    };
    for (const Case& c : cases) {
        // Starts each case under the same owner, whatever an earlier case left behind.
        setOwner(ownerA);
        const auto model = readyModel();
        engine->holdOn = &clock;
        model->generate();
        // Lets the held run get going with the old draft before the change is made. The result
        // then arrives for a draft that no longer exists.
        test::processEvents();
        c.change(*model);
        clock.advance(1s);
        runUntil([&] { return !model->isGenerating(); });
        EXPECT_EQ(model->error(), DraftComposerModel::contextChangedMessage) << c.name;
        EXPECT_TRUE(model->canRetryGeneration()) << c.name;
        // A changed draft can be retried but is not an engine failure, so it has no reference to
        // quote, and no timing is kept that could later count as saved time.
        EXPECT_FALSE(model->generationFailureReference()) << c.name;
        EXPECT_FALSE(model->usageTiming()) << c.name;
    }
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(DraftGenerationTest, CancelledAndSupersededRuns)
{
    const auto model = readyModel();
    engine->holdOn = &clock;
    model->generate();
    test::processEvents();
    model->cancelWork();
    // Lets the hold expire after the cancellation, so an answer that still arrives has nothing to
    // land in: no error, no failure and no further preview.
    clock.advance(1s);
    test::processEvents();
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->error());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(previews, QStringList{QString()}) << "only cancelWork's own";

    // The engine stops with a cancellation while the run is current.
    engine->holdOn = nullptr;
    // The same kind of stop counts differently when the user did not ask for it. Thrown by the
    // engine during a current run, it becomes an error that can be retried.
    engine->answer = [](const DraftInput&) -> QList<DraftSuggestion> { throw CancellationError(); };
    model->generate();
    runUntil([&] { return !model->isGenerating(); });
    EXPECT_EQ(model->error(), DraftComposerModel::interruptedMessage);
    EXPECT_TRUE(model->canRetryGeneration());
    EXPECT_EQ(failures, 1);
}

TEST_F(DraftGenerationTest, FailuresSayWhetherARetryHelps)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        // True where the same request may succeed later, as after a timeout or a busy provider;
        // false where repeating it unchanged would not help, as with a refusal or a missing
        // sign-in.
        bool retry;
    };
    const std::vector<Case> cases = {
        {"timeout", [] { throw ManagedServiceError(ManagedServiceErrorCase::timeout); }, true},
        {"offline", [] { throw ManagedServiceError(ManagedServiceErrorCase::offline); }, true},
        {"provider busy", [] { throw ManagedServiceError(ManagedServiceErrorCase::providerBusy); }, true},
        {"sign-in required", [] { throw ManagedServiceError(ManagedServiceErrorCase::signInRequired); }, false},
        {"on-device busy", [] { throw PrivateAIError(PrivateAIErrorCase::busy); }, true},
        {"on-device timed out", [] { throw PrivateAIError(PrivateAIErrorCase::timedOut); }, true},
        {"quality check", [] { throw PrivateAIError(PrivateAIErrorCase::qualityCheckFailed); }, true},
        {"refused", [] { throw PrivateAIError(PrivateAIErrorCase::refused); }, false},
    };
    for (const Case& c : cases) {
        const auto model = readyModel();
        engine->answer = [&c](const DraftInput&) -> QList<DraftSuggestion> {
            c.raise();
            // Not reached, since raise() throws in each case; it only gives the lambda its value
            // to return.
            return {};
        };
        model->generate();
        const QUuid id = model->requestID();
        runUntil([&] { return !model->isGenerating(); });
        EXPECT_EQ(model->canRetryGeneration(), c.retry) << c.name;
        // The reference is the run's own ID in upper case without braces, so a failure shown to
        // the user can be matched to its request.
        EXPECT_EQ(model->generationFailureReference(), id.toString(QUuid::WithoutBraces).toUpper()) << c.name;
        EXPECT_TRUE(model->error()) << c.name;
        // A failed run must also clear the preview, so that no partial text stays beside the
        // error.
        EXPECT_EQ(previews.back(), QString()) << c.name;
    }
}

TEST_F(DraftGenerationTest, ReplyChoice)
{
    // Routine and ready: the first candidate alone.
    auto model = readyModel();
    model->generate();
    runUntil([&] { return completed.size() == 1; });
    EXPECT_FALSE(model->needsReplyChoice());
    EXPECT_TRUE(model->replyChoiceReason().isEmpty());
    EXPECT_EQ(completed.back().size(), 1);
    EXPECT_FALSE(model->replyChoiceKey()) << "no key without reply-choice learning";

    // A report that is not ready: every candidate, and the review reason.
    engine->answer = [](const DraftInput&) {
        // The order number, date and amount appear nowhere in the message, so the first candidate
        // does not pass as ready and the user has to look at both.
        return QList<DraftSuggestion>{{u"Natural"_s, u"Your order 99812 shipped on 14 March for 250 EUR."_s},
                                      {u"Alternative"_s, u"Thanks for writing."_s}};
    };
    model->generate();
    runUntil([&] { return completed.size() == 2; });
    EXPECT_TRUE(model->needsReplyChoice());
    EXPECT_EQ(model->replyChoiceReason(), DraftComposerModel::reviewReason);
    EXPECT_EQ(completed.back().size(), 2);

    // A key that was none at the start is computed at the end.
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{{u"Natural"_s, u"Thanks."_s}}; };
    engine->holdOn = &clock;
    model->setStyleAccountID(u"style"_s);
    settle();
    model->generate();
    test::processEvents();
    // Keys become available only while the run is held, after it started without one. The finished
    // run must still have a key.
    learning.choiceKeys = true;
    clock.advance(1s);
    runUntil([&] { return completed.size() == 3; });
    ASSERT_TRUE(model->replyChoiceKey());
    // The key starts with the owner and the style account, each closed by a NUL character, so
    // picks made under another account or style fall under a different key.
    EXPECT_TRUE(model->replyChoiceKey()->startsWith(ownerA + u'\0' + u"style"_s + u'\0'));
    EXPECT_TRUE(model->replyChoiceKey()->endsWith(u":und"_s) || model->replyChoiceKey()->endsWith(u":de"_s));
}

TEST_F(DraftGenerationTest, ALearnableRequestWithoutAPreferenceAsksForAChoice)
{
    learning.choiceKeys = true;
    const auto model = readyModel();
    // Four questions in one message make the request learnable, unlike the plain thanks that
    // readyModel() sets.
    model->setMessage(u"How are you? How was the trip? Did you see the old harbour? What did you eat there?"_s);
    model->setAutomaticStyle(true);
    settle();
    model->generate();
    runUntil([&] { return completed.size() == 1; });
    const auto assessment = ReplyChoiceAssessment::assess(model->message(), model->directions(), false, false,
                                                          model->contextPlan().documents().size());
    // A precondition of the test: if the assessment rules change and this message is no longer
    // learnable, it stops here instead of failing on the checks below.
    ASSERT_EQ(assessment.review, ReplyChoiceAssessment::Review::learnable);
    EXPECT_TRUE(model->needsReplyChoice());
    EXPECT_EQ(model->replyChoiceReason(), assessment.reason);
    EXPECT_EQ(completed.back().size(), 2);
    ASSERT_TRUE(model->replyChoiceKey());
    EXPECT_TRUE(model->replyChoiceKey()->contains(u":auto-style:"_s));
}

TEST_F(DraftGenerationTest, RecordingAUsedReplyCountsOnce)
{
    const auto model = readyModel();
    // Three words here against eight in the directions, so the word count checked below shows
    // which of the two texts the timing uses.
    model->setTimeSavingInstructions(u"Say thanks warmly"_s);
    model->setDirections(u"a b c d e f g h"_s);
    settle();
    model->generate();
    runUntil([&] { return completed.size() == 1; });
    ASSERT_TRUE(model->usageTiming());
    EXPECT_EQ(model->usageTiming()->instructionWords, WritingTimeEstimate::wordCount(u"Say thanks warmly"_s));

    model->recordUse(u"Thank you for your message."_s);
    // Using the reply again, for example copying it after inserting it, must not count the saved
    // time twice.
    model->recordUse(u"Thank you for your message."_s);
    EXPECT_EQ(timeSavings.ledger(ownerA).recentDrafts().size(), 1);

    // Another owner now, or signed out: nothing.
    const auto other = readyModel();
    other->generate();
    runUntil([&] { return completed.size() == 2; });
    // The run belongs to the first owner. With another owner active its use is credited to
    // neither: the new ledger stays empty and the old one does not grow.
    setOwner(ownerB);
    other->recordUse(u"Thank you for your message."_s);
    EXPECT_TRUE(timeSavings.ledger(ownerB).recentDrafts().isEmpty());
    EXPECT_EQ(timeSavings.ledger(ownerA).recentDrafts().size(), 1);
    // The matching owner is put back first, so being signed out is the only thing left that can
    // stop the recording.
    setOwner(ownerA);
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    other->recordUse(u"Thank you for your message."_s);
    EXPECT_EQ(timeSavings.ledger(ownerA).recentDrafts().size(), 1);
}

TEST_F(DraftGenerationTest, APickCountsForThePairOnShowUntilOtherWorkReplacesIt)
{
    learning.choiceKeys = true;
    // Account refreshes after the requests keep the owner.
    service.on(test::accountPath, {HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + ownerA.toUtf8()
                                                  + "\"}",
                                              200}});
    struct Case {
        const char* name;
        std::function<void(DraftComposerModel&)> replace;
    };
    const Case cases[] = {
        {"a new generation", [](DraftComposerModel& m) { m.generate(); }},
        {"a translation", [](DraftComposerModel& m) { m.translate(u"de"_s, u"en"_s); }},
        {"research", [](DraftComposerModel& m) { m.research(u"What is good to eat at the old harbour?"_s, true); }},
        {"another style account", [](DraftComposerModel& m) { m.setStyleAccountID(u"other"_s); }},
        {"another source account", [](DraftComposerModel& m) { m.setSourceAccountID(u"ACC-9"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake learning is shared by all the cases, so picks left from the one before must go
        // before this one is checked.
        learning.observed.clear();
        const auto model = readyModel();
        model->setMessage(u"How are you? How was the trip? Did you see the old harbour? What did you eat there?"_s);
        settle();
        model->generate();
        runUntil([&] { return !model->isGenerating(); });
        ASSERT_EQ(completed.back().size(), 2);
        ASSERT_TRUE(model->replyChoiceKey());
        ASSERT_TRUE(model->replyChoiceEvent());

        // A label of no variant teaches nothing; a variant's label counts
        // for the pair under its key.
        model->recordReplyChoice(u"Edited"_s);
        EXPECT_TRUE(learning.observed.isEmpty());
        model->recordReplyChoice(u"Alternative"_s);
        EXPECT_EQ(learning.observed, (QList<test::FakeStyleLearning::Choice>{
                                         {model->replyChoiceKey(), ReplyVariant::alternative, *model->replyChoiceEvent()}}));
        // Taken again it teaches nothing more; the other one taken after it
        // (copied, then the other inserted) becomes the pair's one pick.
        model->recordReplyChoice(u"Alternative"_s);
        EXPECT_TRUE(learning.revised.isEmpty());
        model->recordReplyChoice(u"Natural"_s);
        model->recordReplyChoice(u"Natural"_s);
        // A change of mind is not a second observation. It is one revision from alternative to
        // natural under the same key and event, and the repeated natural adds nothing.
        EXPECT_EQ(learning.observed.size(), 1);
        EXPECT_EQ(learning.revised,
                  (QList<test::FakeStyleLearning::Revision>{{model->replyChoiceKey(), ReplyVariant::alternative,
                                                             ReplyVariant::natural, *model->replyChoiceEvent()}}));

        learning.observed.clear();
        learning.revised.clear();
        // Copied by value, because the replacement may empty or overwrite the model's event.
        const QUuid shown = *model->replyChoiceEvent();
        c.replace(*model);
        // A new generation can finish before it returns, when its work is
        // done by the time it is awaited: then the new pair is the one on show.
        EXPECT_NE(model->replyChoiceEvent(), shown);
        model->recordReplyChoice(u"Alternative"_s);
        EXPECT_FALSE(std::ranges::any_of(learning.observed, [&](const auto& choice) { return choice.event == shown; }));
        EXPECT_TRUE(learning.revised.isEmpty()) << "a new pair starts with no pick";
        // With no pair on show a pick teaches nothing. If a new pair is already there, the pick
        // may count for that one, which is why only the old event is ruled out above.
        if (!model->replyChoiceEvent()) {
            EXPECT_TRUE(learning.observed.isEmpty());
        }
        // Stops whatever the replacement started, so it does not run on into the next case.
        model->cancelWork();
    }
}
