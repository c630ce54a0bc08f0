/*
 * Checks how pre-draft state is kept on disk and how consent is kept in the defaults. The fixture
 * joins a repository, a fake key provider and a temporary folder; its helpers go through the
 * repository or write straight to the file, so tests can plant damaged content. Holding the key
 * provider leaves calls waiting for the key, which makes their overlap repeatable.
 */
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftOptIn.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftRepository.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/FakeKeyProvider.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString owner = u"0123456789abcdef"_s.repeated(4);
const QString otherOwner = u"f"_s.repeated(64);

class InboxPreDraftRepositoryTest : public ::testing::Test {
protected:
    QString folder() const { return m_temp.filePath(u"Corvane/InboxPreDrafts"_s); }
    // Tests that plant or inspect a file depend on this being the name the repository uses for
    // that owner.
    QString file(const QString& who = owner) const { return folder() + u"/"_s + who + u".encrypted"_s; }

    InboxPreDraftState state(const QString& who = owner, qint64 limit = 7) const
    {
        InboxPreDraftState value(who);
        value.dailyLimit = limit;
        return value;
    }
    // The false forbids key interaction; the first test reads it back from the key provider.
    InboxPreDraftState load(const QString& who = owner) { return runTask(repository.load(who, false)); }
    void save(const InboxPreDraftState& value) { runTask(repository.save(value)); }

    QByteArray sealed(const QByteArray& plain) const { return LearningProtection(keys.keyBytes()).seal(plain); }
    // Bypasses the repository and replaces what was there. The file is closed when the handle goes
    // out of scope, so the bytes are there for the next load.
    void putOnDisk(const QByteArray& bytes, const QString& who = owner)
    {
        QDir().mkpath(folder());
        QFile handle(file(who));
        ASSERT_TRUE(handle.open(QIODevice::WriteOnly));
        handle.write(bytes);
    }
    QByteArray bytesOnDisk(const QString& who = owner) const
    {
        QFile handle(file(who));
        // A missing file and an empty one both give an empty array; tests that care check
        // existence separately.
        return handle.open(QIODevice::ReadOnly) ? handle.readAll() : QByteArray();
    }
    // Returns nothing when the load succeeds. Exceptions of other types, such as JsonError, pass
    // through to the test.
    std::optional<LearningPrivacyErrorCase> loadError(const QString& who = owner)
    {
        try {
            load(who);
            return std::nullopt;
        } catch (const LearningPrivacyError& error) {
            return error.code();
        }
    }

    struct Keys : FakeKeyProvider {
        // Has to equal the key the provider hands to the repository, or files sealed by the tests
        // would not open.
        QByteArray keyBytes() const { return QByteArray(32, '\x5A'); }
    } keys;
    QTemporaryDir m_temp;
    // Must stay below m_temp and keys: members are built in order of declaration, and this one
    // uses both.
    InboxPreDraftRepository repository{folder(), keys};
};

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a failed stat gives mode 0, which matches none of the expected modes.
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST_F(InboxPreDraftRepositoryTest, SavesOneSealedFilePerOwner)
{
    save(state());
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_TRUE(bytesOnDisk().startsWith(LearningProtection::header()));
    EXPECT_EQ(load(), state());
    EXPECT_FALSE(keys.lastAllowInteraction());

    // An owner becomes part of a file name, so one like ../x has to be refused before it can lead
    // out of the folder.
    for (const QString& bad : {owner.toUpper(), owner + u"\n"_s, u"../x"_s}) {
        EXPECT_EQ(loadError(bad), LearningPrivacyErrorCase::damaged);
        EXPECT_THROW(runTask(repository.clear(bad)), LearningPrivacyError);
    }
    InboxPreDraftState badOwner = state();
    badOwner.ownerID = owner.toUpper();
    EXPECT_THROW(save(badOwner), LearningPrivacyError);
}

