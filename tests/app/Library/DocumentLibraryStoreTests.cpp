/*
 * Runs a DocumentLibraryStore over a library file in a temporary folder, with a test clock and a
 * key provider that can be held back or made to fail, and checks loading, importing, editing,
 * capturing and expiry. A test picks its key provider and any special retention store first, since
 * make() binds them to the new store. Loads and writes may finish later through the event loop, so
 * settle() comes between an action and the checks on its result. Results are compared in the
 * store's memory, in the file as a separate repository reads it, and in the number of change
 * calls.
 */
#include "Scrivla/Library/DocumentLibraryStore.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/Keychain.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/support/DocumentLibraryStoreTestAccess.h"
#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

using Access = DocumentLibraryStoreTestAccess;
// In seconds, the unit of QDateTime::addSecs: an age of 10 days moves a date back by 864,000.
constexpr qint64 day = 86'400;

class DocumentLibraryStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The store's callbacks write to changes and chooserTitles, which are declared after it
        // and would be destroyed before it. Ending the store here, then running pending events,
        // keeps every member alive for whatever is still queued.
        store.reset();
        processEvents();
    }

    QString folder() const { return temp.file(u"Corvane/Documents"_s); }
    QString file() const { return folder() + u"/documents.json"_s; }

    // Builds a store over the same folder, defaults and keys, as a restart would. The load it
    // starts can still be running on return, so a test that needs the documents calls settle()
    // next.
    DocumentLibraryStore& make()
    {
        // The old store has to go first: a plain assignment would build the new one while the old
        // one still worked on the same file.
        store.reset();
        // A retention store that a test made beforehand is kept, and so is the one from an earlier
        // call, so a policy survives a rebuilt store.
        if (!retention)
            retention = std::make_unique<LibraryRetentionStore>(defaults, clock.now());
        // keys is followed here, so pointing it at another provider affects only stores built
        // afterwards.
        store = std::make_unique<DocumentLibraryStore>(DocumentLibraryStore::Environment{
            .retention = *retention,
            .defaults = defaults,
            .clock = clock,
            .keys = *keys,
            .directory = folder(),
            .readers = DocumentImporter::Readers{documentText, pdf, images, recognizer},
        });
        // Set after construction, so only changes announced from here on are counted.
        store->onChange = [this] { ++changes; };
        // Answers before the call returns, with whatever chosen holds. Each request leaves its
        // title, so an empty chooserTitles shows that no file was asked for.
        store->setFileChooser([this](const QString& title, std::function<void(std::optional<QUrl>)> answer) {
            chooserTitles.append(title);
            answer(chosen);
        });
        return *store;
    }
    // A failed ASSERT_TRUE leaves only this function; the calling test goes on with a store that
    // is still busy.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return !store->isBusy(); }));
    }
    // A loaded store over `documents`, written as the library file.
    DocumentLibraryStore& startWith(const QList<ReferenceDocument>& documents)
    {
        // Tests call this repeatedly in one folder. With the old file gone, the new store starts
        // from an empty library instead of the previous case's documents.
        QFile::remove(file());
        make();
        settle();
        store->persist(documents);
        settle();
        EXPECT_EQ(store->storedDocuments(), documents);
        // The setup's own announcements are dropped, so a test counts only what it causes.
        changes = 0;
        return *store;
    }

    // The library file as a fresh repository reads it now.
    QList<ReferenceDocument> onDisk()
    {
        // A repository of its own reads the file, so the comparison does not rest on the store's
        // memory. It is given the same key provider, which is why a test whose key is refused
        // compares bytesOnDisk() instead.
        DocumentLibraryRepository repository(folder(), *keys, [] { return std::nullopt; }, clock);
        return runTask(repository.load(false));
    }
    QByteArray bytesOnDisk() const
    {
        // A file that is missing or cannot be opened gives an empty array, the same as an empty
        // file.
        QFile handle(file());
        return handle.open(QIODevice::ReadOnly) ? handle.readAll() : QByteArray();
    }

    QUrl writeFile(const QString& name, const QString& text)
    {
        // A second call with the same name replaces the earlier content. The file is closed when
        // out goes out of scope, before the caller gets to use the URL.
        const QString path = temp.file(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        return QUrl::fromLocalFile(path);
    }
    // Imports `text` as the file "Import.txt"; the completion's item.
    std::optional<ReferenceDocument> import(const QString& text, const QString& accountID, bool replyReferences)
    {
        chosen = writeFile(u"Import.txt"_s, text);
        std::optional<ReferenceDocument> answered;
        // The completion writes to a local variable by reference, so settle() has to finish the
        // import before this function returns. A result of nullopt means the completion did not
        // run.
        store->importDocument(accountID, replyReferences, [&](const ReferenceDocument& item) { answered = item; });
        settle();
        return answered;
    }

    // Each call makes a new id, so two documents with the same name and text still count as
    // different items.
    ReferenceDocument document(const QString& name, const QString& text, qint64 ageDays = 1) const
    {
        return ReferenceDocument(QUuid::createUuid(), name, text, clock.now().addSecs(-ageDays * day), false);
    }
    ReferenceDocument capture(const QString& name, const QString& text) const
    {
        ReferenceDocument item(QUuid::createUuid(), name, text, clock.now(), true);
        item.captureKind = CaptureKind::general;
        item.automaticUse = true;
        item.sharedAcrossAccounts = true;
        return item;
    }

    // runTask() drives the save to its end, so the stored item, or the exception, reaches the
    // caller directly without settle().
    ReferenceDocument saveCapture(const ReferenceDocument& item, std::function<bool()> isCurrent = [] { return true; })
    {
        return runTask(store->saveCapture(item, std::move(isCurrent)));
    }
    // Turns a refusal into a value to compare; nullopt means the capture was saved. Only
    // DocumentError is caught, so a CancellationError passes through to the test.
    std::optional<DocumentErrorCase> captureFailure(const ReferenceDocument& item)
    {
        try {
            saveCapture(item);
        } catch (const DocumentError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    // With a store running, items that the new policy expires are gone from documents() by the
    // time this returns; the removal from the file follows through the event loop.
    void usePolicy(LibraryStorageDuration duration, const QDateTime& adoptedAt)
    {
        const LibraryRetentionPolicy policy{duration, adoptedAt};
        retention->save(policy);
        retention->setPolicy(policy);
    }

    // The order of the members matters: defaults takes its path from temp, learningKeys takes
    // keychain, and the store comes after everything it is built on, so it is destroyed before
    // them.
    TempFolder temp;
    TestClock clock;
    UserDefaults defaults{temp.file(u"defaults.json"_s)};
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    LearningKeychain learningKeys{std::make_unique<SystemLearningKeychainAccess>(keychain)};
    FakeKeyProvider heldKeys;
    // A test that holds, refuses or counts key requests points this at heldKeys before it calls
    // make().
    LearningKeyProvider* keys = &learningKeys;
    platform::LinuxDocumentText documentText;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    FakeTextRecognizer recognizer;
    std::unique_ptr<LibraryRetentionStore> retention;
    std::unique_ptr<DocumentLibraryStore> store;
    int changes = 0;
    std::optional<QUrl> chosen;
    QStringList chooserTitles;
};

// --- Loading -----------------------------------------------------------------------------------

TEST_F(DocumentLibraryStoreTest, AFreshLibraryLoadsEmptyAndItsFirstImportCreatesTheFile)
{
    make();
    settle();
    EXPECT_TRUE(store->documents().isEmpty());
    EXPECT_TRUE(store->canSave());
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->error());
    // Loading alone writes nothing; the file appears with the first saved item.
    EXPECT_FALSE(QFileInfo::exists(file()));

    const std::optional<ReferenceDocument> imported = import(u"Order 12 ships Monday."_s, QString(), false);
    ASSERT_TRUE(imported);
    EXPECT_EQ(chooserTitles, QStringList{u"Add a reference document"_s});
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(store->documents(), QList<ReferenceDocument>{*imported});
    EXPECT_EQ(onDisk(), store->documents());
    // The count runs from make(), so the empty load and the import together announce a single
    // change.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store->isImporting());
}

TEST_F(DocumentLibraryStoreTest, TheFirstCaptureOfAFreshHomeMakesTheKey)
{
    make();
    settle();
    const ReferenceDocument stored = saveCapture(capture(u"Capture · Screen"_s, u"Order 12 ships Monday."_s));
    // This test keeps the default provider, whose in-memory keychain starts empty, so the item
    // found here came from the store's work.
    EXPECT_TRUE(keychain->item(SystemLearningKeychainAccess::item()));
    EXPECT_FALSE(store->isLocked());
    EXPECT_TRUE(store->canSave());
    EXPECT_EQ(onDisk(), QList<ReferenceDocument>{stored});
}

TEST_F(DocumentLibraryStoreTest, ALoadWaitingForTheKeychainAfterFiveSecondsLocksUntilItSucceeds)
{
    keys = &heldKeys;
    make();
    settle();
    const QList<ReferenceDocument> saved{document(u"Notes.txt"_s, u"Order 12 ships Monday."_s)};
    store->persist(saved);
    settle();

    // Held only now, because the first store needed the key to write the file. The second store
    // finds that file and waits for its key.
    heldKeys.hold();
    make();
    EXPECT_TRUE(store->isBusy());
    // Four seconds awake and one asleep make up the five seconds: at 4 the load is still waiting,
    // at 5 the watchdog ends the wait.
    clock.advance(4s);
    processEvents();
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(store->error());
    // Continuous time runs on while the machine sleeps.
    clock.sleepMachine(1s);
    processEvents();
    EXPECT_FALSE(store->isBusy());
    EXPECT_TRUE(store->isLocked());
    EXPECT_FALSE(store->canSave());
    EXPECT_EQ(store->error(), DocumentLibraryStore::watchdogMessage);
    EXPECT_TRUE(store->documents().isEmpty());

    heldKeys.release();
    // Waits on canSave() because the watchdog has already cleared the busy state, so settle()
    // would return at once. No reload is asked for: the load that ran out of time still installs
    // its documents when the key arrives.
    ASSERT_TRUE(waitUntil([this] { return store->canSave(); }));
    EXPECT_EQ(store->documents(), saved);
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->isBusy());
    EXPECT_FALSE(store->error());
}

