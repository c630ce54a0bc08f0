/*
 * Checks one account's learning row widget against an in-memory learning source: its texts, what
 * is visible or enabled, and the plan changes it asks for. A test fills the source's public
 * fields, builds the row through the fixture, then reads the widget or presses a control and
 * compares what the source recorded. A field changed by hand once the row exists reaches it
 * through publish() followed by settle(). The source leaves its busy flags set after a request, so
 * tests clear them before the next press, which would otherwise be dropped without a record.
 */
#include "Scrivla/Learning/AccountLearningRow.h"

#include "Scrivla/Learning/LearningScanButton.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/LinearProgressBar.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Member order matters for destruction: the store keeps a reference to the clock, and the row is
// built on both, so the row is declared last and goes first.
class AccountLearningRowTest : public ::testing::Test {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    // The expected texts are written for US English, for example the grouping in "1,200 learned
    // examples", so the default locale is fixed whatever the machine uses.
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        m_row.reset();
        m_locale.reset();
    }

    // Builds the row anew and makes `plan` the store's only one, since updatePlan() records a
    // change just for a plan whose id the store holds. The previous row is destroyed here, so a
    // reference from an earlier call must not be used afterwards. The row is sized but not shown:
    // isVisible() is false for its parts until settle().
    AccountLearningRow& row(const AccountLearningPlan& plan, AccountLearningRow::Options options = {})
    {
        store.state.plans = {plan};
        m_row = std::make_unique<AccountLearningRow>(plan, store, clock, options);
        m_row->resize(520, m_row->sizeHint().height());
        return *m_row;
    }
    // Shows and lays out the row, as the page would, after the store's
    // publications were handled.
    void settle()
    {
        // Pending events come first so that the row is up to date when shown; isVisible() on its
        // parts means something only from here on.
        test::processEvents();
        m_row->show();
    }
    // The one field the last change asked for differs from the plan shown.
    AccountLearningPlan lastUpdate() const
    {
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value; the
        // empty plan then spares back() on an empty vector, and the caller's comparison fails as
        // well.
        EXPECT_FALSE(store.updates.empty());
        return store.updates.empty() ? AccountLearningPlan{} : store.updates.back();
    }
    // isHidden() does not depend on the parent, so this also works on a row that was never shown,
    // where isVisible() would be false for each part.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }

    TestClock clock;
    test::FakeMailLearningSource store{clock};
    std::unique_ptr<AccountLearningRow> m_row;
};

TEST_F(AccountLearningRowTest, APlanWithoutAFolder)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        store.updates.clear();
        const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s, false, false);
        AccountLearningRow& form = row(plan, {.compact = compact});
        EXPECT_EQ(form.folderLabel()->text(), u"Choose a Sent folder first"_s);
        EXPECT_EQ(form.folderButton()->text(), u"Choose Sent folder"_s);
        EXPECT_EQ(shown(form.warning()), !compact);
        if (!compact) {
            EXPECT_EQ(form.warning()->text(), u"Refresh Mail folders and choose an available Sent folder."_s);
        }
        EXPECT_EQ(form.selectionToggle()->text(), u"Work"_s);
        // Without a folder the compact row still lets the account be selected, while the full row
        // does not.
        EXPECT_EQ(form.selectionToggle()->isEnabled(), compact);
        EXPECT_FALSE(form.periodPicker()->isEnabled());
        if (compact) {
            form.selectionToggle()->click();
            // Comparing whole plans shows that `enabled` is the single field changed: the plan is
            // now on although it still has no folder, so the store's enabledPlans() would not list
            // it yet.
            AccountLearningPlan expected = plan;
            expected.enabled = true;
            EXPECT_EQ(lastUpdate(), expected);
        }
    }
}

TEST_F(AccountLearningRowTest, AnAmpersandInTheAccountNameShowsAndBindsNoKey)
{
    const AccountLearningPlan plan = test::learningPlan(u"rd"_s, u"R&D"_s, false, false);
    AccountLearningRow& form = row(plan, {.compact = true});
    settle();
    // Qt takes a single & in a button's text as the mark of a shortcut, so "R&D" set as it is
    // would lose its ampersand on screen and bind Alt+D. The text has to carry an escaped form,
    // which shownLabel() turns back into what is read.
    EXPECT_EQ(shownLabel(form.selectionToggle()->text()), u"R&D"_s);
    EXPECT_TRUE(QKeySequence::mnemonic(form.selectionToggle()->text()).isEmpty()) << "Alt+D must not toggle it";
}

