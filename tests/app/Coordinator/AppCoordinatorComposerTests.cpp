/*
 * Tests how the app coordinator owns its composer windows. It keeps one shared composer, made on
 * first use and reused after closing, and a list of document composers, one for each drop it
 * takes, which are released after their windows close. Tests open them by the menu command, by
 * openNewEmail, by a direct drop or through the hook a reply panel calls. They then check what
 * pausing, stopping, new preferences or a new model choice does to work under way. That work is a
 * reading of a small file or of a picture the fake recognizer can hold, so a test can interrupt it
 * at a known point.
 */
#include "tests/app/support/CoordinatorFixture.h"

#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Composer/NewEmailComposerView.h"
#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/Shell/MenuBarController.h"

#include "tests/support/CaptureRecognitionFakes.h"

#include <QFile>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

class AppCoordinatorComposerTest : public test::CoordinatorFixture {
protected:
    void SetUp() override
    {
        // Handed over before make(), so the coordinator is built with the same fake recognizer
        // that the tests hold and count calls on.
        services->textRecognizer = recognizer;
        make();
        start();
    }

    QUrl writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.file(name);
        QFile out(path);
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this
        // function has to return a QUrl. The file is closed, and so flushed, when out leaves scope
        // at the return.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    // A picture whose recognition does not finish by itself, which keeps a reading under way while
    // a test closes or pauses the composer.
    QUrl heldPicture(const QString& name) { return recognizer->heldPictureAt(folder.file(name)); }
    // Waits until the recognizer really has the picture. Without this, a cancel could arrive
    // before recognition began and the test would cover a different case.
    bool readingHeld() const
    {
        return test::waitUntil([this] { return recognizer->holding(); });
    }

    // Lets a started reading finish.
    void finishReading(DraftComposerController& composer)
    {
        // Each poll moves the clock by 10 ms, as real waiting alone does not advance test time.
        // Both flags must fall, since a plain import and a dropped batch are tracked separately.
        EXPECT_TRUE(test::waitUntil([&] {
            world.clock.advance(10ms);
            return !composer.model().isImporting() && !composer.composition().isPreparingDrop();
        }));
    }

    // The panel's choices: its answer, tone, length and styles.
    static MailReplySession::Edits panelChoices()
    {
        MailReplySession::Edits edits;
        edits.answer = u"Tell Bob the offer stands"_s;
        edits.tone = ReplyTone::formal;
        edits.length = ReplyLength::brief;
        edits.automaticStyle = true;
        edits.applyStyle = false;
        return edits;
    }

    // A reply panel over the coordinator's account store whose view hands
    // its drops to the coordinator, shown.
    void openPanel()
    {
        // Built over the coordinator's own account store and preferences and the world's Mail and
        // clock, so panel and coordinator act on the same state.
        auto session = std::make_unique<MailReplySession>(
            coordinator->ai(), nullptr, nullptr, coordinator->preferences().value(),
            MailReplySession::Services{
                .scripting = world.mail,
                .clock = world.clock,
                .tokenizer = *services->sentenceTokenizer,
                .workers = {.preparer = DraftComposerModel::defaultPreparerFactory(*services->languageRecognizer),
                            .importer = {},
                            .chooseFiles = {},
                            .timeSavings = nullptr,
                            .recognizer = nullptr},
                .pasteboard = world.pasteboard,
                .recentActivity = nullptr,
                .delivery = nullptr,
                .preparedReplies = nullptr,
            });
        MailReplyPanel::Services panelServices{
            .ai = coordinator->ai(),
            .documents = nullptr,
            .learning = nullptr,
            .chooser = {},
            .accessibility = *world.mail,
            .workspace = *world.workspace,
            .clock = world.clock,
            .dock = nullptr,
            .appearance = {},
            .screens = {},
        };
        // The hook has to exist before the panel, whose callbacks take it. It therefore gets a
        // lookup that runs at drop time; the pointer itself would still be null here. The member
        // keeps a copy so that tests can drop files without going through the view.
        dropped = coordinator->filesDroppedHook([this] { return panel.get(); });
        panel = std::make_unique<MailReplyPanel>(std::move(session), std::move(panelServices),
                                                 MailReplyPanel::ViewCallbacks{.configure = {},
                                                                               .requestAccessibility = {},
                                                                               .retryOpenCompose = {},
                                                                               .filesDropped = dropped});
        panel->window()->show();
    }

    void TearDown() override
    {
        // The panel was built over the coordinator's account store, so it goes before the base
        // fixture takes down the rest.
        panel.reset();
        test::CoordinatorFixture::TearDown();
    }

    std::shared_ptr<test::FakeTextRecognizer> recognizer = std::make_shared<test::FakeTextRecognizer>();
    MailReplySession::Edits choices = panelChoices();
    std::function<bool(const QList<QUrl>&, const MailReplySession::Edits&)> dropped;
    std::unique_ptr<MailReplyPanel> panel;
};

} // namespace

