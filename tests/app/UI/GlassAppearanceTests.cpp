/*
 * Checks the colours, modes and focus ring of the glass surfaces, first through plain functions
 * and then through widgets. The functions take the display settings or flags as arguments; the
 * widgets find them through values set on a window above them, chrome through VelmChromeKey and
 * display preferences through VelmDisplay. Later tests change a setting, a parent or the active
 * window and read the widget again without calling any refresh, so the change has to arrive by
 * itself.
 */
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using platform::DisplaySettings;

namespace {

QColor white(qreal opacity)
{
    return VelmTheme::white(opacity);
}

QColor coral(qreal opacity)
{
    return VelmTheme::withOpacity(VelmTheme::coral(), opacity);
}

} // namespace

// The two settings act on different parts. Reduced transparency replaces the fill with the opaque
// card and leaves the border at 0.08, while increased contrast raises the border to 0.32.
TEST(GlassAppearance, CardFollowsTransparencyAndContrast)
{
    EXPECT_EQ(glassCardSurface(false, {}), (GlassSurface{white(0.035), white(0.08)}));
    EXPECT_EQ(glassCardSurface(true, {}), (GlassSurface{white(0.065), white(0.08)}));
    EXPECT_EQ(glassCardSurface(true, {.reduceTransparency = true}), (GlassSurface{VelmTheme::opaqueCard(), white(0.08)}));
    EXPECT_EQ(glassCardSurface(false, {.increaseContrast = true}).border, white(0.32));
}

TEST(GlassAppearance, ControlModesAndSurfaces)
{
    // The chrome flag wins; the system glass is taken only where it exists
    // and transparency is not reduced; Linux never has it.
    EXPECT_EQ(glassControlMode(true, true, false), GlassControlMode::chrome);
    EXPECT_EQ(glassControlMode(false, true, false), GlassControlMode::systemGlass);
    EXPECT_EQ(glassControlMode(false, true, true), GlassControlMode::flat);
    EXPECT_EQ(glassControlMode(false, platformHasSystemGlass, false), GlassControlMode::flat);

    struct Case {
        GlassControlMode mode;
        bool primary;
        bool pressed;
        bool reduceTransparency;
        GlassSurface expected;
    };
    // A primary control keeps its coral whatever the transparency setting, and pressing it lowers
    // the opacity from 1.0 to 0.85 in chrome and to 0.84 in flat. Other controls turn into the
    // opaque card when transparency is reduced, pressed or not. The border depends on the mode
    // alone, and system glass draws none.
    const Case cases[] = {
        {GlassControlMode::chrome, true, false, false, {coral(1.0), white(0.15)}},
        {GlassControlMode::chrome, true, true, false, {coral(0.85), white(0.15)}},
        {GlassControlMode::chrome, true, true, true, {coral(0.85), white(0.15)}},
        {GlassControlMode::chrome, false, false, false, {white(0.055), white(0.10)}},
        {GlassControlMode::chrome, false, true, false, {white(0.12), white(0.10)}},
        {GlassControlMode::chrome, false, true, true, {VelmTheme::opaqueCard(), white(0.10)}},
        {GlassControlMode::flat, true, false, false, {coral(1.0), white(0.20)}},
        {GlassControlMode::flat, true, true, true, {coral(0.84), white(0.20)}},
        {GlassControlMode::flat, false, false, false, {VelmTheme::controlFill(), white(0.14)}},
        {GlassControlMode::flat, false, true, false, {VelmTheme::controlFillPressed(), white(0.14)}},
        {GlassControlMode::flat, false, false, true, {VelmTheme::opaqueCard(), white(0.14)}},
        {GlassControlMode::systemGlass, true, true, false, {coral(0.88), Qt::transparent}},
        {GlassControlMode::systemGlass, false, false, false, {white(0.025), Qt::transparent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode) * 100 + c.primary * 10 + c.pressed);
        EXPECT_EQ(glassControlSurface(c.mode, c.primary, c.pressed, c.reduceTransparency), c.expected);
    }
}

TEST(GlassAppearance, ControlReadsChromeFromItsAncestors)
{
    QWidget window;
    auto* group = new QWidget(&window);
    auto* control = new QWidget(group);
    // The numbers tell which mode was used for a pressed primary control: 0.84 with a border of
    // 0.20 is flat, 0.85 with 0.15 is chrome. With no chrome value set above it, the control comes
    // out flat.
    EXPECT_EQ(VelmGlassControl::surface(control, true, true), (GlassSurface{coral(0.84), white(0.20)}));
    VelmChromeKey::set(&window, true);
    // The value is set two levels up and `group` holds none yet, so the search has to go on past
    // the direct parent.
    EXPECT_EQ(VelmGlassControl::surface(control, true, true), (GlassSurface{coral(0.85), white(0.15)}));
    // The nearest setting wins.
    VelmChromeKey::set(group, false);
    EXPECT_FALSE(VelmChromeKey::value(control));
}

