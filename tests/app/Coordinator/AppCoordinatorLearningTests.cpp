// The learning store in the running program: made with the coordinator, its
// background beat and activation check, its callbacks to the composers and
// the reply session, and its end at stop.

#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"

#include "tests/app/support/CoordinatorFixture.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/FakeKeyProvider.h"

#include <QFile>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AppCoordinatorLearningTest : public test::CoordinatorFixture {
protected:
    void SetUp() override { keys = &fakeKeys; }

    MailLearningStore& learning()
    {
        EXPECT_NE(coordinator->learningStore(), nullptr);
        return *coordinator->learningStore();
    }
    // Made, started and its profile opened; Mail runs behind other windows.
    MailLearningStore& startOpen()
    {
        make();
        start();
        EXPECT_TRUE(test::waitUntil([this] { return learning().profileStartupFinished(); }));
        test::processEvents();
        if (coordinator->settingsWindow())
            coordinator->settingsWindow()->hide();
        world.mail->launch(false);
        world.workspace->activate(world.workspace->currentApplication().processIdentifier);
        test::processEvents();
        return learning();
    }
    // Settings that make a background pass wanted.
    void wantBackgroundLearning()
    {
        defaults.setBool(MailLearningStore::analysisConsentKey, true);
        defaults.setBool(MailLearningStore::incrementalKey, true);
    }

    test::TempFolder data;
    test::FakeKeyProvider fakeKeys;

private:
    // The learning file lives in this test's own data folder.
    const test::ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", data.path().toUtf8()};
};

} // namespace

TEST_F(AppCoordinatorLearningTest, TheStoreComesWithTheKeyAndReadsThePeriodOfTheMoment)
{
    keys = nullptr;
    make();
    EXPECT_EQ(coordinator->learningStore(), nullptr);
    EXPECT_EQ(static_cast<WelcomeCoordinator&>(*coordinator).learning(), nullptr);

    keys = &fakeKeys;
    make();
    ASSERT_NE(coordinator->learningStore(), nullptr);
    EXPECT_EQ(static_cast<WelcomeCoordinator&>(*coordinator).learning(), coordinator->learningStore());
    EXPECT_TRUE(learning().isLoading());
    ASSERT_TRUE(test::waitUntil([this] { return learning().profileStartupFinished(); }));

    const QString accountID = u"ACC-9"_s;
    world.mail->launch(false);
    world.mail->setAutomationAllowed(true);
    world.mail->addAccount({accountID, u"Club"_s, {u"Ann"_s, u"ann@club.example"_s}});
    world.mail->addMailbox({u"Sent"_s, accountID});
    ReplyPreferences value = coordinator->preferences().value();
    value.historyWindow = HistoryWindow::threeYears;
    coordinator->preferences().setValue(value);
    learning().refreshFolders();
    ASSERT_TRUE(test::waitUntil([this] { return !learning().isConnecting(); }));
    ASSERT_EQ(learning().saved().plans.size(), 1u);
    EXPECT_EQ(learning().saved().plans.front().window, HistoryWindow::threeYears);
    EXPECT_TRUE(QFile::exists(data.path() + u"/Corvane/Learning/accounts.json"_s));
}

TEST_F(AppCoordinatorLearningTest, WhenBackgroundLearningMayRun)
{
    MailLearningStore& store = startOpen();
    ASSERT_TRUE(coordinator->canIncrementallyLearn());

    coordinator->setPaused(true);
    EXPECT_FALSE(coordinator->canIncrementallyLearn()) << "paused";
    coordinator->setPaused(false);

    world.mail->activate();
    test::processEvents();
    EXPECT_FALSE(coordinator->canIncrementallyLearn()) << "Mail in front";
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    test::processEvents();

    coordinator->openNewEmail();
    EXPECT_FALSE(coordinator->canIncrementallyLearn()) << "a composer on screen";
    coordinator->composer()->window()->hide();
    EXPECT_TRUE(coordinator->canIncrementallyLearn()) << "a hidden composer";

    world.mail->quit();
    test::processEvents();
    EXPECT_FALSE(coordinator->canIncrementallyLearn()) << "Mail not running";
    Q_UNUSED(store);
}

