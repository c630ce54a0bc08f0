#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace scrivla::platform;

TEST(DisplayPreferences, PortalKeysWinOverGnomeKeys)
{
    struct Case {
        DesktopDisplaySignals desktop;
        DisplaySettings expected;
    };
    const Case cases[] = {
        // Nothing published: all off.
        {{}, {false, false, false}},
        // The portal asks for high contrast and less motion.
        {{1u, 1u, std::nullopt, std::nullopt, true}, {false, true, true}},
        // The portal says no preference although GNOME asks for both.
        {{0u, 0u, true, false, true}, {false, false, false}},
        // No portal keys: GNOME's high contrast and disabled animations.
        {{std::nullopt, std::nullopt, true, false, true}, {false, true, true}},
        {{std::nullopt, std::nullopt, false, true, true}, {false, false, false}},
        // Without translucent windows transparency is reduced.
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}, {true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveDisplaySettings(c.desktop), c.expected);
}

TEST(DisplayPreferences, InMemorySettingsAnnounceOnlyChanges)
{
    InMemoryDisplayPreferences preferences;
    QSignalSpy changed(&preferences, &DisplayPreferences::changed);
    preferences.setSettings({});
    EXPECT_EQ(changed.count(), 0);
    preferences.setSettings({.reduceMotion = true});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(preferences.settings().reduceMotion);
}