TEST(GlassAppearance, BackdropUnderReducedTransparencyShowsOnlyTheWindowColour)
{
    // No fill at all, not a transparent one, when transparency is allowed.
    EXPECT_FALSE(glassBackdropOpaqueFill(false));
    EXPECT_EQ(glassBackdropOpaqueFill(true), VelmTheme::opaqueWindow());

    QWidget window;
    platform::InMemoryDisplayPreferences display({.reduceTransparency = true});
    VelmDisplay::set(&window, &display);
    // Red is far from the window colour, so one pixel in the middle shows whether the backing
    // colour is covered.
    auto* backdrop = new VelmGlassBackdrop(VelmGlassKind::workspace, Qt::red, &window);
    window.resize(60, 40);
    backdrop->resize(60, 40);
    window.show();
    const QImage reduced = backdrop->grab().toImage();
    EXPECT_EQ(reduced.pixelColor(30, 20).rgb(), VelmTheme::opaqueWindow().rgb());

    // With transparency the backing colour shows through.
    display.setSettings({});
    const QImage glass = backdrop->grab().toImage();
    // A bound and not an exact value, since the material may tint the red that shows through.
    EXPECT_GT(glass.pixelColor(30, 20).red(), 200);
}

TEST(GlassAppearance, BackdropRestylesItsWindowAndWritesItsMaterialOnlyOnChange)
{
    QWidget window;
    // Made without a parent, so the window is seen to change through setParent() and not through
    // the constructor.
    auto* native = new VelmNativeBackdrop(VelmGlassKind::workspace);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    native->setParent(&window);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.palette().color(QPalette::Window), VelmTheme::opaqueWindow());

    EXPECT_EQ(native->backdropView()->material(), 21);
    // Taken as a base, because the number of writes made while the backdrop was set up doesn't
    // matter here. Setting the same kind again has to add none, and a new kind exactly one.
    const int writes = native->backdropView()->materialWrites();
    native->setKind(VelmGlassKind::workspace);
    EXPECT_EQ(native->backdropView()->materialWrites(), writes);
    native->setKind(VelmGlassKind::floating);
    EXPECT_EQ(native->backdropView()->material(), 13);
    EXPECT_EQ(native->backdropView()->materialWrites(), writes + 1);
}

TEST(GlassAppearance, ClickOnTheBackdropReachesTheWidgetUnderIt)
{
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("Under"), &window);
    button->setGeometry(10, 10, 100, 40);
    auto* backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, &window);
    backdrop->setGeometry(window.rect());
    backdrop->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Sent to the window and not to the button, so Qt's own search for the widget under the
    // pointer decides who gets it. The point (50, 30) lies within the button, but the raised
    // backdrop covers it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(GlassAppearance, CardBorderFollowsContrastChanges)
{
    QWidget window;
    platform::InMemoryDisplayPreferences display;
    VelmDisplay::set(&window, &display);
    auto* card = new VelmGlassCard(12, false, &window);
    EXPECT_EQ(card->surface().border, white(0.08));
    display.setSettings({.increaseContrast = true});
    EXPECT_EQ(card->surface().border, white(0.32));
}

TEST(GlassAppearance, FocusRingOnlyForKeyboardFocusInAnActiveWindow)
{
    // All three conditions have to hold: taking away any one of them drops the ring from 0.8 to
    // nothing.
    EXPECT_EQ(focusRingOpacity(true, true, true), 0.8);
    EXPECT_EQ(focusRingOpacity(true, false, true), 0.0);
    EXPECT_EQ(focusRingOpacity(true, true, false), 0.0);
    EXPECT_EQ(focusRingOpacity(false, true, true), 0.0);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("First"));
    auto* second = new QPushButton(QStringLiteral("Second"));
    layout->addWidget(first);
    layout->addWidget(second);
    auto* focus = new VelmButtonFocus(second, 12);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus(Qt::OtherFocusReason);
    // A real Tab press moves the focus, so it arrives with a keyboard reason; setFocus() with
    // another reason would not stand for that. The first button is created first, which makes the
    // second one next in the tab order.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(focus->ringOpacity(), 0.8);

    // The window going inactive hides the ring; coming back shows it again.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(focus->ringOpacity(), 0.0);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // On return Qt gives the focus back with a window reason, neither Tab nor mouse, so the ring
    // has to remember that the keyboard brought it here before.
    EXPECT_EQ(focus->ringOpacity(), 0.8);

    // A click that focuses the button shows none.
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(focus->ringOpacity(), 0.0);
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(second->hasFocus());
    // The button has focus in an active window, just as after Tab; only the way the focus came
    // differs.
    EXPECT_EQ(focus->ringOpacity(), 0.0);
}
