/*
 * Tests the time-saved tile and its popover through the texts they show, on top of a real store
 * with a fixed clock. A draft recorded in the store changes the owner's ledger, and the view
 * redraws both the tile and an open popover from it. Without an owner the view shows a dash and an
 * invitation to sign in. Expected minutes follow from the word counts and timings handed to the
 * store, at 40 words a minute for writing and 180 for reading.
 */
#include "Scrivla/Usage/TimeSavingsMetricView.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/Usage/TimeSavingsStore.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace scrivla;

namespace {

// Stands in the tile for a value when nobody is signed in, as distinct from "0 min" for a ledger
// that is still empty.
const QString dash = QStringLiteral("\u2014");

class TimeSavingsMetricViewTest : public ::testing::Test {
protected:
    // Kept for the whole test because grouped numbers such as "1,234" and dates such as "May 9,
    // 2026" follow the default locale.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Replaces the view from an earlier call, so a reference returned before is no longer valid.
    // The view is built on the current store; a test that swaps the store has to do so first.
    TimeSavingsMetricView& card(std::optional<QString> ownerID)
    {
        view = std::make_unique<TimeSavingsMetricView>(*store, std::move(ownerID), typography);
        view->resize(220, 70);
        return *view;
    }
    // Counts a draft of `replyWords` words that took `instructionWords` and
    // `generationSeconds`, used now.
    void countDraft(qint64 replyWords, qint64 instructionWords = 0, double generationSeconds = 0)
    {
        // The timing carries no reply length, so the reply is built as real text with the wanted
        // number of words.
        QStringList words;
        for (qint64 i = 0; i < replyWords; ++i)
            words << QStringLiteral("word");
        // A new id each time, so repeated calls count as separate drafts.
        store->record(DraftUsageTiming{QUuid::createUuid(), owner, instructionWords, generationSeconds},
                      words.join(u' '), owner);
    }
    // The texts the open popover shows, in order, visible ones only.
    QStringList detailTexts() const
    {
        QStringList texts;
        if (!view->details())
            return texts;
        // Hidden labels are skipped, which lets one popover be checked in both its signed-in and
        // signed-out form. Visibility is asked relative to the popover itself.
        for (const QLabel* label : view->details()->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(view->details()))
                texts << label->text();
        return texts;
    }

