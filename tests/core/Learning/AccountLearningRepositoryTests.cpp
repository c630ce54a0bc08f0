/*
 * Tests how the learning state is kept in one sealed file: saved, loaded, limited in size, cleared
 * and upgraded. A Scene gives a test its own temporary folder, a fake key provider and a
 * repository, and can seal JSON straight into the file to set up what a load will find. Saves ask
 * for the key asynchronously, so tests hold and release the fake key to make operations overlap in
 * a known order. The last two tests open states whose excerpts still contain names and check that
 * the cleaned text is returned, written back when possible and marked as done.
 */
#include "ScrivlaCore/Learning/AccountLearningRepository.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/FakeKeyProvider.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Every record of the file, every optional both present and absent.
const char* const everyRecord = R"({"version":1,
"plans":[{"id":"A1","name":"Work","folder":{"accountID":"A1","accountName":"Work","addresses":["ann@example.com"],"path":["Sent"]},"window":12,"enabled":true},
         {"id":"B2","name":"Home","window":1,"enabled":false}],
"scans":[{"version":1,"folder":{"accountID":"A1","accountName":"Work","addresses":["ann@example.com"],"path":["Sent"]},"window":12,
  "startedAt":0,"ids":[3,4],"processed":2,
  "observations":[{"id":3,"date":-978307200,"digest":"d3","words":5,"sentences":1,"paragraphs":1},
                  {"id":4,"date":800000000.5,"digest":"d4","words":12,"sentences":2,"paragraphs":1,"greeting":"hi","closing":"best",
                   "language":"en","courtesy":true,"expressive":false,"recipientKey":"k","communicationContext":"conversational",
                   "contractionCount":1,"noGreeting":false,"noClosing":false,"characteristicPhrases":["sounds good"],
                   "bodyWords":10,"bodySentences":1,"messageKeyDigest":"m"}],
  "completedAt":800000001,
  "sampling":{"total":40,"checked":12,"elapsed":3.5,"stop":"timeLimit","batchSize":6,"goal":40,"incremental":true},
  "examples":[{"digest":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","date":1,"language":"en","recipientKey":"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk","context":"formal","words":3,"text":"Fine, thanks."},
              {"digest":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","date":2,"language":"und","context":"neutral","words":1,"text":"Ok."}],
  "generatedFingerprints":[{"digest":"g","sketch":18446744073709551615}],
  "feedback":{"too_formal":2}},
 {"version":1,"folder":{"accountID":"B2","accountName":"Home","addresses":[],"path":[]},"window":1,"startedAt":5,"ids":[],"processed":0,"observations":[]}],
"profiles":[{"version":1,"folder":{"accountID":"A1","accountName":"Work","addresses":["ann@example.com"],"path":["Sent"]},"window":12,
  "startedAt":0,"ids":[],"processed":0,"observations":[],"completedAt":10}],
"indexes":[{"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},"window":36,"startedAt":7,"total":10,"checked":2,"fastQueryAttempted":true,"lastID":9,"ids":[9]},
           {"folder":{"accountID":"B2","accountName":"Home","addresses":[],"path":["Sent"]},"window":6,"startedAt":7,"total":0,"checked":0,"ids":[]}],
"generationExclusions":{"*":[{"digest":"x","sketch":0}],"A1":[]},
"replyChoicePreferences":{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"natural":3,"alternative":1,"updatedAt":100,"events":["6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B"]}},
"excerptRedaction":1})";

// Returns just the permission bits. The struct starts zeroed, so a path that cannot be read gives
// 0, which matches none of the expected modes.
int permissions(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 0777);
}

// A file that cannot be opened and an empty file both give empty bytes, so tests that care about
// the difference ask QFileInfo::exists instead.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts raw bytes in place without sealing them, creating the parent folders first. It returns void
// because ASSERT_TRUE leaves the function with a plain return; a failed assertion ends this helper
// but not the test that called it.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Wraps the parsed state in the shared pointer to const that save takes.
std::shared_ptr<const AccountLearningState> stateOf(const char* json)
{
    return std::make_shared<const AccountLearningState>(AccountLearningState::fromJson(json::parse(json)));
}

