// The document library and the screen capture in the composed program: the
// coordinator's reactions to library changes, the storage period's clean-up,
// the capture store's callbacks and hot key, and the quick reply that waits
// for a capture.

#include "tests/app/support/CoordinatorFixture.h"

#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shell/MenuPopover.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Library/DocumentLibraryRepository.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"

#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/app/PreDraft/InboxPreDraftStoreTestAccess.h"

#include <QFile>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 day = 86'400;

class AppCoordinatorLibraryTest : public test::CoordinatorFixture {
protected:
    AppCoordinatorLibraryTest()
    {
        // The library opens and saves under this key.
        keys = &key;
        auto screens = std::static_pointer_cast<platform::InMemoryScreenCapture>(services->screenCapture);
        screens->screenList = {{7, u"Built-in Display"_s, QRectF(0, 0, 1512, 982), 2}};
        screens->mainId = 7;
        screens->image = QImage(64, 48, QImage::Format_RGB32);
        recognizer->observations = {{u"Order 4711 shipped to Ada Lovelace"_s, 0.95f, {0.1, 0.8, 0.8, 0.05}}};
        services->textRecognizer = recognizer;
        notes = world.workspace->launch({0, u"com.example.notes"_s, u"Notes"_s, {}, {}, {}}, false);
    }