TEST_F(AccountLearningRowTest, ASelectedPlanWhoseFolderIsGone)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    const MailFolder archive = test::sentFolder(u"work"_s, u"Work"_s, u"Archive"_s);
    // The work account has just Archive left, while its saved folder is Sent; the home folder is
    // there to show that other accounts' folders are not offered.
    store.folderList = {archive, test::sentFolder(u"home"_s, u"Home"_s)};
    store.checked = true;
    store.unavailable = {u"work"_s};
    AccountLearningRow& form = row(plan);
    EXPECT_EQ(form.folderLabel()->text(), u"Sent"_s);
    EXPECT_EQ(form.folderButton()->text(), u"Choose Sent folder"_s);
    form.folderButton()->click();
    EXPECT_EQ(store.refreshes, 0);
    // The saved folder second, then every folder of this account.
    EXPECT_EQ(form.folderPicker()->itemTitles(), (QStringList{u"Choose a Sent folder…"_s, u"Sent"_s, u"Archive"_s}));
    // Index 1 is the saved folder, still selected although Mail no longer lists it; index 0 is the
    // prompt.
    EXPECT_EQ(form.folderPicker()->currentIndex(), 1);
    EXPECT_EQ(form.folderPicker()->accessibleName(), u"Sent folder for Work"_s);

    struct Case {
        const char* name;
        bool styleReady;
        QString warning;
    };
    for (const Case& c : {Case{"style ready", true, u"Sent folder unavailable · saved style still ready."_s},
                          Case{"nothing ready", false, u"Work: choose a Sent folder or deselect this account."_s}}) {
        SCOPED_TRACE(c.name);
        // Readiness comes from the saved state's scans alone: `profiles` stays empty in both
        // cases. Clearing them keeps the first case's scan out of the second.
        store.state.scans.clear();
        if (c.styleReady)
            store.state.scans = {test::learningCheckpoint(plan, clock.now())};
        AccountLearningRow& compact = row(plan, {.compact = true});
        EXPECT_EQ(compact.warning()->text(), c.warning);
    }
}

// The folder button is drawn in the host's accent (the welcome's cream),
// else in the program's own, never in the desktop's.
TEST_F(AccountLearningRowTest, TheFolderButtonTakesTheHostsAccentElseTheProgramsOwn)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    const QColor cream = QColor::fromRgbF(0.96f, 0.93f, 0.86f);
    EXPECT_EQ(row(plan).folderButton()->color(), VelmTheme::coral());
    EXPECT_EQ(row(plan, {.accent = cream}).folderButton()->color(), cream);
}

