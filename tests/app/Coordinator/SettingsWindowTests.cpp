/*
 * Checks how the settings window picks its size and when it stores its frame. The first group
 * calls the size functions with fixed rectangles; the second drives a real window over the
 * fixture's defaults store and test clock. One key in defaults links one window to the next: a
 * window that has settled or closed writes it, and a newly built one reads it. Tests remove the
 * key between steps, so finding it afterwards proves a fresh write.
 */
#include "Scrivla/Coordinator/SettingsWindow.h"

#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/UI/AppTypography.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AccountStoreFixture.h"

#include <QApplication>
#include <QScreen>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SettingsWindowGeometry, TheContentSizeFollowsTheScreen)
{
    // The expected sizes agree with 40 taken off each dimension and a cap of 1080 by 760: a width
    // of 2560 hits the cap, while 1024 by 700 gives 984 by 660.
    EXPECT_EQ(settingsContentSize(QRect(0, 25, 2560, 1415)), QSize(1080, 760));
    EXPECT_EQ(settingsContentSize(QRect(0, 0, 1024, 700)), QSize(984, 660));
    EXPECT_EQ(settingsContentSize(std::nullopt), QSize(984, 728));
}

TEST(SettingsWindowGeometry, TheFrameFitsTheOverviewWithinTheScreen)
{
    const QRect screen(0, 0, 1440, 900); // the area is (16, 16) to (1424, 884)
    struct Case {
        const char* name;
        QRect frame;
        double content;
        std::optional<QRect> fitted;
    };
    // The height is the content plus the chrome of 29, rounded up: 600.4 + 29 = 629.4 becomes 630.
    // It is then held between 560 and the area's 868. A frame whose bottom would pass 884 moves
    // up, so a height of 629 puts the top at 884 - 629 = 255.
    const std::vector<Case> cases{
        {"content that fits keeps the top", QRect(100, 100, 900, 600), 600.4, QRect(100, 100, 900, 630)},
        {"the minimum height wins", QRect(100, 100, 900, 600), 200, QRect(100, 100, 900, 560)},
        {"taller than the area: the top moves down only as needed", QRect(100, 400, 900, 600), 2000,
         QRect(100, 16, 900, 868)},
        {"a window low on the screen moves up", QRect(100, 600, 900, 600), 600, QRect(100, 255, 900, 629)},
        {"wider than the area is narrowed", QRect(0, 100, 1600, 600), 600.4, QRect(16, 100, 1408, 630)},
        {"within a point: none", QRect(100, 100, 900, 630), 600.4, std::nullopt},
        {"within a point, off by one: none", QRect(100, 100, 900, 631), 600.4, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedSettingsFrame(c.frame, c.content, 29, 560, screen), c.fitted) << c.name;
    // A narrower window keeps its width; a negative chrome counts as none.
    EXPECT_EQ(fittedSettingsFrame(QRect(100, 100, 800, 600), 700, -5, 560, screen), QRect(100, 100, 800, 700));
}

class SettingsWindowTest : public test::AccountStoreFixture {
protected:
    std::unique_ptr<SettingsWindow> makeWindow()
    {
        auto* view = new SettingsView(coordinator, *store, workspace, typography, SettingsPageTable{});
        return std::make_unique<SettingsWindow>(view, defaults, clock);
    }

    // These outlive the windows built in a test, because a test body's locals are destroyed before
    // its fixture.
    test::TestSettingsCoordinator coordinator;
    AppTypography typography{{}};
};

TEST_F(SettingsWindowTest, ASavedFrameWinsAndUnreadableBytesGiveTheComputedSize)
{
    {
        auto window = makeWindow();
        EXPECT_EQ(window->windowTitle(), u"Scrivla Settings"_s);
        EXPECT_EQ(window->minimumSize(), QSize(760, 560));
        window->show();
        window->setProgramGeometry(QRect(120, 90, 900, 640));
        EXPECT_TRUE(window->close()) << "a refused close would hold up quitting";
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(defaults.dataValue(SettingsWindow::frameKey));
    }
    // The first window is gone by now, so this size has to come from the stored bytes.
    auto restored = makeWindow();
    EXPECT_EQ(restored->size(), QSize(900, 640));

    defaults.setData(SettingsWindow::frameKey, "not a frame"_ba);
    auto fresh = makeWindow();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    // expandedTo takes the larger value per dimension, so a small screen cannot push the
    // expectation below the window's minimum.
    EXPECT_EQ(fresh->size(), settingsContentSize(available).expandedTo(QSize(760, 560)));
}

TEST_F(SettingsWindowTest, TheFrameIsSavedOnceMovesAndResizesSettle)
{
    auto window = makeWindow();
    window->show();
    window->setProgramGeometry(QRect(50, 50, 900, 700));
    QApplication::processEvents();
    clock.advance(SettingsWindow::frameSettleDelay);
    ASSERT_TRUE(defaults.dataValue(SettingsWindow::frameKey));
    defaults.remove(SettingsWindow::frameKey);

    // A drag: each step restarts the wait, nothing is written meanwhile.
    for (int step = 1; step <= 5; ++step) {
        window->move(50 + 10 * step, 50);
        window->resize(900 + 10 * step, 700);
        QApplication::processEvents();
        // Five half waits add up to 2.5 delays, so a wait that was not restarted would have
        // written the key by the second step.
        clock.advance(SettingsWindow::frameSettleDelay / 2);
        EXPECT_FALSE(defaults.dataValue(SettingsWindow::frameKey)) << "step " << step;
    }
    // Together with the half wait of step 5 this makes one full delay since the last move.
    clock.advance(SettingsWindow::frameSettleDelay / 2);
    const std::optional<QByteArray> settled = defaults.dataValue(SettingsWindow::frameKey);
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, window->saveGeometry());

    // Closing saves at once and drops the wait of a move just before.
    defaults.remove(SettingsWindow::frameKey);
    window->resize(990, 720);
    QApplication::processEvents();
    window->close();
    const std::optional<QByteArray> closed = defaults.dataValue(SettingsWindow::frameKey);
    ASSERT_TRUE(closed) << "closing does not wait";
    EXPECT_EQ(*closed, window->saveGeometry());
    defaults.remove(SettingsWindow::frameKey);
    // A wait left running after the close would end within this time and write the key again.
    clock.advance(SettingsWindow::frameSettleDelay * 2);
    EXPECT_FALSE(defaults.dataValue(SettingsWindow::frameKey)) << "no second save after the close";
}

TEST_F(SettingsWindowTest, OnlyAResizeTheProgramDidNotMakeIsTheUsers)
{
    auto window = makeWindow();
    int manual = 0;
    window->setOnManualResize([&] { ++manual; });
    window->show();
    window->setProgramGeometry(QRect(50, 50, 900, 700));
    QApplication::processEvents();
    EXPECT_EQ(manual, 0);
    // The count is read with no event processing in between, so the callback has to run inside
    // resize().
    window->resize(901, 700);
    EXPECT_EQ(manual, 0) << "a pixel is no resize";
    window->resize(1000, 700);
    EXPECT_EQ(manual, 1);
    window->hide();
    window->resize(950, 650);
    EXPECT_EQ(manual, 1) << "a hidden window is not resized by the user";
}

} // namespace
