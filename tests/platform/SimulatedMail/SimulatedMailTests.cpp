/*
 * Drives the simulated Mail as an accessibility client would and checks what it answers: windows
 * and attributes, notifications, menu commands, key events, injected faults, text markers,
 * relaunching and trust. A test steers Mail directly through element ids and observes it through
 * handles and attribute values, with element() and elementID() converting between the two.
 * Notifications and posted keys wait for the main loop, so tests call processEvents() before they
 * look at the effect. Delays and time-outs run on the world's clock and can be measured exactly.
 */
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;
using namespace std::chrono_literals;
using scrivla::test::SimulatedMailWorld;
using Element = SimulatedMail::ElementSetup;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class SimulatedMailTest : public ::testing::Test {
protected:
    // Makes a new handle for each read, so a time-out that a test sets on its own handle does not
    // apply here.
    AXResult<AXValue> read(SimulatedMail::ElementID id, const char* attribute)
    {
        return mail.attributeValue(mail.element(id), s(attribute));
    }

    // Unwraps twice, once for the read and once for the kind of value, so that neither a failed
    // read nor a value that is not text can pass for an empty string.
    QString textOf(SimulatedMail::ElementID id, const char* attribute)
    {
        return read(id, attribute).value().text().value();
    }

    // Every notification Mail posts, through one observer on its application.
    std::unique_ptr<AXObserver> observeAll(const QStringList& names)
    {
        auto observer = mail.createObserver(mail.processIdentifier(),
                                            [this](const AXUIElement& element, const QString& notification) {
                                                // The token, which names removed elements too.
                                                heard.emplace_back(element.token(), notification);
                                            });
        EXPECT_TRUE(observer);
        for (const QString& name : names)
            EXPECT_EQ((*observer)->addNotification(mail.applicationElement(mail.processIdentifier()), name),
                      AXError::success);
        // The caller has to keep the returned observer for as long as it wants to listen, because
        // the registrations end with it.
        return std::move(*observer);
    }

    SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    // Kept in order of delivery, which the notification test compares.
    std::vector<std::pair<SimulatedMail::ElementID, QString>> heard;
};

TEST_F(SimulatedMailTest, AReplyWindowLooksLikeMails)
{
    const auto reply = world.openReply();
    const auto app = mail.applicationElement(mail.processIdentifier());
    // The attribute yields a handle, which elementID() turns back into an id that can be compared
    // with the one openReply() gave.
    EXPECT_EQ(mail.elementID(mail.attributeValue(app, s("AXFocusedWindow"))->element().value()), reply.window);
    EXPECT_EQ(mail.elementID(mail.attributeValue(app, s("AXFocusedUIElement"))->element().value()), reply.body);

    EXPECT_EQ(textOf(reply.subject, "AXIdentifier"), s("Mail.subjectField"));
    EXPECT_EQ(textOf(reply.subject, "AXValue"), s("Re: Quarterly numbers"));
    EXPECT_EQ(textOf(reply.to, "AXIdentifier"), s("Mail.toField"));
    const auto tokens = read(reply.to, "AXChildren")->elements().value();
    // A recipient is a child of the To field and not part of its text. The token shows the name as
    // its value and carries the address in its help text.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(mail.attributeValue(tokens[0], s("AXValue"))->text(), s("Bob Sender"));
    EXPECT_EQ(mail.attributeValue(tokens[0], s("AXHelp"))->text(), s("bob@example.org"));
    EXPECT_EQ(textOf(reply.from, "AXValue"), s("Ann Example <ann@example.com>"));
    EXPECT_EQ(textOf(reply.signature, "AXIdentifier"), s("popup_signature"));
    EXPECT_EQ(read(reply.cc, "AXTitle")->text(), s("Cc:"));
    // Id 0 stands for no element: this window shows a Cc field but no Bcc field.
    EXPECT_EQ(reply.bcc, 0u);

    // The body: one web area with the quoted message, caret at its start,
    // presenting its non-empty lines as static texts.
    EXPECT_EQ(textOf(reply.body, "AXRole"), s("AXWebArea"));
    EXPECT_TRUE(
        textOf(reply.body, "AXValue")
            .startsWith(s("\n\nOn 12 May 2026 at 09:30, Bob Sender <bob@example.org> wrote:\n\n> Hi Ann,\n>\n")));
    EXPECT_EQ(read(reply.body, "AXSelectedTextRange")->range(), (AXRange{0, 0}));
    const auto lines = read(reply.body, "AXChildren")->elements().value();
    // Blank lines have no child of their own. The body starts with two line breaks, so the "On 12
    // May" line is lines[0], and the quote after the next blank line is lines[1].
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(mail.attributeValue(lines[1], s("AXValue"))->text(), s("> Hi Ann,"));
    EXPECT_EQ(mail.attributeValue(lines[1], s("AXRole"))->text(), s("AXStaticText"));

    // Reply all keeps the others; forward starts without recipients.
    const auto all = SimulatedMail::ComposeSetup::replyAll(SimulatedMailWorld::sampleMessage(),
                                                          {s("Ann"), s("ann@example.com")});
    EXPECT_EQ(all.cc.size(), 1u);
    EXPECT_EQ(all.to.size(), 1u);
    const auto forward = SimulatedMail::ComposeSetup::forward(SimulatedMailWorld::sampleMessage(), {});
    EXPECT_TRUE(forward.to.empty());
    // A forward takes the subject of the same message with "Fwd:" where the reply above has "Re:".
    EXPECT_EQ(forward.subject, s("Fwd: Quarterly numbers"));
    EXPECT_TRUE(forward.body.string().contains(s("Begin forwarded message:")));
}

