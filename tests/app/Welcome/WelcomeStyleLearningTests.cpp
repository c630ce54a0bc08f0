/*
 * Tests the style learning step of the welcome over a real MailLearningStore, a simulated Mail
 * with sample accounts and an encrypted state file in a temporary folder. open makes the store and
 * waits until it has started; make builds the step over it. Some tests let the store do the work
 * and wait with finish, others put flags such as scanning or loading into the store by hand, so
 * that a short-lived state can be looked at calmly. The store must outlive each step made over it,
 * which decides the order in open and TearDown.
 */
#include "Scrivla/Welcome/WelcomeStyleLearning.h"

#include "Scrivla/Host/SampleMailbox.h"
#include "Scrivla/Learning/AccountLearningRow.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/Welcome/WelcomeLook.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Learning/AccountLearningRepository.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"

#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Welcome/WelcomeFixture.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/FakeKeyProvider.h"

#include <QLabel>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The fixture owns the store and the step separately. Neither is made in SetUp, so a test can
// first decide which saved state the store should find.
class WelcomeStyleLearningTest : public test::WelcomeFixture {
protected:
    void SetUp() override
    {
        WelcomeFixture::SetUp();
        // No value means that the sample mail was loaded without an error. A failure here ends
        // SetUp fatally, so the test body is not run on an empty Mail.
        ASSERT_EQ(SampleMailbox::load(*world.mail, SampleMailbox::shipped(), clock.now()), std::nullopt);
    }
    // Takes things down from the outside in: the step and the welcome view first, then the pending
    // events, then the store they were showing. Dropping the store earlier would leave widgets
    // over a destroyed object.
    void TearDown() override
    {
        step.reset();
        view.reset();
        test::processEvents();
        styles.reset();
        WelcomeFixture::TearDown();
    }

    // The learning store over `state` sealed in a temporary file (none: a
    // fresh home) and the simulated Mail with the sample accounts, once it
    // has opened the file.
    MailLearningStore& open(std::optional<AccountLearningState> state = std::nullopt)
    {
        // The old step refers to the old store, so it goes first.
        step.reset();
        styles.reset();
        const QString folderPath = folder.path() + u"/Learning"_s;
        // A second repository with the same folder and keys writes the file, so the store has to
        // read and decrypt it as it would at a normal start.
        if (state)
            test::runTask(AccountLearningRepository(folderPath, keys)
                              .save(std::make_shared<const AccountLearningState>(*state)));
        styles = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = std::make_shared<AppleMailHistorySource>(world.mail),
            .defaultWindow = [] { return HistoryWindow::sixMonths; },
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .analyzers = {words, sentences, languageRecognizer},
            .repository = std::make_shared<AccountLearningRepository>(folderPath, keys),
        });
        // Loading goes on after the constructor, and flags set by a test before it ends could be
        // overwritten. EXPECT is used because the fatal ASSERT works only in functions that return
        // void.
        EXPECT_TRUE(test::waitUntil([this] { return styles->profileStartupFinished(); }));
        test::processEvents();
        return *styles;
    }
    // Made anew on each call, because open can replace the store.
    MailLearningStoreTestAccess access() { return MailLearningStoreTestAccess(*styles); }

    // Builds the step over the current store, or over a fresh home when the test has opened none.
    // A plan id in folderToFix makes the step start with a folder request for that account.
    WelcomeStyleLearning& make(std::optional<QString> folderToFix = std::nullopt, QUuid request = QUuid::createUuid())
    {
        if (!styles)
            open();
        // The step goes before the services it was built from are replaced.
        step.reset();
        m_services = std::make_unique<WelcomeServices>(services());
        step = std::make_unique<WelcomeStyleLearning>(
            *styles, WelcomeStepContext{coordinator, permissions, *m_services, std::move(folderToFix), request});
        // Alone, the step lacks the column it normally sits in, so it gets that background and the
        // dark palette itself.
        QPalette ground = VelmTheme::darkPalette();
        ground.setColor(QPalette::Window, WelcomeLook::columnBackground());
        step->setPalette(ground);
        step->setAutoFillBackground(true);
        step->resize(520, 760);
        // Shown for real, as the tests ask isVisible, which is false under a hidden parent.
        step->show();
        test::processEvents();
        return *step;
    }
    void shot(const QString& name)
    {
        // Only a grab changes the size; the tests see the step as they made it.
        if (qEnvironmentVariableIsEmpty("SCRIVLA_SHOTS"))
            return;
        // Gives the step its own height for the grab and is scoped to it, so the size is back
        // afterwards.
        const test::AtOwnHeight own(*step);
        test::saveViewShot(*step, name + u".png"_s);
    }

    // Plans named after their ids with their folders known; the first
    // `ready` have ready profiles.
    static AccountLearningState plans(const QStringList& names, int ready, const QDateTime& now)
    {
        AccountLearningState state;
        for (const QString& name : names) {
            const AccountLearningPlan plan = test::learningPlan(name.toLower(), name);
            state.plans.push_back(plan);
            // Counts the scans made so far: with three names and ready 2, the first two accounts
            // get a scan of 12 mails and the third none.
            if (state.scans.size() < std::size_t(ready))
                state.scans.push_back(test::learningCheckpoint(plan, now, {.mails = 12}));
        }
        return state;
    }
    // The folders that Mail would report for these plans. Each plan must have its folder, as it is
    // dereferenced unchecked; plans above takes care of that.
    std::vector<MailFolder> foldersOf(const AccountLearningState& state) const
    {
        std::vector<MailFolder> list;
        for (const AccountLearningPlan& plan : state.plans)
            list.push_back(*plan.folder);
        return list;
    }
    // Waits for the store's running operation to end.
    void finish()
    {
        // Waiting is bounded by waitUntil, so an operation that hangs fails the test here.
        EXPECT_TRUE(test::waitUntil([this] { return !access().activityRunning(); }));
        test::processEvents();
    }

    // Shared by the repository that writes the starting state and the one in the store; with other
    // keys the store could not open the file.
    test::FakeKeyProvider keys;
    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    std::unique_ptr<MailLearningStore> styles;
    WelcomePermissions permissions{*world.mail, *world.workspace, scripting};
    std::unique_ptr<WelcomeServices> m_services;
    std::unique_ptr<WelcomeStyleLearning> step;
};