TEST_F(AccountLearningRowTest, TheFolderChooser)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    AccountLearningRow& form = row(plan);
    // Before Mail's folders were read, a saved folder counts as there.
    EXPECT_EQ(form.folderButton()->text(), u"Change folder"_s);
    EXPECT_TRUE(form.chooser()->isHidden());

    // No folders known: opening asks Mail once and shows the hint.
    form.folderButton()->click();
    EXPECT_TRUE(form.choosingFolder());
    // The fake counts the request and sets `connecting`, so the store is busy from now on.
    EXPECT_EQ(store.refreshes, 1);
    EXPECT_FALSE(form.chooser()->isHidden());
    EXPECT_FALSE(form.chooserHint()->isHidden());
    EXPECT_EQ(form.folderButton()->text(), u"Done"_s);
    EXPECT_EQ(form.chooserHint()->text(), u"Refresh accounts & folders below to choose a different folder."_s);

    // Ends the refresh by hand. While `connecting` is set, updatePlan() returns early and the
    // choices below would leave no record.
    store.connecting = false;
    store.folderList = {test::sentFolder(u"work"_s, u"Work"_s), test::sentFolder(u"work"_s, u"Work"_s, u"Old"_s)};
    store.checked = true;
    store.unavailable.clear();
    store.publish();
    settle();
    EXPECT_TRUE(form.chooserHint()->isHidden());
    EXPECT_EQ(form.folderPicker()->itemTitles(), (QStringList{u"Choose a Sent folder…"_s, u"Sent"_s, u"Old"_s}));

    // Choosing keeps the chooser open.
    Q_EMIT form.folderPicker()->picked(2);
    AccountLearningPlan expected = plan;
    // The picker's entry 0 is the prompt, so its entry 2 is folderList[1], the folder Old.
    expected.folder = store.folderList[1];
    EXPECT_EQ(lastUpdate(), expected);
    settle();
    EXPECT_TRUE(form.choosingFolder());
    EXPECT_EQ(form.folderLabel()->text(), u"Old"_s);

    Q_EMIT form.folderPicker()->picked(0);
    // Picking the prompt clears the folder and nothing else: the plan stays enabled.
    expected.folder.reset();
    EXPECT_EQ(lastUpdate(), expected);

    form.folderButton()->click();
    EXPECT_FALSE(form.choosingFolder());
    EXPECT_TRUE(form.chooser()->isHidden());

    // With folders known, opening asks nothing.
    store.state.plans = {plan};
    // Nothing is busy at this point, so a request would be counted; the total staying at 1
    // therefore means that none was made.
    form.folderButton()->click();
    EXPECT_EQ(store.refreshes, 1);
}

TEST_F(AccountLearningRowTest, FolderRequests)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // Appearing with a request opens, without asking Mail.
    AccountLearningRow& appearing = row(plan, {.compact = true, .folderRequest = first});
    EXPECT_TRUE(appearing.choosingFolder());
    // The folder list is empty here, a case in which the folder button does ask Mail, as the test
    // above shows.
    EXPECT_EQ(store.refreshes, 0);

    AccountLearningRow& form = row(plan, {.compact = true});
    struct Step {
        const char* name;
        std::optional<QUuid> request;
        bool closeFirst;
        bool open;
        // Total since the start of the test, not per step.
        int refreshes;
    };
    // Run in order on the same row. The second step opens on `first` and asks Mail, giving 1;
    // afterwards the folders are known, so `second` opens in the last step without a further
    // request and the total stays 1.
    const Step steps[] = {
        {"absent does nothing", std::nullopt, false, false, 0},
        {"a new value opens and asks Mail", first, false, true, 1},
        {"the same value after Done stays closed", first, true, false, 1},
        {"absent again does nothing", std::nullopt, false, false, 1},
        {"another value opens", second, false, true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.closeFirst && form.choosingFolder())
            form.folderButton()->click();
        // The fake stays connecting after a refresh and would ignore a second one, so an unwanted
        // extra request would go uncounted without this.
        store.connecting = false;
        form.setFolderRequest(step.request);
        EXPECT_EQ(form.choosingFolder(), step.open);
        if (step.open)
            form.folderButton()->click(); // Done
        EXPECT_EQ(store.refreshes, step.refreshes);
        if (step.refreshes == 1) {
            // Mail's folders are known from here on.
            store.folderList = {test::sentFolder(u"work"_s, u"Work"_s)};
        }
    }
}

