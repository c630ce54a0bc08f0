/*
 * Tests how a menu bar item's picture, tooltip, menu and popover follow the assistant state, the
 * capture status, the frontmost application and the display settings. A fixture owns the fake
 * sources, and a test builds a controller on them, changes a source or the state, then reads the
 * result back through the controller's accessors. Drawing is checked by sampling points of the
 * rendered picture rather than by comparing whole images. The status texts, badge colours and
 * popover placement are static functions, so they are also checked directly with plain values.
 */
#include "Scrivla/Shell/MenuBarController.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "tests/app/Shell/MenuBarTestSources.h"
#include "tests/app/support/AccountStoreFixture.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Badge = MenuBarController::Look::Badge;

// The controller is handed pointers to these members, so they must outlive it. Tests keep it in a
// local variable, which is destroyed before the fixture.
class MenuBarControllerTest : public test::AccountStoreFixture {
protected:
    std::unique_ptr<MenuBarController> makeController(bool withCapture = true)
    {
        MenuPopover::Sources sources{&coordinator, store.get(), &preferences, withCapture ? &capture : nullptr, nullptr};
        return std::make_unique<MenuBarController>(std::move(sources), workspace,
                                                   MenuBarController::Options{&display, &updates, u"1.0"_s});
    }

    // The identifier doubles as the display name because the tests tell applications apart by
    // identifier alone. Passing true as the last argument is what the mail test relies on to have
    // the launched application in front.
    platform::RunningApplication launch(const QString& bundleIdentifier)
    {
        return workspace.launch({.processIdentifier = 0, .bundleIdentifier = bundleIdentifier,
                                 .localizedName = bundleIdentifier, .bundleVersion = std::nullopt, .bundleURL = {},
                                 .launchDate = std::nullopt},
                                true);
    }

    // Takes a point in logical units from the top left and scales it to device pixels, so the same
    // coordinates work at any pixel ratio. At ratio 2, (29.5, 15.5) reads device pixel (59, 31).
    static QColor pixel(const QImage& picture, QPointF point)
    {
        return picture.pixelColor((point * picture.devicePixelRatio()).toPoint());
    }

    // Drawn there in `color` (edges are smoothed).
    static bool paintedIn(const QImage& picture, QPointF point, const QColor& color)
    {
        // The alpha test comes first because a fully transparent pixel still reports red, green
        // and blue values, which could match a dark colour by accident. Opacity itself is not
        // compared.
        const QColor found = pixel(picture, point);
        return found.alpha() > 0 && std::abs(found.red() - color.red()) <= 3
               && std::abs(found.green() - color.green()) <= 3 && std::abs(found.blue() - color.blue()) <= 3;
    }

    static bool anyPainted(const QImage& picture, const QRectF& area)
    {
        // Half-unit steps visit every device pixel at ratio 2. The right and bottom edges are
        // excluded, so an area may end exactly at the picture's border.
        for (qreal x = area.left(); x < area.right(); x += 0.5)
            for (qreal y = area.top(); y < area.bottom(); y += 0.5)
                if (pixel(picture, {x, y}).alpha() > 0)
                    return true;
        return false;
    }

    test::TestMenuCoordinator coordinator;
    test::TestCaptureSource capture;
    // Built from the base fixture's defaults, which exist by now because base classes are
    // constructed before members.
    PreferencesStore preferences{defaults};
    platform::InMemoryDisplayPreferences display;
    QAction updates{u"Check for Updates…"_s};
};

TEST_F(MenuBarControllerTest, StartsWaitingForMailWithASecondaryDot)
{
    auto controller = makeController();
    EXPECT_EQ(controller->state(), AssistantState(AssistantState::Idle{}));
    EXPECT_EQ(controller->toolTip(), u"Scrivla — Waiting for Mail"_s);
    EXPECT_EQ(controller->accessibilityLabel(), u"Scrivla, Waiting for Mail"_s);
    EXPECT_EQ(controller->currentLook().badge, Badge::dot);
    EXPECT_EQ(controller->currentLook().color, MenuBarController::secondaryLabel());
    const QImage& picture = controller->picture();
    // The size is compared in logical units, so the check does not depend on the pixel ratio. The
    // height of 22 turns the dot's 6.5 from the bottom into y 15.5 from the top.
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(36, 22));
    // The dot's centre (x 29.5, y 6.5 from the bottom) and the empty corner.
    EXPECT_TRUE(paintedIn(picture, {29.5, 15.5}, MenuBarController::secondaryLabel()));
    EXPECT_EQ(pixel(picture, {35, 1}).alpha(), 0);
    // The icon is drawn left of the badge.
    EXPECT_TRUE(anyPainted(picture, {2, 3, 16, 18}));
    // Covers x 18.5 to 26.5 over the full height, the gap between icon and dot.
    EXPECT_FALSE(anyPainted(picture, {18.5, 0, 8, 22}));
    // The item's menu carries the application commands.
    QStringList actions;
    for (const QAction* action : controller->itemMenu()->actions())
        actions << action->text();
    EXPECT_EQ(actions, (QStringList{u"Check for Updates…"_s, u"Quit Scrivla"_s}));
}

