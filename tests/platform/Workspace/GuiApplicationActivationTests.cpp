/*
 * Checks that GuiApplicationActivation reports only the steps into and out of the active state, by
 * emitting Qt's state signal by hand and counting.
 */
#include "Platform/Workspace/GuiApplicationActivation.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace scrivla::platform;

TEST(GuiApplicationActivation, AnnouncesOnlyTheChangesToAndFromActive)
{
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    GuiApplicationActivation activation;
    int announced = 0;
    int resigned = 0;
    QObject::connect(&activation, &ApplicationActivation::didBecomeActive, &activation, [&] { ++announced; });
    QObject::connect(&activation, &ApplicationActivation::didResignActive, &activation, [&] { ++resigned; });
    // (The platform's own state may still say active: settle it first.)
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // The settling signal may itself have counted as a resignation.
    resigned = 0;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(resigned, 0);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(announced, 1);
    // Hidden already ends the active state, so Inactive after it adds nothing and the count stays
    // at 1.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(announced, 1);
}
