#include "Scrivla/Library/CaptureContextStore.h"

#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"

#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/DocumentLibraryStoreTestAccess.h"
#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/FakeKeyProvider.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

using platform::ScreenCaptureError;
using LibraryAccess = DocumentLibraryStoreTestAccess;

const QString orderText = u"Order 4711 shipped to Ada Lovelace on Monday"_s;

class CaptureContextStoreTest : public AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // The only display has id 7 and covers the pointer at (100, 100). Tests that need a
        // missing display move the pointer off it and change mainId.
        screens->screenList = {{7, u"Built-in Display"_s, QRectF(0, 0, 1512, 982), 2}};
        screens->mainId = 7;
        screens->pointer = QPointF(100, 100);
        screens->image = QImage(64, 48, QImage::Format_RGB32);
        recognize(orderText);
        mail = workspace.launch({0, u"com.apple.mail"_s, u"Mail"_s, {}, {}, {}}, false);
        // Nothing is in front until a test activates it.
        notes = workspace.launch({0, u"com.example.notes"_s, u"Notes"_s, {}, {}, {}}, false);

        // The library takes the retention store by reference, so this one has to exist first.
        retention = std::make_unique<LibraryRetentionStore>(defaults, clock.now());
        library = std::make_unique<DocumentLibraryStore>(DocumentLibraryStore::Environment{
            .retention = *retention,
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .directory = folder.file(u"Documents"_s),
        });
        // The library is busy after construction. A run started before it settles would end with
        // the "reading or saving" message instead of a capture.
        ASSERT_TRUE(waitUntil([this] { return !library->isBusy(); }));
        makeCapture();
    }

    void TearDown() override
    {
        // The capture store refers to the library and to the account store of the base fixture, so
        // it goes first and the base teardown comes last.
        capture.reset();
        library.reset();
        AccountStoreFixture::TearDown();
    }

    void makeCapture()
    {
        // Without this reset the assignment below would build the new store while the old one
        // still lived, and two stores would share the hot keys and the workspace for a moment.
        capture.reset();
        // The workspace is a fixture member, so its shared pointer has a deleter that does
        // nothing, and the fixture must outlive the store. The fixed locale and UTC zone keep
        // results independent of the machine. A test that calls make() calls makeCapture()
        // afterwards, so that the capture store gets the current account store.
        capture = std::make_unique<CaptureContextStore>(CaptureContextStore::Environment{
            .ai = *store,
            .documents = *library,
            .defaults = defaults,
            .clock = clock,
            .hotKeys = hotKeys,
            .workspace = workspace,
            .capture = NativeContextCapture(screens, std::shared_ptr<const platform::Workspace>(&workspace, [](auto*) {}),
                                            {recognizer, barcodes}),
            .locale = QLocale(QLocale::English, QLocale::UnitedStates),
            .zone = QTimeZone::utc(),
        });
        // The reply shortcut is read from the field at each call, so a test can change it without
        // setting the callbacks again.
        capture->setCallbacks(CaptureContextStore::Callbacks{
            .dismissMenu = [this] { ++menuDismissals; },
            .replyShortcut = [this] { return replyShortcut; },
            .replyInMail = [this] { ++repliesInMail; },
            .manageKnowledge = {},
        });
        // The signal can fire while the text stays the same, so only a text that differs from the
        // last entry is added. The list is not emptied by makeCapture.
        QObject::connect(capture.get(), &MenuCaptureSource::changed, capture.get(), [this] {
            if (progress.isEmpty() || progress.last() != capture->progressText())
                progress.append(capture->progressText());
        });
    }

    void recognize(const QString& text)
    {
        // Replaces the whole list, so the next run reads exactly this one text. Call it before the
        // run starts.
        recognizer->observations = {{text, 0.95f, {0.1, 0.8, 0.8, 0.05}}};
    }

    // Runs the capture under way to its end.
    void finish()
    {
        // Both conditions are needed because a run that is cleared midway can stop processing
        // before its task has ended. With no run under way this returns at once. A timeout leaves
        // only this helper, and the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([this] { return !capture->processing() && !capture->captureTaskRunning(); }));
        processEvents();
    }
    void captureNow()
    {
        capture->startCapture();
        finish();
    }
    void press(const KeyboardShortcut& shortcut)
    {
        // The fake is addressed by key code and Carbon modifier bits, so the modifiers are
        // converted first.
        hotKeys.press(shortcut.keyCode, ShortcutPlatform::carbonModifiers(shortcut.modifiers));
        processEvents();
    }
    std::vector<platform::InMemoryHotKeys::Registration> captureRegistrations() const
    {
        std::vector<platform::InMemoryHotKeys::Registration> found;
        // Counts only hot keys with the capture signature, so any registered under another
        // signature cannot disturb the expected numbers.
        for (const auto& registration : hotKeys.registrations())
            if (registration.id.signature == captureHotKeySignature)
                found.push_back(registration);
        return found;
    }

    // Shared with the capture store, so a test can still change the answers after the store is
    // built.
    std::shared_ptr<platform::InMemoryScreenCapture> screens = std::make_shared<platform::InMemoryScreenCapture>();
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeBarcodeDetector> barcodes = std::make_shared<FakeBarcodeDetector>();
    platform::InMemoryHotKeys hotKeys;
    FakeKeyProvider keys;
    platform::RunningApplication mail;
    platform::RunningApplication notes;
    // Members are destroyed in reverse order, so the capture store goes before the library, and
    // the library before the retention store. Keep these three in this order.
    std::unique_ptr<LibraryRetentionStore> retention;
    std::unique_ptr<DocumentLibraryStore> library;
    std::unique_ptr<CaptureContextStore> capture;
    // Differs from the standard shortcut that capture uses by default, so the two don't conflict
    // unless a test makes them.
    std::optional<KeyboardShortcut> replyShortcut = KeyboardShortcut::alternative();
    int menuDismissals = 0;
    int repliesInMail = 0;
    QStringList progress;
};