    void startLoaded()
    {
        make();
        start();
        settleLibrary();
    }
    void settleLibrary()
    {
        ASSERT_TRUE(test::waitUntil([this] { return !coordinator->documents().isBusy(); }));
    }
    void finishCapture()
    {
        ASSERT_TRUE(test::waitUntil([this] {
            return !coordinator->capture().processing() && !coordinator->capture().captureTaskRunning();
        }));
        test::processEvents();
    }
    std::shared_ptr<platform::InMemoryScreenCapture> screens() const
    {
        return std::static_pointer_cast<platform::InMemoryScreenCapture>(services->screenCapture);
    }
    void press(const KeyboardShortcut& shortcut)
    {
        hotKeys->press(shortcut.keyCode, ShortcutPlatform::carbonModifiers(shortcut.modifiers));
        test::processEvents();
    }
    std::size_t captureRegistrations() const
    {
        return std::size_t(std::ranges::count_if(hotKeys->registrations(), [](const auto& registration) {
            return registration.id.signature == captureHotKeySignature;
        }));
    }
    ReferenceDocument document(const QString& name, const QString& text, qint64 ageDays) const
    {
        return ReferenceDocument(QUuid::createUuid(), name, text, world.clock.now().addSecs(-ageDays * day), false);
    }
    // Seven days, adopted long ago, so that items expire by their own dates.
    void useSevenDays()
    {
        const LibraryRetentionPolicy policy{LibraryStorageDuration::sevenDays, world.clock.now().addSecs(-60 * day)};
        coordinator->retention().save(policy);
        coordinator->retention().setPolicy(policy);
        test::processEvents();
        settleLibrary();
    }
    QUrl writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.file(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    test::FakeKeyProvider key;
    std::shared_ptr<test::FakeTextRecognizer> recognizer = std::make_shared<test::FakeTextRecognizer>();
    platform::RunningApplication notes;
};

// --- The library -------------------------------------------------------------------------------

TEST_F(AppCoordinatorLibraryTest, TheDraftingModelsReadTheProgramsLibrary)
{
    startLoaded();
    coordinator->openNewEmail();
    coordinator->quickReply().presentMailReply();
    DocumentLibrarySource* library = &coordinator->documents();
    EXPECT_EQ(coordinator->composer()->model().documents(), library);
    EXPECT_EQ(coordinator->quickReply().mailReply()->session().composer().documents(), library);
}

TEST_F(AppCoordinatorLibraryTest, ALibraryChangeStopsTheDraftingWorkAndRefreshesItsContext)
{
    startLoaded();
    coordinator->openNewEmail();
    DraftComposerController& shared = *coordinator->composer();
    coordinator->quickReply().presentMailReply();
    DraftComposerModel& panelModel = coordinator->quickReply().mailReply()->session().composer();
    ASSERT_TRUE(test::waitUntil([&] {
        world.clock.advance(100ms);
        return !shared.model().isPreparingContext() && !panelModel.isPreparingContext();
    }));
    ASSERT_TRUE(shared.model().importDocuments({writeFile(u"b.txt"_s, "B")}));

    // What the library runs after a change.
    coordinator->documents().onChange();
    EXPECT_FALSE(shared.model().isImporting());
    EXPECT_TRUE(shared.model().isPreparingContext());
    EXPECT_TRUE(panelModel.isPreparingContext());

    // A saved change runs it.
    ASSERT_TRUE(test::waitUntil([&] {
        world.clock.advance(100ms);
        return !shared.model().isPreparingContext() && !panelModel.isPreparingContext();
    }));
    coordinator->documents().persist({document(u"Notes.txt"_s, u"Order 12 ships Monday."_s, 1)});
    settleLibrary();
    EXPECT_TRUE(shared.model().isPreparingContext());
    EXPECT_TRUE(panelModel.isPreparingContext());
}

TEST_F(AppCoordinatorLibraryTest, ComingBackRemovesExpiredItems)
{
    startLoaded();
    useSevenDays();
    const ReferenceDocument kept = document(u"Kept.txt"_s, u"Invoice 7 is due."_s, 1);
    coordinator->documents().persist({document(u"Old.txt"_s, u"Order 12 ships Monday."_s, 6), kept});
    settleLibrary();

    // The wall clock moves on without the minute's clean-up.
    world.clock.setNow(world.clock.now().addSecs(2 * day));
    ASSERT_EQ(coordinator->documents().storedDocuments().size(), 2);
    services->activation->announceActivation();
    test::processEvents();
    settleLibrary();
    EXPECT_EQ(coordinator->documents().storedDocuments(), QList<ReferenceDocument>{kept});
}

TEST_F(AppCoordinatorLibraryTest, StopEndsTheCleanUp)
{
    startLoaded();
    useSevenDays();
    coordinator->documents().persist({document(u"Old.txt"_s, u"Order 12 ships Monday."_s, 6)});
    settleLibrary();
    coordinator->stop();
    world.clock.setNow(world.clock.now().addSecs(2 * day));
    world.clock.advance(5min);
    useSevenDays();
    EXPECT_EQ(coordinator->documents().storedDocuments().size(), 1);
}

// --- The capture -------------------------------------------------------------------------------

TEST_F(AppCoordinatorLibraryTest, TheCaptureHotKeyPutsTheScreensTextIntoTheLibrary)
{
    startLoaded();
    world.workspace->activate(notes.processIdentifier);
    EXPECT_EQ(captureRegistrations(), 1u);
    press(KeyboardShortcut::standard());
    finishCapture();
    ASSERT_EQ(coordinator->documents().documents().size(), 1);
    const ReferenceDocument saved = coordinator->documents().documents().first();
    EXPECT_EQ(saved.text, u"Order 4711 shipped to Ada Lovelace"_s);
    EXPECT_TRUE(saved.isCapture());
    EXPECT_EQ(coordinator->capture().lastSavedName(), saved.name);
    // The tray's popover shows the same store.
    EXPECT_EQ(coordinator->menu()->popover()->status().captureSaved, true);
}

// The library's importer and the capture share the engines and their idle
// minute: a capture within the minute an import started starts it again.
TEST_F(AppCoordinatorLibraryTest, TheEnginesGoBackAfterAnIdleMinuteWhoeverUsedThem)
{
    startLoaded();
    const QUrl scan = recognizer->pictureAt(folder.file(u"scan.png"_s));
    coordinator->documents().setFileChooser(
        [scan](const QString&, std::function<void(std::optional<QUrl>)> answer) { answer(scan); });
    bool imported = false;
    coordinator->documents().importDocument(QString(), false, [&](const ReferenceDocument&) { imported = true; });
    ASSERT_TRUE(test::waitUntil([&] { return imported; }));
    EXPECT_EQ(recognizer->calls(), 1);
    test::startIdleMinute();
    world.clock.advance(59s);
    test::processEvents();
    EXPECT_EQ(recognizer->releases(), 0);

    world.workspace->activate(notes.processIdentifier);
    press(KeyboardShortcut::standard());
    finishCapture();
    EXPECT_EQ(recognizer->calls(), 2);
    test::expectReleaseAfterAnIdleMinute(world.clock, *recognizer, 1);
}

TEST_F(AppCoordinatorLibraryTest, TheCaptureHotKeyInMailOpensTheQuickReply)
{
    world.openReply();
    startLoaded();
    returnToMail();
    press(KeyboardShortcut::standard());
    EXPECT_NE(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(screens()->grabs().isEmpty());
}

TEST_F(AppCoordinatorLibraryTest, ManagingTheCaptureOpensTheRightSettingsPage)
{
    startLoaded();
    coordinator->capture().manageKnowledge()();
    EXPECT_EQ(coordinator->settingsSection(), u"Library"_s);

    screens()->grabError = platform::ScreenCaptureError(platform::ScreenCaptureError::Kind::declined, u"No."_s);
    coordinator->capture().startCapture();
    finishCapture();
    ASSERT_TRUE(coordinator->capture().needsScreenPermission());
    coordinator->capture().manageKnowledge()();
    EXPECT_EQ(coordinator->settingsSection(), u"Preferences"_s);
}

TEST_F(AppCoordinatorLibraryTest, ReplyRequestsDuringACaptureWaitForItOnce)
{
    // Only the requests open the panel, not a fresh reply window.
    PreferencesStore stored(defaults);
    ReplyPreferences value = stored.value();
    value.autoOpenMailReplies = false;
    stored.setValue(value);
    for (const bool mailInFront : {true, false}) {
        SCOPED_TRACE(mailInFront ? "Mail in front afterwards" : "another application in front afterwards");
        world.openReply();
        startLoaded();
        returnToMail();
        key.hold();
        coordinator->capture().startCapture();
        ASSERT_TRUE(test::waitUntil(
            [this] { return coordinator->capture().progressText() == CaptureContextStore::savingText; }));

        const KeyboardShortcut reply = *coordinator->shortcut();
        press(reply);
        press(reply);
        EXPECT_TRUE(coordinator->quickReply().captureReplyPending());
        EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);

        if (!mailInFront)
            world.workspace->activate(notes.processIdentifier);
        key.release();
        finishCapture();
        EXPECT_FALSE(coordinator->quickReply().captureReplyPending());
        EXPECT_EQ(coordinator->quickReply().mailReply() != nullptr, mailInFront);
        EXPECT_EQ(coordinator->composer(), nullptr);
        destroy();
    }
}

TEST_F(AppCoordinatorLibraryTest, ANewAccountStateEndsTheRunningCapture)
{
    startLoaded();
    key.hold();
    coordinator->capture().startCapture();
    ASSERT_TRUE(coordinator->capture().processing());
    coordinator->ai().cancelPendingWork();
    EXPECT_FALSE(coordinator->capture().processing());
    key.release();
    finishCapture();
    EXPECT_FALSE(coordinator->capture().lastSavedName());
    EXPECT_FALSE(coordinator->capture().error());
}

TEST_F(AppCoordinatorLibraryTest, TheReplyShortcutKeepsOffTheCaptureKeys)
{
    startLoaded();
    const std::optional<KeyboardShortcut> before = coordinator->shortcut();
    KeyboardShortcut capture = KeyboardShortcut::standard();
    capture.key = u"Ř"_s;
    EXPECT_FALSE(coordinator->updateShortcut(capture));
    EXPECT_EQ(coordinator->shortcut(), before);
    EXPECT_EQ(ShortcutPreferences(defaults).load(), before);
    EXPECT_FALSE(coordinator->shortcuts().error());
}

TEST_F(AppCoordinatorLibraryTest, TheCaptureHotKeyIsTriedAgainOnlyWhenTheReplyOneStaysAsItIs)
{
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    const KeyboardShortcut capture = KeyboardShortcut::standard();
    hotKeys->refuse(reply.keyCode, ShortcutPlatform::carbonModifiers(reply.modifiers), -9878);
    hotKeys->refuse(capture.keyCode, ShortcutPlatform::carbonModifiers(capture.modifiers), -9878);
    startLoaded();
    ASSERT_TRUE(replyRegistrations().empty());
    ASSERT_EQ(captureRegistrations(), 0u);
    hotKeys->stopRefusing(reply.keyCode, ShortcutPlatform::carbonModifiers(reply.modifiers));
    hotKeys->stopRefusing(capture.keyCode, ShortcutPlatform::carbonModifiers(capture.modifiers));

    services->activation->announceActivation();
    test::processEvents();
    EXPECT_EQ(replyRegistrations().size(), 1u);
    EXPECT_EQ(captureRegistrations(), 0u);
    services->activation->announceActivation();
    test::processEvents();
    EXPECT_EQ(captureRegistrations(), 1u);
}

TEST_F(AppCoordinatorLibraryTest, StopTakesDownTheCapture)
{
    startLoaded();
    coordinator->capture().startCapture();
    finishCapture();
    ASSERT_TRUE(coordinator->capture().lastSavedName());
    ASSERT_EQ(captureRegistrations(), 1u);
    coordinator->stop();
    EXPECT_EQ(captureRegistrations(), 0u);
    EXPECT_FALSE(coordinator->capture().lastSavedName());
    EXPECT_EQ(hotKeys->installedHandlerCount(), 0);
}

// The quit waits for a pre-draft settings save with the loop turning; the
// ways in are closed before, so the hot keys pressed meanwhile start nothing,
// nor does a press made just before the quit whose reaction comes during it.
TEST_F(AppCoordinatorLibraryTest, HotKeysPressedWhileTheQuitWaitsStartNothing)
{
    // Only the hot key opens the panel, not the reply window itself.
    PreferencesStore stored(defaults);
    ReplyPreferences value = stored.value();
    value.autoOpenMailReplies = false;
    stored.setValue(value);
    world.openReply();
    startLoaded();
    returnToMail();
    InboxPreDraftStore* predrafts = coordinator->predrafts();
    ASSERT_TRUE(predrafts);
    InboxPreDraftStoreTestAccess(*predrafts).setSaved(InboxPreDraftState(QString(64, u'a')));
    key.hold();
    predrafts->setDailyLimit(17);
    const KeyboardShortcut reply = *coordinator->shortcut();
    const auto pressAll = [&] {
        for (const KeyboardShortcut& shortcut : {reply, KeyboardShortcut::standard()})
            hotKeys->press(shortcut.keyCode, ShortcutPlatform::carbonModifiers(shortcut.modifiers));
    };
    pressAll();

    bool waited = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        waited = true;
        pressAll();
        test::processEvents();
        EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
        EXPECT_FALSE(coordinator->quickReply().captureReplyPending());
        EXPECT_TRUE(screens()->grabs().isEmpty());
        world.clock.advance(InboxPreDraftStore::quitSaveLimit);
    });
    coordinator->stop();
    EXPECT_TRUE(waited) << "the quit waited for the save";
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(screens()->grabs().isEmpty());
    key.release();
}

