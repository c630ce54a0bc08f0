/*
 * Runs the screen capture with a grab function supplied by the test, which records what is visible
 * at that moment and can fail on demand. One test checks that screen ids and descriptions stay the
 * same between calls and match Qt's primary screen. The other checks that the program's own
 * windows are hidden before the grab function runs and are back in place afterwards, whether it
 * succeeds or fails.
 */
#include "Platform/ScreenCapture/GuiScreenCapture.h"
#include "Platform/Workspace/HostSession.h"
#include "Platform/Workspace/InMemoryWorkspace.h"

#include "tests/support/TestHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// show() also creates the native window, so callers can use windowHandle() on the result.
std::unique_ptr<QWidget> shownWindow(const QRect& geometry)
{
    auto window = std::make_unique<QWidget>();
    window->setGeometry(geometry);
    window->show();
    return window;
}

} // namespace

TEST(GuiScreenCapture, ScreensKeepTheirIdsForTheRun)
{
    GuiScreenCapture capture;
    const QList<ScreenInfo> first = capture.screens();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(capture.screens(), first);
    EXPECT_EQ(capture.mainScreenId(), first.front().id);
    QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(first.front().name, primary->model().isEmpty() ? primary->name() : primary->model());
    EXPECT_EQ(first.front().geometry, QRectF(QGuiApplication::primaryScreen()->geometry()));
    EXPECT_TRUE(capture.canReadScreen());
}

TEST(GuiScreenCapture, TheProgramsWindowsAreHiddenDuringTheGrabOnly)
{
    auto panel = shownWindow({20, 30, 200, 120});
    auto popover = shownWindow({300, 40, 160, 90});
    auto mailWindow = shownWindow({100, 200, 300, 200});
    // With a foreign owner set, this window has to stay visible during the grab although it is a
    // widget of this process.
    mailWindow->windowHandle()->setProperty(HostSession::windowOwnerProperty, 987654);
    // Never shown, so restoring the windows after a grab must not make it appear.
    auto closed = std::make_unique<QWidget>();
    closed->setGeometry(10, 10, 50, 50);

    bool fail = false;
    // Each default is the opposite of what is expected, so the checks fail if the grab function
    // never ran.
    struct Seen {
        bool panel = true;
        bool popover = true;
        bool mail = false;
        bool closed = true;
    } seen;
    GuiScreenCapture capture(
        [&](QScreen*, const QRect& area) {
            // A widget counts as visible if either it or its native window still shows; both must
            // be hidden.
            seen = {panel->isVisible() || panel->windowHandle()->isVisible(),
                    popover->isVisible() || popover->windowHandle()->isVisible(), mailWindow->isVisible(),
                    closed->isVisible()};
            if (fail)
                return QImage();
            QImage image(area.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        },
        std::chrono::milliseconds(0));
    const quint32 id = capture.mainScreenId();

    const QImage image = test::runTask(capture.grab(id, QSize(64, 40)));
    EXPECT_EQ(image.size(), QSize(64, 40));
    EXPECT_FALSE(seen.panel);
    EXPECT_FALSE(seen.popover);
    EXPECT_TRUE(seen.mail);
    EXPECT_FALSE(seen.closed);
    for (QWidget* window : {panel.get(), popover.get(), mailWindow.get()})
        EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(closed->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(20, 30, 200, 120));
    EXPECT_EQ(popover->geometry(), QRect(300, 40, 160, 90));

    // A null image stands for a failed grab: it must surface as an exception, and only after the
    // windows are back.
    fail = true;
    EXPECT_THROW(test::runTask(capture.grab(id, QSize(64, 40))), ScreenCaptureError);
    EXPECT_FALSE(seen.panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(20, 30, 200, 120));

    try {
        test::runTask(capture.grab(id + 1000, QSize(64, 40)));
        FAIL() << "an unknown screen was grabbed";
    } catch (const ScreenCaptureError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::failed);
    }
}
