#include "Platform/Workspace/GuiApplicationActivation.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace scrivla::platform;

TEST(GuiApplicationActivation, AnnouncesOnlyTheChangeToActive)
{
    GuiApplicationActivation activation;
    int announced = 0;
    QObject::connect(&activation, &ApplicationActivation::didBecomeActive, &activation, [&] { ++announced; });
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(announced, 0);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(announced, 1);
}
