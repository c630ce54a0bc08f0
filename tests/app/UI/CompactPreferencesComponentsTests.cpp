/*
 * Drives the preferences widgets and checks what they show, how large they are and how a value
 * passes through them. The chosen value lives in a local variable, and the widget gets two
 * lambdas, one reading it and one writing it. Clicks have to arrive in the variable through the
 * writing lambda, while a change made straight to the variable is followed by refresh() before the
 * widget is read. The sheet and information button tests cover opening, closing and opening again
 * instead.
 */
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace scrivla;

// Raw values are matched whole and with their case, so "shortcuts" and "Shortcut" both miss
// "Shortcuts". A miss gives a result that tests false, not a fallback category.
TEST(PreferencesCategory, RawValues)
{
    EXPECT_EQ(fromRawValue<PreferencesCategory>(QStringLiteral("Shortcuts")), PreferencesCategory::shortcuts);
    EXPECT_EQ(fromRawValue<PreferencesCategory>(QStringLiteral("Mail & AI")), PreferencesCategory::mailAI);
    for (const char* raw : {"shortcuts", "Shortcut", "", "general"})
        EXPECT_FALSE(fromRawValue<PreferencesCategory>(QString::fromLatin1(raw))) << raw;
}

TEST(PreferencesNavigation, FourSegmentsInOrderWritingTheBinding)
{
    PreferencesCategory selected = PreferencesCategory::general;
    // Both lambdas hold `selected` by reference, so it is declared before the navigation and
    // outlives it.
    PreferencesNavigation navigation({[&] { return selected; }, [&](const PreferencesCategory& c) { selected = c; }});
    navigation.show();
    EXPECT_EQ(navigation.accessibleName(), QStringLiteral("Preferences category"));
    const QList<QAbstractButton*> segments = navigation.segments();
    QStringList titles;
    // A button's text may carry an ampersand escaped for Qt's mnemonics, so "Mail & AI" is
    // compared as it is shown and not as it is stored.
    for (QAbstractButton* segment : segments)
        titles.append(shownLabel(segment->text()));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Mail & AI"), QStringLiteral("Shortcuts"),
                                   QStringLiteral("Advanced")}));
    EXPECT_TRUE(segments[0]->isChecked());

    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(selected, PreferencesCategory::shortcuts);
    EXPECT_TRUE(segments[2]->isChecked());

    selected = PreferencesCategory::advanced;
    // `segments` was taken before this call, so refresh() has to move the check from the third
    // button to the fourth and keep the same buttons.
    navigation.refresh();
    EXPECT_TRUE(segments[3]->isChecked());
    EXPECT_FALSE(segments[2]->isChecked());
}

TEST(PreferencesPanelLayout, HeadingNavigationAndSmallControls)
{
    AppTypography typography({});
    PreferencesCategory selected = PreferencesCategory::general;
    auto* body = new VelmButton(QStringLiteral("Reset"));
    PreferencesPanelLayout panel({[&] { return selected; }, [&](const PreferencesCategory& c) { selected = c; }}, body, typography);
    EXPECT_EQ(panel.heading()->titleLabel()->text(), QStringLiteral("Preferences"));
    EXPECT_EQ(panel.heading()->subtitleLabel()->text(), QStringLiteral("Make Scrivla work your way."));
    // The button was given no size of its own. The small value and the 12-pixel font are read once
    // the panel has taken it in, while the navigation in the same panel has to stay large.
    EXPECT_EQ(VelmControlSize::value(body), ControlSize::small);
    EXPECT_EQ(VelmControlSize::value(panel.navigation()), ControlSize::large);
    EXPECT_EQ(body->font().pixelSize(), 12);
}

TEST(PreferencesDetailSheet, SizeFollowsTheScreen)
{
    // Only the height answers to the screen: 520 on a screen 600 high, 620 on one 900 high, and
    // the same 620 when no height is known.
    EXPECT_EQ(PreferencesDetailSheet::sheetSize(600), QSize(620, 520));
    EXPECT_EQ(PreferencesDetailSheet::sheetSize(900), QSize(620, 620));
    EXPECT_EQ(PreferencesDetailSheet::sheetSize(std::nullopt), QSize(620, 620));

    AppTypography typography({});
    QWidget window;
    std::optional<int> screenHeight = 900;
    // The sheet is a stack object with a parent, so it is declared after `window` and destroyed
    // first; the other way round, the window would delete it as a child. The lambda reads
    // `screenHeight` by reference, which lets the test change the screen between showings.
    PreferencesDetailSheet sheet(QStringLiteral("Shortcuts"), new QWidget, typography, &window, [&] { return screenHeight; });
    EXPECT_TRUE(VelmChromeKey::value(&sheet));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(620, 620));
    sheet.hide();
    // Measured again at each showing.
    screenHeight = 600;
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(620, 520));
    sheet.hide();
}

TEST(PreferencesDetailSheet, EscapeDismissesLikeDone)
{
    AppTypography typography({});
    QWidget window;
    window.show();
    PreferencesDetailSheet sheet(QStringLiteral("Shortcuts"), new QWidget, typography, &window, [] { return std::optional<int>(); });

    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.show();
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(finished.count(), 1);
    // takeFirst() also empties the spy, so the count of 1 further down belongs to Escape alone.
    const int doneResult = finished.takeFirst().at(0).toInt();

    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), doneResult);
}

TEST(CompactPreferenceGroup, HeadingIsUpperCased)
{
    CompactPreferenceGroup group(QStringLiteral("Mail & AI writing"));
    EXPECT_EQ(group.titleLabel()->text(), QStringLiteral("MAIL & AI WRITING"));
    // Plain text keeps QLabel from looking for markup in a title.
    EXPECT_EQ(group.titleLabel()->textFormat(), Qt::PlainText);
}

