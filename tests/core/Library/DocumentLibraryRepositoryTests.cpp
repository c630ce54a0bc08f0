/*
 * Tests how DocumentLibraryRepository keeps its list in a sealed file, using a temporary folder, a
 * clock moved by hand and a fake key provider. The fixture saves and loads through the repository,
 * but also reads, opens and writes the file directly, so the format on disk is checked apart from
 * the code that produces it. Most tests run one task to its end at a time; those about superseded
 * or abandoned work hold the key, start several tasks and then release it.
 */
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/DocumentLibraryRepository.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/FakeKeyProvider.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray testLabel = "com.corvane.mac.document-library";

class DocumentLibraryRepositoryTest : public ::testing::Test {
protected:
    QString folder() const { return m_temp.file(u"Corvane/Documents"_s); }
    QString file() const { return folder() + u"/documents.json"_s; }

    // Built on first use. The policy lambda reads the member when it is called, so a test can save
    // without a policy and set one afterwards, as the retention tests do.
    DocumentLibraryRepository& repository()
    {
        if (!m_repository)
            m_repository = std::make_unique<DocumentLibraryRepository>(
                folder(), keys, [this] { return policy; }, clock);
        return *m_repository;
    }

    QList<ReferenceDocument> load(std::optional<QDateTime> now = std::nullopt)
    {
        return runTask(repository().load(false, now));
    }
    void save(const QList<ReferenceDocument>& documents) { runTask(repository().save(documents, true)); }

    std::optional<DocumentErrorCase> loadError()
    {
        try {
            load();
            return std::nullopt;
        } catch (const DocumentError& error) {
            return error.code();
        }
    }

    QByteArray bytesOnDisk() const
    {
        QFile handle(file());
        return handle.open(QIODevice::ReadOnly) ? handle.readAll() : QByteArray();
    }
    void putOnDisk(const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile handle(file());
        ASSERT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        handle.write(bytes);
    }
    // The default key, 32 bytes of 0x5A, is the one the fake provider hands out. A different key
    // gives a well-formed file that the repository cannot open.
    QByteArray sealedFile(const QByteArray& json, const QByteArray& key = QByteArray(32, '\x5A')) const
    {
        return DocumentLibraryRepository::header() + crypto::seal(json, key, testLabel);
    }
    // Skips the 7 header bytes, SCDOC2 and a newline, and opens the rest without the repository.
    json::Json openedArchive() const
    {
        const QByteArray bytes = bytesOnDisk();
        return json::parse(crypto::open(bytes.mid(7), QByteArray(32, '\x5A'), testLabel));
    }

    // Each call makes a new id, so two documents with the same name are still different items. The
    // import time comes from the clock.
    ReferenceDocument document(const QString& name, const QString& text = u"Order 12 ships Monday."_s) const
    {
        return ReferenceDocument(QUuid::createUuid(), name, text, clock.now(), false);
    }
    // A list holding this item is written as version 3 instead of 2. The account limits set here
    // do not survive a save and load: sharedAcrossAccounts comes back true and allowedAccountIDs
    // unset.
    ReferenceDocument capture(const QString& name) const
    {
        ReferenceDocument item = document(name, u"Parcel 1Z999 is on its way."_s);
        item.usedOCR = true;
        item.captureKind = CaptureKind::shipment;
        item.automaticUse = true;
        item.allowedAccountIDs = std::set{u"acc-1"_s};
        item.sharedAcrossAccounts = false;
        return item;
    }

    TempFolder m_temp;
    TestClock clock;
    FakeKeyProvider keys;
    std::optional<LibraryRetentionPolicy> policy;
    // Declared last so that it is destroyed first, while the policy its lambda reads through this
    // still exists.
    std::unique_ptr<DocumentLibraryRepository> m_repository;
};

} // namespace