TEST_F(AccountLearningRowTest, FullDetailsOfASelectedAccount)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    store.folderList = {*plan.folder};
    store.checked = true;
    AccountLearningRow& form = row(plan);
    settle();
    // Without a scan: the since line alone.
    EXPECT_EQ(form.sinceLabel()->text(),
              u"Since "_s + localizedDateTime(cutoff(plan.window, clock.now()), QLocale(),
                                             QTimeZone::systemTimeZone(), LocalizedDateStyle::medium, std::nullopt));
    EXPECT_TRUE(form.sinceLabel()->isVisible());
    for (const QWidget* hidden : std::initializer_list<const QWidget*>{
             form.statusTitle(), form.progressBar(), form.scanButton(), form.attemptLabel(), form.savedProfileLabel(),
             form.lastSampleLabel(), form.readyLabel(), form.compactStatus()})
        EXPECT_FALSE(hidden->isVisible());
    test::saveShot(&form, u"writing-account-row-new"_s);

    // A paused sample that read nothing new this attempt.
    LearningCheckpoint scan = test::learningCheckpoint(plan, clock.now(), {.mails = 50, .completed = false});
    scan.sampling = ToneSamplingState(400);
    // 50 examples with 0 checked now means that all of them come from earlier attempts, which is
    // what brings up the retained line; 400 positions with none checked also leave something to
    // resume.
    scan.sampling->checked = 0;
    scan.sampling->stop = ToneSamplingStop::timeLimit;
    store.scans[plan.id] = scan;
    store.profiles[plan.id] = test::learningCheckpoint(plan, clock.now(), {.mails = 50});
    store.publish();
    settle();
    EXPECT_TRUE(form.statusTitle()->isVisible());
    EXPECT_EQ(form.statusCount()->text(), u"50 usable examples"_s);
    EXPECT_EQ(form.attemptLabel()->text(), u"0 checked this attempt · 50 / 40 profile target"_s);
    EXPECT_TRUE(form.retainedLabel()->isVisible());
    EXPECT_EQ(form.retainedLabel()->text(),
              u"Examples retained from earlier learning; this attempt read no new messages."_s);
    EXPECT_EQ(form.stopLabel()->text(), u"Latest attempt: "_s + explanation(ToneSamplingStop::timeLimit));
    // The bar stops at its total.
    EXPECT_DOUBLE_EQ(form.progressBar()->value(), 40);
    EXPECT_DOUBLE_EQ(form.progressBar()->fraction(), 1);
    EXPECT_EQ(form.progressBar()->accessibleName(), u"Usable tone examples for Work"_s);
    // An unfinished scan keeps the saved profile line, even at equal counts.
    EXPECT_TRUE(form.savedProfileLabel()->isVisible());
    EXPECT_EQ(form.savedProfileLabel()->text(),
              u"Saved profile: 50 usable examples. This refresh has not replaced it."_s);
    EXPECT_FALSE(form.lastSampleLabel()->isVisible());
    EXPECT_EQ(form.scanButton()->text(), u"Gather more examples"_s);
    EXPECT_TRUE(form.scanButton()->options().resume);
    EXPECT_EQ(form.scanButton()->options().accountID, u"work"_s);
    EXPECT_TRUE(form.scanButton()->isEnabled());
    test::saveShot(&form, u"writing-account-row"_s);

    // A finished scan with equal counts.
    scan.completedAt = clock.now();
    scan.sampling->stop = ToneSamplingStop::enoughExamples;
    scan.sampling->checked = 60;
    store.scans[plan.id] = scan;
    store.publish();
    settle();
    EXPECT_FALSE(form.savedProfileLabel()->isVisible());
    EXPECT_FALSE(form.retainedLabel()->isVisible());
    EXPECT_TRUE(form.lastSampleLabel()->isVisible());
    EXPECT_EQ(form.scanButton()->text(), u"Refresh this account’s tone"_s);
    EXPECT_FALSE(form.scanButton()->options().resume);

    // Busy or unavailable: the button cannot be used.
    store.loading = true;
    store.publish();
    settle();
    EXPECT_FALSE(form.scanButton()->isEnabled());
    // Loading is switched off first, so that the unavailable folder alone is what disables the
    // button.
    store.loading = false;
    store.unavailable = {plan.id};
    store.publish();
    settle();
    EXPECT_FALSE(form.scanButton()->isEnabled());
}

