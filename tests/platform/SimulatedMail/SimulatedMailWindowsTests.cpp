/*
 * These tests drive a simulated mail application and the real Qt windows that show it, and check
 * that each side follows the other. The fixture builds a world holding the mail model and attaches
 * a window manager that maps the model's element IDs to widgets. A test acts on one side, by key
 * clicks, menu actions, geometry changes or accessibility calls, and then reads the other. Changes
 * that arrive through Qt's event queue need that queue run before the assertion. The activation
 * test builds its own workspace, because it has to follow the focus of real windows.
 */
#include "Platform/SimulatedMail/SimulatedMailComposeWindow.h"
#include "Platform/SimulatedMail/SimulatedMailPermissionWindow.h"
#include "Platform/SimulatedMail/SimulatedMailViewerWindow.h"
#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "Platform/Workspace/LinuxDesktopSession.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace scrivla::platform;
using scrivla::test::SimulatedMailWorld;

namespace {

// Decoding as UTF-8 lets the same helper carry the status marks, such as ⚑ and ↩, that the viewer
// test compares.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Members are initialised in declaration order and destroyed in reverse, so world comes first:
// mail refers to an object it owns, and windows is built from the same pointer and goes away
// before it.
class SimulatedMailWindowsTest : public ::testing::Test {
protected:
    SimulatedMailComposeWindow& composeWidget(SimulatedMail::ElementID window)
    {
        // The cast gives null for a window of another class, such as a viewer, so the expectation
        // checks the kind of window as well as its presence.
        auto* widget = qobject_cast<SimulatedMailComposeWindow*>(windows->window(window));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }

    // Registers one observer for several notifications of the same element. What arrives is
    // appended to heard in order of arrival, so a test can compare the whole sequence. The
    // callback captures the fixture; callers keep the returned observer in a local of the test
    // body, which ends before the fixture does.
    std::unique_ptr<AXObserver> observe(SimulatedMail::ElementID element, const QStringList& names)
    {
        auto observer = mail.createObserver(mail.processIdentifier(),
                                            [this](const AXUIElement& element, const QString& notification) {
                                                heard.emplace_back(element.token(), notification);
                                            });
        EXPECT_TRUE(observer);
        for (const QString& name : names)
            EXPECT_EQ((*observer)->addNotification(mail.element(element), name), AXError::success);
        // Moves the observer out of the result, so the caller becomes its sole owner.
        return std::move(*observer);
    }

    SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    std::unique_ptr<SimulatedMailWindows> windows = std::make_unique<SimulatedMailWindows>(world.mail);
    std::vector<std::pair<SimulatedMail::ElementID, QString>> heard;
};

TEST_F(SimulatedMailWindowsTest, TypingAndSelectingInTheBodyAreSeenThroughAccessibility)
{
    const auto reply = world.openReply();
    QPlainTextEdit* body = composeWidget(reply.window).body();
    ASSERT_NE(body, nullptr);
    // Both sides must start from the same text, or the later comparisons would prove nothing about
    // typing.
    EXPECT_EQ(body->toPlainText(), mail.text(reply.body));
    auto observer = observe(reply.body, {s("AXValueChanged"), s("AXSelectedTextChanged")});

    // No caret is set first: the keys land at the start of the body, above the quoted message, as
    // the next expectation confirms.
    QTest::keyClicks(body, s("Sure"));
    const auto value = mail.attributeValue(mail.element(reply.body), s("AXValue"));
    EXPECT_TRUE(value->text()->startsWith(s("Sure\n\nOn 12 May 2026")));
    // Four characters typed from position 0 leave the caret at 4 with a selection length of 0.
    EXPECT_EQ(mail.selection(reply.body), (AXRange{4, 0}));

    QTextCursor cursor = body->textCursor();
    // Moving without KeepAnchor puts anchor and caret both at 1. The second move takes just the
    // caret to 3, which selects characters 1 and 2 of "Sure", that is "ur".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only here. That is also why the
    // two moves above count as a single selection change.
    body->setTextCursor(cursor);
    EXPECT_EQ(mail.attributeValue(mail.element(reply.body), s("AXSelectedText"))->text(), s("ur"));

    // Runs pending events so that notifications still in the queue reach heard before it is
    // compared.
    scrivla::test::processEvents();
    // One value change and one caret move per key, then the selection.
    using Heard = std::vector<std::pair<SimulatedMail::ElementID, QString>>;
    // The full list has nine entries: four keys with two notifications each, plus one for the
    // selection. Comparing the vectors also checks the order and rules out extra notifications.
    Heard expected;
    for (int key = 0; key < 4; ++key) {
        expected.emplace_back(reply.body, s("AXValueChanged"));
        expected.emplace_back(reply.body, s("AXSelectedTextChanged"));
    }
    expected.emplace_back(reply.body, s("AXSelectedTextChanged"));
    EXPECT_EQ(heard, expected);
}

TEST_F(SimulatedMailWindowsTest, AccessibilityWritesAndAMenuPasteShowInTheWidget)
{
    const auto reply = world.openReply();
    auto& widget = composeWidget(reply.window);
    QPlainTextEdit* body = widget.body();

    // A write that leaves the caret's text alone keeps the caret.
    QTest::keyClicks(body, s("Hello"));
    // Moves the caret through the model, between "He" and "llo"; the widget's own cursor has to
    // follow.
    mail.setSelection(reply.body, AXRange{2, 0});
    EXPECT_EQ(body->textCursor().position(), 2);
    // Taken before the write, so the caret is expected one past it once "!" has been added.
    const qint64 end = mail.text(reply.body).size();
    mail.setSelection(reply.body, AXRange{end, 0});
    // With an empty selection at the end of the text, writing the selected text inserts at the
    // caret and replaces nothing.
    EXPECT_EQ(mail.setAttributeValue(mail.element(reply.body), s("AXSelectedText"), AXValue(s("!"))),
              AXError::success);
    EXPECT_TRUE(body->toPlainText().endsWith(s("Bob!")));
    EXPECT_EQ(body->textCursor().position(), end + 1);

    // Position 5 is just after "Hello". Pasting the five characters of ", Bob" there gives "Hello,
    // Bob" and moves the caret to 10.
    mail.setSelection(reply.body, AXRange{5, 0});
    world.pasteboard->setString(s(", Bob"));
    QAction* paste = widget.menuAction(s("Paste"));
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    // The widget's action has to go through the model's paste command, which counts it, and not
    // through the editor's own paste.
    EXPECT_EQ(mail.pasteCommandCount(), 1);
    EXPECT_TRUE(body->toPlainText().startsWith(s("Hello, Bob\n")));
    EXPECT_EQ(body->textCursor().position(), 10);
    EXPECT_EQ(body->toPlainText(), mail.text(reply.body));

    // Typing in the subject reaches the model's field; a script-like change
    // of the field shows in its editor.
    QTest::keyClicks(widget.subject(), s("!"));
    EXPECT_EQ(mail.text(reply.subject), s("Re: Quarterly numbers!"));
    // The opposite direction: the model's field is changed directly and the line edit must show it
    // without any typing.
    mail.setText(reply.subject, s("Numbers"));
    EXPECT_EQ(widget.subject()->text(), s("Numbers"));
}

// Checks that the viewer's QAction and the model's menu item of the same name share one enabled
// state and one effect.
TEST_F(SimulatedMailWindowsTest, MenuItemsAndActionsAreOneSet)
{
    const auto inbox = world.openInbox({SimulatedMailWorld::sampleMessage()}, {});
    auto* viewer = qobject_cast<SimulatedMailViewerWindow*>(windows->window(inbox.viewer.window));
    ASSERT_NE(viewer, nullptr);
    QAction* reply = viewer->menuAction(s("Reply"));
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->isEnabled()) << "nothing selected";

    // Selecting the row in the widget must reach the model, enable Reply and fill the message
    // pane.
    viewer->messageList()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(mail.selectedMessages(inbox.viewer.window), inbox.messages);
    EXPECT_TRUE(reply->isEnabled());
    EXPECT_TRUE(viewer->messageText()->toPlainText().startsWith(s("Hi Ann,")));

    // An explicit false outweighs the selection, which would otherwise enable Reply as it did
    // above. Passing nullopt removes the override, so the selection decides again. The messages
    // are selected anew after each change, before the action is used.
    mail.setMenuItemEnabled(mail.menuItem(s("Reply")), false);
    mail.selectMessages(inbox.viewer.window, inbox.messages);
    EXPECT_FALSE(reply->isEnabled());
    mail.setMenuItemEnabled(mail.menuItem(s("Reply")), std::nullopt);
    mail.selectMessages(inbox.viewer.window, inbox.messages);
    reply->trigger();
    // The viewer and the new reply make two windows, with the reply at the front of the list.
    ASSERT_EQ(mail.windows().size(), 2U);
    const auto opened = mail.composeWindow(mail.windows().front());
    ASSERT_TRUE(opened);
    EXPECT_EQ(composeWidget(opened->window).subject()->text(), s("Re: Quarterly numbers"));
    EXPECT_EQ(composeWidget(opened->window).recipientEditor(SimulatedMail::ComposeField::to)->text(), QString());
}

