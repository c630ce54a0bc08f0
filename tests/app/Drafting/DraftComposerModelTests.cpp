/*
 * Builds a DraftComposerModel over the fixture's fakes, changes fields or stores, and checks both
 * the model's state and the requests recorded by preparer. Construction and the setters that touch
 * the context just schedule a preparation, so assertions made before settle() see the pending
 * state and those after it see the outcome. The fakes learning, library, preparer and failWith
 * live in the fixture, so what they hold carries over from one model to the next within a test.
 * Where a test counts requests after an earlier preparation, it clears preparer.requests first.
 * Time moves through the fixture's clock, which lets a test stop inside the quiet period or while
 * an answer is held back.
 */
#include "Scrivla/Drafting/DraftComposerModel.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <gtest/gtest.h>

using namespace scrivla;
using scrivla::test::DraftComposerModelTest;
using scrivla::test::libraryDocument;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;


// The preferences must be visible straight after construction, while the context is still pending.
// The constructor schedules the first preparation itself: no setter or refreshContext() is called
// here, yet settle() yields exactly one request.
TEST_F(DraftComposerModelTest, StartsFromThePreferencesAndPreparesOnce)
{
    ReplyPreferences preferences;
    preferences.tone = ReplyTone::formal;
    preferences.length = ReplyLength::brief;
    preferences.moreCare = true;
    preferences.nativeLanguageCodes = QStringList{u"de"_s};
    const auto model = makeModel(true, true, preferences);
    EXPECT_EQ(model->tone(), ReplyTone::formal);
    EXPECT_EQ(model->length(), ReplyLength::brief);
    EXPECT_TRUE(model->moreCare());
    EXPECT_EQ(model->nativeLanguages(), QStringList{u"de"_s});
    EXPECT_EQ(model->draftingModel(), store->model());
    EXPECT_EQ(model->generationStage(), u"Preparing your reply…"_s);
    EXPECT_TRUE(model->isPreparingContext());
    EXPECT_TRUE(model->styleAccountID().isEmpty());

    settle();
    ASSERT_EQ(preparer.requests.size(), 1);
    EXPECT_FALSE(model->isPreparingContext());
    EXPECT_EQ(model->personalization().prompt, u"Write warmly."_s);
    EXPECT_TRUE(model->contextIsCurrent());
}

// With one scan the model takes its account, with none or two it leaves the style account empty,
// since two give no reason to prefer either. The choice is made in the constructor, so the first
// request already carries it: count 1 gives "account-0", counts 0 and 2 an empty accountID.
TEST_F(DraftComposerModelTest, ConstructionTakesTheOneReadyLearnedStyle)
{
    for (const int count : {0, 1, 2}) {
        learning.scans.clear();
        for (int index = 0; index < count; ++index)
            learning.scans.append({u"account-%1"_s.arg(index), u"Account %1"_s.arg(index), {}});
        // The preparer outlives the model of the previous round, so its request must go before
        // this round can expect a single one.
        preparer.requests.clear();
        const auto model = makeModel();
        EXPECT_EQ(model->styleAccountID(), count == 1 ? u"account-0"_s : QString()) << count;
        settle();
        ASSERT_EQ(preparer.requests.size(), 1) << count;
        EXPECT_EQ(preparer.requests.front().accountID, count == 1 ? u"account-0"_s : QString()) << count;
        EXPECT_TRUE(model->selectedDocuments().empty());
    }
}