TEST_F(DocumentLibraryStoreTest, ALoadOvertakenByANewerOneChangesNothing)
{
    keys = &heldKeys;
    make();
    settle();
    store->persist({document(u"Notes.txt"_s, u"Order 12 ships Monday."_s)});
    settle();

    heldKeys.hold();
    make();
    // Both loads are still held, so the count below covers only what they announce when they
    // answer.
    changes = 0;
    const QUuid first = store->loadID();
    store->reload(true);
    EXPECT_NE(store->loadID(), first);
    // The first load's watchdog finds a newer load.
    clock.advance(6s);
    processEvents();
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(store->error());

    // Both loads answer; only the newer one is installed.
    heldKeys.release();
    ASSERT_TRUE(waitUntil([this] { return !store->isBusy(); }));
    // One request for the write in the setup and one for each of the two loads. The very first
    // load found no file and asked for no key.
    EXPECT_EQ(heldKeys.calls(), 3);
    processEvents();
    EXPECT_EQ(store->documents().size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(DocumentLibraryStoreTest, ALoadOfADamagedFileLeavesItAndRefusesWrites)
{
    // The key is available here, so the refusal below comes from the file's content alone: the
    // store cannot save, yet it is not locked.
    keys = &heldKeys;
    QDir().mkpath(folder());
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("SCDOC2\nnot sealed");
    // Closed before the store exists, so that its load finds all the bytes on disk.
    out.close();
    make();
    settle();
    EXPECT_FALSE(store->canSave());
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(store->error(), userMessage(DocumentErrorCase::damagedLibrary));
    // The same bytes as before: the failed load did not replace the file with an empty library.
    EXPECT_EQ(bytesOnDisk(), QByteArray("SCDOC2\nnot sealed"));
}

// Without a secret store the library says so rather than that it is
// locked, a capture is refused in the same words, and the library loads
// quietly once a store runs, also when the store came during a load.
TEST_F(DocumentLibraryStoreTest, WithoutASecretStoreTheLibrarySaysSoAndLoadsOnceOneRuns)
{
    keys = &heldKeys;
    const QList<ReferenceDocument> saved{document(u"Notes.txt"_s, u"Order 12 ships Monday."_s)};
    // Writes the file while the key is still answered; the rest of the test needs a library that
    // exists but cannot be opened.
    startWith(saved);

    heldKeys.setMode(FakeKeyProvider::Mode::noSecretStore);
    make();
    settle();
    EXPECT_TRUE(store->isLocked());
    EXPECT_TRUE(store->secretStoreMissing());
    EXPECT_FALSE(store->canSave());
    EXPECT_EQ(store->error(), platform::noSecretStoreMessage());
    EXPECT_TRUE(store->documents().isEmpty());
    const int calls = heldKeys.calls();
    EXPECT_EQ(captureFailure(capture(u"Capture · Screen"_s, u"Order 12 ships Monday."_s)),
              DocumentErrorCase::noSecretStore);
    // The capture was refused from the state the load had left, without another request to the
    // provider.
    EXPECT_EQ(heldKeys.calls(), calls);

    // The mode changes before the announcement because the store starts loading as soon as it
    // hears of the secret store, and that load must get its key.
    heldKeys.setMode(FakeKeyProvider::Mode::answer);
    heldKeys.appearSecretStore();
    EXPECT_TRUE(store->isBusy());
    settle();
    EXPECT_EQ(store->documents(), saved);
    EXPECT_TRUE(store->canSave());
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->secretStoreMissing());
    EXPECT_FALSE(store->error());

    // The store starts while a load waits for its answer.
    heldKeys.hold();
    // The waiting load will still be answered as if there were no secret store, although one has
    // appeared by then. The store has to remember the announcement it got while busy and load once
    // more.
    heldKeys.failNext(1, LearningPrivacyErrorCase::noSecretStore);
    make();
    processEvents();
    heldKeys.appearSecretStore();
    heldKeys.release();
    // Between the failed load and the one that follows, the store may be idle for a moment, so
    // waiting for isBusy() to clear could stop too early.
    ASSERT_TRUE(waitUntil([this] { return store->canSave(); }));
    EXPECT_EQ(store->documents(), saved);
    EXPECT_FALSE(store->secretStoreMissing());
}

// A secret store that starts while a write waits for the key is not lost:
// the write, refused for want of one, is followed by a quiet load.
TEST_F(DocumentLibraryStoreTest, ASecretStoreThatStartsDuringAWriteLoadsTheLibraryOnceFree)
{
    keys = &heldKeys;
    make();
    settle();
    ASSERT_TRUE(store->canSave());
    const int calls = heldKeys.calls();
    heldKeys.hold();
    heldKeys.failNext(1, LearningPrivacyErrorCase::noSecretStore);
    // Starts as true so that the wait below can tell the completion's false from a completion that
    // has not run.
    bool saved = true;
    store->persist({document(u"Notes.txt"_s, u"Order 12 ships Monday."_s)}, [&saved](bool ok) { saved = ok; });
    // The write has now asked for its key and is held, so the secret store appears in the middle
    // of the write and not before it.
    ASSERT_TRUE(waitUntil([&] { return heldKeys.calls() == calls + 1; }));
    heldKeys.appearSecretStore();
    heldKeys.release();
    ASSERT_TRUE(waitUntil([&] { return !saved; }));
    ASSERT_TRUE(waitUntil([this] { return !store->isBusy() && !store->secretStoreMissing(); }));
    EXPECT_TRUE(store->canSave());
    EXPECT_FALSE(store->isLocked());
}

// --- Import ------------------------------------------------------------------------------------

TEST_F(DocumentLibraryStoreTest, ImportsFindDuplicatesAndAssignAccounts)
{
    struct Case {
        const char* name;
        QString text;
        QString account;
        bool replyReferences;
        // The earlier item is found instead of a new one.
        bool duplicate;
        // Whether the import changes the file; a case that writes also announces exactly one
        // change, and one that does not announces none.
        bool written;
        // The account list and automatic use expected on the answered item, whether it was found
        // or newly added; an empty value expects the field to be unset.
        std::optional<std::set<QString>> accounts;
        std::optional<bool> automaticUse;
        // The key is refused when the import writes.
        bool keyLocked = false;
    };
    keys = &heldKeys;
    const QString saved = u"Order 12 ships Monday."_s;
    // Each case starts with Notes.txt, allowed for ada only. Texts match when they differ only in
    // white space, while letter case counts. A match can still be written: ada's import for
    // replies turns on automatic use of the found item. Bob's does not, since the item is not
    // allowed for him, and his name is not added to its list. Without an account, asking for reply
    // references sets neither field.
    const std::vector<Case> cases{
        {"white space differs", u"  Order 12\n\tships   Monday.\n"_s, u"ada"_s, false, true, false, {{u"ada"_s}}, {}},
        {"for reply references", u"Order 12 ships\nMonday."_s, u"ada"_s, true, true, true, {{u"ada"_s}}, true},
        {"for another account's replies", u"Order 12 ships Monday."_s, u"bob"_s, true, true, false, {{u"ada"_s}}, {}},
        {"letter case differs", u"order 12 ships monday."_s, u"ada"_s, false, false, true, {{u"ada"_s}}, {}},
        {"without an account", u"Invoice 7 is due."_s, QString(), true, false, true, {}, {}},
        {"for an account's replies", u"Invoice 7 is due."_s, u"ada"_s, true, false, true, {{u"ada"_s}}, true},
        {"for an account", u"Invoice 7 is due."_s, u"ada"_s, false, false, true, {{u"ada"_s}}, {}},
        {"while the key is locked", u"Invoice 7 is due."_s, u"ada"_s, false, false, false, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // startWith() writes the library and so needs the key; a refusal is switched on only after
        // it.
        heldKeys.setMode(FakeKeyProvider::Mode::answer);
        ReferenceDocument earlier = document(u"Notes.txt"_s, saved);
        earlier.allowedAccountIDs = std::set<QString>{u"ada"_s};
        startWith({earlier});
        const QByteArray before = bytesOnDisk();

        if (c.keyLocked)
            heldKeys.setMode(FakeKeyProvider::Mode::fail);
        const std::optional<ReferenceDocument> answered = import(c.text, c.account, c.replyReferences);
        if (c.keyLocked) {
            // Locked as after any other write: the next "Add document"
            // unlocks instead of asking for a file.
            EXPECT_FALSE(answered);
            EXPECT_EQ(store->error(), userMessage(DocumentErrorCase::libraryLocked));
            EXPECT_TRUE(store->isLocked());
            EXPECT_FALSE(store->canSave());
            EXPECT_EQ(bytesOnDisk(), before);
            EXPECT_EQ(store->documents(), QList<ReferenceDocument>{earlier});
            heldKeys.setMode(FakeKeyProvider::Mode::answer);
            chooserTitles.clear();
            store->importDocument(c.account, c.replyReferences, {});
            EXPECT_TRUE(chooserTitles.isEmpty());
            settle();
            EXPECT_TRUE(heldKeys.lastAllowInteraction());
            EXPECT_TRUE(store->canSave());
            EXPECT_FALSE(store->isLocked());
            continue;
        }
        ASSERT_TRUE(answered);
        EXPECT_FALSE(store->error());
        EXPECT_EQ(bytesOnDisk() != before, c.written);
        EXPECT_EQ(answered->allowedAccountIDs, c.accounts);
        EXPECT_EQ(answered->automaticUse, c.automaticUse);
        if (c.duplicate) {
            EXPECT_EQ(answered->id, earlier.id);
            EXPECT_EQ(store->notice(), u"This text is already saved as Notes.txt. No duplicate was added."_s);
            EXPECT_EQ(store->documents(), QList<ReferenceDocument>{*answered});
        } else {
            EXPECT_FALSE(store->notice());
            EXPECT_EQ(answered->name, u"Import.txt"_s);
            EXPECT_EQ(store->documents(), (QList<ReferenceDocument>{earlier, *answered}));
        }
        EXPECT_EQ(onDisk(), store->documents());
        EXPECT_EQ(changes, c.written ? 1 : 0);
    }
}

TEST_F(DocumentLibraryStoreTest, AnImportNeedsAnIdleLoadedLibrary)
{
    keys = &heldKeys;
    startWith({document(u"Notes.txt"_s, u"Invoice 7 is due."_s)});
    chosen = writeFile(u"Import.txt"_s, u"Order 12 ships Monday."_s);
    // Marks the store busy without any work running. It has to be cleared again by hand, since
    // nothing else would end it and settle() would wait in vain.
    Access::setBusy(*store, true);
    store->importDocument(QString(), false, {});
    EXPECT_TRUE(chooserTitles.isEmpty());
    Access::setBusy(*store, false);

    // Locked: the Keychain may ask now, and no file is asked for.
    heldKeys.setMode(FakeKeyProvider::Mode::fail);
    make();
    settle();
    ASSERT_FALSE(store->canSave());
    // Kept to show that the import below starts another load instead of an import.
    const QUuid failed = store->loadID();
    heldKeys.setMode(FakeKeyProvider::Mode::answer);
    store->importDocument(QString(), false, {});
    EXPECT_TRUE(chooserTitles.isEmpty());
    EXPECT_NE(store->loadID(), failed);
    EXPECT_TRUE(store->isBusy());
    settle();
    EXPECT_TRUE(heldKeys.lastAllowInteraction());
    EXPECT_TRUE(store->canSave());
}

TEST_F(DocumentLibraryStoreTest, AnImportCancelledAfterTheChoiceEndsSilently)
{
    startWith({});
    // A picture whose text is read until the import is cancelled: a text
    // file can be read before the call returns.
    chosen = recognizer.heldPictureAt(temp.file(u"Import.png"_s));
    ASSERT_FALSE(chosen->isEmpty());
    bool answered = false;
    store->importDocument(QString(), false, [&](const ReferenceDocument&) { answered = true; });
    EXPECT_TRUE(store->isImporting());
    // The cancel has to arrive while the text is being read, so the test waits until the
    // recognizer really holds the picture.
    ASSERT_TRUE(waitUntil([this] { return recognizer.holding(); }));
    EXPECT_TRUE(store->isImporting());
    store->cancelImport();
    // Checked before settle(): the import counts as ended as soon as it is cancelled, even if the
    // reading is still winding down.
    EXPECT_FALSE(store->isImporting());
    settle();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->notice());
    EXPECT_TRUE(store->documents().isEmpty());
    EXPECT_TRUE(onDisk().isEmpty());
}

TEST_F(DocumentLibraryStoreTest, AFileThatCannotBeReadSaysWhy)
{
    startWith({});
    chosen = writeFile(u"Import.exe"_s, u"MZ"_s);
    // The choice itself goes through; the refusal comes from reading the file, and the store both
    // shows the reason and ends the import.
    store->importDocument(QString(), false, {});
    settle();
    EXPECT_EQ(store->error(), userMessage(DocumentErrorCase::unsupported));
    EXPECT_FALSE(store->isImporting());
}

// --- Saving one edited item --------------------------------------------------------------------

TEST_F(DocumentLibraryStoreTest, AnEditOfAnItemThatChangedMeanwhileIsRefused)
{
    // The optional fields that the changes below reset or replace get a value first, so each
    // change really makes a difference.
    ReferenceDocument item = document(u"Notes.txt"_s, u"Order 12 ships Monday."_s);
    item.originalName = u"notes.txt"_s;
    item.automaticUse = false;
    item.allowedAccountIDs = std::set<QString>{u"ada"_s};
    item.sharedAcrossAccounts = false;
    // Each entry alters one field of the original, and each difference alone must make the edit
    // stale. A new field in ReferenceDocument needs an entry here to be covered. The local name
    // hides the fixture's counter of changes within this test.
    const std::vector<std::pair<const char*, std::function<void(ReferenceDocument&)>>> changes{
        {"id", [](ReferenceDocument& d) { d.id = QUuid::createUuid(); }},
        {"name", [](ReferenceDocument& d) { d.name = u"Renamed"_s; }},
        {"originalName", [](ReferenceDocument& d) { d.originalName.reset(); }},
        {"text", [](ReferenceDocument& d) { d.text = u"Order 12 ships Tuesday."_s; }},
        {"importedAt", [](ReferenceDocument& d) { d.importedAt = d.importedAt.addSecs(1); }},
        {"usedOCR", [](ReferenceDocument& d) { d.usedOCR = true; }},
        {"captureKind", [](ReferenceDocument& d) { d.captureKind = CaptureKind::order; }},
        {"automaticUse", [](ReferenceDocument& d) { d.automaticUse = true; }},
        {"allowedAccountIDs", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>{u"bob"_s}; }},
        {"sharedAcrossAccounts", [](ReferenceDocument& d) { d.sharedAcrossAccounts.reset(); }},
    };
    startWith({item});
    const QByteArray before = bytesOnDisk();
    ReferenceDocument edited = item;
    edited.name = u"Shipping notes"_s;
    for (const auto& [field, change] : changes) {
        SCOPED_TRACE(field);
        ReferenceDocument original = item;
        change(original);
        std::optional<bool> saved;
        store->save(edited, original, [&](bool done) { saved = done; });
        // The refusal reaches the completion before save() returns, so no settle() is needed.
        EXPECT_EQ(saved, false);
        EXPECT_EQ(store->error(), DocumentLibraryStore::staleEditMessage);
        EXPECT_FALSE(store->isBusy());
        EXPECT_EQ(bytesOnDisk(), before);
    }

    std::optional<bool> saved;
    // The same edit with an unaltered original goes through, so the refusals above came from the
    // original and not from the edit.
    store->save(edited, item, [&](bool done) { saved = done; });
    settle();
    EXPECT_EQ(saved, true);
    EXPECT_FALSE(store->error());
    EXPECT_EQ(onDisk(), QList<ReferenceDocument>{edited});
}