TEST_F(SimulatedMailTest, ChangesPostTheNotificationsMailWould)
{
    const auto reply = world.openReply();
    // Registered after the reply window is open, so the notifications from opening it are not in
    // the log.
    auto observer = observeAll({s("AXValueChanged"), s("AXSelectedTextChanged"), s("AXFocusedWindowChanged"),
                                s("AXFocusedUIElementChanged"), s("AXWindowCreated"), s("AXUIElementDestroyed"),
                                s("AXApplicationActivated"), s("AXApplicationDeactivated")});
    mail.typeText(s("Sure"));
    const auto viewer = mail.openViewer({});
    // The subject belongs to the reply window, which lies behind the viewer. Focusing it therefore
    // changes the focused window first and the focused element second, the last two entries of
    // `expectedStart`.
    mail.focus(reply.subject);
    mail.closeWindow(viewer.window);
    // Another application comes to the front and Mail returns, which gives the last two
    // notifications of the log.
    world.workspace->activate(100);
    mail.activate();
    EXPECT_TRUE(heard.empty()) << "delivered on the main loop";
    scrivla::test::processEvents();

    using Heard = std::vector<std::pair<SimulatedMail::ElementID, QString>>;
    // Typing gives two entries, opening the viewer three and focusing the subject two, seven in
    // this exact order.
    const Heard expectedStart{{reply.body, s("AXValueChanged")},
                              {reply.body, s("AXSelectedTextChanged")},
                              {viewer.window, s("AXWindowCreated")},
                              {viewer.window, s("AXFocusedWindowChanged")},
                              {viewer.messageList, s("AXFocusedUIElementChanged")},
                              {reply.window, s("AXFocusedWindowChanged")},
                              {reply.subject, s("AXFocusedUIElementChanged")}};
    // Must stop the test on failure: the range compared next and the look at the entry before the
    // last need a log longer than these seven.
    ASSERT_GT(heard.size(), expectedStart.size());
    EXPECT_EQ(Heard(heard.begin(), heard.begin() + qsizetype(expectedStart.size())), expectedStart);
    // Closing destroys the window and everything in it.
    EXPECT_NE(std::ranges::find(heard, std::pair{viewer.window, s("AXUIElementDestroyed")}), heard.end());
    EXPECT_EQ(heard.back(), (std::pair{SimulatedMail::applicationElementID, s("AXApplicationActivated")}));
    EXPECT_EQ(heard[heard.size() - 2], (std::pair{SimulatedMail::applicationElementID, s("AXApplicationDeactivated")}));
    EXPECT_EQ(mail.text(reply.body).left(4), s("Sure"));
}