// One row for each setter, run twice against a fresh model: once assigning the value the field
// already has, once a different one. The flags say what may happen beyond storing the value, and
// the checks read the state right after the assignment, without settle(). A new setter belongs
// here as a row.
TEST_F(DraftComposerModelTest, FieldReactions)
{
    struct Row {
        const char* field;
        // With different false the lambda assigns the current value again. For the boolean fields
        // d != current does both jobs: if applyStyle is true, d = true gives false (a change) and
        // d = false gives true (no change).
        std::function<void(DraftComposerModel&, bool different)> assign;
        // Some setters schedule a preparation even for an equal value. Other tests lean on this to
        // force a new request after a fake has changed.
        bool refreshOnEqual;
        bool refreshOnChange;
        bool endsWork;        // cancels work and clears selection, prepared documents and plan
        bool dropsPersonal;   // also the smart context and personalization
        // Unlike the two flags above, this one applies to an equal assignment too: setting the
        // message to its own text still clears the usage timing.
        bool dropsTiming = false;
    };
    const std::vector<Row> rows = {
        {"message", [](auto& m, bool d) { m.setMessage(d ? u"Other"_s : m.message()); }, true, true, false, false, true},
        {"directions", [](auto& m, bool d) { m.setDirections(d ? u"Other"_s : m.directions()); }, true, true, false,
         false},
        {"fullReferenceText", [](auto& m, bool d) { m.setFullReferenceText(d != m.fullReferenceText()); }, true, true,
         false, false},
        {"applyStyle", [](auto& m, bool d) { m.setApplyStyle(d != m.applyStyle()); }, true, true, false, false},
        {"selectedDocuments",
         [](auto& m, bool d) { m.setSelectedDocuments(d ? std::set{QUuid::createUuid()} : m.selectedDocuments()); },
         true, true, false, false},
        {"recipient", [](auto& m, bool d) { m.setRecipient(d ? u"bob@example.org"_s : m.recipient()); }, true, true,
         false, false},
        {"isComposeContext", [](auto& m, bool d) { m.setIsComposeContext(d != m.isComposeContext()); }, false, true,
         false, false},
        {"isNewMessage", [](auto& m, bool d) { m.setIsNewMessage(d != m.isNewMessage()); }, false, true, false,
         false},
        {"styleAccountID", [](auto& m, bool d) { m.setStyleAccountID(d ? u"other"_s : m.styleAccountID()); }, false,
         true, true, true},
        {"sourceAccountID none to \"\"",
         [](auto& m, bool d) { m.setSourceAccountID(d ? std::optional<QString>(u""_s) : std::nullopt); }, false,
         true, true, false},
        {"tone", [](auto& m, bool d) { m.setTone(d ? ReplyTone::formal : m.tone()); }, false, false, false, false},
    };
    for (const Row& row : rows) {
        for (const bool different : {false, true}) {
            const auto model = makeModel();
            // The selection and the timing are filled in so that clearing them can be seen. The
            // selected id is random and matches no document, and the model is expected to keep it
            // all the same.
            model->setSelectedDocuments({QUuid::createUuid()});
            model->setUsageTiming(DraftUsageTiming{QUuid::createUuid(), u"owner"_s, 3, 2.0});
            settle();
            ASSERT_FALSE(model->isPreparingContext());
            // Without sources in the plan, the later check that ending work empties it would pass
            // for nothing.
            ASSERT_FALSE(model->contextPlan().sources.isEmpty());
            const QUuid requestID = model->requestID();
            const std::set<QUuid> selection = model->selectedDocuments();
            int changes = 0;
            // Connected after settle(), so the signals of the setup and of the first preparation
            // are not counted.
            QObject::connect(model.get(), &DraftComposerModel::changed, [&changes] { ++changes; });

            row.assign(*model, different);

            const std::string name = std::string(row.field) + (different ? " changed" : " equal");
            // The signal is expected for equal values as well, and for tone, which starts no
            // preparation. The lower bound leaves a setter free to emit more than once.
            EXPECT_GE(changes, 1) << name;
            // No time has passed since the assignment, so this flag tells whether a preparation
            // was scheduled, not whether one has run.
            EXPECT_EQ(model->isPreparingContext(), different ? row.refreshOnChange : row.refreshOnEqual) << name;
            const bool ends = different && row.endsWork;
            // A new requestID is the outward sign that running work was cancelled. It must stay
            // the same for an equal value, or assigning a field its own value would end a run.
            EXPECT_EQ(model->requestID() != requestID, ends) << name;
            if (ends) {
                EXPECT_TRUE(model->selectedDocuments().empty()) << name;
                EXPECT_TRUE(model->contextPlan().sources.isEmpty()) << name;
            } else if (std::string(row.field) != "selectedDocuments") {
                EXPECT_EQ(model->selectedDocuments(), selection) << name;
                EXPECT_FALSE(model->contextPlan().sources.isEmpty()) << name;
            }
            const bool drops = different && row.dropsPersonal;
            // Changing the style account is the one case that drops the smart context and the
            // personalization at once. For the other rows they stay in place while a new
            // preparation is pending.
            EXPECT_EQ(model->smartContext().has_value(), !drops) << name;
            EXPECT_EQ(model->personalization() == PersonalWritingContext::empty(), drops) << name;
            EXPECT_EQ(model->usageTiming().has_value(), !row.dropsTiming) << name;
        }
    }
}

// No source account and an empty one are separate values. The steps go from none to none (nothing
// happens), from none to empty (work ends, the id changes) and from empty to empty (nothing
// again).
TEST_F(DraftComposerModelTest, SourceAccountNoneAndEmptyDiffer)
{
    const auto model = makeModel();
    settle();
    const QUuid before = model->requestID();
    model->setSourceAccountID(std::nullopt);
    EXPECT_EQ(model->requestID(), before);
    EXPECT_FALSE(model->isPreparingContext());
    model->setSourceAccountID(u""_s);
    EXPECT_NE(model->requestID(), before);
    const QUuid afterEmpty = model->requestID();
    model->setSourceAccountID(u""_s);
    EXPECT_EQ(model->requestID(), afterEmpty);
}