// One store serves every row: its flags are set by hand and a new step is made over them, so each
// row tests the first drawing, not a change.
TEST_F(WelcomeStyleLearningTest, TheAccountAreaFollowsTheStore)
{
    struct Case {
        const char* name;
        bool loading = false;
        bool withPlans = false;
        bool locked = false;
        bool connecting = false;
        bool scanning = false;
        bool stopping = false;
        // What shows: the preparing row, the find button with its title,
        // the accounts card, the reading row, the pause button's title.
        bool preparing = false;
        QString find = {};
        bool card = false;
        bool reading = false;
        QString pause = {};
    };
    // A locked store hides the whole area even though it has plans. While loading, the preparing
    // row shows only if there are no plans to show yet, and connecting keeps the find button with
    // another title.
    const Case cases[] = {
        {.name = "loading, no plans", .loading = true, .preparing = true},
        {.name = "loading with plans", .loading = true, .withPlans = true, .card = true},
        {.name = "locked", .withPlans = true, .locked = true},
        {.name = "no plans", .find = u"Find my Mail accounts"_s},
        {.name = "connecting", .connecting = true, .find = u"Finding your accounts…"_s, .reading = true},
        {.name = "scanning", .withPlans = true, .scanning = true, .card = true, .pause = u"Pause learning"_s},
        {.name = "stopping",
         .withPlans = true,
         .scanning = true,
         .stopping = true,
         .card = true,
         .pause = u"Pausing…"_s},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plans without ready profiles, as the area depends on whether there are accounts, not on
        // how far they are.
        access().setSaved(plans(c.withPlans ? QStringList{u"Work"_s} : QStringList{}, 0, clock.now()));
        access().setIsLoading(c.loading);
        access().setCanSave(!c.locked);
        access().setIsConnecting(c.connecting);
        access().setIsScanning(c.scanning);
        access().setIsStopping(c.stopping);
        WelcomeStyleLearning& shown = make();
        EXPECT_EQ(shown.preparingRow()->isVisible(), c.preparing);
        EXPECT_EQ(shown.findButton()->isVisible(), !c.find.isEmpty());
        if (!c.find.isEmpty()) {
            EXPECT_EQ(shown.findButton()->text(), c.find);
            // The button stays in sight while the accounts are searched for, but cannot start a
            // second search.
            EXPECT_EQ(shown.findButton()->isEnabled(), !c.connecting);
        }
        EXPECT_EQ(shown.accountsCard()->isVisible(), c.card);
        EXPECT_EQ(shown.readingRow()->isVisible(), c.reading);
        EXPECT_EQ(shown.pauseButton()->isVisible(), !c.pause.isEmpty());
        if (!c.pause.isEmpty()) {
            EXPECT_EQ(shown.pauseButton()->text(), c.pause);
            EXPECT_EQ(shown.pauseButton()->isEnabled(), !c.stopping);
        }
        for (AccountLearningRow* row : shown.rows()) {
            EXPECT_TRUE(row->compact());
            // A row can be edited only while the store is doing nothing that reads or changes the
            // plans.
            EXPECT_EQ(row->isEnabled(), !(c.loading || c.scanning || c.connecting));
            // The step tints its content: the folder button takes its cream.
            EXPECT_EQ(row->folderButton()->color(), WelcomeLook::cream());
        }
        EXPECT_FALSE(shown.errorLine()->isVisible());
        EXPECT_TRUE(shown.privacyBadge()->isVisible());
        EXPECT_EQ(shown.privacyBadge()->symbol(), u"desktopcomputer"_s);
        EXPECT_FALSE(shown.howItWorks()->isChecked());
        EXPECT_FALSE(shown.howItWorksText()->isVisible());
        // Turns the row's name into a file name: "loading, no plans" becomes "loading-no-plans".
        // The comma pair has to go first, or it would leave a comma behind.
        shot(u"welcome-learning-"_s + QString::fromLatin1(c.name).replace(u", "_s, u"-"_s).replace(u' ', u'-'));
    }
    // Puts the flags back so that the store is destroyed in an idle state.
    access().setIsLoading(false);
    access().setIsScanning(false);
    access().setIsStopping(false);
}

