/*
 * Exercises the toggle chip from four sides: the colours it computes, the colours it draws, how
 * input flips it, and how it animates and reports itself. The static colour table needs no widget,
 * while the other tests build a chip and act on it through clicks, direct events, setChecked() or
 * the accessibility interface. The value, the hover flag and the enabled state interact, so
 * several checks depend on the steps before them. The animation test also needs a display
 * preferences object attached to the parent window.
 */
#include "Scrivla/UI/ReplyAutomaticStyleToggle.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "tests/app/support/Contrast.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace scrivla;
using Colors = ReplyAutomaticStyleToggle::Colors;

namespace {

QColor teal(qreal opacity)
{
    return VelmTheme::withOpacity(VelmTheme::teal(), opacity);
}

// Delivers the enter event synchronously and without moving the real pointer, so hovered() can be
// read on the next line.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

TEST(ReplyAutomaticStyleToggle, ColourTable)
{
    using VelmTheme::white;
    const QColor lavender = VelmTheme::withOpacity(VelmTheme::lavender(), 0.09);
    const QColor check = QColor::fromRgbF(0, 0, 0, 0.8f);
    EXPECT_EQ(ReplyAutomaticStyleToggle::colors(true, true, true),
              (Colors{VelmTheme::teal(), teal(0.23), lavender, teal(0.5), VelmTheme::teal(), check}));
    // While on, hovering changes just the second colour, from 0.16 to 0.23 opacity. While off, it
    // changes the first, second and fourth.
    EXPECT_EQ(ReplyAutomaticStyleToggle::colors(true, false, true),
              (Colors{VelmTheme::teal(), teal(0.16), lavender, teal(0.5), VelmTheme::teal(), check}));
    EXPECT_EQ(ReplyAutomaticStyleToggle::colors(false, true, true),
              (Colors{white(0.85), white(0.08), white(0.025), white(0.2), white(0.04), white(0.3)}));
    EXPECT_EQ(ReplyAutomaticStyleToggle::colors(false, false, true),
              (Colors{white(0.65), white(0.035), white(0.025), white(0.11), white(0.04), white(0.3)}));
    // A disabled chip shows no hover.
    EXPECT_EQ(ReplyAutomaticStyleToggle::colors(false, true, false), ReplyAutomaticStyleToggle::colors(false, false, false));
}

// "Auto" as drawn on a card, on and off: 4.5:1 while it can be flipped;
// disabled, 3:1 and clearly fainter.
TEST(ReplyAutomaticStyleToggle, TheLabelAsDrawnInEachState)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        auto* chip = new ReplyAutomaticStyleToggle(QStringLiteral("Auto"));
        chip->setChecked(on);
        // Jumps to the end of the fade, so the contrast is measured on the settled colours and not
        // on a blend of on and off.
        chip->animation()->setCurrentTime(chip->animation()->duration());
        const scrivla::test::DrawnInEachState drawn = scrivla::test::drawnInEachState(chip, VelmTheme::opaqueCard());
        EXPECT_GE(drawn.enabled.contrast(), scrivla::test::textFloor);
        EXPECT_GE(drawn.disabled.contrast(), scrivla::test::disabledTextFloor);
        // The factor sets a minimum gap: with an enabled contrast of 4.5, the disabled one must
        // stay below 3.6.
        EXPECT_LT(drawn.disabled.contrast() * 1.25, drawn.enabled.contrast());
    }
}

TEST(ReplyAutomaticStyleToggle, TheWholeCapsuleFlipsTheValue)
{
    ReplyAutomaticStyleToggle chip(QStringLiteral("Auto"));
    chip.resize(chip.sizeHint());
    chip.show();
    // The click points below rely on this height: y 14 is the middle row of 28.
    EXPECT_EQ(chip.height(), 28);
    // The padding left of the sparkle.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(3, 14));
    EXPECT_TRUE(chip.isChecked());
    // Between the label and the indicator.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() - 20, 14));
    EXPECT_FALSE(chip.isChecked());

    chip.setEnabled(false);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() / 2, 14));
    EXPECT_FALSE(chip.isChecked());
    // The event reaches the chip directly, so the chip itself has to ignore it while disabled.
    hover(&chip);
    EXPECT_FALSE(chip.hovered());

    chip.setEnabled(true);
    hover(&chip);
    EXPECT_TRUE(chip.hovered());
    // No leave event is sent here. Disabling alone must clear the hover, or the chip would come
    // back highlighted.
    chip.setEnabled(false);
    EXPECT_FALSE(chip.hovered());
}

TEST(ReplyAutomaticStyleToggle, FadesUnlessMotionIsReduced)
{
    QWidget window;
    platform::InMemoryDisplayPreferences display;
    // Attached to the window, not the chip: the chip finds the preferences through its parent.
    VelmDisplay::set(&window, &display);
    auto* chip = new ReplyAutomaticStyleToggle(QStringLiteral("Auto"), &window);
    chip->setChecked(true);
    EXPECT_EQ(chip->animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(chip->animation()->duration(), 150);
    EXPECT_EQ(chip->animation()->easingCurve().type(), QEasingCurve::OutCubic);

    // Changed after the chip was built, so the setting has to be honoured at the next flip and not
    // just at construction.
    display.setSettings({.reduceMotion = true});
    chip->setChecked(false);
    EXPECT_NE(chip->animation()->state(), QAbstractAnimation::Running);
}

TEST(ReplyAutomaticStyleToggle, AccessibilitySeesACheckBox)
{
    ReplyAutomaticStyleToggle chip(QStringLiteral("Auto"));
    chip.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Auto"));
    EXPECT_FALSE(accessible->state().checked);
    // The interface fetched earlier must report the new value, so its state is read live.
    chip.setChecked(true);
    EXPECT_TRUE(accessible->state().checked);

    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The chip is on at this point, so one toggle action has to turn it off.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(chip.isChecked());
}