// Member order matters: folder is built from temp, and repository from folder and keys, so each
// must be declared after what it uses. Destruction runs the other way, which ends the repository
// before the key provider and the temporary folder.
struct Scene {
    test::TempFolder temp;
    QString folder = temp.file(u"Corvane/Learning"_s);
    test::FakeKeyProvider keys;
    AccountLearningRepository repository{folder, keys};
    QString file() const { return repository.filePath(); }
    // Has to use the same 32 bytes that the fake provider hands out by default; otherwise files
    // sealed here would not load, and files saved by the repository could not be opened for
    // inspection.
    LearningProtection protection() const { return LearningProtection(QByteArray(32, '\x5A')); }
    // Bypasses save and its checks, so a test can place a state that the repository would refuse
    // to write.
    void store(const QByteArray& json) { write(file(), protection().seal(json)); }
};

} // namespace

// Goes through the model alone first, then through the sealed file, so a failure tells whether the
// JSON mapping or the storage lost something.
TEST(AccountLearningRepository, EveryRecordRoundTrips)
{
    const json::Json fixture = json::parse(everyRecord);
    const AccountLearningState state = AccountLearningState::fromJson(fixture);
    EXPECT_TRUE(state.valid());
    // Comparing with the whole fixture also shows that absent optionals add no keys of their own.
    EXPECT_EQ(state.toJson(), fixture);

    Scene scene;
    test::runTask(scene.repository.save(std::make_shared<const AccountLearningState>(state)));
    const QByteArray stored = contents(scene.file());
    ASSERT_TRUE(stored.startsWith(LearningProtection::header()));
    const QByteArray written = scene.protection().open(stored);
    // An absent optional is written by leaving its key out, not as null.
    EXPECT_FALSE(written.contains("null"));
    // This is the largest unsigned 64-bit value. Passing it through a double or a signed integer
    // would change it, so the digits are checked in the text and not only after parsing.
    EXPECT_TRUE(written.contains(R"("sketch":18446744073709551615)"));
    EXPECT_TRUE(written.contains(R"("date":-978307200)"));
    // The identifier keeps its upper-case letters; a writer that lowered them would change the
    // stored text.
    EXPECT_TRUE(written.contains(R"("6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B")"));
    EXPECT_EQ(json::parse(written), fixture);
    EXPECT_EQ(test::runTask(scene.repository.load()), state);
}

