/*
 * Checks the page that switches between cloud and private AI, and the small control that opens it
 * in a popover. A scripted engine answers how ready the local model is, and that answer together
 * with the store's mode decides the badge, the detail text and the one action offered. Readiness
 * is read as soon as a page is shown, then on a timer driven by the test clock. A mode switch only
 * completes in the event loop, so tests process events before they look at the new mode.
 */
#include "Scrivla/Settings/PrivateAISettingsView.h"

#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using Action = PrivateAISettingsView::MainAction;

namespace {

class PrivateAISettingsViewTest : public test::AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        // Installed before `signIn` hands the engine to the store, so each readiness question is
        // counted. The lambda returns the member's current value, so a test changes the next
        // answer by assigning `readiness`.
        engine->readinessFor = [this](const std::optional<QString>&) {
            ++reads;
            return readiness;
        };
        signIn(signedInSession(), {.privateEngine = engine});
        // Signing in may itself count as a configuration change, so counting starts from zero
        // after it.
        configurationChanges = 0;
    }

    // Pass false to look at the page before its first readiness read, which happens on showing.
    std::unique_ptr<PrivateAISettingsView> makePage(bool show = true)
    {
        auto page = std::make_unique<PrivateAISettingsView>(*store, clock);
        page->resize(560, 400);
        if (show)
            page->show();
        return page;
    }

    // Switches through the store directly, without the page's button, and resets the counter so
    // that a test counts its own changes only. A failed `ASSERT_EQ` leaves this helper but not the
    // test that called it.
    void enterPrivateMode()
    {
        store->usePrivateMode();
        test::processEvents();
        ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
        configurationChanges = 0;
    }

    // Relative to the window, so it also gives a useful answer for a page that was never shown,
    // where `isVisible()` would be false.
    static bool shown(QWidget* widget) { return widget->isVisibleTo(widget->window()); }

    // Joins the titles of all visible action buttons. Two at once would give "Use Private
    // Mode|Recheck model" and fail a comparison with a single title; an empty string means no
    // action is offered.
    static QString visibleAction(const PrivateAISettingsView& page)
    {
        QStringList actions;
        for (VelmButton* button : {page.useCloudButton(), page.usePrivateButton(), page.recheckButton()})
            if (shown(button))
                actions << button->text();
        return actions.join(u"|"_s);
    }

    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
    LocalModelReadiness readiness = LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
    int reads = 0;
};

