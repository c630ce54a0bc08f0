// A drafting model over the real learning store: the learned styles it may
// use, labelled with the plans' names, recipient keys only while the profile
// is open, and the user's picks between two suggestions, learned per kind of
// request and deciding what the next request of that kind shows.

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/app/Drafting/SealedLearningStore.h"
#include "tests/app/Learning/LearningFixtures.h"

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;

namespace {

// Puts a real learning store under the model in place of a fake. The sealed holder owns the store,
// and both `mailLearning` and the model only point to it, which fixes the order of teardown.
class DraftComposerModelLearningStoreTest : public DraftComposerModelTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the store is built from its defaults, clock, folder and
        // tokenizer.
        DraftComposerModelTest::SetUp();
        sealed = std::make_unique<SealedLearningStore>(defaults, clock, folder, tokenizer);
        mailLearning = sealed->store.get();
    }
    void TearDown() override
    {
        // The model goes before the store it points to, and the store before the base fixture
        // whose clock and folder it was given.
        model.reset();
        sealed.reset();
        DraftComposerModelTest::TearDown();
    }

    // Builds the model separately from SetUp, so a test can first put saved styles into the store
    // or sign in and have the model start from that state.
    std::unique_ptr<DraftComposerModel> modelOverStore()
    {
        return std::make_unique<DraftComposerModel>(*store, nullptr, mailLearning, ReplyPreferences(), clock,
                                                    tokenizer, workers());
    }

    std::unique_ptr<SealedLearningStore> sealed;
    MailLearningStore* mailLearning = nullptr;
    std::unique_ptr<DraftComposerModel> model;
};

const QString pickOwner = QString(64, u'a');
// Four questions: a kind of request whose wording the user may choose.
const QString learnableRequest =
    u"How are you? How was the trip? Did you see the old harbour? What did you eat there?"_s;
const QString routineRequest = u"Hello, thank you for the photos from our trip to the coast."_s;
// These texts are both pasted into the service's JSON answer and compared with what the model
// presents. They are inserted without escaping, so they must not contain quotes or backslashes.
const DraftSuggestion naturalReply{u"Natural"_s, u"Thank you for your message."_s};
const DraftSuggestion alternativeReply{u"Alternative"_s, u"Thanks for writing."_s};
const QString choiceLearnedNotice = u"Your choice was learned on this computer."_s;

// Signed in to the stand-in service, which answers every draft request with
// the two suggestions above.
class ReplyChoiceLearningTest : public DraftComposerModelLearningStoreTest {
protected:
    void SetUp() override
    {
        DraftComposerModelLearningStoreTest::SetUp();
        signIn(signedInSession(), {},
               HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + pickOwner.toUtf8() + "\"}", 200});
        // The picks are stored under this owner, so a sign-in that gave another one is caught here
        // and not in a later comparison of keys.
        ASSERT_EQ(store->accountInfo()->ownerID, pickOwner);
        service.on(u"v1/drafts"_s,
                   {{uR"({"suggestions":[{"label":"Natural","text":"%1"},{"label":"Alternative","text":"%2"}]})"_s
                         .arg(naturalReply.text, alternativeReply.text)
                         .toUtf8(),
                     200}});
        // Created after the sign-in and the service answer, so the model finds both in place.
        model = modelOverStore();
        QObject::connect(model.get(), &DraftComposerModel::completed,
                         [this](const QList<DraftSuggestion>& shown) { presented.append(shown); });
    }

    // Drafts a reply to `message` and gives the suggestions presented.
    QList<DraftSuggestion> draft(const QString& message)
    {
        model->setMessage(message);
        settle();
        // Counted after settling and before generate(), so only a list presented by this run can
        // end the wait.
        const qsizetype before = presented.size();
        model->generate();
        EXPECT_TRUE(waitUntil([&] {
            // The clock does not move by itself, so each check pushes it on by 10 ms to let timed
            // steps of the run come due.
            clock.advance(std::chrono::milliseconds(10));
            return presented.size() > before;
        }));
        // A failed expectation does not leave the function. On a timeout the empty list is
        // returned, so the caller does not mistake the previous pair for a new one.
        return presented.size() > before ? presented.last() : QList<DraftSuggestion>();
    }

    QList<QList<DraftSuggestion>> presented;
};

} // namespace

