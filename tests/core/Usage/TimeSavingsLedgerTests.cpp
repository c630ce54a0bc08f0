/*
 * Tests how the time saved by using drafts is estimated, added up and stored. An estimate turns
 * word counts and waiting time into seconds; a ledger adds estimates to monthly sums and remembers
 * draft ids, so that a draft is not counted twice; a repository keeps one ledger per owner in the
 * defaults. The ledger tests set the fields of an estimate directly, which keeps the ledger's
 * bounds apart from the formula.
 */
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Usage/TimeSavingsRepository.h"
#include "ScrivlaCore/Usage/WritingTimeEstimate.h"

#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivla;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WritingTimeEstimate, CreditsTypingLessInstructionsReadingAndWaiting)
{
    struct Case {
        qint64 reply, instructions;
        double generation;
        qint64 replyWords;
        double savedSeconds;
    };
    // Typing counts 1.5 seconds a word and reading a third of a second. 10 reply words against 20
    // of instructions would give 15 - 30 - 3.3, so the result stops at zero. Bad instructions or a
    // bad waiting time void the seconds but keep the reply words, while a negative reply count
    // becomes 0. Minus zero is accepted, as it is not below zero.
    const Case cases[] = {
        {120, 10, 8, 120, 117}, // 180 - 15 - 40 - 8
        {0, 0, 0, 0, 0},
        {-5, 0, 0, 0, 0},
        {50, -1, 0, 50, 0},
        {50, 0, -1, 50, 0},
        {50, 0, -0.0, 50, 75.0 - 50.0 * 60 / 180},
        {50, 0, infinity, 50, 0},
        {50, 0, nan, 50, 0},
        {10, 20, 0, 10, 0},
    };
    for (const Case& c : cases) {
        const WritingTimeEstimate e(c.reply, c.instructions, c.generation);
        EXPECT_EQ(e.replyWords, c.replyWords) << c.reply << " " << c.instructions << " " << c.generation;
        EXPECT_DOUBLE_EQ(e.savedSeconds, c.savedSeconds) << c.reply << " " << c.instructions << " " << c.generation;
    }
}

