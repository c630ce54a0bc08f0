#include "Scrivla/Welcome/WelcomeStyleLearning.h"

#include "Scrivla/Learning/AccountLearningRow.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/Welcome/WelcomeLook.h"

#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Welcome/WelcomeFixture.h"
#include "tests/app/support/ViewShot.h"

#include <QLabel>
#include <QScrollArea>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class WelcomeStyleLearningTest : public test::WelcomeFixture {
protected:
    void TearDown() override
    {
        step.reset();
        WelcomeFixture::TearDown();
    }

    WelcomeStyleLearning& make(std::optional<QString> folderToFix = std::nullopt, QUuid request = QUuid::createUuid())
    {
        step.reset();
        m_services = std::make_unique<WelcomeServices>(services());
        step = std::make_unique<WelcomeStyleLearning>(
            source, WelcomeStepContext{coordinator, permissions, *m_services, std::move(folderToFix), request});
        step->setPalette(VelmTheme::darkPalette());
        step->setAutoFillBackground(true);
        QPalette ground = step->palette();
        ground.setColor(QPalette::Window, WelcomeLook::columnBackground());
        step->setPalette(ground);
        step->resize(520, 760);
        step->show();
        test::processEvents();
        return *step;
    }
    void publish()
    {
        source.publish();
        test::processEvents();
    }
    void shot(const QString& name) { test::saveViewShot(*step, name + u".png"_s); }

    // Plans named after their ids; the first `ready` have ready profiles.
    void plans(const QStringList& names, int ready = 0)
    {
        source.state = {};
        for (const QString& name : names) {
            const AccountLearningPlan plan = test::learningPlan(name.toLower(), name);
            source.state.plans.push_back(plan);
            source.folderList.push_back(*plan.folder);
            if (source.state.scans.size() < std::size_t(ready))
                source.state.scans.push_back(test::learningCheckpoint(plan, clock.now(), {.mails = 12}));
        }
        source.checked = true;
    }

    test::FakeMailLearningSource source{clock};
    WelcomePermissions permissions{*world.mail, *world.workspace, scripting};
    std::unique_ptr<WelcomeServices> m_services;
    std::unique_ptr<WelcomeStyleLearning> step;
};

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plans(c.withPlans ? QStringList{u"Work"_s} : QStringList{});
        source.loading = c.loading;
        source.unlocked = !c.locked;
        source.connecting = c.connecting;
        source.scanning = c.scanning;
        source.stopping = c.stopping;
        WelcomeStyleLearning& shown = make();
        EXPECT_EQ(shown.preparingRow()->isVisible(), c.preparing);
        EXPECT_EQ(shown.findButton()->isVisible(), !c.find.isEmpty());
        if (!c.find.isEmpty()) {
            EXPECT_EQ(shown.findButton()->text(), c.find);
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
            EXPECT_EQ(row->isEnabled(), !(c.loading || c.scanning || c.connecting));
        }
        EXPECT_FALSE(shown.errorLine()->isVisible());
        EXPECT_TRUE(shown.privacyBadge()->isVisible());
        EXPECT_EQ(shown.privacyBadge()->symbol(), u"desktopcomputer"_s);
        EXPECT_FALSE(shown.howItWorks()->isChecked());
        EXPECT_FALSE(shown.howItWorksText()->isVisible());
        shot(u"welcome-learning-"_s + QString::fromLatin1(c.name).replace(u", "_s, u"-"_s).replace(u' ', u'-'));
    }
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plans(c.accounts, c.ready);
        source.scanning = c.scanning;
        source.status = u"Pausing after the current small batch…"_s;
        WelcomeStyleLearning& shown = make();
        EXPECT_EQ(shown.summaryTitleLabel()->text(), c.title);
        EXPECT_EQ(shown.countsLabel()->text(), c.counts);
        if (c.icon.isEmpty()) {
            EXPECT_NE(shown.summaryIcon()->findChild<ProgressSpinner*>(), nullptr);
        } else {
            EXPECT_EQ(shown.summaryIcon()->findChild<ProgressSpinner*>(), nullptr);
            EXPECT_EQ(shown.shownSymbol(), c.icon);
        }
        EXPECT_EQ(shown.phaseLabel()->isVisible(), c.scanning);
        EXPECT_EQ(shown.phaseLabel()->text(), u"Pausing after the current small batch…"_s);
        EXPECT_EQ(shown.selectedLabel()->text(), QString::number(c.accounts.size()) + u" selected"_s);
        EXPECT_EQ(shown.styleToggleLine()->isVisible(), c.toggle);
        shot(u"welcome-learning-summary-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'));
    }

    StyleLearningSetup setup(AccountLearningState(), {}, {}, clock.now());
    setup.selectedCount = 2;
    setup.readyCount = 1;
    setup.learnedExamples = 1240;
    EXPECT_EQ(WelcomeStyleLearning::countsLine(setup, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"1 of 2 styles ready · 1,240 learned examples"_s);
}