TEST_F(PrivateAISettingsViewTest, ThePageShowsTheModeAndWhetherPrivateModeCanRun)
{
    const QString incompatible = u"Private AI needs a compatible Apple Silicon Mac with macOS 26 or later."_s;
    const QString ready = u"Replies are generated on this computer, with no automatic fallback to the cloud."_s;
    const QString unavailable = u"The local model is unavailable. Your content has stayed on this computer."_s;
    struct Case {
        AIMode mode;
        LocalModelReadiness readiness;
        QString badge;
        QColor color;
        // Empty when the line about Private Mode must be hidden, as it is while that mode is
        // active.
        std::optional<std::pair<QString, QString>> line;
        QString detail;
        QString action;
    };
    // The cloud cases come first because the loop enters private mode once and never goes back.
    // `cloudReady` does not count as a usable local model: it shows "Model unavailable" and offers
    // a recheck. In private mode the way back to the cloud is offered even when the model cannot
    // run.
    const std::vector<Case> cases{
        // A device that can never run the model is not offered a recheck.
        {AIMode::cloud, LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible), u"Selected"_s,
         VelmTheme::teal(), std::pair{u"info.circle"_s, u"Private Mode · Model unavailable"_s}, incompatible, QString()},
        {AIMode::cloud, LocalModelReadiness::unavailable(PrivateAIErrorCase::modelNotReady), u"Selected"_s,
         VelmTheme::teal(), std::pair{u"info.circle"_s, u"Private Mode · Model unavailable"_s},
         userMessage(PrivateAIErrorCase::modelNotReady), u"Recheck model"_s},
        {AIMode::cloud, LocalModelReadiness::ready(), u"Selected"_s, VelmTheme::teal(),
         std::pair{u"checkmark.circle"_s, u"Private Mode · Available"_s}, ready, u"Use Private Mode"_s},
        {AIMode::cloud, LocalModelReadiness::cloudReady(), u"Selected"_s, VelmTheme::teal(),
         std::pair{u"info.circle"_s, u"Private Mode · Model unavailable"_s}, unavailable, u"Recheck model"_s},
        {AIMode::privateAI, LocalModelReadiness::ready(), u"Active"_s, VelmTheme::teal(), std::nullopt, ready,
         u"Use Cloud AI…"_s},
        {AIMode::privateAI, LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible),
         u"Model unavailable"_s, VelmTheme::coral(), std::nullopt, incompatible, u"Use Cloud AI…"_s},
    };
    for (const Case& c : cases) {
        if (c.mode == AIMode::privateAI && store->privateAI().mode() != AIMode::privateAI)
            enterPrivateMode();
        // Has to be assigned before `makePage`, since showing the page reads it at once.
        readiness = c.readiness;
        auto page = makePage();
        const std::string label = c.badge.toStdString() + " / " + c.detail.toStdString();
        EXPECT_EQ(page->statusBadge()->text(), c.badge) << label;
        EXPECT_EQ(page->statusBadge()->palette().color(QPalette::WindowText), c.color) << label;
        // The static function is given the same mode and readiness, so the page's badge and this
        // mapping cannot drift apart unnoticed.
        EXPECT_EQ(PrivateAISettingsView::status(c.mode, PrivateModeAvailability::from(c.readiness)),
                  (PrivateAISettingsView::Status{c.badge, c.color}));
        EXPECT_EQ(shown(page->privateModeLineLabel()), c.line.has_value()) << label;
        if (c.line) {
            EXPECT_EQ(page->privateModeLineLabel()->symbol(), c.line->first) << label;
            EXPECT_EQ(page->privateModeLineLabel()->text(), c.line->second) << label;
        }
        EXPECT_EQ(page->detailLabel()->text(), c.detail) << label;
        EXPECT_EQ(visibleAction(*page), c.action) << label;
        const bool privateMode = c.mode == AIMode::privateAI;
        EXPECT_EQ(page->modeIcon()->icon(), privateMode ? u"lock.shield"_s : u"cloud"_s);
        EXPECT_EQ(page->modeTitle()->text(), privateMode ? u"Private AI"_s : u"Cloud AI"_s);
        EXPECT_EQ(page->modeSubtitle()->text(), privateMode ? u"On your computer"_s : u"Online"_s);
        EXPECT_TRUE(shown(page->notice()));
    }
}

TEST_F(PrivateAISettingsViewTest, BeforeTheFirstReadTheModelIsNotReady)
{
    // The engine would answer "ready", so the "not ready" state below comes from the page itself
    // and not from a read.
    readiness = LocalModelReadiness::ready();
    auto page = makePage(false);
    EXPECT_EQ(page->modelReadiness(), LocalModelReadiness::unavailable(PrivateAIErrorCase::modelNotReady));
    EXPECT_EQ(page->currentAction(), Action::recheckModel);
    EXPECT_EQ(page->detailLabel()->text(), userMessage(PrivateAIErrorCase::modelNotReady));
    EXPECT_EQ(reads, 0);
    // The read happens inside `show()`: the count and the action are checked with no event
    // processing in between.
    page->show();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(page->currentAction(), Action::usePrivateMode);
}