TEST_F(SimulatedMailTest, PasteInsertsThePasteboardTextAtTheCaretThroughTheMenu)
{
    const auto reply = world.openReply();
    const auto paste = mail.element(mail.menuItem(s("Paste")));
    EXPECT_EQ(mail.attributeValue(paste, s("AXMenuItemCmdChar"))->text(), s("V"));
    // Zero means Command alone, because the modifier value lists what is held in addition to
    // Command.
    EXPECT_EQ(mail.attributeValue(paste, s("AXMenuItemCmdModifiers"))->integer(), 0);
    world.pasteboard->setString(s("Numbers attached."));
    mail.setSelection(reply.body, {0, 0});
    ASSERT_EQ(mail.performAction(paste, s("AXPress")), AXError::success);
    EXPECT_TRUE(mail.text(reply.body).startsWith(s("Numbers attached.\n\nOn ")));
    // "Numbers attached." has 17 characters, so the caret stands right after the pasted text with
    // nothing selected.
    EXPECT_EQ(mail.selection(reply.body), (AXRange{17, 0}));

    // A selection is replaced.
    mail.setText(reply.subject, s("Re: numbers"));
    mail.focus(reply.subject);
    // In "Re: numbers" the word starts at 4 and is 7 long, so the prefix is kept.
    mail.setSelection(reply.subject, {4, 7});
    world.pasteboard->setString(s("figures"));
    ASSERT_EQ(mail.performAction(paste, s("AXPress")), AXError::success);
    EXPECT_EQ(mail.text(reply.subject), s("Re: figures"));

    // Copy and Cut follow the selection.
    const auto copy = mail.element(mail.menuItem(s("Copy")));
    // The paste has left a bare caret, and with nothing selected there is nothing to copy.
    EXPECT_EQ(mail.attributeValue(copy, s("AXEnabled"))->boolean(), false);
    mail.setSelection(reply.subject, {0, 3});
    EXPECT_EQ(mail.attributeValue(copy, s("AXEnabled"))->boolean(), true);
    ASSERT_EQ(mail.performAction(copy, s("AXPress")), AXError::success);
    EXPECT_EQ(world.pasteboardText(), s("Re:"));

    // Outside editable text, or when forced off, Paste is disabled and refused.
    mail.focus(reply.from);
    EXPECT_EQ(mail.attributeValue(paste, s("AXEnabled"))->boolean(), false);
    EXPECT_EQ(mail.performAction(paste, s("AXPress")), AXError::cannotComplete);
    // The focus goes back into editable text, so the refusal that follows comes from the forced
    // state alone.
    mail.focus(reply.body);
    mail.setMenuItemEnabled(mail.menuItem(s("Paste")), false);
    EXPECT_EQ(mail.performAction(paste, s("AXPress")), AXError::cannotComplete);
    // Counts the two pastes Mail accepted; the two it refused are not included.
    EXPECT_EQ(mail.pasteCommandCount(), 2);
}

TEST_F(SimulatedMailTest, PasteFaults)
{
    const auto reply = world.openReply();
    const auto paste = mail.element(mail.menuItem(s("Paste")));
    const QString before = mail.text(reply.body);
    world.pasteboard->setString(s("Reply"));

    mail.setPasteFault(SimulatedMail::PasteFault::dropped);
    // Mail reports success although nothing is inserted. A client has to read the text back to
    // notice.
    ASSERT_EQ(mail.performAction(paste, s("AXPress")), AXError::success);
    EXPECT_EQ(mail.text(reply.body), before);

    // A held paste lands at the caret of the moment it arrives.
    mail.setPasteFault(SimulatedMail::PasteFault::held);
    ASSERT_EQ(mail.performAction(paste, s("AXPress")), AXError::success);
    EXPECT_EQ(mail.text(reply.body), before);
    // The caret was at 0 when Paste was pressed and is moved to 2 before the paste lands, so the
    // text goes in after the two leading line breaks.
    mail.setSelection(reply.body, {2, 0});
    mail.landHeldPastes();
    EXPECT_EQ(mail.text(reply.body), before.left(2) + s("Reply") + before.mid(2));

    mail.setPasteFault(SimulatedMail::PasteFault::elsewhere, reply.subject);
    mail.setSelection(reply.subject, {0, 0});
    // The focus is still in the body, but the fault sends the text to the subject and Mail reports
    // success again.
    ASSERT_EQ(mail.performAction(paste, s("AXPress")), AXError::success);
    EXPECT_EQ(mail.text(reply.subject), s("ReplyRe: Quarterly numbers"));
    // Dropped, held and misplaced pastes all count, because the count follows the command and not
    // its effect.
    EXPECT_EQ(mail.pasteCommandCount(), 3);
}