// --- The hot key -------------------------------------------------------------------------------

TEST_F(CaptureContextStoreTest, TheHotKeyRepliesInMailAndCapturesElsewhere)
{
    const platform::RunningApplication nameless
        = workspace.launch({0, u"com.example.blank"_s, QString(), {}, {}, {}}, false);
    // No case starts with this application in front, so activating it during a grab is a real
    // change of the front.
    const platform::RunningApplication other
        = workspace.launch({0, u"com.example.other"_s, u"Other"_s, {}, {}, {}}, false);
    struct Case {
        const char* name;
        std::optional<qint32> front;
        bool withReplyCallback;
        int replies;
        // The saved capture's source, none when nothing was captured.
        std::optional<QString> source;
        // Whether the source application must stay in front.
        bool checksSource;
    };
    // The case without an application must come first: the later ones activate something and
    // nothing empties the front again.
    const std::vector<Case> cases{
        {"no application", std::nullopt, true, 0, u"Screen"_s, false},
        {"Mail", mail.processIdentifier, true, 1, std::nullopt, false},
        {"Mail, without the callback", mail.processIdentifier, false, 0, std::nullopt, false},
        {"another application", notes.processIdentifier, true, 0, u"Notes"_s, true},
        {"an application without a name", nameless.processIdentifier, true, 0, u"Screen"_s, true},
        {"this program", workspace.currentApplication().processIdentifier, true, 0, u"Screen"_s, false},
    };
    // Grabs expected so far, over all cases. The first case adds one, so both Mail cases expect
    // the count still to be 1, which shows that Mail never leads to a grab, even without a reply
    // callback.
    int captured = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCapture();
        if (!c.withReplyCallback) {
            // Takes the present callbacks and clears just one, so the others stay in place.
            CaptureContextStore::Callbacks callbacks = capture->callbacks();
            callbacks.replyInMail = nullptr;
            capture->setCallbacks(callbacks);
        }
        capture->installShortcut();
        repliesInMail = 0;
        if (c.front)
            workspace.activate(*c.front);
        ASSERT_EQ(workspace.frontmostApplication().has_value(), c.front.has_value());
        // The front changes while the screen is read: only a capture of an
        // application's window notices.
        screens->duringGrab = [&] { workspace.activate(other.processIdentifier); };
        clock.advance(2min);
        press(KeyboardShortcut::standard());
        finish();
        EXPECT_EQ(repliesInMail, c.replies);
        if (!c.source) {
            EXPECT_EQ(int(screens->grabs().size()), captured);
            EXPECT_FALSE(capture->lastSavedName());
            continue;
        }
        ++captured;
        if (c.checksSource) {
            // The hook put the other application in front during the grab, so this first run must
            // fail and save nothing.
            EXPECT_EQ(capture->error(), userMessage(NativeContextCaptureFailure::sourceChanged));
            // Again with the source kept in front.
            workspace.activate(*c.front);
            screens->duringGrab = nullptr;
            ++captured;
            press(KeyboardShortcut::standard());
            finish();
        }
        ASSERT_TRUE(capture->lastSavedName());
        // The separators on both sides make the source match as a whole part of the name, not as a
        // piece of another word.
        EXPECT_TRUE(capture->lastSavedName()->contains(u" · "_s + *c.source + u" · "_s)) << capture->lastSavedName()->toStdString();
        EXPECT_FALSE(capture->error());
        // The hook refers to locals of this test, so it must not outlast them.
        screens->duringGrab = nullptr;
    }
}