// The button offers to go on when the attempt was cut short by the time limit or a busy Mail and
// positions are left: 12 of 100 checked resumes, 100 of 100 does not. With enough examples it
// offers a refresh even though 88 positions are left.
TEST_F(AccountLearningRowTest, TheScanButtonAfterEachStop)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    struct Case {
        const char* name;
        std::optional<ToneSamplingStop> stop;
        qint64 checked;
        bool gatherMore;
    };
    const Case cases[] = {
        {"time limit, positions left", ToneSamplingStop::timeLimit, 12, true},
        {"Mail busy, positions left", ToneSamplingStop::mailBusy, 12, true},
        {"time limit, nothing left", ToneSamplingStop::timeLimit, 100, false},
        {"enough examples", ToneSamplingStop::enoughExamples, 12, false},
        {"still running", std::nullopt, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LearningCheckpoint scan = test::learningCheckpoint(plan, clock.now(), {.completed = false});
        scan.sampling = ToneSamplingState(100);
        scan.sampling->checked = c.checked;
        scan.sampling->stop = c.stop;
        store.scans[plan.id] = scan;
        AccountLearningRow& form = row(plan);
        EXPECT_EQ(form.scanButton()->text(),
                  c.gatherMore ? u"Gather more examples"_s : u"Refresh this account’s tone"_s);
        EXPECT_EQ(form.scanButton()->options().resume, c.gatherMore);
    }
    // Without sampling state: a refresh.
    store.scans[plan.id] = test::learningCheckpoint(plan, clock.now());
    EXPECT_EQ(row(plan).scanButton()->text(), u"Refresh this account’s tone"_s);
}

TEST_F(AccountLearningRowTest, CompactDetails)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    store.folderList = {*plan.folder};
    store.checked = true;
    // The fixture dates the examples one hour apart, so 1200 of them reach back 50 days, well
    // inside the plan's six months.
    store.profiles[plan.id] = test::learningCheckpoint(plan, clock.now(), {.mails = 1200});
    AccountLearningRow& form = row(plan, {.sampleGoal = 40, .compact = true});
    settle();
    EXPECT_TRUE(form.readyLabel()->isVisible());
    EXPECT_EQ(form.readyLabel()->text(), u"Style ready · 1,200 learned examples"_s);
    EXPECT_FALSE(form.progressBar()->isVisible());
    EXPECT_FALSE(form.sinceLabel()->isVisible());
    EXPECT_FALSE(form.scanButton()->isVisible());

    store.profiles.clear();
    LearningCheckpoint scan = test::learningCheckpoint(plan, clock.now(), {.mails = 7, .completed = false});
    scan.sampling = ToneSamplingState(100);
    store.scans[plan.id] = scan;
    store.publish();
    settle();
    EXPECT_FALSE(form.readyLabel()->isVisible());
    EXPECT_EQ(form.compactStatus()->text(), u"Sample paused · not learned yet · 7 usable examples"_s);
    EXPECT_FALSE(form.progressBar()->isVisible());

    // Only while this account is sampled.
    store.scanning = true;
    store.active = u"home"_s;
    store.publish();
    settle();
    EXPECT_FALSE(form.progressBar()->isVisible());
    store.active = plan.id;
    store.publish();
    settle();
    EXPECT_TRUE(form.progressBar()->isVisible());
    // The bar counts usable examples against the sample goal, 7 of 40, not against the 100
    // positions of the sampling.
    EXPECT_DOUBLE_EQ(form.progressBar()->value(), 7);
    EXPECT_DOUBLE_EQ(form.progressBar()->total(), 40);
    EXPECT_EQ(form.compactStatus()->text(), u"Learning your style… · 7 usable examples"_s);
}

TEST_F(AccountLearningRowTest, ThePeriodPickerChangesOnlyThePeriod)
{
    const AccountLearningPlan plan = test::learningPlan(u"work"_s, u"Work"_s);
    AccountLearningRow& form = row(plan);
    EXPECT_EQ(form.periodPicker()->picker()->accessibleName(), u"Period for Work"_s);
    EXPECT_EQ(form.periodPicker()->picker()->itemTitles(),
              (QStringList{u"1 month"_s, u"6 months"_s, u"1 year"_s, u"3 years"_s}));
    Q_EMIT form.periodPicker()->picker()->picked(3);
    AccountLearningPlan expected = plan;
    expected.window = HistoryWindow::threeYears;
    EXPECT_EQ(lastUpdate(), expected);

    form.selectionToggle()->click();
    // `expected` keeps the three years: there is no settle() between the two changes, so the
    // toggle must build on the plan the store already holds and not undo the period.
    expected.enabled = false;
    EXPECT_EQ(lastUpdate(), expected);
    settle();
    EXPECT_FALSE(form.periodPicker()->isEnabled());
    // A selected account can always be deselected, and a deselected one
    // with a folder selected again.
    EXPECT_TRUE(form.selectionToggle()->isEnabled());
}

} // namespace