TEST_F(MenuBarControllerTest, RedrawsOnlyForADifferentStateIncludingItsPayload)
{
    auto controller = makeController();
    controller->setState(AssistantState::Attention{u"Plain text only"_s});
    // The cache key changes when the icon is replaced or altered, so an equal key later means that
    // nothing was redrawn.
    const qint64 drawn = controller->item().icon().cacheKey();
    EXPECT_EQ(controller->toolTip(), u"Scrivla — Manual insertion"_s);
    EXPECT_EQ(controller->currentLook().color, MenuBarController::systemOrange());

    controller->setState(AssistantState::Attention{u"Plain text only"_s});
    EXPECT_EQ(controller->item().icon().cacheKey(), drawn);
    // Both reasons give the same tooltip and colour, so the new key shows that whole states are
    // compared, payload included, and not the resulting look.
    controller->setState(AssistantState::Attention{u"Another reason"_s});
    EXPECT_NE(controller->item().icon().cacheKey(), drawn);
}

TEST(MenuBarControllerLook, EachStateHasItsTextAndColour)
{
    // The payload "x" must not leak into the status text, which stays fixed for a given kind of
    // state.
    const std::vector<std::tuple<AssistantState, QString, QColor>> cases{
        {AssistantState::Ready{}, u"Ready to assist"_s, MenuBarController::systemGreen()},
        {AssistantState::Attention{u"x"_s}, u"Manual insertion"_s, MenuBarController::systemOrange()},
        {AssistantState::Working{}, u"Working"_s, MenuBarController::secondaryLabel()},
        {AssistantState::Failure{u"x"_s}, u"Needs attention"_s, MenuBarController::systemRed()},
        {AssistantState::Paused{}, u"Paused"_s, MenuBarController::secondaryLabel()},
        {AssistantState::PermissionRequired{}, u"Permission needed"_s, MenuBarController::systemOrange()},
        {AssistantState::MailClosed{}, u"Mail is closed"_s, MenuBarController::secondaryLabel()},
        {AssistantState::Idle{}, u"Waiting for Mail"_s, MenuBarController::secondaryLabel()},
        {AssistantState::Observing{}, u"Checking draft"_s, MenuBarController::secondaryLabel()},
    };
    for (const auto& [state, text, color] : cases) {
        EXPECT_EQ(MenuBarController::statusText(state), text);
        // Several states share a colour, so the text is added to the message to tell which case
        // failed.
        EXPECT_EQ(MenuBarController::badgeColor(state), color) << text.toStdString();
    }
}

TEST_F(MenuBarControllerTest, ACaptureWinsOverTheStateWithRingErrorOrCheck)
{
    auto controller = makeController();
    controller->setState(AssistantState::Ready{});

    // All three fields are set at once to prove the order: processing hides an old error and an
    // old saved name.
    capture.set({.processing = true, .error = u"Old failure"_s, .lastSavedName = u"Old"_s});
    EXPECT_EQ(controller->currentLook().badge, Badge::captureRing);
    EXPECT_EQ(controller->toolTip(), u"Scrivla — Reading and saving screen text locally…"_s);
    // The ring's edge is blue and its middle empty.
    EXPECT_TRUE(paintedIn(controller->picture(), {29, 7}, MenuBarController::systemBlue()));
    EXPECT_EQ(pixel(controller->picture(), {29, 11}).alpha(), 0);

    // Fields left out take their defaults, so processing is off again here. The error wins over
    // the saved name, and its text becomes the status as it stands.
    capture.set({.error = u"Screen recording is off."_s, .lastSavedName = u"Invoice"_s});
    EXPECT_EQ(controller->currentLook(),
              (MenuBarController::Look{Badge::dot, MenuBarController::systemOrange(), u"Screen recording is off."_s}));
    EXPECT_EQ(controller->accessibilityLabel(), u"Scrivla, Screen recording is off."_s);

    capture.set({.lastSavedName = u"Invoice"_s});
    EXPECT_EQ(controller->currentLook().badge, Badge::captureCheck);
    EXPECT_EQ(controller->toolTip(), u"Scrivla — Saved to encrypted Library: Invoice"_s);
    EXPECT_TRUE(paintedIn(controller->picture(), {24, 12}, MenuBarController::systemBlue()));
    EXPECT_TRUE(paintedIn(controller->picture(), {28, 14}, Qt::white));

    // With an empty capture the look falls back to Ready, which was set before the captures and
    // kept underneath them.
    capture.set({});
    EXPECT_EQ(controller->toolTip(), u"Scrivla — Ready to assist"_s);
    EXPECT_TRUE(paintedIn(controller->picture(), {29.5, 15.5}, MenuBarController::systemGreen()));
}