TEST_F(WelcomeStyleLearningTest, TheSummaryTellsHowFarLearningHasCome)
{
    struct Case {
        const char* name;
        QStringList accounts;
        int ready;
        bool scanning;
        QString title;
        QString icon; // empty: the spinner
        QString counts;
        bool toggle;
    };
    // Each ready account brings 12 examples, so two of them make 24. The checkmark needs all
    // selected accounts to be ready, and a running scan puts the spinner in its place.
    const Case cases[] = {
        {"none selected", {}, 0, false, u"Your voice starts here"_s, u"waveform"_s,
         u"Select the accounts you want to learn from."_s, false},
        {"two of three", {u"Work"_s, u"Home"_s, u"Club"_s}, 2, false, u"Your saved writing styles"_s,
         u"waveform"_s, u"2 of 3 styles ready · 24 learned examples"_s, true},
        {"all ready", {u"Work"_s, u"Home"_s}, 2, false, u"Your saved writing styles"_s, u"checkmark"_s,
         u"2 of 2 styles ready · 24 learned examples"_s, true},
        {"sampling", {u"Work"_s, u"Home"_s}, 2, true, u"Finding your rhythm…"_s, QString(),
         u"2 of 2 styles ready · 24 learned examples"_s, true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccountLearningState state = plans(c.accounts, c.ready, clock.now());
        access().setSaved(state);
        access().setFolders(foldersOf(state));
        // With the folders known and checked, no account waits for a folder, which would change
        // the summary.
        access().setFoldersChecked(true);
        access().setIsScanning(c.scanning);
        // Set in every row, also without a scan, to show that the label hides by the scanning flag
        // and not because its text is empty.
        access().setPhase(u"Pausing after the current small batch…"_s);
        WelcomeStyleLearning& shown = make();
        EXPECT_EQ(shown.summaryTitleLabel()->text(), c.title);
        EXPECT_EQ(shown.countsLabel()->text(), c.counts);
        if (c.icon.isEmpty()) {
            EXPECT_NE(shown.summaryIcon()->findChild<ProgressSpinner*>(), nullptr);
        } else {
            // The spinner must be gone, not just covered, when a symbol shows.
            EXPECT_EQ(shown.summaryIcon()->findChild<ProgressSpinner*>(), nullptr);
            EXPECT_EQ(shown.shownSymbol(), c.icon);
        }
        EXPECT_EQ(shown.phaseLabel()->isVisible(), c.scanning);
        EXPECT_EQ(shown.phaseLabel()->text(), u"Pausing after the current small batch…"_s);
        EXPECT_EQ(shown.selectedLabel()->text(), QString::number(c.accounts.size()) + u" selected"_s);
        EXPECT_EQ(shown.styleToggleLine()->isVisible(), c.toggle);
        shot(u"welcome-learning-summary-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'));
    }
    access().setIsScanning(false);

    // The counts are written straight into a setup, which reaches a number above a thousand
    // without 1240 mails and shows the locale's separator: 1,240.
    StyleLearningSetup setup(AccountLearningState(), {}, {}, clock.now());
    setup.selectedCount = 2;
    setup.readyCount = 1;
    setup.learnedExamples = 1240;
    EXPECT_EQ(WelcomeStyleLearning::countsLine(setup, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"1 of 2 styles ready · 1,240 learned examples"_s);
}

TEST_F(WelcomeStyleLearningTest, AFolderRequestReachesOnlyItsRowEachTime)
{
    // Ids are the lower-case names, so the account Home is asked for as "home".
    const AccountLearningState state = plans({u"Work"_s, u"Home"_s, u"Club"_s}, 0, clock.now());
    open(state);
    access().setFolders(foldersOf(state));
    access().setFoldersChecked(true);
    WelcomeStyleLearning& shown = make();
    const std::vector<AccountLearningRow*> rows = shown.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(shown.rowForPlan(u"home"_s), rows[1]);
    // An unknown id gives no row instead of the first one.
    EXPECT_EQ(shown.rowForPlan(u"none"_s), nullptr);
    // One divider under each row but the last.
    ASSERT_EQ(shown.dividers().size(), 2u);
    // The bottom of a QRect is its last row of pixels, so parts that touch without overlapping
    // still pass.
    EXPECT_LE(rows[0]->geometry().bottom(), shown.dividers()[0]->geometry().top());
    EXPECT_LE(shown.dividers()[0]->geometry().bottom(), rows[1]->geometry().top());
    EXPECT_LE(shown.dividers()[1]->geometry().bottom(), rows[2]->geometry().top());

    // Asked twice for the same account with a new id each time: the second request must open the
    // chooser again after the user has closed it.
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        shown.requestFolder(u"home"_s, QUuid::createUuid());
        EXPECT_FALSE(rows[0]->choosingFolder());
        EXPECT_TRUE(rows[1]->choosingFolder());
        EXPECT_FALSE(rows[2]->choosingFolder());
        rows[1]->folderButton()->click(); // closes the chooser again
        EXPECT_FALSE(rows[1]->choosingFolder());
    }
    // Mail is not asked again when the folder list is there already.
    EXPECT_FALSE(styles->isConnecting()) << "the folders were known";

    // A row made for the asked plan opens with the request.
    WelcomeStyleLearning& again = make(u"club"_s);
    EXPECT_FALSE(again.rows()[0]->choosingFolder());
    EXPECT_TRUE(again.rows()[2]->choosingFolder());
}

// The middle part changes flags under a living step, so unlike the tables above it tests that the
// widgets follow the store.
TEST_F(WelcomeStyleLearningTest, TheStyleToggleAndTheErrorLine)
{
    const AccountLearningState state = plans({u"Work"_s}, 1, clock.now());
    open(state);
    // Switched off first, so that the click has something to turn on.
    styles->setUseStyle(false);
    WelcomeStyleLearning& shown = make();
    ASSERT_TRUE(shown.styleToggleLine()->isVisible());
    EXPECT_FALSE(shown.styleToggle()->isChecked());
    shown.styleToggle()->click();
    EXPECT_TRUE(styles->useStyle());
    // The choice is also written to the settings, under the store's own key.
    EXPECT_EQ(defaults.boolValue(MailLearningStore::useStyleKey), true);
    test::processEvents();
    EXPECT_TRUE(shown.styleToggle()->isChecked());

    struct Case {
        const char* name;
        bool loading;
        bool scanning;
        bool connecting;
        bool locked;
    };
    // Each row sets all four flags, so nothing is left over from the row before.
    for (const Case& c : {Case{"loading", true, false, false, false}, Case{"scanning", false, true, false, false},
                          Case{"connecting", false, false, true, false}, Case{"locked", false, false, false, true}}) {
        SCOPED_TRACE(c.name);
        access().setIsLoading(c.loading);
        access().setIsScanning(c.scanning);
        access().setIsConnecting(c.connecting);
        access().setCanSave(!c.locked);
        // The step catches up with the store when events are handled, so this comes before each
        // look at the widgets.
        test::processEvents();
        EXPECT_FALSE(shown.styleToggle()->isEnabled());
    }
    access().setIsLoading(false);
    access().setIsScanning(false);
    access().setIsConnecting(false);
    access().setCanSave(true);
    test::processEvents();
    EXPECT_TRUE(shown.styleToggle()->isEnabled());

    // Repeated six times to be long enough to wrap, and with markup inside: the tags have to
    // appear as typed, since error texts can come from outside the app.
    const QString error = u"Mail did not answer <b>in time</b>. "_s.repeated(6).trimmed();
    access().setError(error);
    test::processEvents();
    EXPECT_TRUE(shown.errorLine()->isVisible());
    EXPECT_EQ(shown.errorLine()->text(), error);
    EXPECT_EQ(shown.errorLine()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown.errorLine()->textLabel()->wordWrap());
    EXPECT_EQ(shown.errorLine()->symbol(), u"exclamationmark.circle"_s);

    shown.howItWorks()->click();
    EXPECT_TRUE(shown.howItWorksText()->isVisible());
    EXPECT_TRUE(shown.howItWorksText()->text().startsWith(u"Up to 40 useful emails per account."_s));
    shot(u"welcome-learning-error"_s);
}

// Uses the real operations for finding and refreshing, which is why each click is followed by
// finish.
TEST_F(WelcomeStyleLearningTest, EachButtonCallsItsOneStoreOperation)
{
    // No store was opened, so make opens one on a fresh home without plans.
    WelcomeStyleLearning& shown = make();
    ASSERT_TRUE(styles->saved().plans.empty());

    // "Find my Mail accounts" lists the sample accounts.
    shown.findButton()->click();
    EXPECT_TRUE(styles->isConnecting());
    // The operation is running but no events have been handled, so the step is told to redraw;
    // this catches the waiting state before an answer can end it.
    shown.refresh(); // before Mail answers
    EXPECT_EQ(shown.findButton()->text(), u"Finding your accounts…"_s);
    EXPECT_FALSE(shown.findButton()->isEnabled());
    EXPECT_TRUE(shown.readingRow()->isVisible());
    finish();
    EXPECT_FALSE(styles->isConnecting());
    EXPECT_EQ(styles->error(), std::nullopt);
    // One plan for each account in the simulated Mail.
    ASSERT_EQ(styles->saved().plans.size(), world.mail->accounts().size());
    EXPECT_FALSE(shown.findButton()->isVisible());
    EXPECT_TRUE(shown.accountsCard()->isVisible());
    EXPECT_EQ(shown.rows().size(), styles->saved().plans.size());
    // Finding accounts must not start to read mail; that is left to the primary button.
    EXPECT_FALSE(styles->isScanning());
    shot(u"welcome-learning-found"_s);

    // "Refresh accounts & folders" reads them again.
    shown.refreshButton()->click();
    EXPECT_TRUE(styles->isConnecting());
    finish();
    EXPECT_EQ(shown.rows().size(), styles->saved().plans.size());

    // "Pause learning" asks the run to stop.
    access().setIsScanning(true);
    test::processEvents();
    ASSERT_TRUE(shown.pauseButton()->isVisible());
    shown.pauseButton()->click();
    EXPECT_TRUE(styles->isStopping());
    test::processEvents();
    EXPECT_EQ(shown.pauseButton()->text(), u"Pausing…"_s);
    EXPECT_FALSE(shown.pauseButton()->isEnabled());
    // The phase text comes from the store, which sets it when it is asked to pause.
    EXPECT_EQ(shown.phaseLabel()->text(), u"Pausing after the current small batch…"_s);
    EXPECT_FALSE(styles->isConnecting());
    access().setIsScanning(false);
    access().setIsStopping(false);

    // The store ignores a call that does not fit its state.
    struct Busy {
        const char* name;
        bool loading;
        bool scanning;
        bool connecting;
    };
    for (const Busy& b : {Busy{"loading", true, false, false}, Busy{"scanning", false, true, false},
                          Busy{"connecting", false, false, true}}) {
        SCOPED_TRACE(b.name);
        access().setIsLoading(b.loading);
        access().setIsScanning(b.scanning);
        access().setIsConnecting(b.connecting);
        test::processEvents();
        // Kept for comparison, since a refused call must leave the saved plans as they were.
        const AccountLearningState before = styles->saved();
        // The signal is emitted directly, because click does nothing on a disabled button. So the
        // call reaches the store, and its own check has to refuse it.
        Q_EMIT shown.refreshButton()->clicked();
        Q_EMIT shown.findButton()->clicked();
        // Nothing may have been started, and the connecting flag must be just as the row set it.
        EXPECT_FALSE(access().activityRunning());
        EXPECT_EQ(styles->isConnecting(), b.connecting);
        EXPECT_EQ(styles->saved(), before);
        EXPECT_EQ(styles->error(), std::nullopt);
    }
    access().setIsLoading(false);
    access().setIsScanning(false);
    access().setIsConnecting(false);
    const QString phase = styles->phase();
    // Pausing with no scan running must neither set the stopping flag nor touch the phase text.
    Q_EMIT shown.pauseButton()->clicked();
    EXPECT_FALSE(styles->isStopping());
    EXPECT_EQ(styles->phase(), phase);
}

// Puts the step into the whole WelcomeView, so the step table, the coordinator and the folder
// request are tested together.
TEST_F(WelcomeStyleLearningTest, TheWelcomeShowsTheStepOnItsFourthStep)
{
    open();
    // The coordinator gets a plain pointer; the fixture keeps the store and destroys it after the
    // view.
    coordinator.learningSource = styles.get();
    setStep(4);
    WelcomeView& shown = makeView();
    shown.show();
    test::processEvents();
    // Null if the view shows another kind of step, which the assertion below catches.
    auto* content = qobject_cast<WelcomeStyleLearning*>(shown.stepContent());
    ASSERT_NE(content, nullptr);
    // A fresh home: the accounts are still to be found.
    EXPECT_TRUE(content->findButton()->isVisible());
    EXPECT_TRUE(content->rows().empty());
    test::saveViewShot(shown, u"welcome-4-fresh.png"_s);

    content->findButton()->click();
    finish();
    ASSERT_GE(content->rows().size(), 1u);
    const QString first = styles->saved().plans.front().id;
    // Goes through the view, which must pass the request on to the step that is showing.
    shown.fixFolder(first);
    EXPECT_TRUE(content->rows().front()->choosingFolder());
    // Starts at the second row: one request may open only one chooser.
    for (std::size_t i = 1; i < content->rows().size(); ++i)
        EXPECT_FALSE(content->rows()[i]->choosingFolder());
    test::processEvents();
    test::saveViewShot(shown, u"welcome-4-accounts.png"_s);

    // Without a learning store the step has no content.
    coordinator.learningSource = nullptr;
    WelcomeView& without = makeView();
    EXPECT_EQ(without.stepContent(), nullptr);
}

} // namespace