TEST(AccountLearningRepository, LoadOutcomes)
{
    {
        // With no file there is nothing to decrypt: the default state comes back without a request
        // for the key, and loading does not create the folder.
        Scene scene;
        EXPECT_EQ(test::runTask(scene.repository.load()), AccountLearningState());
        EXPECT_EQ(scene.keys.calls(), 0);
        EXPECT_FALSE(QFileInfo::exists(scene.folder));
    }
    // Expects the damaged code for these raw bytes and then checks that the file is unchanged, so
    // a failed load neither deletes nor rewrites what it could not read.
    const auto damaged = [](const QByteArray& bytes) {
        Scene scene;
        write(scene.file(), bytes);
        try {
            test::runTask(scene.repository.load());
            ADD_FAILURE() << "loaded";
        } catch (const LearningPrivacyError& error) {
            EXPECT_EQ(error.code(), LearningPrivacyErrorCase::damaged);
        }
        EXPECT_EQ(contents(scene.file()), bytes);
    };
    damaged(QByteArray());
    // Valid JSON without the seal is refused as well; there is no fallback to plain text.
    damaged(everyRecord);
    {
        Scene scene;
        QByteArray sealed = scene.protection().seal(everyRecord);
        // Flips a single bit 20 bytes past the header, leaving the header itself intact, so the
        // change has to be caught by the check on the sealed content.
        sealed[LearningProtection::header().size() + 20] ^= 1;
        damaged(sealed);
        // A file sealed with another key gives the same code as an altered one.
        damaged(LearningProtection(QByteArray(32, 'o')).seal(everyRecord));
    }

    // Seals the JSON correctly, so that a failure comes from the content and not from the
    // protection. Gives nullopt when the load succeeds; errors of other types pass through and
    // fail the test.
    const auto outcome = [](const QByteArray& json) -> std::optional<LearningFileErrorCase> {
        Scene scene;
        scene.store(json);
        try {
            test::runTask(scene.repository.load());
            return std::nullopt;
        } catch (const LearningFileError& error) {
            return error.code();
        }
    };
    QByteArray version2 = everyRecord;
    // QByteArray::replace changes each occurrence, so the scans and the profile move to version 2
    // along with the file.
    version2.replace(R"({"version":1,)", R"({"version":2,)");
    EXPECT_EQ(outcome(version2), LearningFileErrorCase::readCorrupt);
    json::Json checkpoint0 = json::parse(everyRecord);
    // Here the file's own version stays 1 and a single scan is out of range, which shows that
    // nested versions are checked too.
    checkpoint0["scans"][0]["version"] = 0;
    EXPECT_EQ(outcome(json::serialize(checkpoint0)), LearningFileErrorCase::readCorrupt);
    json::Json unknown = json::parse(everyRecord);
    // An unknown key does not stop the load.
    unknown["future"] = 1;
    EXPECT_EQ(outcome(json::serialize(unknown)), std::nullopt);

    // The first text lacks plans and the second has a window of 3, which is not an accepted value.
    // Both carry version 1, and both surface as JsonError, not as LearningFileError.
    for (const char* broken : {R"({"version":1,"scans":[]})", R"({"version":1,"plans":[{"id":"A","name":"A","window":3,"enabled":true}],"scans":[]})"}) {
        Scene scene;
        scene.store(broken);
        EXPECT_THROW(test::runTask(scene.repository.load()), json::JsonError) << broken;
    }
    {
        Scene scene;
        scene.store(R"({"version":1,"plans":[],"scans":[]})");
        // A missing profiles key stays nullopt and is not turned into an empty list.
        EXPECT_EQ(test::runTask(scene.repository.load()).profiles, std::nullopt);
    }
    {
        Scene scene;
        scene.store(R"({"version":1,"plans":[],"scans":[]})");
        // The file is intact, but a key one byte short of 32 is reported as locked, not as damage
        // to the file.
        scene.keys.setKey(QByteArray(31, 'k'));
        try {
            test::runTask(scene.repository.load());
            ADD_FAILURE() << "loaded with a short key";
        } catch (const LearningPrivacyError& error) {
            EXPECT_EQ(error.code(), LearningPrivacyErrorCase::locked);
        }
        // A provider that fails outright also ends in a LearningPrivacyError.
        scene.keys.setMode(test::FakeKeyProvider::Mode::fail);
        EXPECT_THROW(test::runTask(scene.repository.load()), LearningPrivacyError);
    }
    {
        // A folder in the file's place is never opened.
        Scene scene;
        QDir().mkpath(scene.file());
        try {
            test::runTask(scene.repository.load());
            ADD_FAILURE() << "loaded a folder";
        } catch (const LearningFileError& error) {
            EXPECT_EQ(error.code(), LearningFileErrorCase::readCorrupt);
        }
    }
}

TEST(AccountLearningRepository, SizeLimitOnLoadAndSave)
{
    // The smallest state with its required keys; its sealed size is the base from which the limit
    // below is worked out.
    const QByteArray json = R"({"version":1,"plans":[],"scans":[]})";
    const LearningProtection protection(QByteArray(32, '\x5A'));
    const qsizetype sealedSize = protection.seal(json).size();
    // The limit is the sealed size plus 100. With 100 trailing spaces the file sits exactly on it
    // and loads; with 101 it is one byte over and is refused. The spaces do not change the JSON,
    // and the sum relies on the sealed size growing byte for byte with the content.
    for (const qsizetype extra : {0, 1}) {
        test::TempFolder temp;
        test::FakeKeyProvider keys;
        // The limit itself is lowered, so the test needs no 40 MB file.
        AccountLearningRepository repository(temp.path(), keys, nullptr, sealedSize + 100);
        write(repository.filePath(), protection.seal(json + QByteArray(100 + extra, ' ')));
        if (extra == 0)
            EXPECT_EQ(test::runTask(repository.load()), AccountLearningState());
        else
            EXPECT_THROW(test::runTask(repository.load()), LearningFileError);
    }

    test::TempFolder temp;
    test::FakeKeyProvider keys;
    // Even an empty state takes more than 50 bytes once sealed, so this save must be refused.
    AccountLearningRepository repository(temp.path(), keys, nullptr, 50);
    // Unsealed bytes are enough here, since the save is checked only for leaving the existing file
    // alone.
    write(repository.filePath(), "untouched");
    try {
        test::runTask(repository.save(std::make_shared<const AccountLearningState>()));
        ADD_FAILURE() << "saved past the limit";
    } catch (const LearningFileError& error) {
        EXPECT_EQ(error.code(), LearningFileErrorCase::writeTooLarge);
    }
    EXPECT_EQ(contents(repository.filePath()), QByteArray("untouched"));
}