TEST(CompactPreferenceRow, TitleSubtitleAndInformation)
{
    CompactPreferenceRow bare(QStringLiteral("Open replies"), std::nullopt, std::nullopt, new QWidget);
    // An absent subtitle or information text gives no widget, not a hidden one. The single QLabel
    // found below is the title, as the control passed in is a bare QWidget.
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    EXPECT_EQ(bare.infoButton(), nullptr);
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1);
    bare.adjustSize();
    EXPECT_GE(bare.height(), 48);

    QWidget window;
    auto* row = new CompactPreferenceRow(QStringLiteral("Open replies"), QStringLiteral("When Mail opens a reply"),
                                         QStringLiteral("Scrivla opens its panel beside the reply."), new QWidget, &window);
    window.resize(400, 80);
    window.show();
    ASSERT_NE(row->infoButton(), nullptr);
    EXPECT_EQ(row->infoButton()->accessibleName(), QStringLiteral("About Open replies"));
    EXPECT_EQ(row->infoButton()->toolTip(), QStringLiteral("About Open replies"));
    // The button sits right after the title.
    const QRect title = row->titleLabel()->geometry();
    const QRect info = row->infoButton()->geometry();
    // The distance is taken from the width the title needs, not from the label's own width, which
    // a layout may stretch. For a title starting at 0 and needing 80 pixels, the button may start
    // anywhere from 79 to 88.
    EXPECT_GE(info.left(), title.left() + row->titleLabel()->sizeHint().width() - 1);
    EXPECT_LE(info.left(), title.left() + row->titleLabel()->sizeHint().width() + 8);

    QTest::mouseClick(row->infoButton(), Qt::LeftButton);
    // Stops the test here if nothing opened, since the popover is dereferenced next.
    ASSERT_TRUE(row->infoButton()->showing());
    EXPECT_EQ(row->infoButton()->popover()->titleLabel()->text(), QStringLiteral("Open replies"));
    EXPECT_EQ(row->infoButton()->popover()->width(), 300);
    const QTextEdit* detail = row->infoButton()->popover()->detailText();
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Scrivla opens its panel beside the reply."));
    EXPECT_TRUE(detail->isReadOnly());
    EXPECT_TRUE(detail->textInteractionFlags() & Qt::TextSelectableByMouse);
    row->infoButton()->popover()->close();
}

TEST(CompactPreferenceSwitch, TextAndColourFollowTheValue)
{
    bool enabled = false;
    CompactPreferenceSwitch toggle(QStringLiteral("Automatic insertion"), {[&] { return enabled; }, [&](const bool& v) { enabled = v; }});
    toggle.show();
    EXPECT_EQ(toggle.stateLabel()->text(), QStringLiteral("Disabled"));
    EXPECT_EQ(toggle.stateLabel()->palette().color(QPalette::WindowText), VelmTheme::secondaryText());
    EXPECT_EQ(toggle.toggle()->accessibleName(), QStringLiteral("Automatic insertion"));

    QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(toggle.stateLabel()->text(), QStringLiteral("Enabled"));
    EXPECT_EQ(toggle.stateLabel()->palette().color(QPalette::WindowText), VelmTheme::teal());

    // Switched on but unusable: the word does not read as in force.
    toggle.setEnabled(false);
    // Disabling changes the colour alone: the switch stays checked and the value is kept, so
    // enabling it again brings the teal back without a refresh.
    EXPECT_TRUE(toggle.toggle()->isChecked());
    EXPECT_EQ(toggle.stateLabel()->palette().color(QPalette::WindowText), VelmTheme::secondaryText());
    toggle.setEnabled(true);
    EXPECT_EQ(toggle.stateLabel()->palette().color(QPalette::WindowText), VelmTheme::teal());

    enabled = false;
    toggle.refresh();
    EXPECT_FALSE(toggle.toggle()->isChecked());
    EXPECT_EQ(toggle.stateLabel()->text(), QStringLiteral("Disabled"));
}

TEST(CompactPreferenceAction, LabelFrameAndAction)
{
    int runs = 0;
    CompactPreferenceAction action(QStringLiteral("Run Test"), 120, [&] { ++runs; });
    action.show();
    // The 120 passed in is the width of the whole button; the label gets 96 of it, which leaves 24
    // for the sides.
    EXPECT_EQ(action.labelFrame(), QSize(96, 14));
    EXPECT_EQ(action.button()->width(), 120);
    QTest::mouseClick(action.button(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(PreferencesInfoButton, PressesOpenAndCloseThePopover)
{
    QWidget window;
    window.resize(400, 200);
    auto* button = new PreferencesInfoButton(QStringLiteral("Shortcuts"), QStringLiteral("Press the keys."), &window);
    button->move(20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Through the window system, so an open popover receives the clicks as
    // it would on screen.
    const auto click = [&](QPoint position) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, position);
        // Lets the popover finish opening or closing before showing() is read.
        QApplication::processEvents();
    };
    // The button is a direct child of the window, so its geometry is already in the window
    // coordinates that the click needs.
    const QPoint onButton = button->geometry().center();

    click(onButton);
    ASSERT_TRUE(button->showing());
    // One click on the button has to close the open popover and leave it closed. A popup can close
    // on the press outside it, and the same click must not then open it again.
    click(onButton);
    EXPECT_FALSE(button->showing());

    click(onButton);
    ASSERT_TRUE(button->showing());
    // Inside the 400 by 200 window but far from the button at (20, 20). Closing this way must not
    // use up the next click on the button, which has to open the popover at once.
    click(QPoint(380, 180));
    EXPECT_FALSE(button->showing());
    click(onButton);
    EXPECT_TRUE(button->showing());
    if (button->popover())
        button->popover()->close();
}