TEST_F(CaptureContextStoreTest, APressWhileCapturingDoesNothing)
{
    // With the key withheld the run stops at the saving step, which gives a steady moment for the
    // second press.
    keys.hold();
    capture->installShortcut();
    press(KeyboardShortcut::standard());
    ASSERT_TRUE(waitUntil([this] { return capture->progressText() == CaptureContextStore::savingText; }));
    const QUuid running = capture->operation();
    press(KeyboardShortcut::standard());
    // Tries the direct entry as well as the hot key, since both must leave the running capture
    // alone.
    capture->startCapture();
    EXPECT_EQ(capture->operation(), running);
    // The document count alone would not prove a single run, because a second capture of the same
    // text replaces the first.
    EXPECT_EQ(screens->grabs().size(), 1);
    EXPECT_EQ(menuDismissals, 1);
    keys.release();
    finish();
    EXPECT_EQ(library->documents().size(), 1);
}

// --- A run -------------------------------------------------------------------------------------

TEST_F(CaptureContextStoreTest, ARunShowsItsStepsAndTheSavedNameForThreeSeconds)
{
    EXPECT_EQ(capture->progressText(), u"Preparing capture…"_s);
    captureNow();
    // Exactly three entries also means that no change signal at the end of the run reported a text
    // other than the saving step.
    EXPECT_EQ(progress, (QStringList{u"Preparing capture…"_s, u"Reading visible screen text…"_s,
                                     u"Saving encrypted capture…"_s}));
    ASSERT_EQ(library->documents().size(), 1);
    const ReferenceDocument saved = library->documents().first();
    EXPECT_EQ(saved.text, orderText);
    EXPECT_EQ(capture->lastSavedName(), saved.name);
    EXPECT_FALSE(capture->activeOwner());
    EXPECT_FALSE(capture->error());

    // Continuous time: the machine's sleep counts.
    clock.advance(2s);
    processEvents();
    EXPECT_EQ(capture->lastSavedName(), saved.name);
    // Two seconds awake and one asleep make three. A timer that ignored sleep would stand at two
    // and still show the name.
    clock.sleepMachine(1s);
    processEvents();
    EXPECT_FALSE(capture->lastSavedName());

    // A new start clears a shown name at once.
    captureNow();
    ASSERT_TRUE(capture->lastSavedName());
    recognize(u"Invoice 88 is due on Friday for Ada"_s);
    // Keeps the new run from finishing, so the checks below see the effect of the start and not of
    // a second save.
    keys.hold();
    capture->startCapture();
    EXPECT_FALSE(capture->lastSavedName());
    EXPECT_TRUE(capture->processing());
    keys.release();
    finish();
}

