/*
 * Checks the top-level window that holds the reply panel: its flags and reuse after closing, its
 * search for an open sheet, and when it stays above other windows. The last part moves the focus
 * between real widgets and reads keptAbove() after each move, so it depends on turning the event
 * loop between steps.
 */
#include "Scrivla/ReplyPanel/MailReplyWindow.h"

#include "Platform/Workspace/HostSession.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QWindow>

using namespace scrivla;
using scrivla::test::processEvents;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MailReplyWindow, IsAFramelessFloatingToolWindowKeptAcrossCloses)
{
    // The QPointer turns null if closing deletes the window, which is how the test notices that it
    // was kept. Without a parent it has to be deleted by hand at the end.
    QPointer<MailReplyWindow> window = new MailReplyWindow;
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->windowTitle(), u"Scrivla · Quick reply"_s);
    EXPECT_EQ(window->minimumSize(), QSize(440, 180));
    EXPECT_FALSE(window->isVisible());

    QSignalSpy closing(window.data(), &MailReplyWindow::closing);
    window->show();
    processEvents();
    window->close();
    processEvents();
    EXPECT_EQ(closing.size(), 1);
    ASSERT_FALSE(window.isNull());
    window->show();
    window->close();
    // A second close reports again, so the signal is not limited to the first one.
    EXPECT_EQ(closing.size(), 2);
    delete window.data();
}

TEST(MailReplyWindow, FindsTheOpenSheetOfItsContent)
{
    MailReplyWindow window;
    auto* content = new QWidget;
    window.setContent(content);
    window.show();
    EXPECT_EQ(window.attachedSheet(), nullptr);
    auto* sheet = new QDialog(content);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the test can go on while the sheet is up.
    sheet->open();
    EXPECT_EQ(window.attachedSheet(), sheet);
    // The dialog still exists as a child of the content; only a visible one counts as attached.
    sheet->hide();
    EXPECT_EQ(window.attachedSheet(), nullptr);
}

// The panel floats above other applications but must not cover the program's own windows while the
// user works in them.
TEST(MailReplyWindow, StepsBehindTheProgramsOwnWindowOnlyWhileItHasTheFocus)
{
    MailReplyWindow panel;
    auto* content = new QWidget;
    panel.setContent(content);
    panel.show();
    processEvents();
    ASSERT_TRUE(panel.keptAbove());

    QWidget settings; // a window of the program itself
    QWidget mail;     // a simulated application's window, marked with its process
    // Asking for the id creates the native window, without which windowHandle() would be null on
    // the next line.
    mail.winId();
    mail.windowHandle()->setProperty(platform::HostSession::windowOwnerProperty, 4242);
    auto* sheet = new QDialog(content);
    sheet->setWindowModality(Qt::WindowModal);

    struct Step {
        const char* name;
        QWidget* focus; // none: another application took the focus
        bool above;
    };
    // The settings window returns before each case that expects true, so the panel has to rise
    // again each time and cannot pass by keeping its old state.
    const Step steps[] = {
        {"the program's settings window", &settings, false},
        {"Mail", &mail, true},
        {"the settings window again", &settings, false},
        {"the panel itself", &panel, true},
        {"the settings window once more", &settings, false},
        {"the panel's sheet", sheet, true},
        {"the settings window, last", &settings, false},
        {"another application", nullptr, true},
    };
    for (const Step& step : steps) {
        if (step.focus) {
            step.focus->show();
            step.focus->activateWindow();
            step.focus->windowHandle()->requestActivate();
        }
        processEvents();
        // A test cannot hand the focus to another application, so it emits the signal Qt sends in
        // that case, with no window as its argument.
        if (!step.focus)
            Q_EMIT qGuiApp->focusWindowChanged(nullptr);
        EXPECT_EQ(panel.keptAbove(), step.above) << step.name;
        // Stepping behind changes the stacking only; hiding the panel would fail here.
        EXPECT_TRUE(panel.isVisible()) << step.name << ": the panel stays shown";
    }
}

} // namespace