TEST_F(InboxPreDraftRepositoryTest, LoadChecksEveryLayerAndLeavesTheFileAsItIs)
{
    // No file: the key is still needed.
    keys.setMode(FakeKeyProvider::Mode::fail);
    EXPECT_EQ(loadError(), LearningPrivacyErrorCase::locked);
    keys.setMode(FakeKeyProvider::Mode::answer);
    // With the key available, a missing file means a fresh state, and loading does not create the
    // file.
    EXPECT_EQ(load(), InboxPreDraftState(owner));
    EXPECT_FALSE(QFileInfo::exists(file()));

    const QByteArray json = json::encodeToBytes(state());
    // An unknown key pads the plain text so the sealed file has an exact size.
    const auto ofSize = [&](qsizetype size) {
        // What sealing adds plus the 9 bytes of the empty pad member. The closing brace is cut
        // off, the member appended and the brace put back, so the filler is exactly what is left
        // to reach the wanted size.
        const qsizetype overhead = sealed(json).size() - json.size() + qsizetype(std::string(",\"pad\":\"\"").size());
        QByteArray padded = json;
        padded.chop(1);
        padded += ",\"pad\":\"" + QByteArray(size - overhead - json.size(), 'x') + "\"}";
        return sealed(padded);
    };
    putOnDisk(ofSize(4'000'000));
    ASSERT_EQ(bytesOnDisk().size(), 4'000'000);
    EXPECT_EQ(load(), state());

    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray tampered = sealed(json);
    // Flips one bit of the last byte; length and header stay right, so authentication has to catch
    // it.
    tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 1);
    InboxPreDraftState invalid = state();
    invalid.dailyLimit = 0;
    // Both sides of the size limit are covered: 4,000,000 bytes loaded above, one more is refused.
    // The last two rows are properly sealed, so they fail on their content.
    const std::vector<Row> rows{
        {"4,000,001 bytes", ofSize(4'000'001)},
        {"empty", QByteArray()},
        {"wrong header", "XXXXX\n" + sealed(json).mid(6)},
        {"failed authentication", tampered},
        {"invalid state", sealed(json::encodeToBytes(invalid))},
        {"another owner inside", sealed(json::encodeToBytes(state(otherOwner)))},
    };
    for (const Row& row : rows) {
        putOnDisk(row.bytes);
        EXPECT_EQ(loadError(), LearningPrivacyErrorCase::damaged) << row.name;
        // A refused file must keep its bytes; loading neither deletes nor resets it.
        EXPECT_EQ(bytesOnDisk(), row.bytes) << row.name;
    }
    // Opens correctly but has a number where the owner should be text. That surfaces as JsonError,
    // not as damaged.
    putOnDisk(sealed("{\"ownerID\":1}"));
    EXPECT_THROW(load(), json::JsonError);
}