TEST_F(WelcomeStyleLearningTest, AFolderRequestReachesOnlyItsRowEachTime)
{
    plans({u"Work"_s, u"Home"_s, u"Club"_s});
    WelcomeStyleLearning& shown = make();
    const std::vector<AccountLearningRow*> rows = shown.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(shown.rowForPlan(u"home"_s), rows[1]);
    EXPECT_EQ(shown.rowForPlan(u"none"_s), nullptr);
    ASSERT_EQ(shown.dividers().size(), 2u);
    // One divider under each row but the last.
    EXPECT_LE(rows[0]->geometry().bottom(), shown.dividers()[0]->geometry().top());
    EXPECT_LE(shown.dividers()[0]->geometry().bottom(), rows[1]->geometry().top());
    EXPECT_LE(shown.dividers()[1]->geometry().bottom(), rows[2]->geometry().top());

    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        shown.requestFolder(u"home"_s, QUuid::createUuid());
        EXPECT_FALSE(rows[0]->choosingFolder());
        EXPECT_TRUE(rows[1]->choosingFolder());
        EXPECT_FALSE(rows[2]->choosingFolder());
        rows[1]->folderButton()->click(); // closes the chooser again
        EXPECT_FALSE(rows[1]->choosingFolder());
    }
    EXPECT_EQ(source.refreshes, 0) << "the folders were known";

    // A row made for the asked plan opens with the request.
    WelcomeStyleLearning& again = make(u"club"_s);
    EXPECT_FALSE(again.rows()[0]->choosingFolder());
    EXPECT_TRUE(again.rows()[2]->choosingFolder());
}

TEST_F(WelcomeStyleLearningTest, TheStyleToggleAndTheErrorLine)
{
    plans({u"Work"_s}, 1);
    source.use = false;
    WelcomeStyleLearning& shown = make();
    ASSERT_TRUE(shown.styleToggleLine()->isVisible());
    EXPECT_FALSE(shown.styleToggle()->isChecked());
    shown.styleToggle()->click();
    EXPECT_TRUE(source.use);
    test::processEvents();
    EXPECT_TRUE(shown.styleToggle()->isChecked());

    struct Case {
        bool loading;
        bool scanning;
        bool connecting;
        bool locked;
    };
    for (const Case& c : {Case{true, false, false, false}, Case{false, true, false, false},
                          Case{false, false, true, false}, Case{false, false, false, true}}) {
        source.loading = c.loading;
        source.scanning = c.scanning;
        source.connecting = c.connecting;
        source.unlocked = !c.locked;
        publish();
        EXPECT_FALSE(shown.styleToggle()->isEnabled());
    }
    source.loading = source.scanning = source.connecting = false;
    source.unlocked = true;
    publish();
    EXPECT_TRUE(shown.styleToggle()->isEnabled());

    const QString error = u"Mail did not answer <b>in time</b>. "_s.repeated(6).trimmed();
    source.lastError = error;
    publish();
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

TEST_F(WelcomeStyleLearningTest, EachButtonCallsItsOneStoreOperation)
{
    WelcomeStyleLearning& shown = make();
    shown.findButton()->click();
    EXPECT_EQ(source.refreshes, 1);
    EXPECT_TRUE(source.connecting);
    test::processEvents();
    EXPECT_EQ(shown.findButton()->text(), u"Finding your accounts…"_s);
    EXPECT_TRUE(shown.readingRow()->isVisible());

    source.connecting = false;
    plans({u"Work"_s, u"Home"_s});
    publish();
    shown.refreshButton()->click();
    EXPECT_EQ(source.refreshes, 2);
    EXPECT_EQ(source.stops, 0);
    EXPECT_TRUE(source.starts.empty());
    EXPECT_TRUE(source.updates.empty());

    source.connecting = false;
    source.scanning = true;
    publish();
    shown.pauseButton()->click();
    EXPECT_EQ(source.stops, 1);
    test::processEvents();
    EXPECT_EQ(shown.pauseButton()->text(), u"Pausing…"_s);
    EXPECT_FALSE(shown.pauseButton()->isEnabled());
    EXPECT_EQ(shown.phaseLabel()->text(), u"Pausing after the current small batch…"_s);
    EXPECT_EQ(source.refreshes, 2);

    // The store ignores a call that does not fit its state.
    struct Busy {
        bool loading;
        bool scanning;
        bool connecting;
    };
    for (const Busy& b : {Busy{true, false, false}, Busy{false, true, false}, Busy{false, false, true}}) {
        source.loading = b.loading;
        source.scanning = b.scanning;
        source.connecting = b.connecting;
        source.stopping = false;
        publish();
        const AccountLearningState before = source.state;
        Q_EMIT shown.refreshButton()->clicked();
        EXPECT_EQ(source.refreshes, 2);
        EXPECT_EQ(source.state, before);
    }
    source.loading = source.scanning = source.connecting = false;
    publish();
    Q_EMIT shown.pauseButton()->clicked();
    EXPECT_EQ(source.stops, 1);
}

TEST_F(WelcomeStyleLearningTest, TheWelcomeShowsTheStepOnItsFourthStep)
{
    coordinator.learningSource = &source;
    plans({u"Work"_s, u"Home"_s}, 1);
    setStep(4);
    WelcomeView& shown = makeView();
    shown.show();
    test::processEvents();
    auto* content = qobject_cast<WelcomeStyleLearning*>(shown.stepContent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->rows().size(), 2u);
    shown.fixFolder(u"home"_s);
    EXPECT_TRUE(content->rows()[1]->choosingFolder());
    EXPECT_FALSE(content->rows()[0]->choosingFolder());
    test::saveViewShot(shown, u"welcome-4-accounts.png"_s);

    // Without a learning store the step has no content.
    coordinator.learningSource = nullptr;
    WelcomeView& without = makeView();
    EXPECT_EQ(without.stepContent(), nullptr);
}

} // namespace
