/*
 * Exercises the writing style page inside a real settings window, with a fake learning source in
 * place of the real one. A test usually sets fields on the fake, opens the window through the
 * fixture, then presses buttons or publishes a change, and compares the widgets and the fake's
 * call counters with what is expected. Clicks reach the fake at once, while redraws wait for a
 * turn of the event loop, so the order of click, check and event processing matters. A few tests
 * call the static text helpers of the profile view directly and open no window. Several tests also
 * save a picture of the window.
 */
#include "Scrivla/Learning/MailLearningView.h"

#include "Platform/Keychain/Keychain.h"
#include "Scrivla/Learning/AccountLearningRow.h"
#include "Scrivla/Learning/LearnedProfileView.h"
#include "Scrivla/Learning/LearningProgressView.h"
#include "Scrivla/Learning/LearningSettingsSection.h"
#include "Scrivla/Learning/PersonalizationPrivacyView.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsSidebar.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>
#include <QMessageBox>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Holds what the window borrows: the fake source, preferences, typography and coordinator. The
// English (United States) default locale is in force from the end of SetUp until TearDown, because
// the tests compare dates and wording as exact text.
class MailLearningViewTest : public test::AccountStoreFixture {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // The window goes first, while the locale and whatever the base fixture tears down are
        // still in place. Resetting it after the base TearDown would let widgets outlive things
        // they were built on.
        m_window.reset();
        m_locale.reset();
        AccountStoreFixture::TearDown();
    }

    // The page as the settings window shows it.
    MailLearningView& page()
    {
        // The old window must be gone before the next is built; assignment alone would construct
        // the new one first, leaving two alive for a moment. A page reference from an earlier call
        // dangles from here on, so a test that calls this in a loop has to take the new reference
        // each time.
        m_window.reset();
        // Chosen before the window exists, so the window opens on this page and the cast below
        // finds the expected type.
        coordinator.setSettingsSection(u"Writing style"_s);
        m_window = std::make_unique<SettingsView>(
            coordinator, *store, workspace, typography, SettingsPageTable::standard(),
            SettingsSources{.clock = &clock, .mailLearning = &learning, .preferences = &preferences});
        m_window->resize(900, 1600);
        // Showing the window is required, not cosmetic: in Qt isVisible() is true only when the
        // widget and its ancestors are shown, and many checks rely on it.
        m_window->show();
        test::processEvents();
        auto* shown = qobject_cast<MailLearningView*>(m_window->page());
        // An ASSERT macro returns without a value, so it can't be used in a function that returns
        // a reference; hence the EXPECT form.
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    // Needs a window, so page() has to run first.
    void shot(const QString& name) { test::saveViewShot(*m_window, name); }
    // The store changed: the page draws once, on the next turn.
    void publish()
    {
        // Tests write the fake's fields directly, and a page that is already open is told of it
        // here. Several edits before one call arrive together as a single change.
        learning.publish();
        test::processEvents();
    }
    // `count` ready profiles, one per enabled plan.
    void readyProfiles(int count, test::CheckpointShape shape = {})
    {
        // Replaces plans and scans from earlier calls instead of adding to them, so a count of 0
        // leaves an empty state. Flags such as unlocked and use, and the separate scans map, keep
        // their values.
        learning.state = {};
        for (int i = 0; i < count; ++i) {
            // The ids and names count from zero: the first profile is acc-0, shown as Account 0,
            // and the row test relies on both.
            const AccountLearningPlan plan = test::learningPlan(u"acc-%1"_s.arg(i), u"Account %1"_s.arg(i));
            learning.state.plans.push_back(plan);
            learning.state.scans.push_back(test::learningCheckpoint(plan, clock.now(), shape));
        }
    }

    test::FakeMailLearningSource learning{clock};
    PreferencesStore preferences{defaults};
    AppTypography typography{{}};
    test::TestSettingsCoordinator coordinator;
    // Declared last so that it is destroyed first; the window holds on to the members above it.
    std::unique_ptr<SettingsView> m_window;
};

