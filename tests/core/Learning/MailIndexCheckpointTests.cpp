/*
 * Feeds hand-made pages of message metadata to a MailIndexCheckpoint and compares its counters,
 * last id and kept ids with tables of expected results. checkedUpTo brings a checkpoint to a
 * position through accept itself, so first pages have to work before a later-page row can say
 * anything. Pages after the first start with the last id already seen, which is how a changed
 * folder is noticed. A refused page must leave the checkpoint equal to the copy taken before the
 * call. The stored JSON form is tested for states that valid() rejects and for a round trip.
 */
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Learning/MailIndexCheckpoint.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

#include <variant>

using namespace scrivla;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const MailFolder sent{s("A1"), s("Work"), {s("ann@example.com")}, {s("Sent")}};
const QDateTime started = QDateTime(QDate(2026, 9, 10), QTime(8, 30), QTimeZone::systemTimeZone());

// Positions whose ids are `from`…`to`, all dated a day before the start.
std::vector<MailMessageMetadata> positions(int from, int to)
{
    // Both ends are included, so positions(100, 200) has 101 entries. Their date lies inside the
    // windows used here, so they all become ids.
    std::vector<MailMessageMetadata> messages;
    for (int id = from; id <= to; ++id)
        messages.push_back({id, started.addDays(-1), false});
    return messages;
}

// Goes through accept in steps of 100 new messages. For 1000 and 100 it sends ids 1 to 100; a
// further step would send 100 to 200, where 100 is the repeated id. With checked at 0 the loop
// does not run and the checkpoint stays new.
MailIndexCheckpoint checkedUpTo(int total, int checked)
{
    MailIndexCheckpoint checkpoint(sent, HistoryWindow::sixMonths, started, total);
    for (int done = 0; done < checked; done += 100) {
        auto page = positions(done == 0 ? 1 : done, std::min(done + 100, checked));
        checkpoint.accept({total, std::move(page)}, 100, std::nullopt);
    }
    return checkpoint;
}

using Outcome = std::variant<int, MailIndexErrorCase, MailHistoryError::Case>; // int: checked afterwards

} // namespace

TEST(MailIndexCheckpoint, AcceptPages)
{
    const QDateTime sixMonthsBack = cutoff(HistoryWindow::sixMonths, started);
    struct Case {
        const char* name;
        int total;
        int checked;
        std::vector<MailMessageMetadata> page;
        // Unset means that the page reports the same total as the checkpoint.
        std::optional<int> pageTotal;
        Outcome outcome;
        std::size_t ids = 0;
        std::optional<QDateTime> since = std::nullopt;
    };
    // A later page may hold 101 entries at a limit of 100, since the repeated id is not counted:
    // 100 to 200 passes and 100 to 201 has one too many. The total is a cap as well: with 150
    // messages and 100 checked, 50 are left, so 100 to 150 passes and 100 to 151 does not.
    std::vector<Case> cases = {
        {"complete at once", 0, 0, positions(1, 1), {}, MailIndexErrorCase::invalidPage},
        {"first page empty", 1000, 0, {}, {}, MailIndexErrorCase::invalidPage},
        {"first page of limit", 1000, 0, positions(1, 100), {}, 100, 100},
        {"first page over limit", 1000, 0, positions(1, 101), {}, MailIndexErrorCase::invalidPage},
        {"later page", 1000, 100, positions(100, 200), {}, 200, 200},
        {"later page too long", 1000, 100, positions(100, 201), {}, MailIndexErrorCase::invalidPage},
        {"only the repeated one", 1000, 100, positions(100, 100), {}, MailIndexErrorCase::invalidPage},
        {"total 150", 150, 100, positions(100, 150), {}, 150, 150},
        {"total 150 too long", 150, 100, positions(100, 151), {}, MailIndexErrorCase::invalidPage},
        {"another total", 1000, 0, positions(1, 100), 1001, MailIndexErrorCase::changed},
        {"wrong last id", 1000, 100, positions(101, 201), {}, MailIndexErrorCase::changed},
        {"id 0", 1000, 0, positions(0, 5), {}, MailIndexErrorCase::invalidPage},
    };
    // All six move the checked count, but just two become ids. By date, 1 sits on the upper end
    // and 3 on the lower end, both inside; 2 and 4 miss by one second.
    std::vector<MailMessageMetadata> dated = {{1, started, false},
                                              {2, started.addSecs(1), false},
                                              {3, sixMonthsBack, false},
                                              {4, sixMonthsBack.addSecs(-1), false},
                                              {5, started, true},
                                              {6, std::nullopt, false}};
    cases.push_back({"window's lower end", 1000, 0, dated, {}, 6, 2});
    // The given date replaces the window's lower end: ten seconds before the start keeps id 1 and
    // drops id 3.
    cases.push_back({"given lower end", 1000, 0, dated, {}, 6, 1, started.addSecs(-10)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailIndexCheckpoint checkpoint = checkedUpTo(c.total, c.checked);
        const MailIndexCheckpoint before = checkpoint;
        const MailMetadataPage page{c.pageTotal.value_or(c.total), c.page};
        try {
            checkpoint.accept(page, 100, c.since);
            // Has to come before std::get, which throws on another alternative. ASSERT also leaves
            // the test function, so a page wrongly accepted hides the rows after it.
            ASSERT_TRUE(std::holds_alternative<int>(c.outcome));
            EXPECT_EQ(checkpoint.checked(), std::get<int>(c.outcome));
            EXPECT_EQ(checkpoint.lastID(), c.page.back().id);
            EXPECT_EQ(checkpoint.idCount(), c.ids);
            EXPECT_TRUE(checkpoint.valid());
        } catch (const MailIndexError& error) {
            // Variants holding different alternatives compare unequal, so an error in a row that
            // expects a count fails here instead of throwing.
            EXPECT_EQ(Outcome(error.code()), c.outcome);
            EXPECT_EQ(checkpoint, before);
        }
    }

    // Deleted and undated messages move the count along but add no id.
    MailIndexCheckpoint checkpoint(sent, HistoryWindow::sixMonths, started, 10);
    checkpoint.accept({10, {{1, std::nullopt, false}, {2, started, true}}}, 100, std::nullopt);
    EXPECT_EQ(checkpoint.checked(), 2);
    // The last id follows the page and not the kept ids.
    EXPECT_EQ(checkpoint.lastID(), 2);
    EXPECT_TRUE(checkpoint.ids().empty());
    // Later pages without a last id are a changed folder.
    MailIndexCheckpoint stored = MailIndexCheckpoint::fromJson(json::parse(
        R"({"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},"window":6,)"
        R"("startedAt":0,"total":10,"checked":2,"ids":[]})"));
    EXPECT_THROW(stored.accept({10, positions(2, 4)}, 100, std::nullopt), MailIndexError);
}