TEST_F(DocumentLibraryStoreTest, AnEditWhileBusyOrUnsavableIsRefusedSilently)
{
    const ReferenceDocument item = document(u"Notes.txt"_s, u"Order 12 ships Monday."_s);
    startWith({item});
    ReferenceDocument edited = item;
    edited.name = u"Shipping notes"_s;

    std::optional<bool> saved;
    Access::setBusy(*store, true);
    store->save(edited, item, [&](bool done) { saved = done; });
    EXPECT_EQ(saved, false);
    EXPECT_FALSE(store->error());
    Access::setBusy(*store, false);

    saved.reset();
    ReferenceDocument unknown = edited;
    unknown.id = QUuid::createUuid();
    // There is no original to compare, and the id belongs to no stored item. The save is refused,
    // but without the message that a stale original brings.
    store->save(unknown, std::nullopt, [&](bool done) { saved = done; });
    EXPECT_EQ(saved, false);
    EXPECT_FALSE(store->error());
    EXPECT_EQ(onDisk(), QList<ReferenceDocument>{item});
}

TEST_F(DocumentLibraryStoreTest, AnEditToAnotherItemsTextMarksBothAsDuplicates)
{
    const ReferenceDocument first = document(u"A.txt"_s, u"Order 12 ships Monday."_s);
    const ReferenceDocument second = document(u"B.txt"_s, u"Invoice 7 is due."_s);
    startWith({first, second});
    EXPECT_TRUE(store->duplicateDocumentIDs().isEmpty());
    ReferenceDocument edited = second;
    // A line break in place of a space still counts as the same text as A.txt. Unlike an import,
    // an edit may create a duplicate: both items stay and both are marked.
    edited.text = u"Order 12\nships Monday."_s;
    store->save(edited, second);
    settle();
    EXPECT_EQ(store->duplicateDocumentIDs(), (QSet<QUuid>{first.id, second.id}));
    EXPECT_EQ(store->documents().size(), 2);
}