TEST_F(MailLearningViewTest, TheStatesOfThePage)
{
    struct Case {
        const char* name;
        bool unlocked;
        int profiles;
        bool use;
        QString subtitle;
        bool switchEnabled;
        bool lockedBlock;
        bool chooseButton;
        qsizetype separators;
    };
    const Case cases[] = {
        {"fresh", true, 0, true, u"Learn a profile from your sent emails to get started."_s, false, false, true, 0},
        {"locked", false, 0, true, u"Unlock your profiles to use personalization."_s, false, true, false, 0},
        {"one profile, on", true, 1, true,
         u"Applies the sending account’s profile. Your tone and instructions can override it."_s, true, false,
         false, 0},
        {"two profiles, off", true, 2, false,
         u"Your saved profiles are ready. Enable them to personalize replies."_s, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is filled before the window is built, so the first draw already has the right
        // state and no publish is needed.
        learning.unlocked = c.unlocked;
        learning.use = c.use;
        readyProfiles(c.profiles);
        MailLearningView& view = page();
        EXPECT_EQ(view.personalizationRow()->subtitleLabel()->text(), c.subtitle);
        // The switch needs an unlocked store and at least one profile. In the fresh and locked
        // rows use is true but the switch is disabled, so the colour expected below is the
        // secondary one, not teal.
        EXPECT_EQ(view.styleSwitch()->toggle()->isEnabled(), c.switchEnabled);
        // A switch without effect never reads as in force.
        EXPECT_EQ(view.styleSwitch()->stateLabel()->palette().color(QPalette::WindowText),
                  c.use && c.switchEnabled ? VelmTheme::teal() : VelmTheme::secondaryText());
        // Each fixture profile brings 5 examples by default: one profile reads "1 learned profile
        // · 5 usable examples", two read "2 learned profiles · 10 usable examples". Zero takes the
        // plural form.
        EXPECT_EQ(view.learnedSection()->subtitleLabel()->text(),
                  QString::number(c.profiles) + (c.profiles == 1 ? u" learned profile · "_s : u" learned profiles · "_s) +
                      QString::number(5 * c.profiles) + u" usable examples"_s);
        EXPECT_EQ(view.lockedBlock()->isVisible(), c.lockedBlock);
        EXPECT_EQ(view.chooseButton()->isVisible(), c.chooseButton);
        EXPECT_EQ(qsizetype(view.profiles().size()), c.profiles);
        // Separators stand between profiles, so two profiles need one, and one or none need no
        // separator.
        EXPECT_EQ(qsizetype(view.separators().size()), c.separators);
        EXPECT_FALSE(view.showLearning());
        EXPECT_FALSE(view.learningSettings()->isVisible());
        // Only spaces are replaced; "one profile, on" becomes writing-style-one-profile,-on.png,
        // with the comma kept.
        shot(u"writing-style-"_s + QString::fromLatin1(c.name).replace(u' ', u'-') + u".png"_s);
    }
}

TEST_F(MailLearningViewTest, ChooseAccountsOpensTheLearningSettings)
{
    MailLearningView& view = page();
    view.chooseButton()->click();
    EXPECT_TRUE(view.showLearning());
    EXPECT_TRUE(view.learningDisclosure()->isChecked());
    EXPECT_TRUE(view.learningSettings()->isVisible());
    // The button and the disclosure drive the same open state. As the button has already opened
    // the section, one click here closes it again.
    view.learningDisclosure()->click();
    EXPECT_FALSE(view.showLearning());
    EXPECT_FALSE(view.learningSettings()->isVisible());
}

TEST_F(MailLearningViewTest, UnlockingIsOfferedOnlyWhileIdle)
{
    learning.unlocked = false;
    MailLearningView& view = page();
    EXPECT_TRUE(view.unlockButton()->isEnabled());
    view.unlockButton()->click();
    // Read before events are processed, which shows that the click calls the source directly. The
    // disabled button is a redraw and needs the turn that follows.
    EXPECT_EQ(learning.unlocks, 1);
    test::processEvents();
    EXPECT_FALSE(view.unlockButton()->isEnabled());

    // The test plays the end of the unlock itself: no longer loading, unlocked, with one profile
    // to show.
    learning.loading = false;
    learning.unlocked = true;
    readyProfiles(1);
    publish();
    EXPECT_FALSE(view.lockedBlock()->isVisible());
    EXPECT_EQ(view.profiles().size(), 1u);
}

// Without a secret store the page says so once and offers no unlock; the
// profiles show once one runs.
TEST_F(MailLearningViewTest, WithoutASecretStoreNothingOffersAnUnlock)
{
    learning.unlocked = false;
    learning.noSecretStore = true;
    learning.lastError = platform::noSecretStoreMessage();
    MailLearningView& view = page();
    // The store is still locked here, yet the missing secret store takes precedence: the locked
    // block and its button stay hidden and the error line carries the message instead.
    EXPECT_FALSE(view.lockedBlock()->isVisible());
    EXPECT_FALSE(view.unlockButton()->isVisible());
    EXPECT_TRUE(view.errorLine()->isVisible());
    EXPECT_EQ(view.errorLine()->text(), platform::noSecretStoreMessage());
    EXPECT_EQ(view.personalizationRow()->subtitleLabel()->text(), u"Your profiles open once a secret store runs."_s);
    // Having no profiles is not enough to offer the account choice; compare the fresh case, where
    // the store is unlocked.
    EXPECT_FALSE(view.chooseButton()->isVisible());
    shot(u"writing-style-no-secret-store.png"_s);

    learning.noSecretStore = false;
    learning.unlocked = true;
    // The message is cleared along with the flag, since the error line follows lastError.
    learning.lastError.reset();
    readyProfiles(1);
    publish();
    EXPECT_FALSE(view.errorLine()->isVisible());
    EXPECT_EQ(view.profiles().size(), 1u);
}

TEST_F(MailLearningViewTest, TheSwitchWritesAtOnceAndWaitsWhileBusy)
{
    readyProfiles(1);
    learning.use = false;
    MailLearningView& view = page();
    view.styleSwitch()->toggle()->click();
    // Checked before any event turn, so a write that was merely queued would fail here.
    EXPECT_TRUE(learning.use);
    test::processEvents();
    // Taken after the redraw, so it is the text for the switched-on state. A scan has to leave it
    // alone: being busy disables the switch but must not make the page read as if personalization
    // had changed.
    const QString subtitle = view.personalizationRow()->subtitleLabel()->text();

    learning.scanning = true;
    publish();
    EXPECT_FALSE(view.styleSwitch()->toggle()->isEnabled());
    EXPECT_EQ(view.personalizationRow()->subtitleLabel()->text(), subtitle);
    learning.scanning = false;
    publish();
    EXPECT_TRUE(view.styleSwitch()->toggle()->isEnabled());
}

TEST_F(MailLearningViewTest, TheProgressCardMovesWithTheRun)
{
    MailLearningView& view = page();
    EXPECT_FALSE(view.progressAtTop());
    // While idle the card sits two levels below the learning settings, which start closed, so it
    // can't be seen.
    EXPECT_EQ(view.progressCard()->parentWidget()->parentWidget(), view.learningSettings());
    EXPECT_FALSE(view.progressCard()->isVisible());

    // A run as the store reports it: an account to learn and its phase.
    learning.state.plans.push_back(test::learningPlan(u"work"_s, u"Work"_s));
    learning.status = u"Learning Work’s tone…"_s;
    learning.scanning = true;
    publish();
    // The learning settings were never opened in this test, so the card is visible only because
    // the run moved it to the top of the page.
    EXPECT_TRUE(view.progressAtTop());
    EXPECT_TRUE(view.progressCard()->isVisible());
    shot(u"writing-style-learning.png"_s);

    learning.scanning = false;
    publish();
    EXPECT_FALSE(view.progressAtTop());
}

TEST_F(MailLearningViewTest, TheErrorLineShowsTheStoresMessage)
{
    MailLearningView& view = page();
    EXPECT_FALSE(view.errorLine()->isVisible());
    // The markup is deliberate. A QLabel left on automatic format would render the tag as bold,
    // whereas the message has to appear literally, as plain text.
    learning.lastError = u"<b>Mail</b> did not answer."_s;
    publish();
    EXPECT_TRUE(view.errorLine()->isVisible());
    EXPECT_EQ(view.errorLine()->text(), u"<b>Mail</b> did not answer."_s);
    EXPECT_EQ(view.errorLine()->textLabel()->textFormat(), Qt::PlainText);
}

TEST_F(MailLearningViewTest, QualityWordsAndMeasures)
{
    struct QualityCase {
        qint64 count;
        bool greeting;
        bool closing;
        QString quality;
    };
    // The cases sit on both sides of the limits at 15 and 40 examples. Reaching 40 is not
    // sufficient by itself: without a greeting or closing habit it stays "Good sample", and either
    // one of the two lifts it to "Well established". At 39 a greeting makes no difference.
    for (const QualityCase& c : {QualityCase{14, true, true, u"Still learning"_s},
                                 QualityCase{15, false, false, u"Good sample"_s},
                                 QualityCase{39, true, false, u"Good sample"_s},
                                 QualityCase{40, false, false, u"Good sample"_s},
                                 QualityCase{40, true, false, u"Well established"_s},
                                 QualityCase{40, false, true, u"Well established"_s}}) {
        LearnedStyle style;
        style.count = c.count;
        if (c.greeting)
            style.greeting = u"Hi"_s;
        if (c.closing)
            style.closing = u"Best"_s;
        EXPECT_EQ(LearnedProfileView::quality(style), c.quality) << c.count;
    }

    struct MeasureCase {
        qint64 averageWords;
        qint64 sentenceWords;
        QString length;
        QString sentences;
    };
    // Length changes at 75 and 180 average words, sentences at 15 words. The last case pairs 180
    // with 14 to show that the two are judged separately: a detailed reply can still have short
    // sentences.
    for (const MeasureCase& c : {MeasureCase{74, 14, u"Usually concise"_s, u"Short"_s},
                                 MeasureCase{75, 15, u"Moderate"_s, u"Moderate"_s},
                                 MeasureCase{179, 15, u"Moderate"_s, u"Moderate"_s},
                                 MeasureCase{180, 14, u"Detailed"_s, u"Short"_s}}) {
        LearnedStyle style;
        style.count = 20;
        style.averageWords = c.averageWords;
        style.sentenceWords = c.sentenceWords;
        const auto measures = LearnedProfileView::measures(style);
        // Stops the test on a wrong size, because the lines below index up to 3.
        ASSERT_EQ(measures.size(), 4u);
        EXPECT_EQ(measures[0], (LearnedProfileView::Measure{u"Reply length"_s, c.length,
                                                            u"About %1 words"_s.arg(c.averageWords)}));
        EXPECT_EQ(measures[1], (LearnedProfileView::Measure{u"Sentences"_s, c.sentences,
                                                            u"About %1 words each"_s.arg(c.sentenceWords)}));
        EXPECT_EQ(measures[2], (LearnedProfileView::Measure{u"Greeting"_s, u"Varies"_s, u"No single habit yet"_s}));
        EXPECT_EQ(measures[3], (LearnedProfileView::Measure{u"Sign-off"_s, u"Varies"_s, u"No single habit yet"_s}));
    }
    // Only the habits are filled in, so just the last two measures are compared. The learned words
    // are shown as they are, not translated.
    LearnedStyle habits;
    habits.greeting = u"Hallo"_s;
    habits.closing = u"Grüße"_s;
    const auto measures = LearnedProfileView::measures(habits);
    EXPECT_EQ(measures[2], (LearnedProfileView::Measure{u"Greeting"_s, u"Hallo"_s, u"Your usual opening"_s}));
    EXPECT_EQ(measures[3], (LearnedProfileView::Measure{u"Sign-off"_s, u"Grüße"_s, u"Your usual closing"_s}));
}

TEST_F(MailLearningViewTest, TheProfileRowAndItsDetails)
{
    // Five examples are below the limit of 15, which gives "Still learning" in the detail line.
    readyProfiles(1, {.mails = 5, .language = u"de"_s});
    MailLearningView& view = page();
    ASSERT_EQ(view.profiles().size(), 1u);
    LearnedProfileView* row = view.profiles()[0];
    EXPECT_EQ(row->nameLabel()->text(), u"Account 0"_s);
    EXPECT_EQ(row->detailLabel()->text(), u"German · 5 examples · Still learning"_s);
    EXPECT_EQ(row->rowButton()->accessibleName(), u"Account 0, German, 5 usable examples, saved writing style"_s);
    EXPECT_EQ(accessibleValue(row->rowButton()), u"Collapsed"_s);
    EXPECT_EQ(row->chevron(), u"chevron.right"_s);
    // Details exist only while the row is expanded; a collapsed row returns null rather than a
    // hidden widget.
    EXPECT_EQ(row->details(), nullptr);

    row->rowButton()->click();
    test::processEvents();
    // Expansion is recorded on the page by account id.
    EXPECT_EQ(view.expandedProfiles(), std::set<QString>{u"acc-0"_s});
    EXPECT_EQ(accessibleValue(row->rowButton()), u"Expanded"_s);
    EXPECT_EQ(row->chevron(), u"chevron.down"_s);
    ASSERT_NE(row->details(), nullptr);
    QStringList texts;
    // The search is recursive, so the check holds wherever in the details a label sits.
    for (const QLabel* label : row->details()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"What Scrivla learned"_s));
    // The expected date uses the default locale pinned in SetUp and the system time zone, so it is
    // computed rather than written out.
    EXPECT_TRUE(texts.contains(u"Last sample "_s + localizedDateTime(*learning.state.scans[0].completedAt, QLocale(),
                                                                      QTimeZone::systemTimeZone(),
                                                                      LocalizedDateStyle::medium,
                                                                      LocalizedDateStyle::shortStyle)));
    shot(u"writing-style-learned.png"_s);

    // A store publication keeps the row and its state.
    publish();
    // The same widget has to survive, not an equal one: the pointer is used again below. That one
    // click then collapses the row also proves it was still expanded after the publication.
    EXPECT_EQ(view.profiles()[0], row);
    row->rowButton()->click();
    test::processEvents();
    EXPECT_TRUE(view.expandedProfiles().empty());
    EXPECT_EQ(row->details(), nullptr);
}

