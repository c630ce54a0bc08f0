/*
 * Drives a two-segment control with the mouse, the keyboard and its setters. Clicks and arrow keys
 * only emit signals, and the chosen index changes through setCurrentIndex() or a new set of
 * titles. An owner therefore has to listen and write the index back.
 */
#include "Scrivla/UI/VelmSegmentedControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;

TEST(VelmSegmentedControl, ReportsClicksAndArrowsAndShowsOnlyWhatItIsTold)
{
    VelmSegmentedControl control(ControlSize::small);
    control.setTitles({QStringLiteral("Natural"), QStringLiteral("Alternative")});
    control.show();
    QApplication::setActiveWindow(&control);
    // Keyboard focus needs an active window, so the focus and key checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    const QList<QAbstractButton*> segments = control.segments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(control.titles(), (QStringList{QStringLiteral("Natural"), QStringLiteral("Alternative")}));
    EXPECT_EQ(segments[1]->accessibleName(), QStringLiteral("Alternative"));
    EXPECT_EQ(control.currentIndex(), -1);
    EXPECT_EQ(segments[0]->height(), 22);

    QSignalSpy clicked(&control, &VelmSegmentedControl::segmentClicked);
    QSignalSpy stepped(&control, &VelmSegmentedControl::stepped);
    QTest::mouseClick(segments[1], Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    // The owner decides: nothing is chosen by the click itself.
    EXPECT_EQ(control.currentIndex(), -1);
    EXPECT_TRUE(control.hasFocus()) << "a click gives the control the keyboard";

    control.setCurrentIndex(1);
    EXPECT_TRUE(segments[1]->isChecked());
    // Clicking another segment while one is chosen must not move the choice either.
    QTest::mouseClick(segments[0], Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 1);
    control.setCurrentIndex(0);
    EXPECT_FALSE(segments[1]->isChecked());
    control.setCurrentIndex(-1);
    EXPECT_EQ(control.currentIndex(), -1);
    // With two segments, 7 names none of them, so the index has to stay at -1.
    control.setCurrentIndex(7);
    EXPECT_EQ(control.currentIndex(), -1);

    for (const auto& [key, step] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}})
        QTest::keyClick(&control, key);
    // Sent as a third key press but not reported: the count below stays at two, because arrows
    // with Shift are not steps.
    QTest::keyClick(&control, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(stepped.size(), 2);
    // The signal carries a direction, not an index.
    EXPECT_EQ(stepped[0][0].toInt(), -1);
    EXPECT_EQ(stepped[1][0].toInt(), 1);

    // The same titles keep their segments; others replace them.
    control.setCurrentIndex(1);
    control.setTitles({QStringLiteral("Natural"), QStringLiteral("Alternative")});
    // Compares pointers, so the buttons must be the very same objects and not equal copies.
    EXPECT_EQ(control.segments(), segments);
    EXPECT_EQ(control.currentIndex(), 1);
    control.setTitles({QStringLiteral("Alternative"), QStringLiteral("Natural")});
    EXPECT_EQ(control.titles(), (QStringList{QStringLiteral("Alternative"), QStringLiteral("Natural")}));
    // The same words in another order count as new titles, and the earlier choice is dropped with
    // the old segments.
    EXPECT_EQ(control.currentIndex(), -1);
}