TEST_F(DraftComposerModelLearningStoreTest, TheModelUsesTheStoresStylesAndKeysOnlyWhileOpen)
{
    const QDateTime now = clock.now();
    AccountLearningPlan work = learningPlan(u"A1"_s, u"Work mail"_s);
    const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);
    const LearningCheckpoint workScan = learningCheckpoint(work, now);
    // The styles are saved before the model is built, with home ahead of work. The ready list
    // below is expected in that same order.
    MailLearningStoreTestAccess(*mailLearning).setSaved(
        AccountLearningState({home, work}, {learningCheckpoint(home, now), workScan}));

    model = modelOverStore();
    ASSERT_EQ(model->learning(), mailLearning);
    const QList<StyleLearningSource::ReadyScan> ready = model->learning()->readyScans(now);
    ASSERT_EQ(ready.size(), 2);
    EXPECT_EQ(ready[0].label, u"Home"_s);
    EXPECT_EQ(ready[1].label, u"Work mail"_s);
    // Two styles are ready: none is chosen by itself.
    EXPECT_EQ(model->styleAccountID(), QString());

    // With two styles ready the choice has to be made explicitly. Taking the second one shows that
    // the request follows the chosen account and not the first in the list.
    model->setStyleAccountID(u"A1"_s);
    model->setRecipient(u"Bob <bob@example.org>"_s);
    settle();
    ASSERT_FALSE(preparer.requests.isEmpty());
    EXPECT_EQ(preparer.requests.last().scan, workScan);
    EXPECT_TRUE(preparer.requests.last().recipientKey);

    // Being unable to save stands for a locked profile. The style may still be used, but the
    // recipient key must disappear.
    MailLearningStoreTestAccess(*mailLearning).setCanSave(false);
    // Emptied so that the last request checked below was made after the lock.
    preparer.requests.clear();
    // Nothing in the draft has changed, so the context is refreshed by hand to bring about a new
    // request.
    model->refreshContext();
    settle();
    ASSERT_FALSE(preparer.requests.isEmpty());
    EXPECT_EQ(preparer.requests.last().recipientKey, std::nullopt);
}

TEST_F(ReplyChoiceLearningTest, PicksOfOneKindAreLearnedOncePerPairAndThenDecideWhatIsShown)
{
    QList<QUuid> events;
    // The loop counter is also the expected total. On the second pass the preference must be 0
    // natural and 2 alternative, with the two events gathered so far in order.
    for (qint64 pick = 1; pick <= 3; ++pick) {
        SCOPED_TRACE(pick);
        EXPECT_EQ(draft(learnableRequest), (QList<DraftSuggestion>{naturalReply, alternativeReply}));
        EXPECT_TRUE(model->needsReplyChoice());
        ASSERT_TRUE(model->replyChoiceKey());
        ASSERT_TRUE(model->replyChoiceEvent());
        EXPECT_FALSE(events.contains(*model->replyChoiceEvent())) << "each presented pair has an event of its own";
        events.append(*model->replyChoiceEvent());

        // Cleared on each pass, so the notice checked below comes from this pick and not from the
        // one before.
        sealed->access().setReplyChoiceNotice(std::nullopt);
        // Inserted, then copied: one pick.
        model->recordReplyChoice(alternativeReply.label);
        model->recordReplyChoice(alternativeReply.label);
        sealed->settle();
        EXPECT_EQ(mailLearning->replyChoiceNotice(), choiceLearnedNotice);
        // Comparing with the current time works because the clock stands still between the pick
        // and this check.
        EXPECT_EQ(mailLearning->replyChoicePreference(model->replyChoiceKey()),
                  ReplyChoicePreference(0, pick, clock.now(), events));
        EXPECT_EQ(mailLearning->preferencesSource().learnedReplyChoiceCount(), pick);
    }
    const QString key = *model->replyChoiceKey();
    // The sealed file holds one situation, under the kept key.
    const std::optional<std::map<QString, ReplyChoicePreference>> sealedTable =
        sealed->readFile().replyChoicePreferences;
    ASSERT_TRUE(sealedTable);
    // The keys are collected and compared as a list, so a second situation stored by mistake fails
    // the test, as would a wrong key.
    QStringList sealedKeys;
    for (const auto& [situation, learned] : *sealedTable) {
        sealedKeys.append(situation);
        EXPECT_EQ(learned.natural, 0);
        EXPECT_EQ(learned.alternative, 3);
        EXPECT_EQ(learned.events, events);
    }
    EXPECT_EQ(sealedKeys, QStringList{key});

    // The next request of that kind: the learned variant alone, no choice,
    // so nothing more to learn from it.
    EXPECT_EQ(draft(learnableRequest), QList<DraftSuggestion>{alternativeReply});
    EXPECT_FALSE(model->needsReplyChoice());
    // The key remains, because it names the kind of request. The event is gone, because it names a
    // pair to choose from, and without it the pick below leaves the total at three.
    EXPECT_EQ(model->replyChoiceKey(), key);
    EXPECT_EQ(model->replyChoiceEvent(), std::nullopt);
    model->recordReplyChoice(alternativeReply.label);
    sealed->settle();
    EXPECT_EQ(mailLearning->learnedReplyChoiceCount(), 3);
}