// --- Captures ----------------------------------------------------------------------------------

TEST_F(DocumentLibraryStoreTest, ACaptureOfACapturedTextReplacesItInPlace)
{
    const ReferenceDocument imported = document(u"Notes.txt"_s, u"Invoice 7 is due."_s);
    ReferenceDocument earlier = capture(u"Capture · One"_s, u"Order 12 ships Monday."_s);
    earlier.automaticUse = false;
    earlier.importedAt = clock.now().addSecs(-3 * day);
    startWith({earlier, imported});

    clock.advance(60s);
    // Differs from the earlier capture in nearly every field, so the comparison below shows which
    // side wins for each.
    ReferenceDocument again = capture(u"Capture · Two"_s, u"Order 12\nships Monday."_s);
    again.captureKind = CaptureKind::order;
    again.usedOCR = false;
    again.originalName = u"screen"_s;
    again.allowedAccountIDs = std::set<QString>{u"ada"_s};
    again.sharedAcrossAccounts = false;
    const ReferenceDocument stored = saveCapture(again);

    // The item keeps its id, its place in the list, its choice of automatic use and its account
    // settings, and takes the name, text, time and kind of the new capture. usedOCR stays true
    // although the new capture says false, and the new originalName is not taken over.
    ReferenceDocument expected = earlier;
    expected.name = again.name;
    expected.text = again.text;
    expected.importedAt = again.importedAt;
    expected.captureKind = CaptureKind::order;
    expected.usedOCR = true;
    expected.sharedAcrossAccounts = true;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(store->documents(), (QList<ReferenceDocument>{expected, imported}));
    EXPECT_EQ(onDisk(), store->documents());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store->isBusy());
}