TEST_F(PrivateAISettingsViewTest, ReadinessIsReadOnShowEveryTenSecondsAndNeverWhileHidden)
{
    readiness = LocalModelReadiness::unavailable(PrivateAIErrorCase::modelNotReady);
    auto page = makePage();
    EXPECT_EQ(reads, 1);
    // Nine seconds after showing there is no new read; the tenth brings the second, and ten more
    // bring the third.
    clock.advance(std::chrono::seconds(9));
    test::processEvents();
    EXPECT_EQ(reads, 1);
    clock.advance(std::chrono::seconds(1));
    test::processEvents();
    EXPECT_EQ(reads, 2);
    clock.advance(std::chrono::seconds(10));
    test::processEvents();
    EXPECT_EQ(reads, 3);

    page->hide();
    // Sixty seconds would mean six reads on a visible page. The count stays at 3, and showing the
    // page again reads immediately instead of waiting for the next interval.
    clock.advance(std::chrono::seconds(60));
    test::processEvents();
    EXPECT_EQ(reads, 3);
    page->show();
    EXPECT_EQ(reads, 4);

    // "Recheck model" reads once and switches nothing.
    ASSERT_TRUE(shown(page->recheckButton()));
    page->recheckButton()->click();
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(store->privateAI().mode(), AIMode::cloud);
    // The recheck takes effect within the click, so the new action can be read on the next line.
    // Finding the model ready only offers Private Mode; it does not turn it on.
    readiness = LocalModelReadiness::ready();
    page->recheckButton()->click();
    EXPECT_EQ(page->currentAction(), Action::usePrivateMode);
    EXPECT_EQ(configurationChanges, 0);
}

TEST_F(PrivateAISettingsViewTest, UsePrivateModeSwitchesOnceAndShowsItsProgress)
{
    readiness = LocalModelReadiness::ready();
    auto page = makePage();
    ASSERT_EQ(visibleAction(*page), u"Use Private Mode"_s);
    EXPECT_FALSE(shown(page->spinner()));
    page->usePrivateButton()->click();
    // The switch has started but cannot finish until events are processed, which gives the test a
    // moment to see the disabled button and the spinner.
    EXPECT_TRUE(store->isSwitchingMode());
    EXPECT_FALSE(page->usePrivateButton()->isEnabled());
    EXPECT_TRUE(shown(page->spinner()));
    // Qt ignores `click()` on a disabled button, so this second click must not start another
    // switch; the count below stays at 1.
    page->usePrivateButton()->click();
    test::processEvents();
    EXPECT_EQ(configurationChanges, 1);
    EXPECT_EQ(visibleAction(*page), u"Use Cloud AI…"_s);
    EXPECT_EQ(page->statusBadge()->text(), u"Active"_s);
    EXPECT_FALSE(shown(page->spinner()));
    // The new mode is also written to the defaults, not just held by the store.
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"privateAI"_s);
}

TEST_F(PrivateAISettingsViewTest, OnlyTheConfirmationLeadsBackToTheCloud)
{
    enterPrivateMode();
    auto page = makePage();
    page->useCloudButton()->click();
    // The box is available as soon as the click returns, so it is opened without blocking the test
    // in a nested event loop.
    QMessageBox* box = page->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Switch to Cloud AI?"_s);
    EXPECT_EQ(box->informativeText(),
              u"Future generations will send the email, your instructions and selected context through Scrivla to its "
              u"AI provider. Current drafting sessions will close. Private Mode never switches automatically."_s);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Looked up by text and not by position, because `QMessageBox` orders its buttons by platform
    // convention.
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(u"Switch to Cloud AI"_s));
    EXPECT_TRUE(buttons.contains(u"Cancel"_s));

    // Cancel changes nothing.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == u"Cancel"_s)
            button->click();
    // The page lets go of the closed box by the time events have run, so a later click can open a
    // new one.
    test::processEvents();
    EXPECT_EQ(page->confirmation(), nullptr);
    EXPECT_EQ(store->privateAI().mode(), AIMode::privateAI);
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"privateAI"_s);
    EXPECT_EQ(configurationChanges, 0);

    page->useCloudButton()->click();
    for (QAbstractButton* button : page->confirmation()->buttons())
        if (button->text() == u"Switch to Cloud AI"_s)
            button->click();
    test::processEvents();
    EXPECT_EQ(store->privateAI().mode(), AIMode::cloud);
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"cloud"_s);
    // Counted since `enterPrivateMode`, so the cancelled round added nothing and the confirmed one
    // added a single change.
    EXPECT_EQ(configurationChanges, 1);
    EXPECT_EQ(page->statusBadge()->text(), u"Selected"_s);
}