TEST_F(MailLearningViewTest, LanguageNamesAndCounts)
{
    EXPECT_EQ(LearnedProfileView::languageName(u"de"_s), u"German"_s);
    // An unknown code and a missing one end in the same wording, so the raw code never reaches the
    // user.
    EXPECT_EQ(LearnedProfileView::languageName(u"qqx"_s), u"Language varies"_s);
    EXPECT_EQ(LearnedProfileView::languageName(std::nullopt), u"Language varies"_s);
    LearnedStyle one;
    one.count = 1;
    // One example takes the singular form.
    EXPECT_EQ(LearnedProfileView::detailLine(one), u"Language varies · 1 example · Still learning"_s);
}

TEST_F(MailLearningViewTest, TheAccountsSection)
{
    MailLearningView& view = page();
    view.setShowLearning(true);
    LearningSettingsSection* settings = view.learningSettings();
    // isHidden() asks about the widget's own state, regardless of whether its ancestors are on
    // screen, so these checks don't depend on the section being open.
    EXPECT_FALSE(settings->connectButton()->isHidden());
    EXPECT_TRUE(settings->refreshButton()->isHidden());
    EXPECT_TRUE(settings->rows().empty());
    EXPECT_TRUE(settings->connectingRow()->isHidden());
    EXPECT_EQ(settings->accountsSection()->subtitleLabel()->text(),
              u"Choose the Sent folders and periods to sample. Never more than 3 years."_s);

    // Locked: the press changes nothing.
    learning.unlocked = false;
    publish();
    // The button stays enabled while locked, so the unchanged counter shows that the press itself
    // is refused, not that a disabled button swallowed it.
    EXPECT_TRUE(settings->connectButton()->isEnabled());
    settings->connectButton()->click();
    EXPECT_EQ(learning.refreshes, 0);

    learning.unlocked = true;
    publish();
    settings->connectButton()->click();
    EXPECT_EQ(learning.refreshes, 1);
    test::processEvents();
    // Connecting shows its own row and holds back both the accounts and the forget button until it
    // ends.
    EXPECT_FALSE(settings->connectingRow()->isHidden());
    EXPECT_FALSE(settings->accountsSection()->isEnabled());
    EXPECT_FALSE(settings->forgetButton()->isEnabled());

    // The test ends the connection by hand and supplies the account it would have found. Connect
    // then gives way to refresh.
    learning.connecting = false;
    learning.state.plans = {test::learningPlan(u"work"_s, u"Work"_s)};
    publish();
    ASSERT_EQ(settings->rows().size(), 1u);
    EXPECT_TRUE(settings->dividers().empty());
    EXPECT_TRUE(settings->connectButton()->isHidden());
    EXPECT_FALSE(settings->refreshButton()->isHidden());
    // Kept to check below that a second account adds a row without rebuilding the first.
    AccountLearningRow* first = settings->rows()[0];

    learning.state.plans.push_back(test::learningPlan(u"home"_s, u"Home"_s));
    // This scan goes into the map keyed by account id, not into state.scans, where the ready
    // profiles live. It stands for a sampling run stopped by its time limit.
    LearningCheckpoint scan = test::learningCheckpoint(learning.state.plans[0], clock.now(), {.mails = 12});
    scan.sampling = ToneSamplingState(300);
    scan.sampling->checked = 48;
    scan.sampling->stop = ToneSamplingStop::timeLimit;
    learning.scans[u"work"_s] = scan;
    publish();
    ASSERT_EQ(settings->rows().size(), 2u);
    EXPECT_EQ(settings->rows()[0], first);
    EXPECT_EQ(settings->dividers().size(), 1u);
    // Rows use their wide layout at the fixture's window width of 900.
    EXPECT_FALSE(settings->rows()[0]->compact());
    shot(u"writing-style-accounts.png"_s);
}