TEST_F(ReplyChoiceLearningTest, NothingIsLearnedWithoutAPairUnderAKey)
{
    struct Case {
        const char* name;
        QString message;
        // Brings the store into the state of the case before the draft is made, since the key is
        // worked out during the run.
        std::function<void(MailLearningStore&, MailLearningStoreTestAccess&)> arrange;
        QList<DraftSuggestion> shown;
        // Whether a key is expected. The routine case has one and still learns nothing, because a
        // single suggestion is no pair.
        bool keyed;
    };
    const Case cases[] = {
        {"a routine request shows one suggestion", routineRequest, [](auto&, auto&) {}, {naturalReply}, true},
        {"the profile is locked", learnableRequest, [](auto&, auto& access) { access.setCanSave(false); },
         {naturalReply, alternativeReply}, false},
        {"reply-choice learning is off", learnableRequest,
         [](auto& learning, auto&) { learning.setLearnReplyChoices(false); }, {naturalReply, alternativeReply}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailLearningStoreTestAccess access = sealed->access();
        c.arrange(*mailLearning, access);
        EXPECT_EQ(draft(c.message), c.shown);
        EXPECT_EQ(model->replyChoiceKey().has_value(), c.keyed);
        EXPECT_EQ(model->replyChoiceEvent(), std::nullopt);
        // Tries each suggestion shown, so that neither label can slip through as a pick.
        for (const DraftSuggestion& taken : c.shown)
            model->recordReplyChoice(taken.label);
        sealed->settle();
        EXPECT_EQ(mailLearning->learnedReplyChoiceCount(), 0);
        // The store was not even asked: a locked one would have said so.
        EXPECT_EQ(mailLearning->replyChoiceNotice(), std::nullopt);
        // Undoes both switches whatever the case changed, because the store and the model serve
        // the next case as well.
        access.setCanSave(true);
        mailLearning->setLearnReplyChoices(true);
    }
}

// Copied while the profile is locked, the store refuses the pick; unlocked,
// the same suggestion inserted counts it. A change of mind refused while
// locked leaves the counted pick, and counts once the profile is open again.
TEST_F(ReplyChoiceLearningTest, AUseRefusedWhileTheProfileIsLockedCountsWhenTheSameSuggestionIsTakenAgain)
{
    EXPECT_EQ(draft(learnableRequest), (QList<DraftSuggestion>{naturalReply, alternativeReply}));
    // Copied now, to be compared after the unlock: a different key would file the second attempt
    // under another situation.
    const std::optional<QString> key = model->replyChoiceKey();
    ASSERT_TRUE(key);
    ASSERT_TRUE(model->replyChoiceEvent());
    const QUuid event = *model->replyChoiceEvent();
    // Locking only flips the switch for saving, while unlocking goes through the store's own route
    // and waits until loading is over. A pick made earlier would meet a store that is not yet
    // open.
    const auto lock = [this] { sealed->access().setCanSave(false); };
    const auto unlock = [this] {
        mailLearning->unlockProfile();
        ASSERT_TRUE(waitUntil([this] { return !mailLearning->isLoading(); }));
        ASSERT_TRUE(mailLearning->canSave());
    };

    lock();
    model->recordReplyChoice(alternativeReply.label);
    sealed->settle();
    EXPECT_EQ(mailLearning->replyChoiceNotice(), MailLearningStore::choiceLocked);
    // The refusal is reported and nothing is counted. The model must not treat the suggestion as
    // already taken either, or the same pick after the unlock would be dropped as a repeat.
    EXPECT_EQ(mailLearning->learnedReplyChoiceCount(), 0);

    unlock();
    ASSERT_EQ(model->replyChoiceKey(), key) << "the same key material after the unlock";
    model->recordReplyChoice(alternativeReply.label);
    sealed->settle();
    EXPECT_EQ(mailLearning->replyChoiceNotice(), choiceLearnedNotice);
    EXPECT_EQ(mailLearning->replyChoicePreference(key), ReplyChoicePreference(0, 1, clock.now(), {event}));

    lock();
    // Here a counted pick already exists, so this would be a revision and not a first pick.
    // Refused, it has to leave 0 natural and 1 alternative as they were.
    model->recordReplyChoice(naturalReply.label);
    sealed->settle();
    unlock();
    EXPECT_EQ(mailLearning->replyChoicePreference(key), ReplyChoicePreference(0, 1, clock.now(), {event}))
        << "the refused change of mind moved nothing";
    model->recordReplyChoice(naturalReply.label);
    sealed->settle();
    // The count moves from (0, 1) to (1, 0) under the same event, so the pair still stands for one
    // pick in total.
    EXPECT_EQ(mailLearning->replyChoicePreference(key), ReplyChoicePreference(1, 0, clock.now(), {event}));
    const std::optional<std::map<QString, ReplyChoicePreference>> sealedTable =
        sealed->readFile().replyChoicePreferences;
    ASSERT_TRUE(sealedTable);
    EXPECT_EQ(sealedTable->size(), 1u);
    // Read back from the sealed file, to show that the change of mind was saved there and not just
    // held in memory.
    EXPECT_EQ(sealedTable->at(*key), ReplyChoicePreference(1, 0, clock.now(), {event}));
}
