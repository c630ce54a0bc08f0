/*
 * Exercises the saved progress of a scan over sent mail and the file that keeps it. A
 * LearningCheckpoint holds the ids to visit and takes one result per `accept` call, in id order,
 * turning usable mail into observations from which `style` derives a LearnedStyle for a given
 * moment. The repository tests save, load and clear such a checkpoint in a temporary folder, then
 * write altered ones past the repository to show what `load` refuses. Dates derive from one fixed
 * `now`, so no result depends on the clock.
 */
#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Learning/LearningRepository.h"
#include "ScrivlaCore/Support/Json.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
const MailFolder sent{u"A1"_s, u"Work"_s, {u"ann@example.com"_s}, {u"Sent"_s}};

const platform::IcuWordTokenizer words;
const platform::IcuSentenceTokenizer sentences;
const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
const StyleAnalyzers analyzers{words, sentences, english};

// One day old and sent from the address in `sent`, so the mail lies inside the one-month window
// used below.
SentMailSample mail(int id, QString text)
{
    return {id, now.addDays(-1), u"ann@example.com"_s, std::move(text), {}, std::nullopt, false, std::nullopt};
}

StyleObservation observed(int id, qint64 words = 10)
{
    StyleObservation observation;
    observation.id = id;
    observation.date = now;
    observation.digest = QString(64, QChar(u'a' + id % 26));
    observation.words = words;
    observation.sentences = 1;
    observation.paragraphs = 1;
    return observation;
}

// The status starts zeroed and the result of `stat` is ignored, so a missing path reads as 0 and
// fails the comparison with 0700 or 0600.
int permissions(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 0777);
}

} // namespace

TEST(LearningCheckpoint, Scanning)
{
    // 5 comes twice and out of order: the constructor sorts the ids and drops repeats.
    LearningCheckpoint checkpoint(sent, HistoryWindow::month, now, {5, 3, 5, 9});
    EXPECT_EQ(checkpoint.ids, (std::vector{3, 5, 9}));
    EXPECT_EQ(checkpoint.processed, 0);
    EXPECT_EQ(checkpoint.version, 1);

    // No sample, or another id, only advances.
    checkpoint.accept(std::nullopt, now, analyzers);
    // The id in turn is `ids[processed]`. After the empty first call that is 5, so mail 9 comes
    // too early and is not recorded; the same mail on the third call is in turn and becomes an
    // observation.
    checkpoint.accept(mail(9, u"Sounds good, see you on Monday."_s), now, analyzers);
    EXPECT_EQ(checkpoint.processed, 2);
    EXPECT_TRUE(checkpoint.observations.empty());
    checkpoint.accept(mail(9, u"Sounds good, see you on Monday."_s), now, analyzers);
    EXPECT_EQ(checkpoint.observations.size(), 1u);
    // Finished: nothing changes.
    const LearningCheckpoint finished = checkpoint;
    checkpoint.accept(mail(9, u"Other words entirely."_s), now, analyzers);
    EXPECT_EQ(checkpoint, finished);

    // One authored text under two ids: one observation, the second skipped.
    LearningCheckpoint twice(sent, HistoryWindow::month, now, {1, 2});
    twice.accept(mail(1, u"Sounds good, see you on Monday.\n> quoted"_s), now, analyzers);
    // Neither the quoted line of the first mail nor the letter case of the second counts in the
    // comparison, so both reduce to the same text. Two processed less one observation gives one
    // skipped.
    twice.accept(mail(2, u"SOUNDS GOOD, see you on Monday."_s), now, analyzers);
    EXPECT_EQ(twice.observations.size(), 1u);
    EXPECT_EQ(twice.skipped(), 1);

    LearningCheckpoint counted(sent, HistoryWindow::month, now, {});
    // Set directly, since `accept` could not advance this far with no ids; `skipped` is the
    // difference, 10 - 4 = 6.
    counted.processed = 10;
    counted.observations = {observed(1), observed(2), observed(3), observed(4)};
    EXPECT_EQ(counted.skipped(), 6);
}