TEST_F(AppCoordinatorComposerTest, WriteANewEmailOpensTheOneSharedWindow)
{
    ASSERT_TRUE(coordinator->menuCommands().openNewEmail);
    coordinator->menuCommands().openNewEmail();
    DraftComposerController* composer = coordinator->composer();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->window()->isVisible());
    EXPECT_EQ(composer->window()->windowTitle(), u"Scrivla · Write a new email"_s);
    // Closing the shared window only hides it, so no handler is needed to release anything, unlike
    // with a document composer.
    EXPECT_FALSE(composer->onClose());

    composer->window()->close();
    // The second opening skips the menu and must still reach the same composer, not make another.
    coordinator->openNewEmail();
    EXPECT_EQ(coordinator->composer(), composer);
    EXPECT_TRUE(composer->window()->isVisible());
    EXPECT_EQ(coordinator->openComposers(), std::vector<DraftComposerController*>{composer});
}

TEST_F(AppCoordinatorComposerTest, WhilePausedOnlyThePopoverShows)
{
    coordinator->setPaused(true);
    coordinator->openNewEmail();
    // The pause came before the first opening, so no composer has been built yet and the request
    // must not build one.
    EXPECT_FALSE(coordinator->composer());
    EXPECT_TRUE(coordinator->menu()->popoverShown());
    // The file is an ordinary local one, so the pause alone accounts for the refusal.
    EXPECT_FALSE(coordinator->openComposerForDroppedFiles({writeFile(u"a.txt"_s, "A")}, choices));
    EXPECT_TRUE(coordinator->documentComposers().empty());
}

TEST_F(AppCoordinatorComposerTest, TheSharedComposerKeepsItsContentsButNotItsWork)
{
    coordinator->openNewEmail();
    DraftComposerController& composer = *coordinator->composer();
    ASSERT_TRUE(composer.composition().acceptDroppedFiles({writeFile(u"a.txt"_s, "Alpha")}));
    finishReading(composer);
    ASSERT_EQ(composer.model().temporaryDocuments().size(), 1);
    composer.composition().setProblem(u"Ask about the invoice"_s);

    // A reading that runs when a quick reply takes over is cancelled.
    ASSERT_TRUE(composer.model().importDocuments({heldPicture(u"b.png"_s)}));
    ASSERT_TRUE(readingHeld());
    coordinator->closeSharedComposer();
    EXPECT_FALSE(composer.window()->isVisible());
    EXPECT_FALSE(composer.model().isImporting());
    // Delivers whatever the cancelled reading still had queued, so that it would show in the count
    // below.
    test::processEvents();

    coordinator->openNewEmail();
    EXPECT_EQ(coordinator->composer(), &composer);
    EXPECT_EQ(composer.composition().problem(), u"Ask about the invoice"_s);
    // The one document is a.txt; had the cancelled b.png come through, there would be two.
    EXPECT_EQ(composer.model().temporaryDocuments().size(), 1);
}

// A picture read on a composer leaves the recognition engines for an idle
// minute only, though no capture ever ran, and they go off the main thread.
TEST_F(AppCoordinatorComposerTest, TheEnginesAComposersImportStartedGoBackAfterAnIdleMinute)
{
    recognizer->observations = {{u"Invoice 88 is due on Friday"_s, 0.95f, {0.1, 0.8, 0.8, 0.05}}};
    coordinator->openNewEmail();
    DraftComposerController& composer = *coordinator->composer();
    ASSERT_TRUE(composer.model().importDocuments({recognizer->pictureAt(folder.file(u"scan.png"_s))}));
    // Waits without moving the clock, unlike finishReading, so this step uses up none of the idle
    // minute checked below.
    ASSERT_TRUE(test::waitUntil([&] { return !composer.model().isImporting(); }));
    ASSERT_EQ(composer.model().temporaryDocuments().size(), 1);
    // Shows that the import really used the recognizer, so there is something to release.
    EXPECT_EQ(recognizer->calls(), 1);
    test::expectReleaseAfterAnIdleMinute(world.clock, *recognizer, 1);
}

TEST_F(AppCoordinatorComposerTest, DropsThatOpenNothing)
{
    const QUrl file = writeFile(u"a.txt"_s, "A");
    EXPECT_FALSE(coordinator->openComposerForDroppedFiles({}, choices));
    // One web address turns down the whole drop: the local file beside it is not opened on its
    // own.
    EXPECT_FALSE(coordinator->openComposerForDroppedFiles({file, QUrl(u"https://example.org/a.txt"_s)}, choices));
    EXPECT_TRUE(coordinator->documentComposers().empty());
    EXPECT_FALSE(coordinator->composer());
}