TEST(AccountLearningRepository, Saves)
{
    Scene scene;
    // The folder existed with wider permissions: after the save it is
    // owner-only, and so is the file.
    QDir().mkpath(scene.folder);
    ::chmod(QFile::encodeName(scene.folder).constData(), 0755);
    test::runTask(scene.repository.save(stateOf(R"({"version":1,"plans":[],"scans":[]})")));
    EXPECT_EQ(permissions(scene.folder), 0700);
    EXPECT_EQ(permissions(scene.file()), 0600);
    // Kept for comparison: while the key is held, neither the waiting save nor the refused one may
    // change these bytes.
    const QByteArray first = contents(scene.file());

    // An invalid state fails first, without moving the revision: a save
    // already waiting for its key still writes.
    scene.keys.hold();
    // Starts the save without waiting for its end; it cannot finish until release supplies the
    // key.
    test::StartedTask<void> waiting(scene.repository.save(stateOf(R"({"version":1,"plans":[{"id":"W","name":"W","window":6,"enabled":true}],"scans":[]})")));
    AccountLearningState tooMany;
    for (int i = 0; i < 101; ++i)
        tooMany.plans.push_back({QString::number(i), QString::number(i), std::nullopt, HistoryWindow::year, false});
    try {
        // Must finish while the key is still held, so the state has to be checked before any wait
        // for the key.
        test::runTask(scene.repository.save(std::make_shared<const AccountLearningState>(tooMany)));
        ADD_FAILURE() << "saved 101 plans";
    } catch (const LearningFileError& error) {
        EXPECT_EQ(error.code(), LearningFileErrorCase::writeInvalidState);
    }
    EXPECT_EQ(contents(scene.file()), first);
    scene.keys.release();
    waiting.wait();
    waiting.get();
    // The single plan is W from the waiting save; the first file had no plans and the refused
    // state had 101.
    EXPECT_EQ(test::runTask(scene.repository.load()).plans.size(), 1u);

    // Two saves while the key is held: the second's content, both succeed.
    scene.keys.hold();
    test::StartedTask<void> older(scene.repository.save(stateOf(R"({"version":1,"plans":[{"id":"O","name":"Old","window":6,"enabled":true}],"scans":[]})")));
    test::StartedTask<void> newer(scene.repository.save(stateOf(R"({"version":1,"plans":[{"id":"N","name":"New","window":6,"enabled":true}],"scans":[]})")));
    // Both ask for the key before it comes.
    EXPECT_TRUE(test::waitUntil([&] { return scene.keys.calls() >= 5; }));
    // The count of five is made up of the first save, the waiting save, the load and these two.
    // Releasing the key sooner could let the older save finish before the newer one had started,
    // and the two would no longer overlap.
    scene.keys.release();
    older.wait();
    newer.wait();
    older.get();
    newer.get();
    // The older save ends without an error although its content gives way to the newer one.
    EXPECT_EQ(test::runTask(scene.repository.load()).plans.front().name, u"New"_s);

    // A clear while a save waits: the file is gone and stays gone.
    scene.keys.hold();
    test::StartedTask<void> pending(scene.repository.save(stateOf(R"({"version":1,"plans":[],"scans":[]})")));
    // Finishes while the key is held, so clearing does not depend on getting a key.
    test::runTask(scene.repository.clear());
    EXPECT_FALSE(QFileInfo::exists(scene.file()));
    scene.keys.release();
    pending.wait();
    pending.get();
    // The pending save resumes after the clear and must drop its write; otherwise it would bring
    // back data that was just removed.
    EXPECT_FALSE(QFileInfo::exists(scene.file()));
}

