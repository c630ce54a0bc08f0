// The window shown while the settings file cannot be read: what, why, that
// the program starts by itself, and Quit.

#include "Scrivla/Shell/SettingsWaitWindow.h"

#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>

using namespace scrivla;

namespace {

const UnreadableSettingsFile linkToAFolder{
    QStringLiteral("/home/ada/.config/Corvane/defaults.json"), EISDIR,
    QStringLiteral("A folder is where the file belongs. Move that folder away, or put the settings file back in its "
                   "place.")};

TEST(SettingsWaitWindow, SaysWhatCannotBeReadWhyAndThatTheProgramStartsByItself)
{
    SettingsWaitWindow window(linkToAFolder);
    window.show();
    test::processEvents();
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A path is the person's text, never markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_TRUE(label->isVisible()) << label->text().toStdString();
        texts.append(label->text());
    }
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("Scrivla can’t read your settings"),
                         QStringLiteral("The settings file /home/ada/.config/Corvane/defaults.json is there, but it "
                                        "cannot be read."),
                         linkToAFolder.reason,
                         QStringLiteral("Scrivla starts by itself as soon as the file can be read. Until then it runs "
                                        "nothing and changes nothing."),
                     }));
    EXPECT_EQ(window.quitButton().text(), QStringLiteral("Quit"));
    EXPECT_TRUE(window.quitButton().isVisible());
    // Every text fits: nothing is cut at the window's edge.
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_LE(label->geometry().right(), window.width()) << label->text().toStdString();
    test::saveViewShot(window, QStringLiteral("settings-wait.png"));

    // Read again in vain for another reason: the window says the new one.
    const UnreadableSettingsFile closed{linkToAFolder.path, EACCES,
                                        QStringLiteral("Your user account may not read it.")};
    window.setProblem(closed);
    EXPECT_EQ(window.reasonLabel().text(), closed.reason);
}

// Quit, and closing the window, which would leave nothing on the screen
// while the program waits, both ask to quit.
TEST(SettingsWaitWindow, QuitAndClosingTheWindowAskToQuit)
{
    SettingsWaitWindow window(linkToAFolder);
    window.show();
    QSignalSpy quit(&window, &SettingsWaitWindow::quitRequested);
    window.quitButton().click();
    EXPECT_EQ(quit.count(), 1);
    window.close();
    EXPECT_EQ(quit.count(), 2);
}

} // namespace
