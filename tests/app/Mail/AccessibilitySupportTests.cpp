/*
 * Exercises the ax:: helpers that read text, selections, children, frames and menu items, against
 * a simulated Mail with one reply window open. Most of the work is done by tables: a row sets up
 * text or elements, plants faults on named attributes and compares one helper's answer with the
 * expected one. An unreadable or contradictory answer shows up as an empty optional, which the
 * tables keep apart from an empty text or a count of zero. Limits on size, element count and time
 * are probed on both sides, using the simulated clock.
 */
#include "Scrivla/Mail/AccessibilitySupport.h"
#include "tests/support/SimulatedMailWorld.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using Fault = SimulatedMail::Fault;
using Element = SimulatedMail::ElementSetup;
using ID = SimulatedMail::ElementID;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Faults by attribute name, installed on one element for one case.
using Faults = std::vector<std::pair<const char*, Fault>>;

class AccessibilitySupportTest : public ::testing::Test {
protected:
    void SetUp() override { reply = world.openReply(); }

    // Clears the faults of the whole simulation first, including those on other elements, so
    // nothing leaks from one row into the next. An empty list therefore means a row without
    // faults.
    void install(ID element, const Faults& faults)
    {
        mail.clearFaults();
        for (const auto& [name, fault] : faults)
            mail.setFault(element, s(name), fault);
    }

    AXUIElement handle(ID id) { return mail.element(id); }

    ID add(ID parent, const Element& setup) { return mail.addElement(parent, setup); }

    ID staticText(ID parent, const QString& value) { return add(parent, Element(s("AXStaticText")).withValue(value)); }

    // A marker the body answers for `index`, to plant in a fault.
    AXValue markerAt(qint64 index)
    {
        // Asks the body itself, so it has to run while the body still answers normally.
        // SelectionFromTextMarkers builds its table, and with it these markers, before its first
        // install().
        return mail.parameterizedAttributeValue(handle(reply.body), s("AXTextMarkerForIndex"), AXValue(index)).value();
    }

    scrivla::test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    // The same object as `mail`, seen through the interface that the ax:: functions take; `mail`
    // gives access to the controls of the simulation.
    Accessibility& accessibility = *world.mail;
    SimulatedMail::ComposeWindow reply;
};