// cancelWork() ends what is running but leaves what the user has put together: documents,
// selection, plan and an earlier error. The flags are set through the test access, so no real run
// is needed.
TEST_F(DraftComposerModelTest, CancelWorkStopsWorkAndKeepsTheDraft)
{
    const auto model = makeModel();
    QStringList previews;
    QObject::connect(model.get(), &DraftComposerModel::previewed,
                     [&previews](const QString& text) { previews.append(text); });
    model->setTemporaryDocuments({libraryDocument(u"Temp"_s, clock.now())});
    model->setSelectedDocuments({model->temporaryDocuments().front().id});
    settle();
    model->setError(u"Earlier failure"_s);
    DraftComposerModelTestAccess(*model).setCanRetryGeneration(true);
    DraftComposerModelTestAccess(*model).setGenerationFailureReference(u"REF"_s);
    DraftComposerModelTestAccess(*model).setIsResearching(true);
    DraftComposerModelTestAccess(*model).setIsTranslating(true);
    DraftComposerModelTestAccess(*model).setIsImporting(true);
    DraftComposerModelTestAccess(*model).setPreviewText(u"Partial"_s);

    // The preview text is set but isGenerating is still false, so listeners must not be told of a
    // cleared preview.
    model->cancelWork(); // idle: no generation
    EXPECT_TRUE(previews.isEmpty());

    // Just this flag is set between the two calls. The state checked below is therefore the result
    // of both calls together, while the ids are compared across the second one.
    DraftComposerModelTestAccess(*model).setIsGenerating(true);
    const QUuid requestID = model->requestID();
    const QUuid importID = model->importID();
    model->cancelWork();
    // This is a list with one empty string, not an empty list: a listener gets exactly one signal,
    // telling it to show no preview.
    EXPECT_EQ(previews, QStringList{QString()});
    EXPECT_NE(model->requestID(), requestID);
    EXPECT_NE(model->importID(), importID);
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->isResearching());
    EXPECT_FALSE(model->isTranslating());
    EXPECT_FALSE(model->isImporting());
    EXPECT_FALSE(model->canRetryGeneration());
    EXPECT_FALSE(model->generationFailureReference());
    EXPECT_TRUE(model->previewText().isEmpty());
    EXPECT_EQ(model->error(), u"Earlier failure"_s);
    EXPECT_EQ(model->temporaryDocuments().size(), 1);
    EXPECT_EQ(model->selectedDocuments().size(), 1u);
    EXPECT_FALSE(model->contextPlan().sources.isEmpty());
    // Cancelling schedules no new preparation either. The plan from before is still valid because
    // no field changed.
    EXPECT_FALSE(model->isPreparingContext());
}

// Two rules are checked: edits within the quiet period end in one request with the latest values,
// and a result that belongs to an older request must not overwrite the newer state.
TEST_F(DraftComposerModelTest, RefreshesCoalesceAndStaleResultsAreDropped)
{
    const auto model = makeModel();
    settle();
    preparer.requests.clear();

    model->setDirections(u"first"_s);
    // Shorter than the quiet period, so the preparation for "first" is still waiting when "second"
    // replaces it. Had it run, there would be two requests below.
    clock.advance(100ms);
    test::processEvents();
    model->setDirections(u"second"_s);
    settle();
    ASSERT_EQ(preparer.requests.size(), 1);
    EXPECT_EQ(preparer.requests.front().directions, u"second"_s);

    // A result that arrives after a newer request was built is dropped.
    preparer.holdOn = &clock;
    preparer.requests.clear();
    model->setMessage(u"old message"_s);
    // Advancing by exactly contextDelay is enough for the request to go out. Its answer is held on
    // the clock, which leaves it unanswered when the message changes.
    clock.advance(DraftComposerModel::contextDelay);
    test::processEvents();
    ASSERT_EQ(preparer.requests.size(), 1);
    // The answer repeats the message it was asked about, so the prompt shows which request's
    // result the model has kept.
    preparer.answer = [](const ReplyContextPreparer::Request& request) {
        PersonalWritingContext personal = PersonalWritingContext::empty();
        personal.prompt = request.message;
        return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(), personal, SmartReplyContext{}};
    };
    model->setMessage(u"new message"_s);
    // Eight steps of 500 ms move the clock by 4 s. Events run after each step so that a wait begun
    // in one step can end in a later one: the quiet period first, then the held answer.
    for (int step = 0; step < 8; ++step) {
        clock.advance(500ms);
        test::processEvents();
    }
    ASSERT_EQ(preparer.requests.size(), 2);
    EXPECT_EQ(model->personalization().prompt, u"new message"_s);
    EXPECT_FALSE(model->isPreparingContext());
}