TEST_F(AppCoordinatorLearningTest, NotWhileTheReplyPanelIsOnScreen)
{
    world.openReply();
    recordVerifiedMailBuild();
    startOpen();
    world.mail->activate();
    test::processEvents();
    coordinator->quickReply().openQuickReply(true, std::nullopt);
    ASSERT_NE(coordinator->quickReply().mailReply(), nullptr);
    MailReplyWindow* panel = coordinator->quickReply().mailReply()->window();
    // Mail goes behind while the panel stays up.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    panel->show();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(coordinator->canIncrementallyLearn());
    panel->hide();
    EXPECT_TRUE(coordinator->canIncrementallyLearn());
}

TEST_F(AppCoordinatorLearningTest, AnActivationChecksWhetherAPassIsDue)
{
    wantBackgroundLearning();
    MailLearningStore& store = startOpen();
    ASSERT_FALSE(defaults.doubleValue(MailLearningStore::lastIncrementalKey));
    services->activation->announceActivation();
    ASSERT_TRUE(test::waitUntil([this] { return defaults.doubleValue(MailLearningStore::lastIncrementalKey).has_value(); }));
    EXPECT_EQ(store.lastIncremental(), world.clock.now());
}

TEST_F(AppCoordinatorLearningTest, StopEndsTheStoresTasks)
{
    MailLearningStore& store = startOpen();
    MailLearningStoreTestAccess access(store);
    EXPECT_TRUE(access.timerRunning());
    store.unlockProfile();
    ASSERT_TRUE(store.isLoading());
    coordinator->stop();
    EXPECT_TRUE(access.activityToken().isCancelled());
    EXPECT_TRUE(test::waitUntil([&access] { return !access.timerRunning(); }));
    started = false;
}

TEST_F(AppCoordinatorLearningTest, TheStoresCallbacksReachTheComposers)
{
    const auto recognizer = std::make_shared<test::FakeTextRecognizer>();
    services->textRecognizer = recognizer;
    MailLearningStore& store = startOpen();
    coordinator->openNewEmail();
    DraftComposerController& composer = *coordinator->composer();
    EXPECT_EQ(composer.model().learning(), &store);
    ASSERT_TRUE(test::waitUntil([&] {
        world.clock.advance(100ms);
        return !composer.model().isPreparingContext();
    }));

    // A change to how replies are personalised: the context is prepared again.
    store.finishToneSampling();
    EXPECT_TRUE(composer.model().isPreparingContext());

    // A change to stored personal data stops the composer's work.
    ASSERT_TRUE(composer.model().importDocuments({recognizer->heldPictureAt(folder.file(u"notes.png"_s))}));
    ASSERT_TRUE(test::waitUntil([&recognizer] { return recognizer->holding(); }));
    ASSERT_TRUE(composer.model().isImporting());
    store.setLearnReplyChoices(true);
    EXPECT_FALSE(composer.model().isImporting());
}

TEST_F(AppCoordinatorLearningTest, TheSettingsAndTheWelcomeReadTheStore)
{
    MailLearningStore& store = startOpen();
    const SettingsPageSources sources = coordinator->pageSources();
    EXPECT_EQ(sources.learning, &store.preferencesSource());
    EXPECT_EQ(static_cast<WelcomeCoordinator&>(*coordinator).learning(), &store);
}

TEST_F(AppCoordinatorLearningTest, TheDraftsAccountComesFromTheLearnedPlans)
{
    MailLearningStore& store = startOpen();
    const auto plan = [](const QString& id, std::vector<QString> addresses) {
        AccountLearningPlan made{id, id, MailFolder{id, id, std::move(addresses), {u"Sent"_s}}, HistoryWindow::year,
                                 true};
        return made;
    };
    MailLearningStoreTestAccess(store).setSaved(AccountLearningState(
        {plan(u"WORK"_s, {u"ann@work.example"_s}), plan(u"HOME"_s, {u"ann@home.example"_s, u"a@home.example"_s}),
         AccountLearningPlan{u"BARE"_s, u"Bare"_s, std::nullopt, HistoryWindow::year, true}},
        {}));
    const auto account = [this](const QString& from) {
        ComposeSnapshot snapshot;
        snapshot.account = from;
        return coordinator->quickReply().composeAccountIdentifier(snapshot);
    };
    EXPECT_EQ(account(u"Ann <ANN@work.example>"_s), u"WORK"_s);
    EXPECT_EQ(account(u"a@home.example"_s), u"HOME"_s);
    EXPECT_EQ(account(u"Ann <ann@elsewhere.example>"_s), QString());
}