TEST_F(DocumentLibraryStoreTest, ACaptureOfAnImportedTextIsAddedAsADuplicate)
{
    const ReferenceDocument imported = document(u"Notes.txt"_s, u"Order 12 ships Monday."_s);
    startWith({imported});
    // Only an earlier capture is replaced. A match with an imported document leaves that document
    // alone and adds the capture beside it.
    const ReferenceDocument stored = saveCapture(capture(u"Capture · Screen"_s, u"Order 12 ships Monday."_s));
    EXPECT_EQ(store->documents(), (QList<ReferenceDocument>{imported, stored}));
    EXPECT_EQ(store->duplicateDocumentIDs(), (QSet<QUuid>{imported.id, stored.id}));

    // An import is matched against captures as well.
    EXPECT_EQ(import(u"Order 12 ships Monday."_s, QString(), false)->id, imported.id);
    EXPECT_EQ(store->documents().size(), 2);
}

TEST_F(DocumentLibraryStoreTest, ACaptureThatIsNoLongerCurrentIsNotSaved)
{
    startWith({});
    const QByteArray before = bytesOnDisk();
    // The callback says the capture has been overtaken. That is reported as a cancellation and not
    // as a DocumentError, so captureFailure() would not catch it.
    EXPECT_THROW(saveCapture(capture(u"Capture · Screen"_s, u"Order 12 ships Monday."_s), [] { return false; }),
                 CancellationError);
    EXPECT_EQ(bytesOnDisk(), before);
    EXPECT_FALSE(store->isBusy());
    EXPECT_EQ(changes, 0);
}

