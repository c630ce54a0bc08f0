#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/DisplayPlatform.h"

#include "tests/support/TestHelpers.h"

#include <QCloseEvent>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

class RefusingClose final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

void activate(QWidget& window)
{
    window.activateWindow();
    test::processEvents();
}

TEST(DockPresence, KeepsTheMostRecentlyOpenedOrFocusedWindowLast)
{
    DockPresence dock;
    QWidget settings, composer, alert;
    for (QWidget* window : {&settings, &composer, &alert})
        window->show();
    dock.track(&settings);
    dock.track(&composer);
    EXPECT_EQ(dock.windows(), (std::vector<QWidget*>{&settings, &composer}));

    activate(settings);
    EXPECT_EQ(dock.windows(), (std::vector<QWidget*>{&composer, &settings}));
    // Tracking again moves, never doubles.
    dock.track(&composer);
    EXPECT_EQ(dock.windows(), (std::vector<QWidget*>{&settings, &composer}));

    // A window nobody tracks changes nothing, by focus or by closing.
    activate(alert);
    alert.close();
    test::processEvents();
    EXPECT_EQ(dock.windows(), (std::vector<QWidget*>{&settings, &composer}));

    dock.forget(nullptr);
    dock.track(nullptr);
    dock.forget(&settings);
    EXPECT_EQ(dock.windows(), std::vector<QWidget*>{&composer});
    // A forgotten window's focus no longer counts.
    activate(settings);
    EXPECT_EQ(dock.windows(), std::vector<QWidget*>{&composer});
}

TEST(DockPresence, DropsClosedAndDestroyedWindows)
{
    DockPresence dock;
    QWidget settings;
    RefusingClose welcome;
    auto panel = std::make_unique<QWidget>();
    for (QWidget* window : {&settings, static_cast<QWidget*>(&welcome), panel.get()}) {
        window->show();
        dock.track(window);
    }

    // A close the window refuses keeps it.
    welcome.close();
    test::processEvents();
    settings.close();
    test::processEvents();
    EXPECT_EQ(dock.windows(), (std::vector<QWidget*>{&welcome, panel.get()}));

    // Destroyed without a close: gone at the next pass.
    panel.reset();
    EXPECT_EQ(dock.windows(), std::vector<QWidget*>{&welcome});
    welcome.showMinimized();
    test::processEvents();
    EXPECT_TRUE(dock.bringForward());
    EXPECT_FALSE(welcome.isMinimized());
    EXPECT_TRUE(welcome.isVisible());
}

TEST(DockPresence, BringsTheLastWindowForwardRestoredAndAnswersFalseWithoutOne)
{
    DockPresence dock;
    EXPECT_FALSE(dock.bringForward());

    QWidget older, newer;
    dock.track(&older);
    dock.track(&newer);
    older.show();
    newer.showMinimized();
    test::processEvents();
    ASSERT_TRUE(newer.isMinimized());
    EXPECT_TRUE(dock.bringForward());
    test::processEvents();
    EXPECT_TRUE(newer.isVisible());
    EXPECT_FALSE(newer.isMinimized());
    EXPECT_TRUE(newer.isActiveWindow());

    // Ordered out without closing (and forgotten by its owner): the other
    // window is the one reopen brings back.
    newer.hide();
    dock.forget(&newer);
    older.hide();
    EXPECT_TRUE(dock.bringForward());
    EXPECT_TRUE(older.isVisible());
    EXPECT_FALSE(newer.isVisible());
}

TEST(DisplayPlatform, PrefersX11WheneverThereIsAnX11Display)
{
    struct Case {
        DisplayEnvironment environment;
        QByteArray platform;
    };
    const Case cases[] = {
        {{false, true, false}, "xcb"},
        {{false, true, true}, "xcb;wayland"}, // XWayland inside a Wayland session
        {{false, false, true}, ""},            // pure Wayland: Qt's own choice
        {{false, false, false}, "offscreen"},
        {{true, true, true}, ""}, // the user's choice wins
        {{true, false, false}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredDisplayPlatform(c.environment), c.platform)
            << c.environment.platformChosen << c.environment.x11Display << c.environment.waylandDisplay;
}

} // namespace
