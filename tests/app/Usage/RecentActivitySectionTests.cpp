/*
 * Drives the recent-activity card against two sources: a list set by hand, and the real store
 * writing to a temporary folder. The card reads entries from its source, turns the first five into
 * rows, and shows an empty text in place of the list when there are none. Titles and roles are
 * read from the card's model rather than from painted pixels. The clock, calendar and locale are
 * fixed, so ages and times come out the same on each machine. The store-backed test has to wait
 * for recorded entries, while the fake source answers at once.
 */
#include "Scrivla/Usage/RecentActivitySection.h"

#include "Scrivla/Usage/RecentActivityListModel.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/UI/SymbolImage.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using Action = RecentActivity::Action;
using namespace Qt::Literals::StringLiterals;

namespace {

// The log as a list set by hand.
class FakeActivity final : public RecentActivitySource {
public:
    const QList<RecentActivity>& items() const override { return entries; }
    // Goes through set(), so clearing announces itself like another change.
    void clear() override { set({}); }
    bool showSubjects() const override { return true; }
    void setShowSubjects(bool) override {}
    void set(QList<RecentActivity> next)
    {
        entries = std::move(next);
        // Emitted after the list is replaced, so a card that reads items() in response finds the
        // new entries.
        Q_EMIT changed();
    }
    // Left public so a test can copy the current entries, ids included, change them and set them
    // again.
    QList<RecentActivity> entries;
};

class RecentActivitySectionTest : public ::testing::Test {
protected:
    // Held until the fixture goes, because row times are written in the default locale and one
    // test compares them.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Counts back from the test clock, so a larger minutesAgo makes an older entry. Each call
    // draws a new id, even for equal contents.
    RecentActivity entry(Action action, bool privateAI, std::optional<QString> subject, int minutesAgo)
    {
        return {QUuid::createUuid(), clock.now().addSecs(-60 * minutesAgo), action, privateAI, std::move(subject)};
    }
    // The lambda captures the fixture and the card takes the source by reference, so the card must
    // not outlive the test. It starts 560 wide at its own preferred height.
    std::unique_ptr<RecentActivitySection> section(RecentActivitySource& source)
    {
        auto card = std::make_unique<RecentActivitySection>(source, clock, [this] { return calendar; });
        card->resize(560, card->sizeHint().height());
        return card;
    }
    static QStringList titles(const RecentActivitySection& card)
    {
        QStringList shown;
        for (int row = 0; row < card.model()->rowCount(); ++row)
            shown << card.model()->index(row).data().toString();
        return shown;
    }