TEST(LearningCheckpoint, StyleFollowsTheWindow)
{
    LearningCheckpoint checkpoint(sent, HistoryWindow::month, now, {});
    for (int id = 1; id <= 5; ++id)
        checkpoint.observations.push_back(observed(id));
    checkpoint.processed = 5;
    EXPECT_TRUE(checkpoint.style(now).ready());
    EXPECT_EQ(checkpoint.style(now).count, 5);
    // By then the month reaches back to one day after `now`, so all five observations drop out
    // although the checkpoint still holds them.
    const LearnedStyle later = checkpoint.style(now.addMonths(1).addDays(1));
    EXPECT_EQ(later.count, 0);
    EXPECT_FALSE(later.ready());
    EXPECT_EQ(checkpoint.style(now.addSecs(-1)).count, 0); // dated after that moment
}

TEST(LearningCheckpoint, CodedFormKeepsTheOptionalParts)
{
    LearningCheckpoint checkpoint(sent, HistoryWindow::year, now, {1, 2});
    checkpoint.processed = 1;
    checkpoint.observations = {observed(1)};
    const json::Json bare = checkpoint.toJson();
    // Unset optionals are left out of the JSON, not written as null, and must come back unset.
    for (const char* absent : {"completedAt", "sampling", "examples", "generatedFingerprints", "feedback"})
        EXPECT_FALSE(bare.contains(absent)) << absent;
    EXPECT_EQ(LearningCheckpoint::fromJson(bare), checkpoint);

    checkpoint.completedAt = now;
    checkpoint.sampling = ToneSamplingState(300);
    // An empty list is not the same as an unset one; the comparison below fails if the JSON form
    // loses that difference.
    checkpoint.examples = std::vector<HistoricalWritingExample>{};
    // The largest unsigned 64-bit number, which neither a signed 64-bit integer nor a double can
    // carry exactly.
    checkpoint.generatedFingerprints = std::vector{GeneratedWritingFingerprint{QString(64, u'f'), 18446744073709551615u}};
    checkpoint.feedback = std::map<QString, qint64>{{u"too_formal"_s, 2}};
    EXPECT_EQ(LearningCheckpoint::fromJson(json::parse(json::serialize(checkpoint.toJson()))), checkpoint);
    for (const char* required : {"version", "folder", "window", "startedAt", "ids", "processed", "observations"}) {
        json::Json without = bare;
        without.erase(required);
        EXPECT_THROW(LearningCheckpoint::fromJson(without), json::JsonError) << required;
    }
}