TEST_F(DocumentLibraryStoreTest, ACaptureNeedsAnIdleLoadedLibrary)
{
    keys = &heldKeys;
    startWith({});
    const ReferenceDocument item = capture(u"Capture · Screen"_s, u"Order 12 ships Monday."_s);
    Access::setBusy(*store, true);
    EXPECT_EQ(captureFailure(item), DocumentErrorCase::libraryBusy);
    Access::setBusy(*store, false);

    // A key refused at the write locks the library; the store shows no
    // message of its own.
    heldKeys.setMode(FakeKeyProvider::Mode::fail);
    EXPECT_EQ(captureFailure(item), DocumentErrorCase::libraryLocked);
    EXPECT_TRUE(store->isLocked());
    EXPECT_FALSE(store->canSave());
    EXPECT_FALSE(store->isBusy());
    EXPECT_FALSE(store->error());

    heldKeys.setMode(FakeKeyProvider::Mode::answer);
    const int calls = heldKeys.calls();
    EXPECT_EQ(captureFailure(item), DocumentErrorCase::libraryLocked);
    // The provider would answer again by now, but the store stays locked after the refused write
    // and turns the capture down without asking.
    EXPECT_EQ(heldKeys.calls(), calls) << "no write while locked";
}

// --- The storage period ------------------------------------------------------------------------