TEST_F(SimulatedMailTest, CommandUpArrowPostedToMailMovesTheCaretToTheStart)
{
    const auto reply = world.openReply();
    // Starts from a selection with a length, so the final {0, 0} shows both that the caret moved
    // and that the selection collapsed.
    mail.setSelection(reply.body, {5, 2});
    const SimulatedMail::KeyEvent down{SimulatedMail::upArrowKeyCode, true, {.command = true}};
    const SimulatedMail::KeyEvent up{SimulatedMail::upArrowKeyCode, false, {.command = true}};
    mail.setIgnoresKeyEvents(true);
    mail.postKeyEvent(down);
    scrivla::test::processEvents();
    EXPECT_EQ(mail.selection(reply.body), (AXRange{5, 2}));

    mail.setIgnoresKeyEvents(false);
    // The same key with Shift comes first in the queue. The plain press after it must still leave
    // a bare caret at the start, not a selection.
    mail.postKeyEvent({SimulatedMail::upArrowKeyCode, true, {.command = true, .shift = true}});
    mail.postKeyEvent(down);
    mail.postKeyEvent(up);
    EXPECT_EQ(mail.selection(reply.body), (AXRange{5, 2})) << "handled on the main loop";
    scrivla::test::processEvents();
    EXPECT_EQ(mail.selection(reply.body), (AXRange{0, 0}));
    // The ignored event counts too: one before and three after make 4.
    EXPECT_EQ(mail.receivedKeyEvents().size(), 4u);
}