TEST_F(DocumentLibraryRepositoryTest, AMissingFileIsAnEmptyLibraryWithoutAKeyRequest)
{
    // There is nothing to decrypt, so the load has to finish before it reaches the key provider,
    // and it must leave no folder behind.
    EXPECT_TRUE(load().isEmpty());
    EXPECT_EQ(keys.calls(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(DocumentLibraryRepositoryTest, WrittenFormIsTheHeaderAndASealedVersionedArchive)
{
    save({});
    EXPECT_TRUE(bytesOnDisk().startsWith("SCDOC2\n"));
    EXPECT_EQ(json::serialize(openedArchive()), QByteArray(R"({"version":2,"documents":[]})"));
    EXPECT_TRUE(keys.lastAllowInteraction());

    const ReferenceDocument letter = document(u"Letter"_s);
    const ReferenceDocument parcel = capture(u"Parcel"_s);
    save({letter, parcel});
    // The version follows the content of each save: the capture raises it to 3, and saving the
    // letter alone further down brings it back to 2.
    EXPECT_EQ(openedArchive().at("version"), 3);
    EXPECT_EQ(openedArchive().begin().key(), "version");

    const QList<ReferenceDocument> loaded = load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], letter);
    EXPECT_EQ(loaded[1].sharedAcrossAccounts, true);
    EXPECT_EQ(loaded[1].allowedAccountIDs, std::nullopt);
    EXPECT_EQ(loaded[1].automaticUse, true);

    save({letter});
    EXPECT_EQ(openedArchive().at("version"), 2);
    EXPECT_EQ(load(), QList{letter});
}

TEST_F(DocumentLibraryRepositoryTest, DamagedFilesAreRefusedAndLeftUntouched)
{
    save({document(u"Letter"_s)});
    const QByteArray good = bytesOnDisk();
    const QByteArray validItem = json::encodeToBytes(document(u"Letter"_s));
    // A valid item is given a name of two spaces, so the box opens and the version is accepted but
    // the item is not. If the replacement matched nothing, the archive would stay valid and its
    // case would fail.
    QByteArray invalidItemJson = R"({"version":2,"documents":[)" + validItem + "]}";
    invalidItemJson.replace(R"("name":"Letter")", R"("name":"  ")");

    struct Case {
        const char* name;
        std::function<void()> place;
    };
    // The cases fail at different depths: boxes that do not open, sealed archives of version 1 or
    // 4, an invalid item, and JSON with no header. Byte 40 lies beyond the 7-byte header, so that
    // change hits the box. The last case pads the good file by 120,000,001 minus its size, to
    // reach that length exactly.
    const Case cases[] = {
        {"changed byte after the header", [&] { QByteArray b = good; b[40] = char(b[40] ^ 1); putOnDisk(b); }},
        {"another key", [&] { putOnDisk(sealedFile(R"({"version":2,"documents":[]})", QByteArray(32, '\x11'))); }},
        {"truncated box", [&] { putOnDisk(good.left(good.size() - 1)); }},
        {"header alone", [&] { putOnDisk(DocumentLibraryRepository::header()); }},
        {"sealed version 1", [&] { putOnDisk(sealedFile(R"({"version":1,"documents":[]})")); }},
        {"sealed version 4", [&] { putOnDisk(sealedFile(R"({"version":4,"documents":[]})")); }},
        {"sealed invalid item", [&] { putOnDisk(sealedFile(invalidItemJson)); }},
        {"plaintext version 1", [&] { putOnDisk(R"({"version":1,"documents":[]})"); }},
        {"plaintext version 2", [&] { putOnDisk(R"({"version":2,"documents":[]})"); }},
        {"file of 120,000,001 bytes", [&] { putOnDisk(good + QByteArray(120'000'001 - good.size(), 'x')); }},
    };
    for (const Case& c : cases) {
        c.place();
        const QByteArray placed = bytesOnDisk();
        EXPECT_EQ(loadError(), DocumentErrorCase::damagedLibrary) << c.name;
        EXPECT_EQ(bytesOnDisk(), placed) << c.name;
    }
}

TEST_F(DocumentLibraryRepositoryTest, AFolderOrAFifoInTheFilesPlaceIsDamaged)
{
    QDir().mkpath(file());
    EXPECT_EQ(loadError(), DocumentErrorCase::damagedLibrary);
    QDir().rmdir(file());

    // A plain blocking open for reading waits until a fifo has a writer, and here there is none. A
    // load that opened it that way would hang instead of reporting damage.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    EXPECT_EQ(loadError(), DocumentErrorCase::damagedLibrary);
    EXPECT_TRUE(QFileInfo(file()).exists());
}

TEST_F(DocumentLibraryRepositoryTest, KeyFailuresAreLockedAndReadNothing)
{
    save({document(u"Letter"_s)});
    const QByteArray before = bytesOnDisk();
    // A key of the wrong length counts as locked, not as a damaged library. The save uses an empty
    // list, which would wipe the letter if it went through.
    for (const auto mode : {FakeKeyProvider::Mode::fail, FakeKeyProvider::Mode::wrongLength}) {
        keys.setMode(mode);
        EXPECT_EQ(loadError(), DocumentErrorCase::libraryLocked);
        const auto error = errorThrown<DocumentError>([&] { save({}); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), DocumentErrorCase::libraryLocked);
    }
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(DocumentLibraryRepositoryTest, InvalidListsAreRefusedBeforeTheKeyIsAsked)
{
    save({document(u"Letter"_s)});
    const QByteArray before = bytesOnDisk();
    const int callsBefore = keys.calls();

    // The ids differ, so the number of items is what is wrong here.
    QList<ReferenceDocument> tooMany;
    for (int i = 0; i < 301; ++i)
        tooMany.append(document(u"Item %1"_s.arg(i)));
    const ReferenceDocument letter = document(u"Letter"_s);
    const struct {
        const char* name;
        QList<ReferenceDocument> documents;
        DocumentErrorCase error;
    } cases[] = {
        {"301 items", tooMany, DocumentErrorCase::libraryFull},
        {"duplicate id", {letter, letter}, DocumentErrorCase::libraryFull},
        {"201-unit name", {document(u"n"_s.repeated(201))}, DocumentErrorCase::tooMuchText},
    };
    for (const auto& c : cases) {
        const auto error = errorThrown<DocumentError>([&] { save(c.documents); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.error) << c.name;
    }
    EXPECT_EQ(keys.calls(), callsBefore);
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(DocumentLibraryRepositoryTest, RetentionDropsExpiredItemsOnceAndThenWritesNothing)
{
    const ReferenceDocument old = document(u"Old"_s);
    clock.advance(std::chrono::days(2));
    const ReferenceDocument recent = document(u"Recent"_s);
    save({old, recent});

    // Set after the save, so the file still holds both items. At the time used below, old is 8
    // days old and past the seven-day limit, while recent came two days later and is 6 days old.
    policy = LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, old.importedAt.addSecs(-60)};
    const QDateTime eightDaysOn = old.importedAt.addDays(8);
    EXPECT_EQ(load(eightDaysOn), QList{recent});
    const QByteArray rewritten = bytesOnDisk();
    EXPECT_EQ(openedArchive().at("documents").size(), 1u);

    EXPECT_EQ(load(eightDaysOn), QList{recent});
    EXPECT_EQ(bytesOnDisk(), rewritten);
}

TEST_F(DocumentLibraryRepositoryTest, AFailingWriteBackStillGivesTheList)
{
    const ReferenceDocument old = document(u"Old"_s);
    const ReferenceDocument recent = document(u"Recent"_s);
    save({old, recent});
    const QByteArray before = bytesOnDisk();
    policy = LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, old.importedAt};
    // Both items are now 8 days old and over the limit, so the load has to drop them and try to
    // write an empty archive.
    clock.advance(std::chrono::days(8));

    // The folder's mode cannot make the write fail for root, so the process's
    // file-size limit does.
    QList<ReferenceDocument> loaded;
    {
        // Even an empty archive needs more than 16 bytes: 7 for the header and 28 of box overhead
        // make 35 before its JSON.
        const test::FileSizeLimit fullDisk(16);
        ASSERT_TRUE(fullDisk.set());
        EXPECT_NO_THROW(loaded = load());
    }

    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(DocumentLibraryRepositoryTest, ANewerSaveSupersedesWorkWaitingForTheKey)
{
    const ReferenceDocument first = document(u"First"_s);
    const ReferenceDocument second = document(u"Second"_s);
    // Holding the key keeps the first save waiting while the second starts. Without the hold, the
    // first might finish and there would be nothing to supersede.
    keys.hold();
    StartedTask<void> firstSave(repository().save({first}, true));
    StartedTask<void> secondSave(repository().save({second}, true));
    keys.release();
    firstSave.wait();
    secondSave.wait();
    EXPECT_THROW(firstSave.get(), CancellationError);
    EXPECT_NO_THROW(secondSave.get());
    EXPECT_EQ(load(), QList{second});

    keys.hold();
    // A save supersedes a waiting load too. The load gets as far as the key because the earlier
    // save left a file to open.
    StartedTask<QList<ReferenceDocument>> waitingLoad(repository().load(true));
    StartedTask<void> thirdSave(repository().save({first}, false));
    keys.release();
    waitingLoad.wait();
    thirdSave.wait();
    EXPECT_THROW(waitingLoad.get(), CancellationError);
    EXPECT_NO_THROW(thirdSave.get());
    EXPECT_EQ(load(), QList{first});

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(runTask(repository().save({second}, true, std::nullopt, cancelled)), CancellationError);
    EXPECT_EQ(load(), QList{first});
}

TEST_F(DocumentLibraryRepositoryTest, WorkWaitingForTheKeyEndsWhenTheRepositoryGoes)
{
    keys.hold();
    StartedTask<void> waitingSave(repository().save({document(u"First"_s)}, true));
    // The waiting save has written nothing yet, and a load of an absent file ends without asking
    // for the key. This file makes the load wait as well.
    putOnDisk(sealedFile(R"({"version":2,"documents":[]})"));
    StartedTask<QList<ReferenceDocument>> waitingLoad(repository().load(true));
    // Both tasks are still waiting when their repository is destroyed. Releasing the key
    // afterwards must end them with CancellationError.
    m_repository.reset();
    keys.release();
    waitingSave.wait();
    waitingLoad.wait();
    EXPECT_THROW(waitingSave.get(), CancellationError);
    EXPECT_THROW(waitingLoad.get(), CancellationError);
}

// The library's folder is private after a save, made so or there before with
// wider permissions. The file is owner-only in both.
TEST_F(DocumentLibraryRepositoryTest, FolderIsPrivateAndTheFileOwnerOnly)
{
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mode & 0777;
    };
    save({document(u"Letter"_s)});
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);

    // A folder there with wider permissions is owner-only after a save.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    // Removed so that the next save creates the file afresh in the folder that was there with
    // 0755.
    ASSERT_TRUE(QFile::remove(file()));
    save({document(u"Letter"_s)});
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}