TEST_F(CaptureContextStoreTest, FailuresSayWhatToDo)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        bool permission = false;
    };
    // The session's own wording must not reach the user; the expected message for this error is a
    // different one.
    const ScreenCaptureError declined(ScreenCaptureError::Kind::declined, u"The session declined."_s);
    QList<ReferenceDocument> full;
    for (int i = 0; i < ReferenceDocument::maximumLibraryCount; ++i)
        full.append(ReferenceDocument(QUuid::createUuid(), u"Note %1"_s.arg(i), u"Text %1"_s.arg(i), clock.now(), false));
    // Each case changes one thing just before its run. The long text is 14 characters repeated 900
    // times, 12,600 in all and so over the limit of 12,000. The full library holds
    // maximumLibraryCount documents.
    const std::vector<Case> cases{
        {"screen access", [&] { screens->grabError = declined; },
         u"This desktop session doesn’t let programs read the screen. Sign in to an X11 session, then try Capture "
         u"Context again."_s, true},
        {"display gone", [&] { screens->mainId = 9; },
         u"This screen is no longer available. Move your pointer to the screen you want and try again."_s},
        {"source changed", [&] { screens->duringGrab = [&] { workspace.activate(mail.processIdentifier); }; },
         u"The foreground app changed before the snapshot finished. Capture again with the intended content visible."_s},
        {"nothing recognized", [&] { recognizer->observations.clear(); },
         u"No useful text was found. Capture a closer view or enter a correction."_s},
        {"too much text", [&] { recognize(u"Shipping note "_s.repeated(900)); },
         u"Too much screen text was found. Show a smaller section and capture again; saved captures support up to "
         u"12,000 characters."_s},
        {"library full",
         [&] {
             library->persist(full);
             ASSERT_TRUE(waitUntil([this] { return !library->isBusy(); }));
         },
         u"Your 300-document library is full. Remove a reference in Library, then capture again."_s},
        {"library busy", [&] { LibraryAccess::setBusy(*library, true); },
         u"The reference library is reading or saving. Try capturing again when it finishes."_s},
        {"library locked", [&] { LibraryAccess::setCanSave(*library, false); },
         u"Unlock Scrivla’s local reference library in your keyring to continue. Your saved data has not been replaced."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside the only display, so the choice falls to the main one. With mainId at 9, which
        // is not in the list, no screen is left.
        screens->pointer = QPointF(5000, 5000);
        // Another application than Mail has to be in front, or the switch to Mail in the "source
        // changed" case would change nothing.
        workspace.activate(notes.processIdentifier);
        c.arrange();
        captureNow();
        EXPECT_EQ(capture->error(), c.message);
        EXPECT_EQ(capture->needsScreenPermission(), c.permission);
        EXPECT_FALSE(capture->processing());
        EXPECT_FALSE(capture->lastSavedName());
        // Kept by clearStatus, cleared by the next start.
        capture->clearStatus();
        EXPECT_EQ(capture->error(), c.message);

        // Undoes every arrangement, whichever case ran. The busy and locked states are lifted
        // before the library is emptied, so that the write meets an idle, unlocked library.
        screens->grabError.reset();
        screens->duringGrab = nullptr;
        screens->mainId = 7;
        recognize(orderText);
        LibraryAccess::setBusy(*library, false);
        LibraryAccess::setCanSave(*library, true);
        library->persist({});
        ASSERT_TRUE(waitUntil([this] { return !library->isBusy(); }));
    }
    EXPECT_TRUE(library->documents().isEmpty());
    captureNow();
    EXPECT_FALSE(capture->error());
    EXPECT_FALSE(capture->needsScreenPermission());
}