// The scheduled preparation must neither keep a released model alive nor run for it once the quiet
// period is over.
TEST_F(DraftComposerModelTest, AModelReleasedDuringTheQuietPeriodPreparesNothing)
{
    auto model = makeModel();
    preparer.requests.clear();
    model.reset();
    settle();
    EXPECT_TRUE(preparer.requests.isEmpty());
}

// A failure must not leave the context of an earlier success in place, as a draft would then rest
// on outdated documents. The prepared library is the exception and keeps its last good value.
TEST_F(DraftComposerModelTest, AFailedPreparationResetsTheContextAndKeepsTheLastLibrary)
{
    library.saved = {libraryDocument(u"Saved"_s, clock.now())};
    const auto model = makeModel();
    settle();
    ASSERT_EQ(model->preparedLibrary(), library.saved);

    failWith = u"The context could not be prepared."_s;
    model->setDirections(u"again"_s);
    settle();
    EXPECT_EQ(model->error(), u"The context could not be prepared."_s);
    EXPECT_TRUE(model->preparedDocuments().isEmpty());
    EXPECT_TRUE(model->contextPlan().sources.isEmpty());
    EXPECT_FALSE(model->smartContext());
    EXPECT_EQ(model->personalization(), PersonalWritingContext::empty());
    EXPECT_FALSE(model->isPreparingContext());
    EXPECT_EQ(model->preparedLibrary(), library.saved);

    failWith.reset();
    model->setDirections(u"once more"_s);
    settle();
    EXPECT_FALSE(model->contextPlan().sources.isEmpty());
    // A later success restores the context but leaves the error standing. Code that wants it gone
    // has to clear it itself.
    EXPECT_EQ(model->error(), u"The context could not be prepared."_s);
}

// Checks how a request is put together from the model's fields, the library and the learning
// store. The three stages share the fakes, so the last one shows that their leftover values are
// ignored by a model built without them.
TEST_F(DraftComposerModelTest, TheRequestFollowsTheFields)
{
    library.saved = {libraryDocument(u"Saved"_s, clock.now())};
    library.policy = LibraryRetentionPolicy{LibraryStorageDuration::thirtyDays, clock.now()};
    // Two scans keep the constructor from choosing a style account, so the one used below is set
    // by hand.
    learning.scans = {{u"style-account"_s, u"Style"_s, {}}, {u"other"_s, u"Other"_s, {}}};
    learning.keep = true;
    learning.share = false;
    auto model = makeModel();
    model->setStyleAccountID(u"style-account"_s);
    model->setSourceAccountID(u"source-account"_s);
    model->setRecipient(u"Bob <bob@example.org>"_s);
    model->setMessage(u"Hello"_s);
    model->setIsComposeContext(true);
    model->setFullReferenceText(true);
    // Read before settle(): request.now must equal the clock at the time of the last setter,
    // whatever settle() does to the clock afterwards.
    const QDateTime builtAt = clock.now();
    settle();
    ReplyContextPreparer::Request request = preparer.requests.back();
    EXPECT_EQ(request.message, u"Hello"_s);
    // Both a style account and a source account are set, and the source account wins.
    EXPECT_EQ(request.accountID, u"source-account"_s);
    EXPECT_EQ(request.documents, library.saved);
    EXPECT_TRUE(request.automaticDocuments);
    EXPECT_TRUE(request.fullText);
    EXPECT_TRUE(request.isComposeDraft);
    EXPECT_FALSE(request.isNewMessage);
    EXPECT_FALSE(request.recipientKey) << "no key while the profile is locked";
    EXPECT_EQ(request.recipient, u"Bob <bob@example.org>"_s);
    // Keeping is switched on but sharing is off, and that is enough to rule examples out.
    EXPECT_FALSE(request.allowExamples);
    EXPECT_EQ(request.retention, library.policy);
    EXPECT_EQ(request.now, builtAt);

    learning.key.emplace(QByteArray(32, 'k'));
    learning.share = true;
    // The recipient is the same as before, yet assigning it schedules a preparation, and the new
    // request picks up the key and the sharing switch set just above.
    model->setRecipient(u"Bob <bob@example.org>"_s);
    settle();
    request = preparer.requests.back();
    EXPECT_EQ(request.recipientKey, learning.key->recipientKey(u"Bob <bob@example.org>"_s));
    EXPECT_TRUE(request.recipientKey);
    EXPECT_TRUE(request.allowExamples);

    // A composer draws on its temporary documents, chosen as it says.
    model->setUsesTemporaryDocumentsOnly(true);
    model->setTemporaryDocuments({libraryDocument(u"Temp"_s, clock.now())});
    model->setAutomaticDocumentSelection(false);
    model->setSelectedDocuments({model->temporaryDocuments().front().id});
    settle();
    request = preparer.requests.back();
    // library.saved still holds its document, but the request leaves it out because the model is
    // limited to temporary documents.
    EXPECT_EQ(request.documents, model->temporaryDocuments());
    EXPECT_FALSE(request.automaticDocuments);
    EXPECT_EQ(request.selection, model->selectedDocuments());

    // Neither a library nor a learning store.
    model = makeModel(false, false);
    model->setTemporaryDocuments({libraryDocument(u"Temp"_s, clock.now())});
    model->setRecipient(u"bob@example.org"_s);
    settle();
    request = preparer.requests.back();
    EXPECT_EQ(request.documents, model->temporaryDocuments());
    // learning.key and learning.share are still set in the fixture. A model without a learning
    // store has no access to them, and likewise falls back to the default retention although
    // library.policy says thirty days.
    EXPECT_FALSE(request.recipientKey);
    EXPECT_FALSE(request.allowExamples);
    EXPECT_EQ(request.retention, LibraryRetentionPolicy{});
    EXPECT_FALSE(model->activeWritingStyle());
}