TEST(WritingTimeEstimate, CountsWordsNotSpacesOrPunctuation)
{
    // A number counts as a word, and the typographic apostrophe does not split "Zoë’s". Chinese
    // has no blanks between words, so its six characters must be segmented to give three.
    const std::pair<QString, qint64> cases[] = {
        {QString(), 0},
        {QStringLiteral(" ,.!? — …\n"), 0},
        {QStringLiteral("two words, !"), 2},
        {QStringLiteral("Zoë’s café, 2 cups."), 4},
        {QStringLiteral("我们明天见面"), 3},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(WritingTimeEstimate::wordCount(text), words) << text.toStdString();
}

TEST(WritingTimeEstimate, LabelsADurationInMinutesOrHoursAndMinutes)
{
    // Seconds are rounded down to whole minutes, so 117 gives 1 min. 90,061 seconds are 1,501
    // minutes, shown as 25 h 1 min, since hours are not turned into days. Infinity gives "0 min"
    // and not the cap.
    const std::pair<double, const char*> cases[] = {
        {0, "0 min"},          {-1, "0 min"},          {-10, "0 min"},        {nan, "0 min"},
        {infinity, "0 min"},   {-infinity, "0 min"},   {0.5, "<1 min"},       {59.9, "<1 min"},
        {60, "1 min"},         {117, "1 min"},         {3'599, "59 min"},     {3'600, "1 h 0 min"},
        {5'400, "1 h 30 min"}, {90'061, "25 h 1 min"},
        // Minutes are capped at a billion: 16,666,666 h 40 min.
        {1e15, "16666666 h 40 min"},
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(WritingTimeEstimate::durationLabel(seconds), QString::fromUtf8(label)) << seconds;
}

// A fixed zone and date keep the month keys the same on every machine and day.
const UserCalendar utc{QCalendar(), QTimeZone::utc()};
const QDateTime march = QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());

// Skips the constructor and its formula, so that a test can hand the ledger values such as -1 or
// NaN seconds.
WritingTimeEstimate words(qint64 replyWords, double seconds = 10)
{
    WritingTimeEstimate e;
    e.replyWords = replyWords;
    e.savedSeconds = seconds;
    return e;
}

TEST(TimeSavingsLedger, CountsEachDraftOnceWithinItsBounds)
{
    TimeSavingsLedger ledger(march);
    const QUuid first = QUuid::createUuid();
    // A draft that saved no time still counts as used. The second call has the same id and is
    // refused, although its estimate differs.
    EXPECT_TRUE(ledger.record(first, words(1, 0), march, utc));
    EXPECT_FALSE(ledger.record(first, words(5), march, utc));
    EXPECT_TRUE(ledger.record(QUuid::createUuid(), words(100'000, 20), march.addDays(3), utc));
    EXPECT_TRUE(ledger.record(QUuid::createUuid(), words(3, 5), QDateTime(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc()), utc));
    // Accepted are 1 to 100,000 reply words and finite seconds not below zero. Each try has a new
    // id, so that a refusal cannot come from a repeated one.
    for (const WritingTimeEstimate& refused : {words(0), words(100'001), words(5, -1), words(5, infinity), words(5, nan)})
        EXPECT_FALSE(ledger.record(QUuid::createUuid(), refused, march, utc));
    // A null date belongs to no month.
    EXPECT_FALSE(ledger.record(QUuid::createUuid(), words(5), QDateTime(), utc));

    using Summary = TimeSavingsLedger::Summary;
    // March holds 0 + 20 seconds and 1 + 100,000 words from two drafts; the refused estimates have
    // left nothing behind. Month keys carry no leading zero.
    EXPECT_EQ(ledger.months(), (std::map<QString, Summary>{{QStringLiteral("2026-3"), Summary{20, 2, 100'001}},
                                                           {QStringLiteral("2026-12"), Summary{5, 1, 3}}}));
    EXPECT_EQ(ledger.recentDrafts().size(), 3);

    // The month key follows the caller's time zone.
    const UserCalendar tokyo{QCalendar(), QTimeZone("Asia/Tokyo")};
    // Tokyo is nine hours ahead of UTC, so this is 05:00 on April 1 there.
    EXPECT_EQ(tokyo.monthKey(QDateTime(QDate(2026, 3, 31), QTime(20, 0), QTimeZone::utc())), QStringLiteral("2026-4"));

    // A month at its limit refuses more, unchanged.
    TimeSavingsLedger full(march);
    // Starts one second below the limit, so that the two seconds tried next would pass it.
    ASSERT_TRUE(full.record(QUuid::createUuid(), words(1, TimeSavingsLedger::maximumSeconds - 1), march, utc));
    const TimeSavingsLedger before = full;
    EXPECT_FALSE(full.record(QUuid::createUuid(), words(1, 2), march, utc));
    EXPECT_EQ(full, before);
}

TEST(TimeSavingsLedger, SumsAllMonthsAndReadsOneMonth)
{
    using Summary = TimeSavingsLedger::Summary;
    TimeSavingsLedger ledger(march);
    EXPECT_EQ(ledger.total(), Summary{});
    EXPECT_EQ(ledger.month(march, utc), Summary{});

    const QDateTime december = QDateTime(QDate(2026, 12, 31), QTime(23, 30), QTimeZone::utc());
    ASSERT_TRUE(ledger.record(QUuid::createUuid(), words(10, 30), march, utc));
    ASSERT_TRUE(ledger.record(QUuid::createUuid(), words(5, 12.5), march.addDays(2), utc));
    ASSERT_TRUE(ledger.record(QUuid::createUuid(), words(7, 100), december, utc));
    // The sums are 30 + 12.5 + 100 seconds and 10 + 5 + 7 words. These values are exact in binary,
    // so the summaries can be compared for equality.
    EXPECT_EQ(ledger.total(), (Summary{142.5, 3, 22}));
    EXPECT_EQ(ledger.month(march.addDays(10), utc), (Summary{42.5, 2, 15}));
    EXPECT_EQ(ledger.month(december, utc), (Summary{100, 1, 7}));
    // The month is the caller's: half past eleven in UTC is January in Tokyo.
    EXPECT_EQ(ledger.month(december, UserCalendar{QCalendar(), QTimeZone("Asia/Tokyo")}), Summary{});
    // A month without an entry reads as an empty summary, not as an error.
    EXPECT_EQ(ledger.month(march.addMonths(1), utc), Summary{});
}

TEST(TimeSavingsLedger, KeepsTheNewestTenThousandDrafts)
{
    TimeSavingsLedger ledger(march);
    const QUuid oldest = QUuid::createUuid();
    ASSERT_TRUE(ledger.record(oldest, words(1, 0), march, utc));
    // Together with the oldest this makes 10,001 drafts, one more than are kept. All have the same
    // date, so their age follows from the order of recording.
    for (int i = 0; i < 10'000; ++i)
        ASSERT_TRUE(ledger.record(QUuid::createUuid(), words(1, 0), march, utc));
    EXPECT_EQ(ledger.recentDrafts().size(), 10'000);
    EXPECT_FALSE(ledger.recentDrafts().contains(oldest));
    EXPECT_TRUE(ledger.valid());
    // A forgotten id counts as new again: the ledger can only refuse repeats among the drafts it
    // still remembers.
    EXPECT_TRUE(ledger.record(oldest, words(1, 0), march, utc));
}

// Gives each test its own folder, defaults and repository. Members are built in the order they are
// declared, and this order must stay: the defaults need a path in the folder, and the repository
// needs the defaults.
class TimeSavingsRepositoryTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    TimeSavingsRepository repository{defaults};
    const QString owner = QString(64, u'a');
    // Ten days after the ledgers' own start, so that a new ledger made on loading cannot pass for
    // a stored one.
    const QDateTime now = march.addDays(10);
};

TEST_F(TimeSavingsRepositoryTest, SavesAndLoadsAnEqualLedger)
{
    TimeSavingsLedger ledger(march);
    ledger.record(QUuid::createUuid(), words(120, 117.5), march, utc);
    repository.save(ledger, owner);
    EXPECT_EQ(repository.load(owner, now), ledger);

    // Reads the stored bytes themselves. Saving and loading alone would not notice a field renamed
    // on both sides, after which ledgers already stored could not be read.
    const json::Json stored = json::parse(*defaults.dataValue(QStringLiteral("timeSavings.v1.") + owner));
    EXPECT_EQ(stored["trackingSince"].get<double>(), json::toReferenceSeconds(march));
    EXPECT_EQ(stored["months"]["2026-3"]["replyWords"].get<qint64>(), 120);
    EXPECT_EQ(QString::fromStdString(stored["recentDrafts"][0].get<std::string>()),
              json::uuidText(ledger.recentDrafts()[0]));

    // Owners that are not 64 lower-case hexadecimal digits have no key.
    for (const QString& bad : {owner.toUpper(), QString(63, u'a'), QString(65, u'a'), QString(63, u'a') + u'g'}) {
        // Saving for such an owner fails silently, and loading starts a new ledger at the given
        // time.
        repository.save(ledger, bad);
        EXPECT_EQ(repository.load(bad, now), TimeSavingsLedger(now));
    }
    EXPECT_EQ(defaults.dataValue(QStringLiteral("timeSavings.v1.") + QString(63, u'a')), std::nullopt);
}

TEST_F(TimeSavingsRepositoryTest, AnUnusableStoredValueLoadsAsANewLedger)
{
    const QString key = QStringLiteral("timeSavings.v1.") + owner;
    const QString id = QStringLiteral("6F1E0C52-8C1B-4E39-9A53-7E2D0B4A11C0");
    // Builds the bytes by hand, to store ledgers that are out of bounds. The additional key
    // "extra" must not stop a ledger from loading.
    auto ledgerJson = [&](const QString& months, const QString& drafts, double since = 700'000'000) {
        return QStringLiteral(R"({"trackingSince":%1,"months":%2,"recentDrafts":%3,"extra":1})")
            .arg(since, 0, 'f', 3)
            .arg(months, drafts)
            .toUtf8();
    };
    const QString summary = QStringLiteral(R"({"seconds":1.5,"draftsUsed":1,"replyWords":9})");
    QString manyMonths = QStringLiteral("{");
    // The keys run from 1000-1 to 1200-1 without a repeat, so it is the number of months that
    // makes this value unusable.
    for (int i = 0; i < 2401; ++i)
        manyMonths += QStringLiteral("%1\"%2-%3\":%4").arg(i ? QStringLiteral(",") : QString()).arg(1000 + i / 12).arg(i % 12 + 1).arg(summary);
    manyMonths += u'}';

    // A usable one first, read in lower case.
    defaults.setData(key, ledgerJson(QStringLiteral(R"({"2026-3":%1})").arg(summary), QStringLiteral("[\"%1\"]").arg(id.toLower())));
    const TimeSavingsLedger read = repository.load(owner, now);
    EXPECT_EQ(read.recentDrafts(), QList<QUuid>{QUuid::fromString(id)});
    EXPECT_EQ(read.months().at(QStringLiteral("2026-3")), (TimeSavingsLedger::Summary{1.5, 1, 9}));

    // One bad part discards the whole ledger; nothing is rescued from the rest. Times are counted
    // in seconds from the start of 2001, which makes -978,307,200 the start of 1970.
    const std::pair<const char*, QByteArray> unusable[] = {
        {"not JSON", QByteArrayLiteral("{trackingSince")},
        {"no recentDrafts", QByteArrayLiteral(R"({"trackingSince":700000000,"months":{}})")},
        {"2,401 months", ledgerJson(manyMonths, QStringLiteral("[]"))},
        {"a 21-character month key", ledgerJson(QStringLiteral(R"({"123456789012345678901":%1})").arg(summary), QStringLiteral("[]"))},
        {"a repeated id", ledgerJson(QStringLiteral("{}"), QStringLiteral("[\"%1\",\"%1\"]").arg(id))},
        {"an id that is no UUID", ledgerJson(QStringLiteral("{}"), QStringLiteral("[\"draft\"]"))},
        {"a negative draft count", ledgerJson(QStringLiteral(R"({"2026-3":{"seconds":1,"draftsUsed":-1,"replyWords":9}})"), QStringLiteral("[]"))},
        {"tracking since 1970", ledgerJson(QStringLiteral("{}"), QStringLiteral("[]"), -978'307'200)},
    };
    for (const auto& [name, bytes] : unusable) {
        defaults.setData(key, bytes);
        EXPECT_EQ(repository.load(owner, now), TimeSavingsLedger(now)) << name;
        // Loading leaves the stored value alone.
        EXPECT_EQ(defaults.dataValue(key), bytes) << name;
    }
    // The same JSON would be usable as data. Stored as a string, it does not load.
    defaults.setString(key, QString::fromUtf8(ledgerJson(QStringLiteral("{}"), QStringLiteral("[]"))));
    EXPECT_EQ(repository.load(owner, now), TimeSavingsLedger(now));
}

} // namespace