TEST_F(SimulatedMailWindowsTest, FramesFollowTheRealWindowBothWays)
{
    const auto reply = world.openReply();
    auto& widget = composeWidget(reply.window);
    // The frame is the window's own area: the desktop's title bar lies
    // outside it.
    widget.setGeometry(310, 220, 640, 480);
    // The window system reports a new geometry through events, so they are run before the model's
    // frame is read.
    scrivla::test::processEvents();
    EXPECT_EQ(mail.attributeValue(mail.element(reply.window), s("AXPosition"))->point(), (AXPoint{310, 220}));
    EXPECT_EQ(mail.attributeValue(mail.element(reply.window), s("AXSize"))->size(), (AXSize{640, 480}));

    EXPECT_EQ(mail.setAttributeValue(mail.element(reply.window), s("AXSize"), AXValue(AXSize{700, 500})),
              AXError::success);
    // Read before any events are run: a size written through accessibility must reach the widget
    // within the call.
    EXPECT_EQ(widget.geometry().size(), QSize(700, 500));
    scrivla::test::processEvents();

    // The body tells where it is drawn: below the header fields, inside the
    // window, following it.
    const auto bodyAt = [&] {
        const auto position = mail.attributeValue(mail.element(reply.body), s("AXPosition"));
        const auto size = mail.attributeValue(mail.element(reply.body), s("AXSize"));
        EXPECT_TRUE(position && size);
        // Rounded to whole pixels so that the result can be compared with the integer rectangle of
        // the widget.
        return QRect(QPoint(qRound(position->point()->x), qRound(position->point()->y)),
                     QSize(qRound(size->size()->width), qRound(size->size()->height)));
    };
    // The accessibility position is in screen coordinates, while a child widget's own geometry is
    // relative to its parent, hence the mapping.
    const QRect body(widget.body()->mapToGlobal(QPoint(0, 0)), widget.body()->size());
    EXPECT_EQ(bodyAt(), body);
    // The right side is the lower edge of the subject editor on the screen; the body has to begin
    // below it.
    EXPECT_GT(body.top(), widget.subject()->mapToGlobal(QPoint(0, widget.subject()->height())).y());
    EXPECT_TRUE(widget.geometry().contains(body));
    const QPoint before = widget.geometry().topLeft();
    // The size is kept, so the body should only be shifted. From (310, 220) to (350, 260) that is
    // 40 pixels each way; the offset is computed from the position actually read before the move.
    widget.setGeometry(QRect(QPoint(350, 260), widget.size()));
    scrivla::test::processEvents();
    EXPECT_EQ(bodyAt(), body.translated(QPoint(350, 260) - before));

    // Minimising starts in the model and restoring starts in the widget, so both directions are
    // covered.
    mail.setMinimized(reply.window, true);
    EXPECT_TRUE(widget.isMinimized());
    widget.showNormal();
    scrivla::test::processEvents();
    EXPECT_FALSE(mail.isMinimized(reply.window));
}

TEST_F(SimulatedMailWindowsTest, ClosingEitherSideClosesTheOther)
{
    const auto reply = world.openReply();
    const auto second = mail.openCompose({});
    // A QPointer turns null when its widget is destroyed, which lets the end of the test tell a
    // closed window from a deleted one.
    QPointer<SimulatedMailWindow> first = windows->window(reply.window);
    ASSERT_TRUE(first);
    first->close();
    EXPECT_FALSE(mail.exists(reply.window));
    // The lookup must forget the window as soon as it is closed, even though the widget object may
    // live until its deferred deletion.
    EXPECT_EQ(windows->window(reply.window), nullptr);

    QPointer<SimulatedMailWindow> other = windows->window(second.window);
    mail.closeWindow(second.window);
    // Closing in the model hides the widget at once, but the object still exists here, so it can
    // be asked for its visibility.
    EXPECT_FALSE(other->isVisible());
    // Delivers the deferred deletions explicitly, since the test body does not return to an event
    // loop. Both pointers are null only after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(other);
}

