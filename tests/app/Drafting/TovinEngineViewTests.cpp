/*
 * Checks the card that asks for consent before a request goes to online AI: its exact wording,
 * colours and fonts, the buttons it offers, and what a click on each does. The tests build a card
 * from two or three callbacks and read it through its accessors and its Qt child widgets, with no
 * service or settings behind it. The click test shows the card first, because it also checks that
 * the card is still visible after each click.
 */
#include "Scrivla/Drafting/TovinEngineView.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Lists the captions in the order findChildren returns them, which follows the order of the
// children in the widget tree. Comparing this list therefore fixes the number and sequence of the
// buttons as well as their texts.
QStringList buttonTitles(const QWidget& card)
{
    QStringList titles;
    for (const QAbstractButton* button : card.findChildren<QAbstractButton*>())
        titles.append(button->text());
    return titles;
}

} // namespace

TEST(PrivateResearchConsentView, TextsAndColours)
{
    PrivateResearchConsentView card([] {}, [] {}, [] {});
    EXPECT_EQ(card.titleLabel()->symbol(), u"globe"_s);
    EXPECT_EQ(card.titleLabel()->text(), u"Tovin Engine connects to online AI"_s);
    EXPECT_EQ(card.titleLabel()->color(), QColor::fromRgbF(0.94f, 0.65f, 0.51f));
    EXPECT_EQ(card.titleLabel()->textLabel()->font().pixelSize(), 12);
    EXPECT_EQ(card.titleLabel()->textLabel()->font().weight(), QFont::Medium);
    EXPECT_EQ(card.explanationLabel()->text(),
              u"This request sends the email and conversation, your instructions, selected Library and capture "
              u"excerpts, and enabled writing style/examples through Scrivla to OpenAI. The research question is also "
              u"used for web search."_s);
    EXPECT_EQ(card.captionLabel()->text(), u"Internet required"_s);
    for (const QLabel* label : {card.explanationLabel(), card.captionLabel()}) {
        EXPECT_EQ(label->font().pixelSize(), 10);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), VelmTheme::white(0.68));
    }
    // findChildren also searches nested widgets, so a label inside a composite child is held to
    // plain text as well.
    for (const QLabel* label : card.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(PrivateResearchConsentView::fill(), QColor::fromRgbF(0.94f, 0.65f, 0.51f, 0.055f));
    EXPECT_EQ(PrivateResearchConsentView::border(), QColor::fromRgbF(0.94f, 0.65f, 0.51f, 0.2f));

    EXPECT_EQ(buttonTitles(card), (QStringList{u"Continue online"_s, u"Cancel"_s, u"View context"_s}));
    EXPECT_EQ(card.continueButton()->style(), VelmButton::Style::primary);
    EXPECT_EQ(VelmControlSize::value(card.continueButton()), ControlSize::small);
    EXPECT_EQ(card.cancelButton()->font().pixelSize(), 10);
    EXPECT_EQ(card.inspectButton()->font().pixelSize(), 10);
}

TEST(PrivateResearchConsentView, WithoutInspectOnlyTwoButtons)
{
    PrivateResearchConsentView card([] {}, [] {});
    EXPECT_EQ(buttonTitles(card), (QStringList{u"Continue online"_s, u"Cancel"_s}));
    EXPECT_EQ(card.inspectButton(), nullptr);
}

TEST(PrivateResearchConsentView, EachButtonCallsOnlyItsOwnActionAndTheCardStays)
{
    int proceeded = 0, cancelled = 0, inspected = 0;
    PrivateResearchConsentView card([&] { ++proceeded; }, [&] { ++cancelled; }, [&] { ++inspected; });
    card.show();
    // The counters run on from row to row, so the rows hold totals: {1, 1, 0} after the cancel
    // click means one earlier continue and one cancel. A button that fired a second action would
    // break its own row.
    const struct {
        QAbstractButton* button;
        std::array<int, 3> counts;
    } rows[] = {
        {card.continueButton(), {1, 0, 0}},
        {card.cancelButton(), {1, 1, 0}},
        {card.inspectButton(), {1, 1, 1}},
    };
    for (const auto& row : rows) {
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ((std::array<int, 3>{proceeded, cancelled, inspected}), row.counts) << row.button->text().toStdString();
        EXPECT_TRUE(card.isVisible());
    }
}