// Whether a store was busy at any of its changes since the last look: a load
// that begins and ends within one call is seen too.
class BusySeen {
public:
    template <typename Store>
    BusySeen(const Store& store, std::function<bool()> busy) : m_busy(std::move(busy))
    {
        QObject::connect(&store, &Store::changed, &m_scope, [this] { m_seen = m_seen || m_busy(); });
    }
    bool take() { return std::exchange(m_seen, false); }

private:
    std::function<bool()> m_busy;
    bool m_seen = false;
    QObject m_scope;
};

// A program that finds no secret store: the learning store, a library whose
// sealed file waits to be opened (an absent file needs no key) and the
// pre-drafts of a signed-in owner each wait for one.
class AppCoordinatorSecretStoreTest : public AppCoordinatorLibraryTest {
protected:
    static inline const QString owner = QString(64, u'a');

    void startWithoutSecretStore()
    {
        // Sealed under the program's key by an earlier run.
        test::FakeKeyProvider earlierRun(key.keyBytes());
        DocumentLibraryRepository written(folder.file(u"Documents"_s), earlierRun,
                                          [] { return std::nullopt; }, world.clock);
        test::runTask(written.save({document(u"Terms.txt"_s, u"Payment within 30 days."_s, 1)}, false));
        script->reply = {R"({"email":"ada@example.com","ownerID":")" + owner.toUtf8() + R"("})", 200};
        saveLogin();
        world.mail->launch(false);
        key.setMode(test::FakeKeyProvider::Mode::noSecretStore);
        make();
        start();
        ASSERT_TRUE(learning() && predrafts());
        ASSERT_TRUE(test::waitUntil([this] { return coordinator->ai().isSignedIn(); }));
        settleLearningAndLibrary();
        // The pre-drafts' next turn reads their state.
        world.clock.advance(InboxPreDraftStore::tickInterval);
        settlePreDrafts();
    }
    void settleLearningAndLibrary()
    {
        ASSERT_TRUE(test::waitUntil([this] {
            return learning()->secretStoreMissing() && !learning()->isBusy()
                && coordinator->documents().secretStoreMissing() && !coordinator->documents().isBusy();
        }));
    }
    void settlePreDrafts()
    {
        ASSERT_TRUE(test::waitUntil([this] { return predrafts()->secretStoreMissing() && !predrafts()->busy(); }));
    }
    MailLearningStore* learning() const { return coordinator->learningStore(); }
    InboxPreDraftStore* predrafts() const { return coordinator->predrafts(); }
};