TEST_F(AppCoordinatorComposerTest, ADropOpensAComposerWithThePanelsChoices)
{
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"letter.txt"_s, "Dear Ada")}, choices));
    ASSERT_EQ(coordinator->documentComposers().size(), 1u);
    DraftComposerController& composer = *coordinator->documentComposers().front();
    EXPECT_FALSE(coordinator->composer()) << "a document composer is never the shared one";
    EXPECT_TRUE(composer.window()->isVisible());
    EXPECT_EQ(composer.model().tone(), ReplyTone::formal);
    EXPECT_EQ(composer.model().length(), ReplyLength::brief);
    EXPECT_TRUE(composer.model().automaticStyle());
    EXPECT_FALSE(composer.model().applyStyle());
    // A direct drop has no panel session behind it from which to take a learned style.
    EXPECT_EQ(composer.model().styleAccountID(), QString());
    EXPECT_EQ(composer.composition().problem(), u"Tell Bob the offer stands"_s);
    // Checked before the clock moves, while the drop is accepted but its reading has not finished.
    EXPECT_TRUE(composer.composition().isPreparingDrop());
    finishReading(composer);
    EXPECT_EQ(composer.model().temporaryDocuments().size(), 1);

    // Files the composition refuses still show their composer.
    const QUrl file = writeFile(u"b.txt"_s, "B");
    // The return value tells that a composer opened, not that its files were taken. All five are
    // refused together: nothing is being prepared, and the model carries an error for the window
    // to show.
    EXPECT_TRUE(coordinator->openComposerForDroppedFiles({file, file, file, file, file}, choices));
    ASSERT_EQ(coordinator->documentComposers().size(), 2u);
    DraftComposerController& refused = *coordinator->documentComposers().back();
    EXPECT_TRUE(refused.window()->isVisible());
    EXPECT_FALSE(refused.composition().isPreparingDrop());
    EXPECT_TRUE(refused.model().error());
}

TEST_F(AppCoordinatorComposerTest, ADropOnThePanelTakesItsLearnedStyleAndClosesIt)
{
    openPanel();
    // The learned style is set on the panel's session and not in the choices, so the hook has to
    // fetch it from the panel it looks up.
    panel->session().composer().setStyleAccountID(u"ann@example.com"_s);
    ASSERT_TRUE(dropped({writeFile(u"letter.txt"_s, "Dear Ada")}, choices));
    ASSERT_EQ(coordinator->documentComposers().size(), 1u);
    DraftComposerController& composer = *coordinator->documentComposers().front();
    EXPECT_EQ(composer.model().styleAccountID(), u"ann@example.com"_s);
    EXPECT_EQ(composer.composition().problem(), u"Tell Bob the offer stands"_s);
    EXPECT_TRUE(composer.window()->isVisible());
    // The files were taken, so the panel gives way to the composer; the next test covers the
    // refused counterpart.
    EXPECT_FALSE(panel->window()->isVisible());
    finishReading(composer);
}

TEST_F(AppCoordinatorComposerTest, ThePanelStaysWhenItsFilesAreRefused)
{
    openPanel();
    const QUrl file = writeFile(u"b.txt"_s, "B");
    // The hook returns true here as well, so that result alone does not decide whether the panel
    // closes. It closes only when the composition accepts the files.
    EXPECT_TRUE(dropped({file, file, file, file, file}, choices));
    ASSERT_EQ(coordinator->documentComposers().size(), 1u);
    EXPECT_TRUE(coordinator->documentComposers().front()->window()->isVisible());
    EXPECT_TRUE(panel->window()->isVisible());

    // A web address among the files opens nothing and leaves the panel.
    EXPECT_FALSE(dropped({file, QUrl(u"https://example.org/a.txt"_s)}, choices));
    // Still the composer from the first drop; the mixed one added none.
    EXPECT_EQ(coordinator->documentComposers().size(), 1u);
    EXPECT_TRUE(panel->window()->isVisible());
}

TEST_F(AppCoordinatorComposerTest, ADropAfterTheCoordinatorWentOpensNothing)
{
    const auto hook = coordinator->filesDroppedHook(nullptr);
    const QUrl file = writeFile(u"a.txt"_s, "A");
    // The hook outlives the coordinator here. Calling it afterwards must notice that and return
    // false instead of reaching into a destroyed object.
    destroy();
    EXPECT_FALSE(hook({file}, choices));
}