TEST_F(MenuBarControllerTest, MailActiveIsTrueOnlyWithMailFrontmostWhenThePopoverOpens)
{
    int settingsHidden = 0;
    // Counts the calls, to show that each opening of the popover asks for the settings to be
    // hidden, not just the first.
    coordinator.commands.hideSettingsForPopover = [&] { ++settingsHidden; };
    auto controller = makeController();

    launch(u"com.apple.mail"_s);
    controller->showPopover();
    EXPECT_TRUE(coordinator.menuMailActive());
    EXPECT_EQ(settingsHidden, 1);
    // Asks whether the row is hidden relative to its window, so the answer does not depend on the
    // window really being on screen.
    EXPECT_TRUE(controller->popover()->draftReplyRow()->isVisibleTo(controller->popoverWindow()));

    controller->closePopover();
    // This identifier starts with Mail's own, so matching by prefix would wrongly count it as
    // Mail. The popover is closed first because the flag is checked on a fresh opening.
    launch(u"com.apple.mail.helper"_s);
    controller->showPopover();
    EXPECT_FALSE(coordinator.menuMailActive());
    EXPECT_EQ(settingsHidden, 2);
}

TEST_F(MenuBarControllerTest, TheItemTogglesThePopoverWhichOpensUnfocused)
{
    auto controller = makeController();
    controller->toggle();
    ASSERT_TRUE(controller->popoverShown());
    EXPECT_EQ(controller->popoverWindow()->size(), QSize(300, 256));
    EXPECT_TRUE(controller->fading());
    // Leaves a focused control behind for the last check. Qt remembers a window's focus widget
    // even while the window is hidden or inactive.
    controller->popover()->autoDraftSwitch()->setFocus();
    controller->toggle();
    EXPECT_FALSE(controller->popoverShown());

    // Reduce Motion: no fade; the control focused last time is not focused.
    display.setSettings({.reduceMotion = true});
    controller->toggle();
    EXPECT_TRUE(controller->popoverShown());
    EXPECT_FALSE(controller->fading());
    EXPECT_EQ(controller->popoverWindow()->windowOpacity(), 1.0);
    EXPECT_EQ(controller->popoverWindow()->focusWidget(), nullptr);
}

TEST_F(MenuBarControllerTest, WithoutATrayPlaceThePopoverOpensAtTheCursorOnTheScreen)
{
    const QSize size(300, 256);
    const QRect screen(0, 0, 1920, 1080);
    // Half the width is taken off the cursor's x, 500 - 150 = 350, and the popover starts one
    // pixel below the cursor.
    EXPECT_EQ(MenuBarController::popoverPosition({}, {500, 400}, screen, size), QPoint(350, 401));
    // Under the tray item, centred.
    EXPECT_EQ(MenuBarController::popoverPosition({1800, 0, 24, 24}, {0, 0}, screen, size), QPoint(1620, 24));
    // A tray at the bottom opens upwards; a cursor at the edge stays inside.
    EXPECT_EQ(MenuBarController::popoverPosition({100, 1056, 24, 24}, {0, 0}, screen, size), QPoint(0, 800));
    EXPECT_EQ(MenuBarController::popoverPosition({}, {1919, 0}, screen, size), QPoint(1620, 1));

    auto controller = makeController();
    // The cursor fallback applies when the tray reports no valid geometry, so the test stops here
    // on a platform that does report one.
    ASSERT_FALSE(controller->item().geometry().isValid());
    controller->showPopover();
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // The cursor is read again after the opening, so the comparison needs it to stay still in
    // between.
    EXPECT_EQ(controller->popoverWindow()->pos(),
              MenuBarController::popoverPosition({}, QCursor::pos(), primary->availableGeometry(), size));
}

TEST_F(MenuBarControllerTest, RemovingTheItemClosesThePopoverForGood)
{
    auto controller = makeController();
    controller->showPopover();
    controller->removeItem();
    EXPECT_FALSE(controller->popoverShown());
    EXPECT_FALSE(controller->itemVisible());
    // Opening after removal must do nothing, while the controller itself can still be queried.
    controller->showPopover();
    EXPECT_FALSE(controller->popoverShown());
}

} // namespace
