/*
 * Pins down the value types that accessibility calls exchange: element handles, typed values and
 * attributed text. Handles compare by the element they name, typed accessors return nothing when
 * the content does not fit, and edits to a text carry the attributes along with the characters.
 */
#include "Platform/Accessibility/AXValue.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace scrivla::platform;

TEST(AXUIElement, EqualityAndHashFollowTheElementNotTheHandle)
{
    AXUIElement first(7, 20);
    const AXUIElement second(7, 20, 0.15f);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, AXUIElement(8, 20));
    EXPECT_NE(first, AXUIElement());
    EXPECT_EQ(AXUIElement(), AXUIElement());
    // Three handles go in, but the first two are equal and must hash alike, so two remain.
    std::unordered_set<AXUIElement> set{first, second, AXUIElement(7, 21)};
    EXPECT_EQ(set.size(), 2u);

    // The time-out is shared by copies of one handle, not by equal handles.
    AXUIElement copy = first;
    EXPECT_EQ(copy.setMessagingTimeout(0.15f), AXError::success);
    EXPECT_FLOAT_EQ(first.messagingTimeout(), 0.15f);
    EXPECT_FLOAT_EQ(AXUIElement(7, 20).messagingTimeout(), 0.0f);
    EXPECT_EQ(copy.setMessagingTimeout(-1), AXError::illegalArgument);
}

TEST(AXValue, AccessorsAnswerOnlyTheirOwnType)
{
    EXPECT_EQ(AXValue(qint64(5)).integer(), 5);
    // A floating-point number counts as an integer when it has no fraction: 5.0 gives 5, while 5.5
    // below gives nothing.
    EXPECT_EQ(AXValue(5.0).integer(), 5);
    EXPECT_EQ(AXValue(QString(3, QLatin1Char('x')).size()).integer(), 3);
    EXPECT_FALSE(AXValue(5.5).integer());
    EXPECT_EQ(AXValue(5.5).number(), 5.5);
    EXPECT_FALSE(AXValue(true).integer());
    EXPECT_FALSE(AXValue(QStringLiteral("5")).integer());
    EXPECT_FALSE(AXValue(qint64(1)).boolean());
    EXPECT_FALSE(AXValue(AXRange{1, 2}).point());

    const AXValue elements(std::vector<AXUIElement>{AXUIElement(7, 2), AXUIElement(7, 3)});
    EXPECT_EQ(elements.elements()->size(), 2u);
    const AXValue mixed(AXValue::List{AXValue(AXUIElement(7, 2)), AXValue(QStringLiteral("x"))});
    EXPECT_FALSE(mixed.elements());
    // An empty list holds nothing that is not an element, so it yields an empty vector rather than
    // no value.
    EXPECT_EQ(AXValue(AXValue::List{}).elements()->size(), 0u);
}

TEST(AXAttributedText, EditsKeepTheAttributesOfEveryCharacter)
{
    const AXAttributedText::Attributes bold{{QStringLiteral("font"), QStringLiteral("bold 16")}};
    AXAttributedText text(QStringLiteral("Hello "));
    text.append(AXAttributedText(QStringLiteral("World"), bold));
    const AXAttributedText before = text;

    // Position 6 is where the plain "Hello " ends and the bold run begins. The bold insertion
    // joins "World", which leaves two runs instead of three.
    text.insert(6, AXAttributedText(QStringLiteral("big "), bold));
    EXPECT_EQ(text.string(), QStringLiteral("Hello big World"));
    EXPECT_EQ(text.runs().size(), 2u) << "equal neighbours merge";
    EXPECT_EQ(text.mid(6, 9), AXAttributedText(QStringLiteral("big World"), bold));

    text.remove(6, 4);
    EXPECT_EQ(text, before);
    text.remove(0, 1);
    EXPECT_NE(text, before);
    EXPECT_NE(AXAttributedText(QStringLiteral("World")), AXAttributedText(QStringLiteral("World"), bold));
    // A length past the end is cut: from position 4 only 7 of the 11 characters remain.
    EXPECT_EQ(before.mid(4, 100).string(), QStringLiteral("o World"));
    EXPECT_EQ(before.attributesAt(8), bold);
}