    // Three in the afternoon UTC, matching the calendar below; an entry 90 minutes old therefore
    // falls at 13:30 on the same day.
    TestClock clock{QDateTime(QDate(2026, 3, 14), QTime(15, 0), QTimeZone::utc())};
    UserCalendar calendar{QCalendar(), QTimeZone::utc()};
    FakeActivity activity;
};

// Walks one card through empty, seven entries, eight entries, the same eight without subjects, and
// empty again, so each step also tests the move from the state before.
TEST_F(RecentActivitySectionTest, EmptyTextOrTheFiveNewestInOrder)
{
    auto card = section(activity);
    // Attached before the first change: each later insertion, removal or update that breaks the
    // item model's contract stops the test on the spot.
    QAbstractItemModelTester tester(card->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Recent activity"));
    EXPECT_TRUE(card->emptyLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(card->emptyLabel()->text(),
              QStringLiteral("Replies you insert or copy appear here. The list stays on this computer."));
    EXPECT_FALSE(card->list()->isVisibleTo(card.get()));

    QList<RecentActivity> seven;
    for (int i = 0; i < 7; ++i)
        seven << entry(Action::copied, false, QStringLiteral("Subject %1").arg(i), i * 10);
    // Entries are handed over newest first, Subject 0 being from now and Subject 6 an hour old.
    // The card keeps the source's order and cuts after five.
    activity.set(seven);
    EXPECT_FALSE(card->emptyLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(titles(*card), (QStringList{u"Subject 0"_s, u"Subject 1"_s, u"Subject 2"_s, u"Subject 3"_s,
                                          u"Subject 4"_s}));

    // A new entry comes in at the top, the fifth drops out.
    QPersistentModelIndex kept = card->model()->index(0);
    // Eight entries now: the five shown are Newest and Subjects 0 to 3.
    activity.set(QList<RecentActivity>{entry(Action::inserted, true, u"Newest"_s, 0)} + seven);
    EXPECT_EQ(titles(*card).first(), u"Newest"_s);
    EXPECT_EQ(titles(*card).last(), u"Subject 3"_s);
    // The persistent index was taken on Subject 0 in row 0. It moves to row 1 when the model
    // inserts a row above; a model reset would have made it invalid, with row -1.
    EXPECT_EQ(kept.row(), 1);

    // Subjects turned off: the same rows fall back to their kinds' titles.
    QList<RecentActivity> withoutSubjects = activity.entries;
    for (RecentActivity& e : withoutSubjects)
        e.subject.reset();
    // These are copies with the same ids in the same order, so the rows should be updated in place
    // and the persistent index should stay at 1.
    activity.set(withoutSubjects);
    // Newest was inserted and the others copied, yet both kinds fall back to the same title.
    EXPECT_EQ(titles(*card), QStringList(5, u"Reply in Apple Mail"_s));
    EXPECT_EQ(kept.row(), 1);

    activity.set({});
    EXPECT_TRUE(card->emptyLabel()->isVisibleTo(card.get()));
}

TEST_F(RecentActivitySectionTest, EachRowSaysWhatWhenAndWhere)
{
    struct Case {
        Action action;
        bool privateAI;
        std::optional<QString> subject;
        QString symbol, title, detail;
    };
    // Each action comes once with a subject and once without, and once with each kind of AI. The
    // Invoice subject holds tags that must come through as typed, not as formatting.
    const Case cases[] = {
        {Action::inserted, false, std::nullopt, u"checkmark.circle"_s, u"Reply in Apple Mail"_s,
         u"Inserted into Apple Mail · Cloud AI"_s},
        {Action::inserted, true, u"Budget"_s, u"checkmark.circle"_s, u"Budget"_s,
         u"Inserted into Apple Mail · Private AI"_s},
        {Action::copied, true, std::nullopt, u"doc.on.doc"_s, u"Reply in Apple Mail"_s, u"Reply copied · Private AI"_s},
        {Action::copied, false, u"<b>Invoice</b>"_s, u"doc.on.doc"_s, u"<b>Invoice</b>"_s, u"Reply copied · Cloud AI"_s},
        {Action::preDraft, false, std::nullopt, u"envelope.badge"_s, u"Pre-Draft"_s, u"Prepared reply used · Cloud AI"_s},
        {Action::preDraft, true, u"Lunch"_s, u"envelope.badge"_s, u"Lunch"_s, u"Prepared reply used · Private AI"_s},
    };
    auto card = section(activity);
    for (const Case& c : cases) {
        // One entry replaces the previous one, so row 0 is the case under test.
        activity.set({entry(c.action, c.privateAI, c.subject, 90)});
        const QModelIndex row = card->model()->index(0);
        EXPECT_EQ(row.data(RecentActivityListModel::symbolRole).toString(), c.symbol) << c.title.toStdString();
        EXPECT_EQ(row.data().toString(), c.title);
        EXPECT_EQ(row.data(RecentActivityListModel::detailRole).toString(), c.detail);
        const QString time = row.data(RecentActivityListModel::timeRole).toString();
        // 90 minutes before 15:00 is 13:30, written 1:30 in the US locale. Comparing just the
        // start leaves the spacing and form of the PM suffix to the locale data.
        EXPECT_TRUE(time.startsWith(u"1:30"_s)) << time.toStdString();
        // One element for assistive tools, with every text of the row.
        EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), c.title + u", "_s + c.detail + u", "_s + time);
        // Every symbol draws.
        EXPECT_FALSE(SymbolImage::render(c.symbol, QSizeF(14, 14), Qt::white).isNull());
    }
    // Rows take no clicks.
    EXPECT_EQ(card->list()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(card->list()->focusPolicy(), Qt::NoFocus);
}

TEST_F(RecentActivitySectionTest, ALongSubjectStaysOnOneLine)
{
    auto card = section(activity);
    // One title far too wide for the card and one that fits, so the long row can be held to the
    // same height.
    activity.set({entry(Action::copied, false, QString(400, u'w'), 5), entry(Action::copied, false, u"Short"_s, 6)});
    card->resize(420, card->sizeHint().height());
    // Two rows of one height each: the long title is cut, not wrapped.
    EXPECT_EQ(card->list()->sizeHint().height(), 2 * RecentActivitySection::rowHeight);
    EXPECT_EQ(card->list()->visualRect(card->model()->index(0)).height(), RecentActivitySection::rowHeight);
}

class RecentActivityStoreSectionTest : public RecentActivitySectionTest {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    test::FakeKeyProvider keys;
    // Declared last, so it is destroyed before the defaults, keys and folder it was built on; the
    // clock belongs to the base fixture and goes later still.
    RecentActivityStore store{defaults, folder.file(u"Activity/recent.scpw"_s), keys, clock};
};

// The same card on the real store: newest entries first, five rows out of seven, and nothing left
// once the entries are too old.
TEST_F(RecentActivityStoreSectionTest, FollowsTheStoreAndDropsEntriesPastThirtyDays)
{
    auto card = section(store);
    QAbstractItemModelTester tester(card->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Action actions[] = {Action::inserted, Action::copied, Action::preDraft};
    for (int i = 0; i < 7; ++i) {
        // Moving the clock before each recording gives the seven entries distinct times, 7 hours
        // apart and 42 hours from first to last, well inside thirty days.
        clock.advance(std::chrono::hours(7));
        store.record(actions[i % 3], i % 2 == 0, u"Quarterly planning %1"_s.arg(i));
    }
    // Recording finishes asynchronously, so the test waits for the seventh entry before looking at
    // the rows.
    ASSERT_TRUE(test::waitUntil([&] { return store.items().size() == 7; }));
    EXPECT_EQ(titles(*card).first(), u"Quarterly planning 6"_s);
    EXPECT_EQ(card->model()->rowCount(), 5);
    QWidget frame;
    frame.setPalette(QPalette(Qt::white, QColor(28, 30, 36)));
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(14, 14, 14, 14);
    // Ownership passes to the frame. Had the unique_ptr kept it, the card would be deleted twice:
    // by the frame and again by the pointer.
    layout->addWidget(card.release());
    frame.resize(560, frame.sizeHint().height());
    test::saveViewShot(frame, u"recent-activity.png"_s);

    // A run 31 days later: nothing is recent any more.
    clock.advance(std::chrono::days(31));
    // A second store on the same file and defaults stands for the next run. Even the newest entry
    // is 31 days old by now, so load() leaves none.
    RecentActivityStore later(defaults, folder.file(u"Activity/recent.scpw"_s), keys, clock);
    auto empty = section(later);
    test::runTask(later.load());
    EXPECT_TRUE(later.items().isEmpty());
    EXPECT_TRUE(empty->emptyLabel()->isVisibleTo(empty.get()));
}

} // namespace