TEST(LearningRepository, LoadSaveClear)
{
    const test::TempFolder folder;
    const QString path = folder.file(u"Learning/scan.json"_s);
    LearningRepository repository(path);
    // Having no file yet is a normal start: `load` gives no value, `clear` has nothing to remove,
    // and neither may throw.
    EXPECT_EQ(test::runTask(repository.load()), std::nullopt);
    test::runTask(repository.clear());

    // Saving into a missing folder: 0700 and 0600.
    LearningCheckpoint checkpoint(sent, HistoryWindow::sixMonths, now, {1, 2, 3});
    checkpoint.processed = 2;
    checkpoint.observations = {observed(1)};
    checkpoint.sampling = ToneSamplingState(3);
    checkpoint.examples = std::vector<HistoricalWritingExample>{};
    checkpoint.generatedFingerprints = std::vector<GeneratedWritingFingerprint>{};
    checkpoint.feedback = std::map<QString, qint64>{{u"not_my_style"_s, 1}};
    test::runTask(repository.save(checkpoint));
    EXPECT_EQ(permissions(folder.file(u"Learning"_s)), 0700);
    EXPECT_EQ(permissions(path), 0600);
    EXPECT_EQ(test::runTask(repository.load()), checkpoint);

    // A folder that is there wider is made owner-only again; so is the file.
    ::chmod(QFile::encodeName(folder.file(u"Learning"_s)).constData(), 0755);
    // `save` sets the modes on each call, not just when it creates the folder.
    test::runTask(repository.save(checkpoint));
    EXPECT_EQ(permissions(folder.file(u"Learning"_s)), 0700);
    EXPECT_EQ(permissions(path), 0600);

    test::runTask(repository.clear());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(LearningRepository, RefusesWhatIsNotAValidCheckpoint)
{
    const test::TempFolder folder;
    const QString path = folder.file(u"scan.json"_s);
    LearningRepository repository(path);
    // Writes with QFile instead of `save`, so the checks exercised are those of `load`. The base
    // is valid, with two processed of three ids and one observation, so a refusal comes from the
    // change applied to it. The file closes when the lambda returns, which puts the bytes on disk
    // before they are read.
    const auto stored = [&](void (*change)(LearningCheckpoint&)) {
        LearningCheckpoint checkpoint(sent, HistoryWindow::sixMonths, now, {1, 2, 3});
        checkpoint.processed = 2;
        checkpoint.observations = {observed(1)};
        change(checkpoint);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json::encodeToBytes(checkpoint));
    };
    const struct {
        const char* name;
        void (*change)(LearningCheckpoint&);
    } cases[] = {
        {"version 2", [](LearningCheckpoint& c) { c.version = 2; }},
        {"100,001 ids",
         [](LearningCheckpoint& c) {
             c.ids.clear();
             for (int id = 1; id <= 100'001; ++id)
                 c.ids.push_back(id);
         }},
        {"a repeated id", [](LearningCheckpoint& c) { c.ids = {1, 2, 2}; }},
        {"processed above the ids", [](LearningCheckpoint& c) { c.processed = 4; }},
        {"more observations than processed", [](LearningCheckpoint& c) { c.observations.push_back(observed(2)); c.observations.push_back(observed(3)); }},
        {"0 words", [](LearningCheckpoint& c) { c.observations[0].words = 0; }},
        {"20,001 words", [](LearningCheckpoint& c) { c.observations[0].words = 20'001; }},
        {"20,001 sentences", [](LearningCheckpoint& c) { c.observations[0].sentences = 20'001; }},
        {"0 paragraphs", [](LearningCheckpoint& c) { c.observations[0].paragraphs = 0; }},
        {"the largest paragraph count", [](LearningCheckpoint& c) { c.observations[0].paragraphs = INT64_MAX; }},
        {"negative body words", [](LearningCheckpoint& c) { c.observations[0].bodyWords = -1; }},
        {"20,001 body words", [](LearningCheckpoint& c) { c.observations[0].bodyWords = 20'001; }},
        {"0 body sentences", [](LearningCheckpoint& c) { c.observations[0].bodySentences = 0; }},
        {"the largest body sentence count", [](LearningCheckpoint& c) { c.observations[0].bodySentences = INT64_MAX; }},
    };
    for (const auto& entry : cases) {
        stored(entry.change);
        // Content that decodes but breaks a limit has its own error type, apart from the JSON
        // errors further down.
        EXPECT_THROW(test::runTask(repository.load()), LearningCheckpointCorruptError) << entry.name;
    }
    stored([](LearningCheckpoint&) {});
    EXPECT_TRUE(test::runTask(repository.load()));
    // The largest accepted values, one below the refused 20,001. Zero body words pass, though zero
    // `words` above do not.
    stored([](LearningCheckpoint& c) {
        c.observations[0].words = c.observations[0].sentences = c.observations[0].paragraphs = 20'000;
        c.observations[0].bodyWords = 0;
        c.observations[0].bodySentences = 20'000;
    });
    EXPECT_TRUE(test::runTask(repository.load()));

    // More than 40,000,000 bytes.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Blanks are no JSON either, yet the expected error is the one for a corrupt checkpoint,
        // so size is judged before parsing. One byte above the limit is enough.
        file.write(QByteArray(40'000'001, ' '));
    }
    EXPECT_THROW(test::runTask(repository.load()), LearningCheckpointCorruptError);
    // JSON errors pass unchanged.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{");
    }
    EXPECT_THROW(test::runTask(repository.load()), json::JsonError);
}