TEST_F(AccessibilitySupportTest, FullText)
{
    // Exactly the largest length that fullText() accepts; 200,001 is refused.
    const QString longest(200'000, QLatin1Char('x'));
    // In `expected`, an empty string means the text was read and is empty, while nullopt means it
    // could not be established.
    struct Case {
        const char* name;
        QString text;
        Faults faults;
        std::optional<QString> expected;
    };
    // A non-empty AXValue is taken as it is. An error, a value of another type and also an empty
    // string lead on to AXNumberOfCharacters and AXStringForRange. That is why rows with an empty
    // text can fail through the count alone: 200,001, -1, 5.5 or an error give no answer, whereas
    // a count of 0 confirms that the editor is empty.
    const Case cases[] = {
        {"the value", s("Hello"), {}, s("Hello")},
        {"an empty editor", QString(), {}, QString()},
        {"unreadable value: the whole range", s("Hello"), {{"AXValue", {.error = AXError::noValue}}}, s("Hello")},
        {"value not text: the whole range", s("Hello"), {{"AXValue", {.value = AXValue(5)}}}, s("Hello")},
        {"200,000 characters by range", longest, {{"AXValue", {.value = AXValue(QString())}}}, longest},
        {"count past the limit",
         QString(),
         {{"AXNumberOfCharacters", {.value = AXValue(qint64(200'001))}}},
         std::nullopt},
        {"negative count", QString(), {{"AXNumberOfCharacters", {.value = AXValue(qint64(-1))}}}, std::nullopt},
        {"count not an integer", QString(), {{"AXNumberOfCharacters", {.value = AXValue(5.5)}}}, std::nullopt},
        {"count unreadable", QString(), {{"AXNumberOfCharacters", {.error = AXError::cannotComplete}}}, std::nullopt},
        {"range unreadable",
         s("Hello"),
         {{"AXValue", {.error = AXError::noValue}}, {"AXStringForRange", {.error = AXError::illegalArgument}}},
         std::nullopt},
        {"range not text",
         s("Hello"),
         {{"AXValue", {.error = AXError::noValue}}, {"AXStringForRange", {.value = AXValue(true)}}},
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mail.setText(reply.body, test.text);
        install(reply.body, test.faults);
        EXPECT_EQ(ax::fullText(accessibility, handle(reply.body)), test.expected);
    }
}

TEST_F(AccessibilitySupportTest, AttributedText)
{
    // An unstyled run followed by a styled one: the result has to match in its attributes as well
    // as in its characters.
    AXAttributedText rich(s("Kind regards,\n"));
    rich.append(AXAttributedText(s("Scrivla Test"), {{s("AXFont"), s("bold 16")}}));
    mail.setAttributedText(reply.body, rich);
    EXPECT_EQ(ax::attributedText(accessibility, handle(reply.body)), rich);

    // There is no expected value because each row has to end without an answer.
    struct Case {
        const char* name;
        QString text;
        Faults faults;
    };
    // The second row needs both faults, since an unreadable AXValue alone would be made good by
    // the count and the range. In the last two rows the plain text "Hi" is readable, but it is not
    // handed out as a substitute for the attributed text.
    const Case cases[] = {
        {"whole text past the limit", QString(200'001, QLatin1Char('x')), {}},
        {"whole text unreadable", s("Hi"),
            {{"AXValue", {.error = AXError::noValue}}, {"AXNumberOfCharacters", {.error = AXError::noValue}}}},
        {"answer not attributed", s("Hi"), {{"AXAttributedStringForRange", {.value = AXValue(s("Hi"))}}}},
        {"answer unreadable", s("Hi"), {{"AXAttributedStringForRange", {.error = AXError::cannotComplete}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mail.setText(reply.body, test.text);
        install(reply.body, test.faults);
        EXPECT_FALSE(ax::attributedText(accessibility, handle(reply.body)));
    }
}

TEST_F(AccessibilitySupportTest, SelectedText)
{
    mail.setText(reply.body, s("Hello brave world"));
    mail.setSelection(reply.body, {6, 5});

    // A readable selected text is the answer, even empty, without markers.
    mail.setSelection(reply.body, {6, 0});
    install(reply.body, {{"AXSelectedTextMarkerRange", {.error = AXError::cannotComplete}}});
    // Counting messages shows that one request was enough: the empty text was accepted at once,
    // and the broken marker range was not asked for.
    const auto messages = mail.messageCount();
    EXPECT_EQ(ax::selectedText(accessibility, handle(reply.body)), QString());
    EXPECT_EQ(mail.messageCount() - messages, 1u);
    mail.setSelection(reply.body, {6, 5});

    const Fault unreadable{.error = AXError::attributeUnsupported};
    struct Case {
        const char* name;
        Faults faults;
        std::optional<QString> expected;
    };
    // Without AXSelectedText the answer comes from the marker range's string and length. The two
    // only have to agree on whether anything is selected: "brave" has 5 units and a reported
    // length of 2 is accepted, but a length of 0 beside "brave", or a length of 5 beside an empty
    // string, is a contradiction and gives no answer. A negative length is refused as well.
    const Case cases[] = {
        {"selected text", {}, s("brave")},
        {"through markers", {{"AXSelectedText", unreadable}}, s("brave")},
        {"markers: lengths are not compared",
            {{"AXSelectedText", unreadable}, {"AXLengthForTextMarkerRange", {.value = AXValue(qint64(2))}}},
            s("brave")},
        {"markers: zero length with text",
            {{"AXSelectedText", unreadable}, {"AXLengthForTextMarkerRange", {.value = AXValue(qint64(0))}}},
            std::nullopt},
        {"markers: length without text",
            {{"AXSelectedText", unreadable}, {"AXStringForTextMarkerRange", {.value = AXValue(QString())}}},
            std::nullopt},
        {"markers: negative length",
            {{"AXSelectedText", unreadable}, {"AXLengthForTextMarkerRange", {.value = AXValue(qint64(-1))}}},
            std::nullopt},
        {"markers: no range", {{"AXSelectedText", unreadable}, {"AXSelectedTextMarkerRange", unreadable}},
            std::nullopt},
        {"markers: text unreadable",
            {{"AXSelectedText", unreadable}, {"AXStringForTextMarkerRange", {.error = AXError::cannotComplete}}},
            std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        install(reply.body, test.faults);
        EXPECT_EQ(ax::selectedText(accessibility, handle(reply.body)), test.expected);
    }

    // An empty selection through markers is the empty text.
    mail.setSelection(reply.body, {4, 0});
    // Length 0 and an empty string agree here, so the result is an empty text and not a missing
    // one.
    install(reply.body, {{"AXSelectedText", unreadable}});
    EXPECT_EQ(ax::selectedText(accessibility, handle(reply.body)), QString());
}

TEST_F(AccessibilitySupportTest, SelectionFromTextMarkers)
{
    mail.setText(reply.body, s("Hello brave world"));
    // The selection starts at index 2 and ends at index 3, the two marker positions that the rows
    // below play with.
    mail.setSelection(reply.body, {2, 1});
    struct Case {
        const char* name;
        Faults faults;
        std::optional<AXRange> expected;
    };
    // The range is built from the start index and the difference to the end index. With the end at
    // 3, a start moved to 9 would give a negative length and is refused, while a start moved to 3
    // gives the valid empty range {3, 0}. A fault on AXIndexForTextMarker replaces the answer for
    // both markers, so the sentinel and -1 must be rejected before any subtraction.
    const Case cases[] = {
        {"the selection", {}, AXRange{2, 1}},
        {"start after end", {{"AXStartTextMarkerForTextMarkerRange", {.value = markerAt(9)}}}, std::nullopt},
        {"start equal to end", {{"AXStartTextMarkerForTextMarkerRange", {.value = markerAt(3)}}}, AXRange{3, 0}},
        {"not found", {{"AXIndexForTextMarker", {.value = AXValue(axNotFound)}}}, std::nullopt},
        {"negative index", {{"AXIndexForTextMarker", {.value = AXValue(qint64(-1))}}}, std::nullopt},
        {"index not a number", {{"AXIndexForTextMarker", {.value = AXValue(s("2"))}}}, std::nullopt},
        {"no marker", {{"AXEndTextMarkerForTextMarkerRange", {.error = AXError::noValue}}}, std::nullopt},
        {"no range", {{"AXSelectedTextMarkerRange", {.error = AXError::noValue}}}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        install(reply.body, test.faults);
        EXPECT_EQ(ax::selectedMarkerRange(accessibility, handle(reply.body)), test.expected);
    }
}

TEST_F(AccessibilitySupportTest, ChildrenAndReadableChildren)
{
    // The leaf has no children of its own, so the rows can vary how that fact is reported.
    const ID leaf = staticText(reply.header, s("leaf"));
    const auto tokens = ax::children(accessibility, handle(reply.to));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(ax::readableChildren(accessibility, handle(reply.to)), tokens);

    struct Case {
        const char* name;
        Faults faults;
        std::optional<std::size_t> readable;
    };
    // No value and an unsupported attribute both count as a reliable "no children", hence 0. A
    // time-out, a failed call, a vanished element or an answer of the wrong type leaves the
    // children unknown, hence nullopt.
    const Case cases[] = {
        {"no children (no value)", {}, 0},
        {"attribute unsupported", {{"AXChildren", {.error = AXError::attributeUnsupported}}}, 0},
        {"timed out", {{"AXChildren", {.delay = 7s}}}, std::nullopt},
        {"cannot complete", {{"AXChildren", {.error = AXError::cannotComplete}}}, std::nullopt},
        {"element gone", {{"AXChildren", {.error = AXError::invalidUIElement}}}, std::nullopt},
        {"not a list of elements", {{"AXChildren", {.value = AXValue(AXValue::List{AXValue(s("x"))})}}}, std::nullopt},
        {"not a list", {{"AXChildren", {.value = AXValue(s("x"))}}}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        install(leaf, test.faults);
        const auto readable = ax::readableChildren(accessibility, handle(leaf));
        // Turns the optional list into an optional count, which keeps "unknown" distinct from
        // "none".
        EXPECT_EQ(readable ? std::optional(readable->size()) : std::nullopt, test.readable);
        // children() does not make that distinction: its list is empty in all these rows, so code
        // that must tell failure from absence needs readableChildren().
        EXPECT_TRUE(ax::children(accessibility, handle(leaf)).empty());
    }
}

TEST_F(AccessibilitySupportTest, ElementStringRangeAndFrame)
{
    const auto app = ax::applicationElement(accessibility, mail.processIdentifier());
    EXPECT_EQ(ax::element(accessibility, app, s("AXFocusedWindow")), handle(reply.window));
    // The title exists but is not an element, so the type of the answer decides, not just its
    // presence.
    EXPECT_FALSE(ax::element(accessibility, handle(reply.window), s("AXTitle")));
    EXPECT_FALSE(ax::element(accessibility, handle(reply.window), s("AXNoSuchAttribute")));
    EXPECT_EQ(ax::string(accessibility, handle(reply.subject), s("AXValue")), s("Re: Quarterly numbers"));
    EXPECT_FALSE(ax::string(accessibility, handle(reply.body), s("AXSelectedTextRange")));

    mail.setSelection(reply.body, {3, 2});
    EXPECT_EQ(ax::selectedTextRange(accessibility, handle(reply.body)), (AXRange{3, 2}));
    // A point carries the same two numbers as the range above, 3 and 2, and is still refused
    // because its type differs.
    install(reply.body, {{"AXSelectedTextRange", {.value = AXValue(AXPoint{3, 2})}}});
    EXPECT_FALSE(ax::selectedTextRange(accessibility, handle(reply.body)));
    install(reply.body, {{"AXSelectedTextRange", {.error = AXError::cannotComplete}}});
    EXPECT_FALSE(ax::selectedTextRange(accessibility, handle(reply.body)));

    mail.setFrame(reply.window, AXRect{{10, 20}, {300, 400}});
    mail.clearFaults();
    EXPECT_EQ(ax::frame(accessibility, handle(reply.window)), (AXRect{{10, 20}, {300, 400}}));
    // A frame needs both halves. The first set makes the size unreadable; the second answers the
    // position with a size, which has two numbers but the wrong type.
    for (const Faults& faults : {Faults{{"AXSize", {.error = AXError::cannotComplete}}},
                                 Faults{{"AXPosition", {.value = AXValue(AXSize{1, 2})}}}}) {
        install(reply.window, faults);
        EXPECT_FALSE(ax::frame(accessibility, handle(reply.window)));
    }
    EXPECT_FALSE(ax::frame(accessibility, handle(reply.body)));

    // The format is location, plus sign, length; an empty selection keeps its "+0", and a missing
    // range is written as "nil".
    EXPECT_EQ(ax::rangeDescription(std::nullopt), s("nil"));
    EXPECT_EQ(ax::rangeDescription(AXRange{12, 5}), s("12+5"));
    EXPECT_EQ(ax::rangeDescription(AXRange{3, 0}), s("3+0"));
}

TEST_F(AccessibilitySupportTest, VisibleTextPieces)
{
    struct Case {
        const char* name;
        std::function<void(ID root)> build;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"pieces in document order",
         [&](ID root) {
             const ID group = add(root, Element(s("AXGroup")));
             staticText(group, s("a"));
             // The link has no value, so its title becomes the piece.
             add(group, Element(s("AXLink")).withTitle(s("b")));
             add(root, Element(s("AXTextField")).withValue(s("c")));
         },
         s("a\nb\nc")},
        {"an empty value does not fall back to the title",
         [&](ID root) {
             // An empty value still counts as text, so "Hello" is not used. The empty piece adds
             // no line either: the result is "x" and not a newline followed by "x".
             add(root, Element(s("AXStaticText")).withValue(QString()).withTitle(s("Hello")));
             staticText(root, s("x"));
         },
         s("x")},
        {"a value that is not text falls back to the title",
         [&](ID root) { add(root, Element(s("AXStaticText")).withValue(AXValue(5)).withTitle(s("Hello"))); },
         s("Hello")},
        {"a text area with children gives only theirs",
         [&](ID root) {
             // Once the area has a child that supplies text, its own value "own" is left out.
             const ID area = add(root, Element(s("AXTextArea")).withValue(s("own")));
             staticText(area, s("child"));
         },
         s("child")},
        {"buttons and pop-ups are skipped with their children",
         [&](ID root) {
             // The text inside the button is dropped too, so the walk does not go below a skipped
             // element. The image's title yields nothing either.
             const ID button = add(root, Element(s("AXButton")).withTitle(s("Send")));
             staticText(button, s("inside"));
             add(root, Element(s("AXPopUpButton")).withValue(s("None")));
             add(root, Element(s("AXMenuButton")).withTitle(s("Menu")));
             add(root, Element(s("AXImage")).withTitle(s("logo")));
             staticText(root, s("kept"));
         },
         s("kept")},
        {"an element reachable twice is read once",
         [&](ID root) {
             const ID group = add(root, Element(s("AXGroup")));
             const ID leaf = staticText(group, s("once"));
             // The group reports the same leaf twice. Without a record of visited elements the
             // result would be "once" on two lines.
             mail.setFault(group, s("AXChildren"),
                           {.value = AXValue(std::vector<AXUIElement>{handle(leaf), handle(leaf)})});
         },
         s("once")},
        {"a piece of 199,999 units", [&](ID root) { staticText(root, QString(199'999, QLatin1Char('x'))); },
         QString(199'999, QLatin1Char('x'))},
        {"a piece of 200,000 units", [&](ID root) { staticText(root, QString(200'000, QLatin1Char('x'))); },
         std::nullopt},
        {"an unreadable element ends the walk",
         [&](ID root) {
             staticText(root, s("a"));
             // The "a" collected earlier is not returned: a partial text would look like a
             // complete one.
             mail.setFault(staticText(root, s("b")), QString(), {.error = AXError::cannotComplete});
         },
         std::nullopt},
        {"nothing visible and no text", [&](ID) {}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row gets a root of its own, which is removed at the end. Faults are cleared before
        // build() runs, because some rows plant theirs there.
        mail.clearFaults();
        const ID root = add(reply.window, Element(s("AXGroup")));
        test.build(root);
        EXPECT_EQ(ax::collectVisibleText(accessibility, handle(root), world.clock), test.expected);
        mail.removeElement(root);
    }
}

TEST_F(AccessibilitySupportTest, VisibleTextOfABody)
{
    mail.setText(reply.body, s("One\n\nTwo"));
    mail.presentTextOnlyAsVisibleLines(reply.body);
    // The blank line is lost: visible lines are joined with one newline and empty pieces are
    // dropped.
    EXPECT_EQ(ax::collectVisibleText(accessibility, handle(reply.body), world.clock), s("One\nTwo"));

    // An empty body is empty when its whole text says so, else unreadable.
    mail.clearFaults();
    mail.setText(reply.body, QString());
    EXPECT_EQ(ax::collectVisibleText(accessibility, handle(reply.body), world.clock), QString());
    mail.presentTextOnlyAsVisibleLines(reply.body);
    EXPECT_FALSE(ax::collectVisibleText(accessibility, handle(reply.body), world.clock));
}

TEST_F(AccessibilitySupportTest, VisibleTextLimits)
{
    // The root and 1,999 leaves are 2,000 elements: all read. One more is not.
    const ID root = add(reply.window, Element(s("AXGroup")));
    for (int index = 0; index < 1'999; ++index)
        staticText(root, s("x"));
    const auto text = ax::collectVisibleText(accessibility, handle(root), world.clock);
    ASSERT_TRUE(text);
    // 1,999 pieces of one character and the 1,998 newlines between them make 3,997 units.
    EXPECT_EQ(text->size(), 1'999 * 2 - 1);
    staticText(root, s("x"));
    // The 2,001st element costs the whole result; the text is not cut off at the limit.
    EXPECT_FALSE(ax::collectVisibleText(accessibility, handle(root), world.clock));

    // Slow answers run into the 2-second deadline.
    const ID small = add(reply.window, Element(s("AXGroup")));
    for (int index = 0; index < 10; ++index)
        staticText(small, s("x"));
    mail.setMailWideFault(Fault{.delay = 190ms});
    EXPECT_TRUE(ax::collectVisibleText(accessibility, handle(small), world.clock))
        << "11 reads: 2.09 s, checked before each";
    // With 11 elements the last check comes after 10 reads, at 1.90 s, and the read goes ahead. A
    // twelfth element is checked at 2.09 s, past the deadline, and the walk gives up.
    staticText(small, s("x"));
    EXPECT_FALSE(ax::collectVisibleText(accessibility, handle(small), world.clock));
}

TEST_F(AccessibilitySupportTest, MenuSearch)
{
    const qint32 pid = mail.processIdentifier();
    const auto paste = handle(mail.menuItem(s("Paste")));
    // "Paste and Match Style" (⌥⇧⌘V) comes first in the walk and does not match.
    EXPECT_EQ(ax::findMenuItem(accessibility, s("v"), pid, world.clock), paste);
    EXPECT_EQ(ax::findMenuItem(accessibility, s("c"), pid, world.clock), handle(mail.menuItem(s("Copy"))));
    // Being disabled does not hide the item, so finding it says nothing about whether the command
    // can be used now.
    mail.setMenuItemEnabled(mail.menuItem(s("Paste")), false);
    EXPECT_EQ(ax::findMenuItem(accessibility, s("v"), pid, world.clock), paste) << "enabled or not";

    // The letter alone is not enough, because another item shares V with more modifiers. An item
    // whose modifiers cannot be read is therefore no match.
    mail.setFault(mail.menuItem(s("Paste")), s("AXMenuItemCmdModifiers"), {.error = AXError::cannotComplete});
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid, world.clock)) << "unreadable modifiers";
    mail.clearFaults();

    // The application element has the short time-out: a slow menu bar is not found.
    mail.setFault(SimulatedMail::applicationElementID, s("AXMenuBar"), {.delay = 200ms});
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid, world.clock));
    mail.clearFaults();
    EXPECT_FLOAT_EQ(ax::applicationElement(accessibility, pid).messagingTimeout(), 0.15f);
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid + 1, world.clock));
}

TEST_F(AccessibilitySupportTest, MenuSearchLimits)
{
    // A menu added last is walked first: the menu bar, its item and menu, the
    // added items, then 17 elements of Mail's menus before Paste.
    const ID extra = mail.addMenu(s("Extra"));
    for (int index = 0; index < 479; ++index)
        mail.addMenuItem(extra, s("Item"));
    const qint32 pid = mail.processIdentifier();
    EXPECT_TRUE(ax::findMenuItem(accessibility, s("v"), pid, world.clock)) << "Paste is the 500th element";
    mail.addMenuItem(extra, s("Item"));
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid, world.clock)) << "Paste would be the 501st";

    // 0.8 s of wall-clock time: each element costs two 10 ms reads, so Paste
    // is reached after 0.71 s with 15 items before it and 0.91 s with 25.
    mail.removeElement(mail.parent(extra));
    const ID slow = mail.addMenu(s("Slow"));
    for (int index = 0; index < 15; ++index)
        mail.addMenuItem(slow, s("Item"));
    // With 15 entries, 3 + 15 + 17 = 35 elements come before Paste. At 20 ms each that is 0.70 s,
    // and one further 10 ms read gives 0.71 s, inside the limit. Ten more entries add 0.20 s and
    // go past it.
    mail.setMailWideFault(Fault{.delay = 10ms});
    EXPECT_TRUE(ax::findMenuItem(accessibility, s("v"), pid, world.clock));
    for (int index = 0; index < 10; ++index)
        mail.addMenuItem(slow, s("Item"));
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid, world.clock));

    mail.quit();
    EXPECT_FALSE(ax::findMenuItem(accessibility, s("v"), pid, world.clock));
}

} // namespace