TEST(SimulatedMailFrontmost, FollowsWindowActivation)
{
    // The workspace's current application carries the real process ID of this test, so windows
    // that do not belong to the simulated mail can be attributed to it.
    auto workspace = std::make_shared<InMemoryWorkspace>(RunningApplication{
        qint32(QCoreApplication::applicationPid()), s("com.corvane.mac"), s("Scrivla"), s("1"), QUrl(), {}});
    workspace->follow(std::make_shared<LinuxDesktopSession>(workspace->currentApplication().processIdentifier));
    auto mail = std::make_shared<SimulatedMail>(workspace);
    mail->launch(false);
    SimulatedMailWindows windows(mail);
    const auto compose = mail->openCompose({});
    // A plain widget plays the part of the application's own window. It shares the process with
    // the mail window, so the frontmost application has to be told from the active window and not
    // from the process alone.
    QWidget own;
    own.show();

    QWidget* mailWindow = windows.window(compose.window);
    ASSERT_NE(mailWindow, nullptr);
    mailWindow->activateWindow();
    // Activation is granted asynchronously by the window system, so the condition is polled until
    // it holds or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mail->isFrontmost(); }));
    EXPECT_EQ(workspace->frontmostApplication()->processIdentifier, mail->processIdentifier());

    own.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // There may be no frontmost application while focus moves, so the optional is tested
        // before it is dereferenced.
        return workspace->frontmostApplication()
               && workspace->frontmostApplication()->processIdentifier == QCoreApplication::applicationPid();
    }));
    EXPECT_FALSE(mail->isFrontmost());
}

} // namespace