TEST_F(MailLearningViewTest, TheDefaultPeriodChangesOnlyThePreference)
{
    learning.state.plans = {test::learningPlan(u"work"_s, u"Work"_s)};
    // A copy of the whole state, so that the comparison at the end catches a change to any plan,
    // not just to its period.
    const AccountLearningState before = learning.state;
    MailLearningView& view = page();
    auto* picker = view.learningSettings()->defaultPeriodPicker();
    EXPECT_EQ(picker->picker()->accessibleName(), u"Default writing-style scan period"_s);
    EXPECT_EQ(picker->picker()->itemTitles(), (QStringList{u"1 month"_s, u"6 months"_s, u"1 year"_s, u"3 years"_s}));
    // The index counts from zero in the order of the titles above, so 3 is "3 years".
    Q_EMIT picker->picker()->picked(3);
    EXPECT_EQ(preferences.value().historyWindow, HistoryWindow::threeYears);
    // A second store over the same defaults reads the value back, which shows it was written
    // through and not just held in memory.
    EXPECT_EQ(PreferencesStore(defaults).value().historyWindow, HistoryWindow::threeYears);
    EXPECT_EQ(learning.state, before);
    // The new default must not start a scan, alter an account or refresh the list.
    EXPECT_TRUE(learning.starts.empty());
    EXPECT_TRUE(learning.updates.empty());
    EXPECT_EQ(learning.refreshes, 0);
}