TEST_F(AppCoordinatorComposerTest, ClosingADocumentComposerReleasesOnlyIt)
{
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"a.txt"_s, "A")}, choices));
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"b.txt"_s, "B")}, choices));
    // A copy of the list, so both[1] can still be named after the coordinator has dropped the
    // first entry.
    const std::vector<DraftComposerController*> both = coordinator->documentComposers();
    // A QPointer turns null when its object is deleted, which makes the moment of release visible.
    QPointer<DraftComposerController> first(both[0]);
    first->window()->close();
    // Release takes two steps: the list forgets the composer during the close, and the object goes
    // once events are processed. Deleting it at once would destroy the controller while its own
    // window's close is still running.
    EXPECT_EQ(coordinator->documentComposers(), std::vector<DraftComposerController*>{both[1]});
    EXPECT_TRUE(first) << "released after its close has run";
    test::processEvents();
    EXPECT_FALSE(first);

    coordinator->openNewEmail();
    // The shared composer is listed first although it was opened last.
    EXPECT_EQ(coordinator->openComposers(),
              (std::vector<DraftComposerController*>{coordinator->composer(), both[1]}));
}

TEST_F(AppCoordinatorComposerTest, StopClosesEveryComposer)
{
    coordinator->openNewEmail();
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"a.txt"_s, "A")}, choices));
    // QPointers, because stopping releases the document composer and a raw pointer to its window
    // would dangle. The shared window must still exist right after stop(), as the check there
    // dereferences it.
    QPointer<QWidget> shared(coordinator->composer()->window());
    QPointer<QWidget> dropped(coordinator->documentComposers().front()->window());
    coordinator->stop();
    EXPECT_FALSE(shared->isVisible());
    EXPECT_TRUE(coordinator->documentComposers().empty());
    // The list is empty at once, but the window itself is deleted only when events run.
    test::processEvents();
    EXPECT_FALSE(dropped);
}

TEST_F(AppCoordinatorComposerTest, PausingStopsEveryComposersWork)
{
    coordinator->openNewEmail();
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"a.txt"_s, "A")}, choices));
    DraftComposerController& shared = *coordinator->composer();
    // The shared composer now has an import under way and the document composer a drop, so the
    // pause meets both kinds of work.
    ASSERT_TRUE(shared.model().importDocuments({heldPicture(u"b.png"_s)}));
    ASSERT_TRUE(readingHeld());
    coordinator->setPaused(true);
    for (DraftComposerController* composer : coordinator->openComposers()) {
        EXPECT_FALSE(composer->model().isImporting());
        EXPECT_FALSE(composer->composition().isPreparingDrop());
    }
    test::processEvents();
    // The document composer's a.txt is not counted here; this is the shared one, whose only
    // reading was cancelled.
    EXPECT_TRUE(shared.model().temporaryDocuments().isEmpty());
    coordinator->setPaused(false);
    EXPECT_FALSE(shared.model().isImporting()) << "resuming restarts nothing";
}

TEST_F(AppCoordinatorComposerTest, DraftingPreferencesReachEveryComposer)
{
    coordinator->openNewEmail();
    ASSERT_TRUE(coordinator->openComposerForDroppedFiles({writeFile(u"a.txt"_s, "A")}, choices));
    DraftComposerController& shared = *coordinator->composer();
    // Gives the preference change a running import to stop.
    ASSERT_TRUE(shared.model().importDocuments({writeFile(u"b.txt"_s, "B")}));

    // Starts from the current value, so that only tone and length differ.
    ReplyPreferences preferences = coordinator->preferences().value();
    preferences.tone = ReplyTone::direct;
    preferences.length = ReplyLength::detailed;
    coordinator->preferences().setValue(preferences);
    // The document composer began with formal and brief from the panel's choices. The new
    // preferences replace those too, so both composers end at direct and detailed.
    for (DraftComposerController* composer : coordinator->openComposers()) {
        EXPECT_FALSE(composer->model().isImporting());
        EXPECT_EQ(composer->model().tone(), ReplyTone::direct);
        EXPECT_EQ(composer->model().length(), ReplyLength::detailed);
    }
}

TEST_F(AppCoordinatorComposerTest, ANewModelChoiceStopsTheComposersWork)
{
    coordinator->openNewEmail();
    DraftComposerController& shared = *coordinator->composer();
    ASSERT_TRUE(shared.model().importDocuments({writeFile(u"b.txt"_s, "B")}));
    // Emits the signal alone, with no setting changed, so the signal by itself must stop the
    // import. No events are processed before the check, so the stop has to happen during the emit.
    Q_EMIT coordinator->ai().configurationChanged();
    EXPECT_FALSE(shared.model().isImporting());
}

TEST_F(AppCoordinatorComposerTest, SignInOpensTheAccountSettings)
{
    coordinator->openNewEmail();
    auto* view = qobject_cast<NewEmailComposerView*>(coordinator->composer()->content());
    ASSERT_TRUE(view);
    // Called on the view itself; the settings section then shows that the coordinator connected
    // this action to the account page.
    view->configure();
    EXPECT_EQ(coordinator->settingsSection(), u"Account"_s);
}