// A store that found no secret store loads again once one appears, or once
// the key is held; not once the quit has begun: a store appearing, or the key
// coming, while the quit waits for the pre-draft save starts no load and asks
// for no key, nor does either after the quit.
TEST_F(AppCoordinatorSecretStoreTest, ASecretStoreAppearingWhileTheQuitWaitsStartsNothing)
{
    startWithoutSecretStore();
    ASSERT_FALSE(HasFatalFailure());
    MailLearningStore& learning = *this->learning();
    DocumentLibraryStore& library = coordinator->documents();
    InboxPreDraftStore& predrafts = *this->predrafts();
    BusySeen learningLoads(learning, [&] { return learning.isBusy(); });
    BusySeen libraryLoads(library, [&] { return library.isBusy(); });
    BusySeen preDraftsWork(predrafts, [&] { return predrafts.busy(); });

    // The pre-drafts' settings in view, and a change to them cut short: a
    // later turn saves it again, which is refused for want of a secret store.
    InboxPreDraftStoreTestAccess(predrafts).setSaved(InboxPreDraftState(owner));
    key.hold();
    predrafts.setDailyLimit(17);
    predrafts.pause();
    key.release();
    world.clock.advance(InboxPreDraftStore::retryDelay);
    settlePreDrafts();
    ASSERT_TRUE(preDraftsWork.take());
    ASSERT_EQ(predrafts.saved()->dailyLimit, 17);

    // Before the quit a store appearing is tried at once: the learning store
    // and the library load again, the pre-drafts on their next turn, once
    // those are free.
    const int before = key.calls();
    key.appearSecretStore();
    EXPECT_TRUE(learningLoads.take());
    EXPECT_TRUE(libraryLoads.take());
    EXPECT_FALSE(predrafts.secretStoreMissing());
    settleLearningAndLibrary();
    world.clock.advance(InboxPreDraftStore::tickInterval);
    settlePreDrafts();
    EXPECT_TRUE(preDraftsWork.take());
    EXPECT_GE(key.calls(), before + 3) << "each store asked for the key again";

    // The quit saves the change once more; the key does not answer, so it
    // waits for its limit.
    key.hold();
    test::processEvents();
    learningLoads.take();
    libraryLoads.take();

    struct Reaction {
        int keyRequests = 0;
        bool learningLoads = false;
        bool libraryLoads = false;
        bool preDraftsStopWaiting = false;
    };
    const auto comeBack = [&](const std::function<void()>& announceKey) {
        const int asked = key.calls();
        key.appearSecretStore();
        announceKey();
        test::processEvents();
        return Reaction{key.calls() - asked, learningLoads.take(), libraryLoads.take(),
                        !predrafts.secretStoreMissing()};
    };
    const auto expectNone = [](const std::optional<Reaction>& reaction, const char* when) {
        ASSERT_TRUE(reaction) << when;
        EXPECT_EQ(reaction->keyRequests, 0) << when;
        EXPECT_FALSE(reaction->learningLoads) << when;
        EXPECT_FALSE(reaction->libraryLoads) << when;
        EXPECT_FALSE(reaction->preDraftsStopWaiting) << when;
    };

    std::optional<Reaction> duringQuit;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        // The first key held in this run announces itself.
        duringQuit = comeBack([&] { key.announce(); });
        world.clock.advance(InboxPreDraftStore::quitSaveLimit);
    });
    coordinator->stop();
    expectNone(duringQuit, "while the quit waits for the save");

    // An announcement already on its way when the stores stopped.
    expectNone(comeBack([&] { Q_EMIT key.keyAvailable(); }), "after the quit");
    key.release();
}

TEST_F(AppCoordinatorLibraryTest, WhatTheCoordinatorHandedOutDoesNothingOnceItIsGone)
{
    startLoaded();
    useSevenDays();
    coordinator->documents().persist({document(u"Old.txt"_s, u"Order 12 ships Monday."_s, 6)});
    settleLibrary();
    const CaptureContextStore::Callbacks callbacks = coordinator->capture().callbacks();
    const std::function<void()> onChange = coordinator->documents().onChange;
    ASSERT_TRUE(callbacks.replyShortcut());

    coordinator.reset();
    started = false;
    EXPECT_EQ(callbacks.replyShortcut(), std::nullopt);
    callbacks.dismissMenu();
    callbacks.replyInMail();
    callbacks.manageKnowledge();
    onChange();
    world.clock.setNow(world.clock.now().addSecs(2 * day));
    world.clock.advance(2min);
    services->activation->announceActivation();
    test::processEvents();
    EXPECT_EQ(hotKeys->installedHandlerCount(), 0);
}

} // namespace