TEST_F(DocumentLibraryStoreTest, AShorterPeriodRemovesExpiredItemsAtOnceAndAnnouncesEachChangeOnce)
{
    const QDateTime adopted = clock.now().addSecs(-20 * day);
    // Made before startWith(), so that the store begins with the ninety-day policy.
    retention = std::make_unique<LibraryRetentionStore>(defaults, clock.now());
    // Old.txt is 100 days old and would be past the 90 days by its import date. Counted from the
    // adoption 20 days ago, it has 70 days left.
    usePolicy(LibraryStorageDuration::ninetyDays, adopted);
    // Counted from the later of the import and the adoption.
    const ReferenceDocument beforeAdoption = document(u"Old.txt"_s, u"Order 1 ships."_s, 100);
    const ReferenceDocument afterAdoption = document(u"Mid.txt"_s, u"Order 2 ships."_s, 10);
    const ReferenceDocument recent = document(u"New.txt"_s, u"Order 3 ships."_s, 2);
    startWith({beforeAdoption, afterAdoption, recent});

    // With seven days, Old.txt counts 20 days from the adoption and Mid.txt 10 from its import, so
    // both expire; New.txt at 2 days stays.
    usePolicy(LibraryStorageDuration::sevenDays, adopted);
    EXPECT_EQ(store->documents(), QList<ReferenceDocument>{recent});
    // The expired items are hidden at once, but their removal from the file starts from the event
    // loop. settle() alone could find the store idle before that write has begun.
    processEvents();
    settle();
    EXPECT_EQ(onDisk(), QList<ReferenceDocument>{recent});
    EXPECT_EQ(store->storedDocuments(), QList<ReferenceDocument>{recent});
    // The expired set was announced, then the save.
    EXPECT_EQ(changes, 2);
    store->removeExpiredDocuments();
    EXPECT_EQ(changes, 3) << "the empty expired set is a change too";
    // The expired set is still empty, so further calls have nothing new to announce.
    store->removeExpiredDocuments();
    store->removeExpiredDocuments();
    EXPECT_EQ(changes, 3);
}