TEST_F(MailLearningViewTest, ForgettingAsksFirst)
{
    readyProfiles(2);
    MailLearningView& view = page();
    view.setShowLearning(true);
    struct Case {
        const char* name;
        bool busy;
        QString choice;
        int removals;
    };
    for (const Case& c : {Case{"cancelled", false, u"Cancel"_s, 0}, Case{"confirmed while busy", true,
                                                                      u"Forget all scans & styles"_s, 0}}) {
        SCOPED_TRACE(c.name);
        view.learningSettings()->forgetButton()->click();
        QMessageBox* box = view.forgetConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), u"Forget all scans and writing styles?"_s);
        EXPECT_EQ(box->informativeText(), MailLearningView::forgetMessage);
        // Set only once the question is open: work may begin between asking and answering.
        // Confirming must therefore check again, and the second case expects no removal despite
        // the "Forget" answer.
        learning.loading = c.busy;
        test::answer(box, c.choice);
        EXPECT_EQ(learning.removals, c.removals);
        // Once answered, the box is no longer reported, so the next press has to produce a new
        // one.
        EXPECT_EQ(view.forgetConfirmation(), nullptr);
        // Clears the busy state and redraws, so the next press starts from an idle page.
        learning.loading = false;
        publish();
    }

    // The idle and confirmed case stands outside the loop, since it empties the state the other
    // cases need.
    view.learningSettings()->forgetButton()->click();
    test::answer(view.forgetConfirmation(), u"Forget all scans & styles"_s);
    EXPECT_EQ(learning.removals, 1);
    test::processEvents();
    EXPECT_TRUE(view.profiles().empty());
    EXPECT_EQ(view.learnedSection()->subtitleLabel()->text(), u"0 learned profiles · 0 usable examples"_s);
    // Having no profiles is not the same as being locked: the store is still unlocked, so nothing
    // asks for an unlock.
    EXPECT_FALSE(view.lockedBlock()->isVisible());
    EXPECT_FALSE(view.styleSwitch()->toggle()->isEnabled());
    EXPECT_TRUE(view.learningSettings()->rows().empty());
    // With the accounts gone as well, the section is back at its starting point and offers to
    // connect.
    EXPECT_FALSE(view.learningSettings()->connectButton()->isHidden());
}

TEST_F(MailLearningViewTest, TheSettingsWindowShowsThePageInItsSidebar)
{
    // Called for its effect of building the window; the returned page is not needed.
    page();
    QStringList rows;
    for (const SettingsSidebarRow* row : m_window->sidebar()->rows())
        rows << row->pageName();
    EXPECT_TRUE(rows.contains(u"Writing style"_s));
    EXPECT_EQ(m_window->sidebar()->row(u"Writing style"_s)->selected(), true);
}

} // namespace