TEST_F(CaptureContextStoreTest, ARunWhoseAccountStateGoesShowsNothingAndSavesNothing)
{
    // The saved login has to be in place before make(), so that the startup restore finds it and
    // the store is signed in.
    putSavedLogin(signedInSession());
    make();
    waitForStartupRestore();
    ASSERT_TRUE(store->isSignedIn());
    makeCapture();
    // Lets a change of the account reach the capture store during a run. The capture store is the
    // context object, so the connection ends with it.
    QObject::connect(store.get(), &AccountStore::configurationChanged, capture.get(),
                     &CaptureContextStore::releaseOwner);
    // The sign-out comes last because the cases before it are meant to run while signed in.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"a new account state", [this] { store->cancelPendingWork(); }},
        {"the run cleared", [this] { capture->clearStatus(); }},
        {"a sign-out", [this] { store->signOut(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        screens->duringGrab = change;
        capture->startCapture();
        // The grab, and the change made in it, may already have happened when startCapture
        // returns. Either the run is still going and belongs to the current revision, or it has no
        // owner.
        EXPECT_EQ(capture->activeOwner(), capture->processing() ? std::optional(store->revision()) : std::nullopt);
        finish();
        EXPECT_FALSE(capture->processing());
        EXPECT_FALSE(capture->activeOwner());
        EXPECT_FALSE(capture->error());
        EXPECT_FALSE(capture->lastSavedName());
        EXPECT_TRUE(library->documents().isEmpty());
    }
}

TEST_F(CaptureContextStoreTest, ASignOutForgetsTheSavedName)
{
    putSavedLogin(signedInSession());
    make();
    waitForStartupRestore();
    makeCapture();
    captureNow();
    ASSERT_TRUE(capture->lastSavedName());
    // Called by hand, as this test does not connect it to the account store. While the user is
    // signed in it must leave the name alone.
    capture->releaseOwner();
    EXPECT_TRUE(capture->lastSavedName()) << "still signed in";
    store->signOut();
    ASSERT_TRUE(waitUntil([this] { return !store->isSignedIn(); }));
    capture->releaseOwner();
    EXPECT_FALSE(capture->lastSavedName());
    // Only the displayed name is forgotten; the document itself stays.
    EXPECT_EQ(library->documents().size(), 1);
}

TEST_F(CaptureContextStoreTest, ACaptureOfTheSameTextReplacesTheEarlierOne)
{
    captureNow();
    const ReferenceDocument first = library->documents().first();
    // The later time is what makes the second name differ, since the words and the source are the
    // same.
    clock.advance(5min);
    // The same words as before with a line break and extra spaces, so texts are matched without
    // regard to whitespace.
    recognize(u"Order 4711 shipped to\nAda Lovelace   on Monday"_s);
    captureNow();
    ASSERT_EQ(library->documents().size(), 1);
    const ReferenceDocument second = library->documents().first();
    // The document keeps its id and takes a new name, so it is updated in place.
    EXPECT_EQ(second.id, first.id);
    EXPECT_NE(second.name, first.name);
    EXPECT_EQ(capture->lastSavedName(), second.name);
}

// --- The shortcut ------------------------------------------------------------------------------

TEST_F(CaptureContextStoreTest, TheShortcutKeepsOffTheReplyShortcut)
{
    // The stored capture shortcut uses the reply shortcut's keys: silently
    // not registered.
    replyShortcut = KeyboardShortcut::standard();
    makeCapture();
    capture->installShortcut();
    // The stored choice is still reported although no hot key is registered for it.
    EXPECT_EQ(capture->shortcut(), KeyboardShortcut::standard());
    EXPECT_TRUE(captureRegistrations().empty());
    EXPECT_FALSE(capture->error());
    EXPECT_FALSE(capture->shortcuts().error());

    // The raw stored value, or its absence, to show later that a refused change writes nothing.
    const std::optional<QByteArray> before = defaults.dataValue(CaptureShortcutPreferences::key);
    KeyboardShortcut renamed = KeyboardShortcut::standard();
    // Key code and modifiers stay the same and only the label differs, so a conflict must be found
    // by the keys and not by comparing whole shortcuts.
    renamed.key = u"Ř"_s;
    EXPECT_FALSE(capture->updateShortcut(renamed));
    EXPECT_EQ(capture->error(), u"Capture Context and Reply need different shortcuts."_s);
    EXPECT_EQ(defaults.dataValue(CaptureShortcutPreferences::key), before);
    EXPECT_TRUE(captureRegistrations().empty());

    // Off is never a conflict.
    EXPECT_TRUE(capture->updateShortcut(std::nullopt));
    // Read back through a new preferences object, which shows that the choice was stored and not
    // only kept in memory.
    EXPECT_EQ(CaptureShortcutPreferences(defaults).load(), std::nullopt);
    EXPECT_EQ(capture->shortcut(), std::nullopt);

    // Free now, because the reply shortcut was moved to the standard keys above.
    EXPECT_TRUE(capture->updateShortcut(KeyboardShortcut::alternative()));
    EXPECT_EQ(CaptureShortcutPreferences(defaults).load(), KeyboardShortcut::alternative());
    EXPECT_EQ(captureRegistrations().size(), 1u);
}

TEST_F(CaptureContextStoreTest, ARefusedShortcutKeepsThePreviousOne)
{
    capture->installShortcut();
    ASSERT_EQ(captureRegistrations().size(), 1u);
    const KeyboardShortcut taken{keycode::r, {ShortcutModifiers::command(), ShortcutModifiers::control()}, u"R"_s};
    // Makes the fake answer "taken" for this combination only, so the standard shortcut can still
    // be registered.
    hotKeys.refuse(taken.keyCode, ShortcutPlatform::carbonModifiers(taken.modifiers), platform::hotKeyTaken);
    EXPECT_FALSE(capture->updateShortcut(taken));
    ASSERT_TRUE(capture->shortcuts().error());
    EXPECT_EQ(capture->error(), capture->shortcuts().error());
    EXPECT_EQ(capture->shortcut(), KeyboardShortcut::standard());
    EXPECT_EQ(CaptureShortcutPreferences(defaults).load(), KeyboardShortcut::standard());
    // One registration is still in force after the refusal, so the user is not left without a
    // working shortcut.
    EXPECT_EQ(captureRegistrations().size(), 1u);
}

} // namespace