TEST_F(DocumentLibraryStoreTest, TheCleanUpRunsEveryMinuteAlsoAcrossSleep)
{
    // Starts 30 days back, so that the import date is the later of the two for the items below and
    // alone decides when they expire.
    retention = std::make_unique<LibraryRetentionStore>(defaults, clock.now().addSecs(-30 * day));
    const ReferenceDocument soon = document(u"Soon.txt"_s, u"Order 1 ships."_s);
    ReferenceDocument later = document(u"Later.txt"_s, u"Order 2 ships."_s);
    // Reaches seven days 90 seconds from now; the copy of soon made below does so after 30
    // seconds.
    later.importedAt = clock.now().addSecs(-7 * day + 90);
    startWith({document(u"Kept.txt"_s, u"Order 3 ships."_s, 0)});
    // The loop's first pass ran at once; items written now expire between
    // its passes.
    ReferenceDocument first = soon;
    first.importedAt = clock.now().addSecs(-7 * day + 30);
    store->persist({store->documents().first(), first, later});
    settle();
    changes = 0;

    // The passes come at 60 and 120 seconds. The first item expires at 30, so at 40 it is still
    // stored and at 60 it is removed. Later.txt expires at 90 and goes with the pass at 120, after
    // a minute spent asleep.
    clock.advance(40s);
    processEvents();
    EXPECT_EQ(store->storedDocuments().size(), 3) << "expired, but not yet removed";
    clock.advance(20s);
    processEvents();
    settle();
    EXPECT_EQ(store->storedDocuments().size(), 2);

    clock.sleepMachine(60s);
    processEvents();
    settle();
    EXPECT_EQ(store->storedDocuments().size(), 1);
    EXPECT_EQ(onDisk(), store->storedDocuments());

    // Stopped: neither the minute nor a new period removes anything.
    store->stopCleanup();
    changes = 0;
    // Eight days take Kept.txt, imported at the start of the test, past its seven.
    clock.advance(std::chrono::hours(24 * 8));
    usePolicy(LibraryStorageDuration::sevenDays, clock.now().addSecs(-30 * day));
    processEvents();
    // documents() leaves out expired items by itself, even with the clean-up stopped, while
    // storedDocuments() still holds Kept.txt because nothing has removed it.
    EXPECT_TRUE(store->documents().isEmpty());
    EXPECT_EQ(store->storedDocuments().size(), 1);
    EXPECT_EQ(changes, 0);
}

} // namespace