TEST(MailIndexCheckpoint, AtMostAHundredThousandIDs)
{
    MailIndexCheckpoint checkpoint(sent, HistoryWindow::threeYears, started, 100'001);
    // 500 pages of 200 new messages: from runs 1, 201 and so on to 99,801. The first page is 1 to
    // 200, the second 200 to 400 with 200 repeated, and the last ends at 100,000.
    for (int from = 1; from <= 99'901; from += 200) {
        auto page = positions(from == 1 ? 1 : from - 1, std::min(from + 199, 100'000));
        checkpoint.accept({100'001, std::move(page)}, 200, std::nullopt);
    }
    ASSERT_EQ(checkpoint.idCount(), 100'000u);
    const MailIndexCheckpoint before = checkpoint;
    try {
        // One new id after the repeated one. It is within the page limit and the folder's total,
        // so the limit on ids is what refuses it.
        checkpoint.accept({100'001, positions(100'000, 100'001)}, 200, std::nullopt);
        ADD_FAILURE() << "accepted 100,001 ids";
    } catch (const MailHistoryError& error) {
        EXPECT_EQ(error.code(), MailHistoryError::Case::tooLarge);
    }
    EXPECT_EQ(checkpoint, before);
}

TEST(MailIndexCheckpoint, ValidityAndCodedForm)
{
    // rest is the tail of the JSON object and has to bring its own closing brace. The total is
    // fixed at 10, which the rows below rely on.
    const auto stored = [](const char* rest) {
        return MailIndexCheckpoint::fromJson(json::parse(
            QByteArray(R"({"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},)"
                       R"("window":6,"startedAt":0,"total":10,)")
            + rest));
    };
    struct Case {
        const char* rest;
        bool valid;
    };
    // fromJson reads these without throwing; valid() tells them apart. Ids may come in mixed
    // order, but not twice, not as 0 and not more of them than messages checked (3 against 2). A
    // last id is required once something is checked and refused before that, and checked may not
    // pass the total (11 against 10).
    const Case cases[] = {
        {R"("checked":5,"lastID":9,"ids":[4,2,9]})", true},
        {R"("checked":0,"ids":[]})", true},
        {R"("checked":5,"ids":[4]})", false},
        {R"("checked":5,"lastID":9,"ids":[4,4]})", false},
        {R"("checked":2,"lastID":9,"ids":[1,2,3]})", false},
        {R"("checked":0,"lastID":9,"ids":[]})", false},
        {R"("checked":11,"lastID":9,"ids":[]})", false},
        {R"("checked":5,"lastID":9,"ids":[0]})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.rest).valid(), c.valid) << c.rest;

    const MailIndexCheckpoint bare = stored(R"("checked":0,"ids":[]})");
    EXPECT_EQ(bare.fastQueryAttempted(), std::nullopt);
    EXPECT_EQ(bare.lastID(), std::nullopt);
    // Unset optionals leave their keys out instead of writing null. The comparison is on text, so
    // the key order and the 0.0 are part of what is checked.
    EXPECT_EQ(json::serialize(bare.toJson()),
              QByteArray(R"({"folder":{"accountID":"A1","accountName":"Work","addresses":[],"path":["Sent"]},)"
                         R"("window":6,"startedAt":0.0,"total":10,"checked":0,"ids":[]})"));
    // The ids go in as 9, 4 and come out ascending, both from ids() and in the text.
    MailIndexCheckpoint full = stored(R"("checked":5,"lastID":9,"fastQueryAttempted":true,"ids":[9,4]})");
    EXPECT_EQ(full.ids(), (std::vector{4, 9}));
    EXPECT_EQ(MailIndexCheckpoint::fromJson(full.toJson()), full);
    EXPECT_TRUE(json::serialize(full.toJson()).contains(R"("fastQueryAttempted":true,"lastID":9,"ids":[4,9])"));
}