TEST_F(SimulatedMailTest, FaultsChangeAnswersAndSlowAnswersTimeOutOnTheInjectedClock)
{
    const auto reply = world.openReply();
    const auto app = mail.applicationElement(mail.processIdentifier());
    auto body = mail.element(reply.body);
    body.setMessagingTimeout(0.15f);

    struct Case {
        const char* name;
        SimulatedMail::Fault fault;
        // Empty when a normal answer is expected. `waited` is how far the clock must move during
        // the read.
        std::optional<AXError> error;
        std::chrono::nanoseconds waited;
    };
    // The handle allows 150 ms. A delay of 200 ms is cut off at 150, one of 100 ms is waited out
    // and answered, and an error with a delay arrives after that delay, here 50 ms.
    const Case cases[] = {
        {"past the time-out", {.delay = 200ms}, AXError::cannotComplete, 150ms},
        {"within the time-out", {.delay = 100ms}, std::nullopt, 100ms},
        {"an error", {.error = AXError::noValue}, AXError::noValue, 0ms},
        {"slow, then an error", {.error = AXError::noValue, .delay = 50ms}, AXError::noValue, 50ms},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Setting a fault again for the same element and attribute replaces the earlier one, so
        // the rows do not add up.
        mail.setFault(reply.body, s("AXValue"), test.fault);
        const auto start = world.clock.uptime();
        const auto result = mail.attributeValue(body, s("AXValue"));
        EXPECT_EQ(world.clock.uptime() - start, test.waited);
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), test.error);
    }

    // A derived handle keeps the time-out of the one it was read through.
    mail.setMailWideFault(SimulatedMail::Fault{.delay = 1s});
    // `app` has no time-out of its own set, and a delay of one second is within what it allows.
    EXPECT_TRUE(mail.attributeValue(app, s("AXFocusedWindow")).has_value());
    auto quick = mail.applicationElement(mail.processIdentifier());
    quick.setMessagingTimeout(0.15f);
    // The delay is lifted while the window is read through `quick`, which would otherwise give up
    // after 150 ms, and is put back for the check of the derived handle.
    mail.setMailWideFault(std::nullopt);
    const auto window = mail.attributeValue(quick, s("AXFocusedWindow"))->element().value();
    mail.setMailWideFault(SimulatedMail::Fault{.delay = 1s});
    EXPECT_EQ(mail.attributeValue(window, s("AXRole")).error(), AXError::cannotComplete);
    mail.clearFaults();

    // Value overrides, limited faults and ignored writes.
    mail.setFault(reply.body, s("AXNumberOfCharacters"), {.value = AXValue(qint64(200'001)), .remaining = 1});
    // `remaining = 1` spends the override on this read, so the next one gives the true count
    // again.
    EXPECT_EQ(read(reply.body, "AXNumberOfCharacters")->integer(), 200'001);
    EXPECT_NE(read(reply.body, "AXNumberOfCharacters")->integer(), 200'001);
    mail.setFault(reply.body, s("AXSelectedTextRange"), {.ignoreWrites = true});
    // The write reports success, yet the selection stays where it was. This is a failure a client
    // can find only by reading back.
    EXPECT_EQ(mail.setAttributeValue(body, s("AXSelectedTextRange"), AXRange{3, 0}), AXError::success);
    EXPECT_EQ(mail.selection(reply.body), (AXRange{0, 0}));
    mail.setFault(reply.body, s("AXSelectedText"), {.value = AXValue(false)});
    // For this question the override's value is the answer itself: false means the attribute
    // cannot be set.
    EXPECT_EQ(mail.isAttributeSettable(body, s("AXSelectedText")), false);
    mail.setFault(reply.body, s("AXSelectedTextRange"), {.error = AXError::cannotComplete});
    // An error without `writesOnly` hits writes as well. It also replaces the ignoreWrites fault
    // set on this attribute above.
    EXPECT_EQ(mail.setAttributeValue(body, s("AXSelectedTextRange"), AXRange{3, 0}), AXError::cannotComplete);

    // A fault on writes only, whose write Mail applies although its answer fails.
    mail.setFault(reply.body, s("AXValue"),
                  {.error = AXError::cannotComplete, .appliedAnyway = true, .writesOnly = true});
    EXPECT_EQ(read(reply.body, "AXValue")->text(), mail.text(reply.body));
    EXPECT_EQ(mail.setAttributeValue(body, s("AXValue"), AXValue(s("Typed"))), AXError::cannotComplete);
    // The text has changed although the write failed, so an error does not prove that nothing
    // happened. Repeating such a write could apply it twice.
    EXPECT_EQ(mail.text(reply.body), s("Typed"));
}

TEST_F(SimulatedMailTest, MultipleAttributeReadsFailWholeOrPerSlot)
{
    const auto reply = world.openReply();
    const QStringList names{s("AXRole"), s("AXValue"), s("AXTitle")};
    const auto subject = mail.element(reply.subject);
    mail.setFault(reply.subject, s("AXValue"), {.error = AXError::cannotComplete});
    const auto slots = mail.attributeValues(subject, names, AXCopyOptions::none);
    // Without stopOnError, the read as a whole succeeds and the failed attribute holds its error
    // in its own slot. The slots follow the order of `names`.
    ASSERT_TRUE(slots);
    EXPECT_EQ((*slots)[0].text(), s("AXTextField"));
    EXPECT_EQ((*slots)[1].error(), AXError::cannotComplete);
    EXPECT_EQ((*slots)[2].text(), s("Subject:"));
    // The same fault now fails the whole read, and the role and title that could be read are lost
    // with it.
    EXPECT_EQ(mail.attributeValues(subject, names, AXCopyOptions::stopOnError).error(), AXError::cannotComplete);

    // Attributes an element lacks fill their slots with their error.
    const auto group = mail.attributeValues(mail.element(reply.header), names, AXCopyOptions::none);
    EXPECT_EQ((*group)[1].error(), AXError::attributeUnsupported);

    // A fault on the element as a whole, or slow slots adding up past the
    // time-out, fail the read.
    mail.setFault(reply.subject, s("AXRole"), {.delay = 4s});
    mail.setFault(reply.subject, s("AXTitle"), {.delay = 4s});
    // The two delays of 4 s are charged to one call and make 8 s together.
    EXPECT_EQ(mail.attributeValues(subject, names, AXCopyOptions::none).error(), AXError::cannotComplete);
    // The earlier faults are cleared so that the next error can come from the new fault alone.
    mail.clearFaults();
    mail.setFault(reply.subject, QString(), {.error = AXError::invalidUIElement});
    EXPECT_EQ(mail.attributeValues(subject, names, AXCopyOptions::none).error(), AXError::invalidUIElement);
}

TEST_F(SimulatedMailTest, TextAttributesAndMarkers)
{
    const auto reply = world.openReply();
    const auto body = mail.element(reply.body);
    mail.setText(reply.body, s("Hello brave world"));
    // "brave" starts at 6, after "Hello" and a space, and is 5 long. The marker checks below must
    // lead back to the same two numbers.
    mail.setSelection(reply.body, {6, 5});
    EXPECT_EQ(read(reply.body, "AXSelectedText")->text(), s("brave"));
    EXPECT_EQ(read(reply.body, "AXNumberOfCharacters")->integer(), 17);
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXStringForRange"), AXRange{0, 5})->text(), s("Hello"));
    // The text has 17 characters and this range ends at 10 + 8 = 18. Reaching one too far is
    // refused, not shortened.
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXStringForRange"), AXRange{10, 8}).error(),
              AXError::illegalArgument);

    // Markers are opaque values that go back to Mail for their meaning: a range gives its start
    // marker, and that marker gives the index 6.
    const AXValue range = read(reply.body, "AXSelectedTextMarkerRange").value();
    const auto start = mail.parameterizedAttributeValue(body, s("AXStartTextMarkerForTextMarkerRange"), range);
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXIndexForTextMarker"), *start)->integer(), 6);
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXLengthForTextMarkerRange"), range)->integer(), 5);
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXStringForTextMarkerRange"), range)->text(), s("brave"));
    const auto marker = mail.parameterizedAttributeValue(body, s("AXTextMarkerForIndex"), AXValue(qint64(3)));
    // From index to marker and back again must give the same number.
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXIndexForTextMarker"), *marker)->integer(), 3);
    // A marker of another element is not this one's.
    const auto subjectMarker =
        mail.parameterizedAttributeValue(mail.element(reply.subject), s("AXTextMarkerForIndex"), AXValue(qint64(0)));
    EXPECT_EQ(mail.parameterizedAttributeValue(body, s("AXIndexForTextMarker"), *subjectMarker).error(),
              AXError::illegalArgument);

    // Writes through Accessibility.
    EXPECT_EQ(mail.isAttributeSettable(body, s("AXSelectedText")), true);
    // Writing the selected text replaces the selection, so "brave" becomes "big" and the words
    // around it stay.
    EXPECT_EQ(mail.setAttributeValue(body, s("AXSelectedText"), AXValue(s("big"))), AXError::success);
    EXPECT_EQ(mail.text(reply.body), s("Hello big world"));
    // The text is 15 characters long by now. A selection beyond its end is an error and is not
    // pulled back to the end.
    EXPECT_EQ(mail.setAttributeValue(body, s("AXSelectedTextRange"), AXRange{0, 99}), AXError::illegalArgument);
    EXPECT_EQ(mail.setAttributeValue(body, s("AXRole"), AXValue(s("x"))), AXError::attributeUnsupported);

    // Only the visible lines can be read.
    mail.setText(reply.body, s("One\n\nTwo"));
    // The children become the one way to the text. The value and the number of characters then
    // fail with different errors, noValue and attributeUnsupported, so a client has to expect
    // both.
    mail.presentTextOnlyAsVisibleLines(reply.body);
    EXPECT_EQ(read(reply.body, "AXValue").error(), AXError::noValue);
    EXPECT_EQ(read(reply.body, "AXNumberOfCharacters").error(), AXError::attributeUnsupported);
    const auto lines = read(reply.body, "AXChildren")->elements().value();
    // The blank line between "One" and "Two" gives no child.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(mail.attributeValue(lines[1], s("AXValue"))->text(), s("Two"));
    mail.setText(reply.body, s("One"));
    // With the shorter text the second line no longer exists, and a handle taken before the change
    // reports that instead of showing another line.
    EXPECT_EQ(mail.attributeValue(lines[1], s("AXValue")).error(), AXError::invalidUIElement);
}

TEST_F(SimulatedMailTest, WindowsComeAndGoAndMailRelaunchesWithANewProcess)
{
    const auto first = world.openReply();
    const auto second = mail.openCompose({});
    const auto app = mail.applicationElement(mail.processIdentifier());
    // Front to back: the window opened last comes first.
    EXPECT_EQ(mail.windows(), (std::vector{second.window, first.window}));

    mail.setMinimized(second.window, true);
    // Focus passes to the next window that can still be seen.
    EXPECT_EQ(mail.focusedWindow(), first.window);
    mail.setOffScreen(first.window, true);
    // One window is minimized and the other is off screen, so none is left to focus. The id is 0,
    // and the attribute answers noValue.
    EXPECT_EQ(mail.focusedWindow(), 0u);
    EXPECT_EQ(mail.attributeValue(app, s("AXFocusedWindow")).error(), AXError::noValue);
    // The minimized window is the one still listed; the off-screen one is left out.
    EXPECT_EQ(mail.attributeValue(app, s("AXWindows"))->elements()->size(), 1u) << "minimized windows stay listed";

    const auto window = mail.element(first.window);
    EXPECT_EQ(mail.performAction(window, s("AXRaise")), AXError::success);
    // Raising has also brought the window back from being off screen.
    EXPECT_EQ(mail.focusedWindow(), first.window);
    EXPECT_EQ(mail.performedActions().back(), (std::pair{first.window, s("AXRaise")}));
    EXPECT_EQ(mail.attributeValue(window, s("AXSize"))->size(), (AXSize{760, 620}));
    const auto sheet = mail.addSheet(first.window);
    EXPECT_EQ(mail.parent(sheet), first.window);

    mail.closeWindow(first.window);
    // An element that is gone from a running Mail answers invalidUIElement. The relaunch below
    // gives other errors for other kinds of stale handle.
    EXPECT_EQ(mail.attributeValue(window, s("AXRole")).error(), AXError::invalidUIElement);

    const qint32 before = mail.processIdentifier();
    const qint32 after = mail.relaunch();
    EXPECT_NE(before, after);
    EXPECT_TRUE(mail.isFrontmost());
    // The id belongs to a window of the process before, and a handle made from it now answers
    // illegalArgument. `app`, made while the old process ran, gets cannotComplete.
    EXPECT_EQ(mail.attributeValue(mail.element(second.window), s("AXRole")).error(), AXError::illegalArgument);
    EXPECT_EQ(mail.attributeValue(app, s("AXRole")).error(), AXError::cannotComplete);
    // The old process is no longer listed, so the relaunch replaces Mail and does not add a second
    // one.
    EXPECT_EQ(world.workspace->runningApplications(SimulatedMail::bundleIdentifier).size(), 1u);
    EXPECT_EQ(world.workspace->runningApplications(SimulatedMail::bundleIdentifier)[0].bundleVersion,
              s("3826.500.181"));

    mail.quit();
    EXPECT_FALSE(mail.isRunning());
    // The process number was valid until Mail quit; with the process gone, creating an observer
    // fails.
    EXPECT_FALSE(mail.createObserver(after, {}));
}

TEST_F(SimulatedMailTest, TrustRevokedRefusesEveryMessage)
{
    const auto reply = world.openReply();
    mail.setTrusted(false);
    EXPECT_FALSE(mail.isProcessTrusted());
    EXPECT_FALSE(mail.isProcessTrustedWithPrompt());
    // Two checks were made, but the plain one shows no prompt, so the count is 1.
    EXPECT_EQ(mail.trustPromptCount(), 1);
    EXPECT_EQ(read(reply.body, "AXValue").error(), AXError::apiDisabled);
    EXPECT_EQ(mail.createObserver(mail.processIdentifier(), {}).error(), AXError::apiDisabled);
    mail.setTrusted(true);
    EXPECT_TRUE(mail.isProcessTrustedWithPrompt());
    // With trust granted, the check that could prompt has no reason to, and the count stays as it
    // was.
    EXPECT_EQ(mail.trustPromptCount(), 1);
}

TEST_F(SimulatedMailTest, MailtoLinksAndLaunchingThroughTheWorkspace)
{
    const auto url = world.workspace->applicationURL(SimulatedMail::bundleIdentifier);
    ASSERT_TRUE(url);
    // With `false` in the configuration, Mail opens behind the others, as the check of
    // isFrontmost() below confirms. The mailto link then brings it forward.
    const auto opened = scrivla::test::runTask(world.workspace->openApplication(*url, OpenConfiguration{false}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->processIdentifier, mail.processIdentifier());
    EXPECT_FALSE(mail.isFrontmost());

    ASSERT_TRUE(world.workspace->openURL(
        QUrl(s("mailto:bob@example.org,cleo@example.net?subject=Hello%20there&body=Line%201%0ALine%202"))));
    EXPECT_TRUE(mail.isFrontmost());
    const auto window = mail.focusedWindow();
    const auto app = mail.applicationElement(mail.processIdentifier());
    const auto focused = mail.elementID(mail.attributeValue(app, s("AXFocusedUIElement"))->element().value());
    // The escapes are decoded: %20 becomes a space and %0A a line break. The focus is in the body,
    // as in a reply window.
    EXPECT_EQ(mail.text(focused), s("Line 1\nLine 2"));
    EXPECT_EQ(mail.attributeValue(mail.element(window), s("AXTitle"))->text(), s("Hello there"));

    // Mail has to be stopped first, so that opening it needs a launch that can fail.
    mail.quit();
    mail.setLaunchFails(true);
    EXPECT_FALSE(scrivla::test::runTask(world.workspace->openApplication(*url, {})));
    mail.setInstalled(false);
    // An application that is not installed has no URL, which is a different sign from a failed
    // launch.
    EXPECT_FALSE(world.workspace->applicationURL(SimulatedMail::bundleIdentifier));
}

TEST_F(SimulatedMailTest, ObserverRegistrationsCanBeRefusedAndDieWithTheObserver)
{
    const auto reply = world.openReply();
    auto observer = mail.createObserver(mail.processIdentifier(),
        [this](const AXUIElement& element, const QString& name) { heard.emplace_back(mail.elementID(element), name); });
    ASSERT_TRUE(observer);
    // The fault is keyed by the name of a notification here and not of an attribute, so it refuses
    // one registration and leaves the other to succeed.
    mail.setFault(reply.body, s("AXValueChanged"), {.error = AXError::notificationUnsupported});
    EXPECT_EQ((*observer)->addNotification(mail.element(reply.body), s("AXValueChanged")),
              AXError::notificationUnsupported);
    EXPECT_EQ((*observer)->addNotification(mail.element(reply.body), s("AXSelectedTextChanged")), AXError::success);
    mail.typeText(s("x"));
    // Destroys the observer after the typing but before the loop turns. A notification already on
    // its way must then be dropped, since its callback goes with the observer.
    observer->reset();
    scrivla::test::processEvents();
    EXPECT_TRUE(heard.empty());

    mail.setObserverCreationFails(true);
    EXPECT_EQ(mail.createObserver(mail.processIdentifier(), {}).error(), AXError::cannotComplete);
}

} // namespace

TEST(SimulatedMailOpenURLs, MailTakesAMailtoLinkGivenToItsApplication)
{
    SimulatedMailWorld world;
    const auto mailURL = world.workspace->applicationURL(scrivla::platform::SimulatedMail::bundleIdentifier);
    ASSERT_TRUE(mailURL);
    // Kept apart from `failure`, because an empty `failure` could mean success or that the
    // callback has not run.
    bool answered = false;
    std::optional<QString> failure;
    world.workspace->openURLs({QUrl(QStringLiteral("mailto:bob@example.org?subject=Hi&body=Hello%20there"))},
                              *mailURL, {},
                              [&](std::optional<scrivla::platform::RunningApplication>, std::optional<QString> error) {
                                  answered = true;
                                  failure = error;
                              });
    // The callback refers to local variables and is run by this turn of the loop, while they still
    // exist.
    scrivla::test::processEvents();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(failure);
    // The window just opened is at the front of the list, and composeWindow() gives the ids of its
    // fields.
    const auto compose = world.mail->composeWindow(world.mail->windows().front());
    ASSERT_TRUE(compose);
    EXPECT_EQ(world.mail->text(compose->subject), QStringLiteral("Hi"));
    EXPECT_EQ(world.mail->text(compose->body), QStringLiteral("Hello there"));
}