TEST_F(PrivateAISettingsViewTest, TheProgressSitsBesideTheMainAction)
{
    enterPrivateMode();
    // Sets the store's refreshing flag by hand, which keeps the spinner visible for as long as the
    // test needs it, with no mode switch under way.
    AccountStoreTestAccess(*store).setIsRefreshingUsage(true);
    auto page = makePage();
    // Geometry is meaningful only after the layout has run, so pending events are handled before
    // positions are compared.
    QApplication::processEvents();
    EXPECT_FALSE(page->controlsStacked());
    EXPECT_TRUE(shown(page->spinner()));
    // Allows one pixel of difference, since centers of widgets with different heights can round
    // differently.
    EXPECT_NEAR(page->spinner()->geometry().center().y(), page->useCloudButton()->geometry().center().y(), 1);
    EXPECT_GT(page->spinner()->x(), page->useCloudButton()->geometry().right());
    AccountStoreTestAccess(*store).setIsRefreshingUsage(false);
    EXPECT_FALSE(shown(page->spinner()));
}

TEST_F(PrivateAISettingsViewTest, TheNoticeIsOneElementWithBothTexts)
{
    PrivateAIDevelopmentNotice notice;
    EXPECT_EQ(notice.accessibleName(),
              u"Private AI · Beta Apple’s on-device model is still being tuned in Scrivla. Replies are often shorter "
              u"and less accurate than Cloud AI. Check every draft carefully before sending."_s);
    // With no child widgets, a screen reader meets one element whose name carries both the title
    // and the text.
    EXPECT_TRUE(notice.findChildren<QWidget*>().isEmpty());
    // The text wraps, so the notice must ask for more height at 200 pixels than at 600.
    EXPECT_GT(notice.heightForWidth(200), notice.heightForWidth(600));
}

TEST_F(PrivateAISettingsViewTest, TheControlShowsTheModeAndOpensANewPageEachTime)
{
    AIModeControl control(*store, clock);
    control.show();
    EXPECT_EQ(control.text(), u"Cloud"_s);
    EXPECT_EQ(control.toolTip(), u"AI processing mode"_s);
    EXPECT_EQ(AIModeControl::label(AIMode::cloud).symbol, u"cloud"_s);
    EXPECT_EQ(AIModeControl::label(AIMode::cloud).color, VelmTheme::teal());

    readiness = LocalModelReadiness::ready();
    control.click();
    // A `QPointer` turns null when its object is deleted, which lets the test check further down
    // that closing the popover destroyed the page.
    QPointer<PrivateAISettingsView> first = control.popoverPage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(first->currentAction(), Action::usePrivateMode);
    // Switching from inside the popover must also update the control that opened it.
    first->usePrivateButton()->click();
    test::processEvents();
    EXPECT_EQ(control.text(), u"Private · Beta"_s);
    EXPECT_EQ(control.toolTip(),
              u"Private AI is in early development. Replies are often weaker than Cloud AI; check every draft "
              u"carefully."_s);
    EXPECT_EQ(AIModeControl::label(AIMode::privateAI).symbol, u"exclamationmark.triangle"_s);
    EXPECT_EQ(AIModeControl::label(AIMode::privateAI).color, VelmTheme::coral());

    control.popover()->close();
    // Lets a deferred deletion of the page take place before the pointer is checked.
    test::processEvents();
    EXPECT_TRUE(first.isNull());
    control.click();
    ASSERT_NE(control.popoverPage(), nullptr);
    // The new page made one read of its own. The total of 2 also shows that neither the mode
    // switch nor the control caused a read.
    EXPECT_EQ(reads, 2);
    control.popover()->close();
}

} // namespace