    test::TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    // 2027-01-15 08:00 UTC.
    TestClock clock;
    UserCalendar calendar{QCalendar(), QTimeZone::utc()};
    // The lambda reads the fixture's calendar, so months begin and end in UTC. The view is
    // declared further down and is therefore destroyed before the store.
    std::unique_ptr<TimeSavingsStore> store =
        std::make_unique<TimeSavingsStore>(defaults, clock, [this] { return calendar; });
    AppTypography typography{{}};
    std::unique_ptr<TimeSavingsMetricView> view;
    const QString owner = QString(64, u'c');
};

TEST_F(TimeSavingsMetricViewTest, SignedOutInvitesToSignIn)
{
    TimeSavingsMetricView& tile = card(std::nullopt);
    EXPECT_EQ(tile.tile()->tile()->value(), dash);
    EXPECT_EQ(tile.tile()->tile()->label(), QStringLiteral("Time saved"));
    EXPECT_EQ(tile.tile()->toolTip(), QStringLiteral("Sign in to track estimated time saved on this computer"));
    EXPECT_EQ(tile.tile()->accessibleName(), QStringLiteral("Estimated time saved: sign in to track"));

    tile.tile()->click();
    ASSERT_TRUE(tile.showingDetails());
    EXPECT_EQ(tile.details()->width(), 320);
    // Just the heading and the invitation: no figures and no explanation of the method without an
    // owner.
    EXPECT_EQ(detailTexts(), (QStringList{QStringLiteral("Estimated time saved"),
                                          QStringLiteral("Sign in to track your estimated time saved on this computer.")}));
    // Plain text keeps a label from reading its contents as markup.
    for (const QLabel* label : tile.details()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    tile.details()->close();
    test::processEvents();
    EXPECT_FALSE(tile.showingDetails());
}

TEST_F(TimeSavingsMetricViewTest, SignedInFiguresFollowTheLedger)
{
    TimeSavingsMetricView& tile = card(owner);
    // A new ledger starts tracking now.
    EXPECT_EQ(tile.tile()->tile()->value(), QStringLiteral("0 min"));
    EXPECT_EQ(tile.tile()->toolTip(), QStringLiteral("Estimated on this computer. Click to see how time saved is calculated."));
    EXPECT_EQ(tile.tile()->accessibleName(), QStringLiteral("Estimated time saved: 0 min"));
    tile.tile()->click();
    // The whole popover in order. Each figure comes before its caption, which the later checks by
    // position rely on.
    EXPECT_EQ(detailTexts(), (QStringList{
        QStringLiteral("Estimated time saved"), QStringLiteral("0 min"), QStringLiteral("all time"),
        QStringLiteral("0 min"), QStringLiteral("This month"), QStringLiteral("0"), QStringLiteral("Drafts used"),
        QStringLiteral("Estimated writing time at 40 words/minute, minus your short instructions, AI waiting time, and "
                       "reading the reply at 180 words/minute."),
        QStringLiteral("Counts a draft once when copied or successfully inserted. Unused suggestions and preview "
                       "samples don’t count. Editing time isn’t measured, so this is an estimate."),
        QStringLiteral("Tracking since Jan 15, 2027 on this computer. Earlier usage isn’t included. Only counts and timings "
                       "are saved.")}));
    // Every text of the card reads on its ground, the faintest one too.
    test::processEvents();
    EXPECT_THAT(test::faintTexts(*tile.details()), ::testing::IsEmpty());

    // Counted while the popover is open: 180 − 15 − 40 − 8 = 117 s.
    countDraft(120, 10, 8);
    // 120 words take 180 s to write and 40 s to read, 10 instruction words take 15 s, and the wait
    // was 8 s. The remaining 117 s is 1 min 57 s and shows as "1 min", so minutes are rounded
    // down.
    EXPECT_EQ(tile.tile()->tile()->value(), QStringLiteral("1 min"));
    EXPECT_EQ(tile.figures()->allTime, QStringLiteral("1 min"));
    EXPECT_EQ(tile.figures()->thisMonth, QStringLiteral("1 min"));
    EXPECT_EQ(tile.figures()->draftsUsed, QStringLiteral("1"));
    EXPECT_TRUE(detailTexts().contains(QStringLiteral("1")));
    // Compares whole texts, so neither the all-time nor the monthly figure may be left at its old
    // value in the open popover.
    EXPECT_FALSE(detailTexts().contains(QStringLiteral("0 min")));

    // A new month: all time keeps it, this month starts again with the
    // seconds of a one-word draft.
    clock.advance(std::chrono::days(17));
    // 17 days after January 15 is February 1. One word saves 1.5 s of writing less about 0.3 s of
    // reading, some 1.2 s, hence "<1 min". The total of about 118 s still shows as "1 min".
    countDraft(1);
    EXPECT_EQ(tile.figures()->thisMonth, QStringLiteral("<1 min"));
    EXPECT_EQ(tile.figures()->allTime, QStringLiteral("1 min"));
    EXPECT_EQ(tile.figures()->draftsUsed, QStringLiteral("2"));
    // Positions 0 to 2 hold the heading and the all-time pair, so the monthly pair starts at 3.
    EXPECT_EQ(detailTexts().mid(3, 2), (QStringList{QStringLiteral("<1 min"), QStringLiteral("This month")}));
}

TEST_F(TimeSavingsMetricViewTest, AllMonthsCountWithGroupingAndHours)
{
    // A stored ledger of three months, 1,234 drafts, 2 h 5 min in all.
    const std::string stored = R"({"trackingSince":800000000,"months":{
        "2026-11":{"seconds":3000,"draftsUsed":1000,"replyWords":90000},
        "2026-12":{"seconds":1200,"draftsUsed":200,"replyWords":8000},
        "2027-1":{"seconds":3300,"draftsUsed":34,"replyWords":2000}},"recentDrafts":[]})";
    // 3000 + 1200 + 3300 s is 7500 s, or 125 minutes: 2 h 5 min. The clock stands in January 2027,
    // so "2027-1" is this month, with 3300 s or 55 min.
    defaults.setData(TimeSavingsRepository::keyPrefix + owner, QByteArray::fromStdString(stored));
    // Built after the ledger is written and before card(), so the view's figures come from the
    // stored data.
    store = std::make_unique<TimeSavingsStore>(defaults, clock, [this] { return calendar; });

    TimeSavingsMetricView& tile = card(owner);
    const TimeSavingsMetricView::Figures shown = *tile.figures();
    EXPECT_EQ(shown.allTime, QStringLiteral("2 h 5 min"));
    EXPECT_EQ(shown.thisMonth, QStringLiteral("55 min"));
    EXPECT_EQ(shown.draftsUsed, QStringLiteral("1,234"));
    // trackingSince counts seconds from the start of 2001 in UTC: 800000000 s is 9259 days and
    // some hours, which lands on May 9, 2026.
    EXPECT_EQ(shown.trackingDate, QStringLiteral("May 9, 2026"));
    tile.tile()->click();
    ASSERT_NE(tile.details(), nullptr);
    test::saveViewShot(*tile.details(), QStringLiteral("time-saved.png"));

    // The owner changes with the account, the figures with it.
    tile.setOwnerID(std::nullopt);
    EXPECT_EQ(tile.tile()->tile()->value(), dash);
    // The popover stays open through the change and falls back to the two signed-out texts.
    EXPECT_EQ(detailTexts().size(), 2);
}

} // namespace