// Walks through the states of trust in order: already trusted, revoked and asked again, allowed by
// the person, then denied through the settings pane. Later steps build on the trust left by
// earlier ones.
TEST_F(SimulatedMailWindowsTest, APersonAnswersThePermissionPromptAndThePaneInASmallWindow)
{
    // Trusted: asking shows nothing.
    EXPECT_TRUE(mail.isProcessTrustedWithPrompt());
    EXPECT_EQ(windows->permissionWindow(), nullptr);

    mail.setTrusted(false);
    // The call returns the present answer without waiting; the person's decision comes later
    // through the window.
    EXPECT_FALSE(mail.isProcessTrustedWithPrompt());
    QPointer<SimulatedMailPermissionWindow> prompt = windows->permissionWindow();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->request(), SimulatedMail::PermissionRequest::prompt);
    EXPECT_FALSE(mail.isProcessTrusted()) << "nothing changes before the person answers";
    prompt->allowButton()->click();
    scrivla::test::processEvents();
    EXPECT_TRUE(mail.isProcessTrusted());
    // Answering destroys the window, which the QPointer shows once events have run.
    EXPECT_EQ(prompt, nullptr);
    // The first request, made while trusted, is not counted, so the total is one.
    EXPECT_EQ(mail.trustPromptCount(), 1);

    // The privacy pane, asked through the workspace, can take it away again.
    const QUrl pane(s("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    ASSERT_TRUE(world.workspace->openURL(pane));
    ASSERT_NE(windows->permissionWindow(), nullptr);
    EXPECT_EQ(windows->permissionWindow()->request(), SimulatedMail::PermissionRequest::settingsPane);
    EXPECT_TRUE(windows->permissionWindow()->detail().startsWith(s("Scrivla is allowed now.")));
    // A second request while it is open reuses the window.
    QPointer<SimulatedMailPermissionWindow> shown = windows->permissionWindow();
    ASSERT_TRUE(world.workspace->openURL(pane));
    // Compares the widget's address, so a replacement window with the same content would fail.
    EXPECT_EQ(windows->permissionWindow(), shown.data());
    shown->denyButton()->click();
    scrivla::test::processEvents();
    EXPECT_FALSE(mail.isProcessTrusted());
    EXPECT_EQ(shown, nullptr);
    // Both requests are recorded although they shared one window.
    EXPECT_EQ(mail.openedSettingsPanes(), (std::vector<QUrl>{pane, pane}));
}

TEST_F(SimulatedMailWindowsTest, TheViewerShowsMailsMarksAsTheyChange)
{
    using Column = SimulatedMailViewerWindow::Column;
    SimulatedMail::Message unread = SimulatedMailWorld::sampleMessage();
    // Ten minutes before the world's simulated clock, so the date does not depend on when the test
    // runs.
    unread.dateReceived = world.clock.now().addSecs(-600);
    SimulatedMail::Message flagged = unread;
    flagged.read = true;
    flagged.flagged = true;
    SimulatedMail::Message replied = unread;
    replied.read = true;
    replied.replied = true;
    // Without a received date the viewer has to fall back on the message's date text, which row 2
    // checks below.
    replied.dateReceived.reset();
    const auto inbox = world.openInbox({unread, flagged, replied}, {});
    auto* viewer = qobject_cast<SimulatedMailViewerWindow*>(windows->window(inbox.viewer.window));
    ASSERT_NE(viewer, nullptr);
    QTreeWidget* list = viewer->messageList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    struct Shown {
        QString status;
        QString flag;
        bool bold = false;
        bool operator==(const Shown&) const = default;
    };
    // Condenses a row into its status mark, flag mark and bold subject, so that each state can be
    // compared in one expectation.
    const auto shown = [&](int row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        return Shown{item->text(Column::statusColumn), item->text(Column::flagColumn),
                     item->font(Column::subjectColumn).bold()};
    };
    // Bold goes with unread: the first message has the dot and a bold subject, while the flagged
    // and the replied ones are read and stay plain.
    EXPECT_EQ(shown(0), (Shown{s("●"), QString(), true}));
    EXPECT_EQ(shown(1), (Shown{QString(), s("⚑"), false}));
    EXPECT_EQ(shown(2), (Shown{s("↩"), QString(), false}));
    // The date received in the locale's short form; Mail's date text without one.
    const QString received = QLocale().toString(unread.dateReceived->toLocalTime(), QLocale::ShortFormat);
    EXPECT_EQ(list->topLevelItem(0)->text(Column::dateColumn), received);
    EXPECT_EQ(list->topLevelItem(2)->text(Column::dateColumn), replied.date);

    // Chosen by the person, the unread message shows its date received and is
    // read a moment later.
    list->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(viewer->headerLine()->text().endsWith(s("Date: ") + received));
    // Advancing the simulated clock by the delay makes the message read without a real wait.
    world.clock.advance(SimulatedMail::markReadDelay);
    EXPECT_EQ(shown(0), (Shown{QString(), QString(), false}));
    // The first row is still selected, so this and the next menu action apply to it. The unread
    // mark and the flag sit in separate columns and must not displace each other.
    viewer->menuAction(s("Mark as Unread"))->trigger();
    EXPECT_EQ(shown(0), (Shown{s("●"), QString(), true}));
    viewer->menuAction(s("Flag"))->trigger();
    EXPECT_EQ(shown(0), (Shown{s("●"), s("⚑"), true}));
    EXPECT_TRUE(mail.message(inbox.messages[0])->flagged);

    // New mail joins the list at once, unread; the selection stays.
    mail.addIncoming(inbox.mailbox, SimulatedMailWorld::sampleMessage());
    QAction* getNewMail = viewer->menuAction(s("Get New Mail"));
    ASSERT_NE(getNewMail, nullptr);
    EXPECT_EQ(getNewMail->shortcut(), QKeySequence(s("Ctrl+Shift+N")));
    EXPECT_EQ(viewer->menuAction(s("Mark as Unread"))->shortcut(), QKeySequence(s("Ctrl+Shift+U")));
    getNewMail->trigger();
    // Three rows plus the new message make four, with the newcomer last, at index 3.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(shown(3), (Shown{s("●"), QString(), true}));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());

    // A message the open script shows is selected in its own viewer at once.
    const auto opened = mail.run(Script{
        QString(), ScriptRequest{MailScriptKind::openInboxMessage,
                                 {{scriptValue::accountID, AppleEventDescriptor(SimulatedMailWorld::accountID)},
                                  {scriptValue::messageID, AppleEventDescriptor(qint64(inbox.messages[1]))}}}});
    ASSERT_TRUE(opened);
    // The script's window is at the front of the list and must differ from the first viewer. It
    // asked for messages[1], so row 1 is the one selected.
    auto* openedViewer = qobject_cast<SimulatedMailViewerWindow*>(windows->window(mail.windows().front()));
    ASSERT_NE(openedViewer, nullptr);
    ASSERT_NE(openedViewer, viewer);
    EXPECT_TRUE(openedViewer->messageList()->topLevelItem(1)->isSelected());
}