// The style needs the learning store's switch and the model's own applyStyle. Both are read at the
// time of the call: no settle() separates a switch from its check.
TEST_F(DraftComposerModelTest, ActiveWritingStyleNeedsBothSwitches)
{
    const auto model = makeModel();
    settle();
    EXPECT_EQ(model->activeWritingStyle(), u"Write warmly."_s);
    learning.style = false;
    EXPECT_FALSE(model->activeWritingStyle());
    learning.style = true;
    model->setApplyStyle(false);
    EXPECT_FALSE(model->activeWritingStyle());
}

// The context counts as current only if the documents it was prepared from are still the ones in
// use. Scheduling a refresh does not change that; the finished preparation does. Temporary
// documents count as well, as the last step shows.
TEST_F(DraftComposerModelTest, ContextIsCurrentFollowsTheLibrary)
{
    library.saved = {libraryDocument(u"First"_s, clock.now())};
    const auto model = makeModel();
    settle();
    EXPECT_TRUE(model->contextIsCurrent());

    library.update([this](auto& l) { l.saved.append(libraryDocument(u"Second"_s, clock.now())); });
    EXPECT_FALSE(model->contextIsCurrent());
    model->refreshContext();
    EXPECT_FALSE(model->contextIsCurrent());
    settle();
    EXPECT_TRUE(model->contextIsCurrent());

    model->setTemporaryDocuments({libraryDocument(u"Temp"_s, clock.now())});
    EXPECT_FALSE(model->contextIsCurrent());
}

// A waiter must come back whether its preparation is replaced, fails or is abandoned by the waiter
// itself, since otherwise a run waiting for the context would hang.
TEST_F(DraftComposerModelTest, WaitingForThePreparationEndsHoweverItEnds)
{
    const auto model = makeModel();
    // Replaced by a newer one: the waiter returns at once.
    test::StartedTask<void> replaced(model->waitForContextPreparation());
    model->setDirections(u"newer"_s);
    test::processEvents();
    EXPECT_TRUE(replaced.done());
    // get() passes on an exception that ended the task, so this also checks that being replaced is
    // a normal return.
    replaced.get();

    // Failed: the waiter returns normally.
    failWith = u"No context."_s;
    test::StartedTask<void> failed(model->waitForContextPreparation());
    settle();
    ASSERT_TRUE(failed.done());
    failed.get();

    // The waiter's own cancellation ends it with CancellationError.
    failWith.reset();
    // The failed preparation is over, so a new one is needed for the waiter to have something to
    // wait for.
    model->refreshContext();
    CancellationToken token;
    test::StartedTask<void> cancelled(model->waitForContextPreparation(token));
    token.cancel();
    test::processEvents();
    ASSERT_TRUE(cancelled.done());
    EXPECT_THROW(cancelled.get(), CancellationError);
    EXPECT_TRUE(model->isPreparingContext()) << "the preparation itself goes on";
    settle();
    EXPECT_FALSE(model->isPreparingContext());
}