TEST_F(InboxPreDraftRepositoryTest, TheLastCallStartedWins)
{
    // Keeps both saves waiting for the key, so the second has started before the first can write.
    // The first then ends in CancellationError and limit 2 is what remains.
    keys.hold();
    StartedTask<void> first(repository.save(state(owner, 1)));
    StartedTask<void> second(repository.save(state(owner, 2)));
    keys.release();
    first.wait();
    second.wait();
    EXPECT_THROW(first.get(), CancellationError);
    EXPECT_NO_THROW(second.get());
    EXPECT_EQ(load().dailyLimit, 2);

    // A save of another owner supersedes a load waiting for the key.
    keys.hold();
    StartedTask<InboxPreDraftState> waitingLoad(repository.load(owner, true));
    StartedTask<void> otherSave(repository.save(state(otherOwner)));
    keys.release();
    waitingLoad.wait();
    otherSave.wait();
    EXPECT_THROW(waitingLoad.get(), CancellationError);
    EXPECT_NO_THROW(otherSave.get());

    // An invalid state is refused before the counter moves.
    keys.hold();
    StartedTask<InboxPreDraftState> survivingLoad(repository.load(owner, true));
    EXPECT_THROW(save(state(owner, 0)), LearningPrivacyError);
    keys.release();
    survivingLoad.wait();
    EXPECT_EQ(survivingLoad.get().dailyLimit, 2);

    // Clearing without a file succeeds and still supersedes a waiting load.
    keys.hold();
    StartedTask<InboxPreDraftState> clearedLoad(repository.load(otherOwner, true));
    // Finishes while the key is still held, so clearing does not wait for it.
    runTask(repository.clear(u"e"_s.repeated(64)));
    keys.release();
    clearedLoad.wait();
    EXPECT_THROW(clearedLoad.get(), CancellationError);

    runTask(repository.clear(owner));
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(InboxPreDraftRepositoryTest, AStateTooLargeToLoadIsNotWritten)
{
    save(state());
    const QByteArray before = bytesOnDisk();

    // Thirty replies of two long suggestions and two long edits in a script
    // of three UTF-8 bytes per character: valid, yet over the file limit.
    InboxPreDraftState large = state();
    // Each reply holds 2 × 12,000 + 2 × 12,500 = 49,000 characters, or 147,000 bytes; thirty make
    // 4,410,000, above the limit of 4,000,000 before sealing adds more.
    for (int i = 0; i < 30; ++i) {
        InboxPreDraft reply;
        reply.id = QUuid::createUuid();
        reply.accountID = u"acc"_s;
        reply.messageID = i + 1;
        reply.contextDigest = u"a"_s.repeated(64);
        reply.suggestions = {{u"Natural"_s, u"文"_s.repeated(12'000)}, {u"Alternative"_s, u"字"_s.repeated(12'000)}};
        reply.createdAt = QDateTime::currentDateTimeUtc();
        reply.userEdits = std::map<QString, QString>{{u"0"_s, u"改"_s.repeated(12'500)}, {u"1"_s, u"写"_s.repeated(12'500)}};
        large.replies.append(reply);
    }
    // Makes sure the refusal below comes from the size and not from the validity check.
    ASSERT_TRUE(large.valid());
    try {
        save(large);
        ADD_FAILURE() << "saved";
    } catch (const InboxPreDraftRepositoryError& error) {
        EXPECT_EQ(error.code(), InboxPreDraftRepositoryErrorCase::stateTooLarge);
        EXPECT_TRUE(error.message().contains(u"Clear"_s));
    }
    // The size is checked before the old file is touched, so the earlier state survives and still
    // loads.
    EXPECT_EQ(bytesOnDisk(), before);
    EXPECT_EQ(load(), state());
}

TEST(InboxPreDraftOptIn, ConsentAndContextRevision)
{
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    InboxPreDraftOptIn optIn(defaults);
    EXPECT_FALSE(optIn.allowed(owner));
    optIn.allow(owner);
    EXPECT_TRUE(optIn.allowed(owner));
    EXPECT_FALSE(optIn.allowed(otherOwner));
    optIn.revoke(owner);
    EXPECT_FALSE(optIn.allowed(owner));
    EXPECT_EQ(defaults.boolValue(u"inboxPredraft.optIn.v1."_s + owner), false);
    // An owner that could not name a file names no key either.
    const QString withLineFeed = owner + u"\n"_s;
    // Does nothing and does not throw; the owner stays without consent.
    optIn.allow(withLineFeed);
    EXPECT_FALSE(optIn.allowed(withLineFeed));
    EXPECT_FALSE(defaults.contains(u"inboxPredraft.optIn.v1."_s + withLineFeed));

    EXPECT_EQ(optIn.contextRevision(), u"intelligent-predrafts-v1:initial"_s);
    // Each invalidation makes a new revision and stores it, so the latest returned value equals
    // contextRevision().
    const QString first = optIn.invalidateContext();
    const QString second = optIn.invalidateContext();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, optIn.contextRevision());
    for (const QString& revision : {first, second}) {
        ASSERT_TRUE(revision.startsWith(u"intelligent-predrafts-v1:"_s));
        // The prefix is 25 characters long. The 36 after it are a UUID without braces, and QUuid
        // gives a null value if they do not parse.
        const QString token = revision.sliced(25);
        EXPECT_EQ(token.size(), 36);
        EXPECT_FALSE(QUuid(token).isNull());
    }
}