// Excerpts kept before names were replaced by their ranges are cleaned once,
// when the state is opened: names out, those no tagger serves dropped, the
// cleaned state written back and marked.
TEST(AccountLearningRepository, OlderExcerptsAreCleanedOnceWhenOpened)
{
    // The state has no excerptRedaction key, which is how an older one is recognised. Its excerpts
    // cover the cases: English and German can be tagged, while the undetermined and the Portuguese
    // ones cannot. One of them sits in a profile, so both lists have to be cleaned.
    const QByteArray older = R"({"version":1,"plans":[],
"scans":[{"version":1,"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},"window":12,
  "startedAt":0,"ids":[],"processed":0,"observations":[],
  "examples":[{"digest":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","date":1,"language":"en","context":"neutral","words":4,"text":"Ask Anna Novak, call 555 1234 now."},
              {"digest":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","date":2,"language":"und","context":"neutral","words":1,"text":"Anna Novak."},
              {"digest":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","date":3,"language":"pt","context":"neutral","words":2,"text":"Obrigado, Anna Novak."}]}],
"profiles":[{"version":1,"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},"window":12,
  "startedAt":0,"ids":[],"processed":0,"observations":[],"completedAt":10,
  "examples":[{"digest":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","date":1,"language":"de","context":"neutral","words":3,"text":"Grüße an Anna Novak."}]}]})";

    const auto taggers = std::make_shared<test::FakeNameTaggers>(
        std::vector<test::KnownName>{{u"Anna Novak"_s, platform::TaggedName::Kind::personalName}});
    Scene scene;
    scene.store(older);
    // The Scene's own repository has no taggers, so a second one is opened on the same folder and
    // key provider.
    AccountLearningRepository repository(scene.folder, scene.keys, taggers);
    const AccountLearningState opened = test::runTask(repository.load());
    EXPECT_EQ(opened.excerptRedaction, AccountLearningState::currentExcerptRedaction);
    ASSERT_TRUE(opened.scans.at(0).examples);
    // Three excerpts went in and the English one is left. The other two could not be checked for
    // names, so they are dropped rather than kept with the name still in them.
    ASSERT_EQ(opened.scans[0].examples->size(), 1u);
    // The phone number is replaced too, together with the space after it, which is why nothing
    // separates [detail] from the next word.
    EXPECT_EQ(opened.scans[0].examples->front().text, u"Ask [name], call [detail]now."_s);
    ASSERT_TRUE(opened.profiles && opened.profiles->at(0).examples);
    ASSERT_EQ(opened.profiles->at(0).examples->size(), 1u);
    EXPECT_EQ(opened.profiles->at(0).examples->front().text, u"Grüße an [name]."_s);

    // Written back: the file holds the cleaned, marked state, still version 1.
    const json::Json written = json::parse(scene.protection().open(contents(scene.file())));
    // The mark is a key of its own, so the upgrade does not need a new file version.
    EXPECT_EQ(written.at("version"), 1);
    EXPECT_EQ(written.at("excerptRedaction"), 1);
    EXPECT_EQ(AccountLearningState::fromJson(written), opened);

    // Not repeated: the next opening makes no tagger.
    const int made = taggers->taggersMade();
    // One tagger for English and one for German; the dropped languages made none.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(test::runTask(repository.load()), opened);
    EXPECT_EQ(taggers->taggersMade(), made);

    // Without taggers none can be cleaned: all go.
    Scene bare;
    // The same older state, opened this time by the repository that was built without taggers.
    bare.store(older);
    const AccountLearningState stripped = test::runTask(bare.repository.load());
    // The list is emptied but stays present, so it compares equal to an empty vector and not to
    // nullopt.
    EXPECT_EQ(stripped.scans.at(0).examples, std::vector<HistoricalWritingExample>{});
    EXPECT_EQ(stripped.profiles->at(0).examples, std::vector<HistoricalWritingExample>{});
    // Marked even though nothing could be tagged: with no excerpts left, there is nothing to clean
    // later.
    EXPECT_EQ(stripped.excerptRedaction, AccountLearningState::currentExcerptRedaction);
}

// The cleaning of an older state that cannot be written back does not keep
// it closed: the cleaned state opens, the file keeps the older one unmarked
// (so the next opening cleans again), and the next save writes the cleaned
// state with its mark. The write fails as a full disk does (the process's
// file-size limit: the folder's mode is reset to 0700, and root would pass
// it anyway) or because the placeholders, longer than the names, push the
// sealed state over the size limit.
TEST(AccountLearningRepository, ACleaningThatCannotBeWrittenBackStillOpens)
{
    // Makes the plan's name long enough that removing the plan later frees far more room than the
    // cleaning adds.
    const QByteArray padding(400, 'x');
    const QByteArray older = R"({"version":1,"plans":[{"id":"P","name":")" + padding
                             + R"(","window":1,"enabled":false}],
"scans":[{"version":1,"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},"window":12,
  "startedAt":0,"ids":[],"processed":0,"observations":[],
  "examples":[{"digest":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","date":1,"language":"en","context":"neutral","words":5,"text":"Ask Al and Bo now."}]}]})";
    const LearningProtection keys(QByteArray(32, '\x5A'));
    // Used as the limit in the second cause. The older file fits it exactly and loads, but Al and
    // Bo grow from two characters to the six of [name], and the mark adds more, so the cleaned
    // state no longer fits.
    const qsizetype sealedSize = keys.seal(older).size();

    struct Cause {
        const char* name;
        qsizetype sizeLimit;
        bool fullDisk;
    };
    // The disk case keeps the default size limit, so the two causes stay apart and each run fails
    // to write for one reason.
    for (const Cause& cause : {Cause{"a full disk", AccountLearningRepository::defaultSizeLimit, true},
                               Cause{"over the size limit", sealedSize, false}}) {
        SCOPED_TRACE(cause.name);
        const auto taggers = std::make_shared<test::FakeNameTaggers>(
            std::vector<test::KnownName>{{u"Al"_s, platform::TaggedName::Kind::personalName},
                                         {u"Bo"_s, platform::TaggedName::Kind::personalName}});
        Scene scene;
        scene.store(older);
        // Compared later byte for byte, to show that a failed write leaves no partial file in
        // place of the old one.
        const QByteArray before = contents(scene.file());
        AccountLearningRepository repository(scene.folder, scene.keys, taggers, cause.sizeLimit);

        AccountLearningState opened;
        AccountLearningState reopened;
        int madeFirst = 0;
        {
            // The optional sets the limit for one cause only and lifts it at the end of this
            // block, before the later save that has to succeed. Reading is not affected by a
            // file-size limit, so the load still reaches the cleaning step.
            std::optional<test::FileSizeLimit> fullDisk;
            if (cause.fullDisk) {
                ASSERT_TRUE(fullDisk.emplace(16).set());
            }
            EXPECT_NO_THROW(opened = test::runTask(repository.load()));
            // Read between the two openings, so the taggers made by each can be told apart.
            madeFirst = taggers->taggersMade();
            // Not marked in the file: opened again, it is cleaned again.
            EXPECT_NO_THROW(reopened = test::runTask(repository.load()));
        }

        ASSERT_TRUE(opened.scans.at(0).examples);
        ASSERT_EQ(opened.scans[0].examples->size(), 1u);
        EXPECT_EQ(opened.scans[0].examples->front().text, u"Ask [name] and [name] now."_s);
        EXPECT_EQ(opened.excerptRedaction, AccountLearningState::currentExcerptRedaction);
        // Still the older, unmarked content, although the caller already holds the cleaned state.
        EXPECT_EQ(contents(scene.file()), before);
        EXPECT_EQ(madeFirst, 1);
        // One more than after the first opening: the file carried no mark, so the second opening
        // cleaned again.
        EXPECT_EQ(taggers->taggersMade(), 2);
        EXPECT_EQ(reopened, opened);

        // The next save (here without the long plan, so that it fits) writes
        // the cleaned excerpts, marked; they are not cleaned again.
        AccountLearningState next = opened;
        next.plans.clear();
        // Uses the same repository and limit that just failed to write back, so one failed write
        // must not block later saves.
        test::runTask(repository.save(std::make_shared<const AccountLearningState>(next)));
        const json::Json written = json::parse(scene.protection().open(contents(scene.file())));
        EXPECT_EQ(written.at("excerptRedaction"), 1);
        EXPECT_EQ(test::runTask(repository.load()), next);
        // The count stays at 2 because the file now carries the mark and the load skips the
        // cleaning.
        EXPECT_EQ(taggers->taggersMade(), 2);
    }
}
