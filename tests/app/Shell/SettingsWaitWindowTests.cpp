// The window shown while the settings file cannot be read: what, why, that
// the program starts by itself, and Quit.

#include "Scrivla/Shell/SettingsWaitWindow.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using namespace scrivla;

namespace {

const UnreadableSettingsFile linkToAFolder{
    QStringLiteral("/home/ada/.config/Corvane/defaults.json"), EISDIR,
    QStringLiteral("Something other than a settings file is in this file’s place:"),
    QStringLiteral("It is a link to “/home/ada/elsewhere”, which is a folder, not a settings file. Point the link at "
                   "your settings file, or put the settings file in place of the link."),
    {}};

const UnreadableSettingsFile folderOfAnotherUser{
    QStringLiteral("/home/ada/.config/Corvane/defaults.json"), EACCES,
    QStringLiteral("Scrivla cannot reach this settings file:"),
    QStringLiteral("The folder “/home/ada/.config/Corvane” on its way belongs to the user root, and your user account "
                   "may not open it. Make the folder yours with this command in a terminal:"),
    QStringLiteral("sudo chown ada /home/ada/.config/Corvane && chmod u+rwx /home/ada/.config/Corvane")};

// The labels shown, top to bottom.
QList<const QLabel*> shownLabels(const SettingsWaitWindow& window)
{
    QList<const QLabel*> labels;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible())
            labels.append(label);
    std::ranges::sort(labels, {}, [](const QLabel* label) { return label->y(); });
    return labels;
}

TEST(SettingsWaitWindow, SaysWhatCannotBeReadWhyAndThatTheProgramStartsByItself)
{
    SettingsWaitWindow window(linkToAFolder);
    window.show();
    test::processEvents();
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A path is the person's text, never markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        if (label->isVisible())
            texts.append(label->text());
    }
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("Scrivla can’t read your settings"),
                         linkToAFolder.lead,
                         linkToAFolder.path,
                         linkToAFolder.reason,
                         QStringLiteral("Scrivla starts by itself as soon as the file can be read. Until then it runs "
                                        "nothing and changes nothing."),
                     }));
    EXPECT_FALSE(window.commandLabel().isVisible()) << "no command mends it";
    EXPECT_EQ(window.quitButton().text(), QStringLiteral("Quit"));
    EXPECT_TRUE(window.quitButton().isVisible());
    // Every text fits: nothing is cut at the window's edge.
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_LE(label->geometry().right(), window.width()) << label->text().toStdString();
    test::saveViewShot(window, QStringLiteral("settings-wait.png"));

    // Read again in vain for another reason: the window says the new one,
    // and the command that mends it on a line of its own under the reason.
    window.setProblem(folderOfAnotherUser);
    test::processEvents();
    const QList<const QLabel*> labels = shownLabels(window);
    ASSERT_EQ(labels.size(), 6);
    EXPECT_EQ(labels[1]->text(), folderOfAnotherUser.lead);
    EXPECT_EQ(labels[2]->text(), folderOfAnotherUser.path);
    EXPECT_EQ(labels[3]->text(), folderOfAnotherUser.reason);
    EXPECT_EQ(labels[4], &window.commandLabel());
    const QLabel& command = window.commandLabel();
    EXPECT_EQ(command.text(), folderOfAnotherUser.command);
    EXPECT_FALSE(command.wordWrap());
    EXPECT_LT(command.height(), 2 * command.fontMetrics().lineSpacing()) << "the command stands on one line";
    EXPECT_LE(command.geometry().right(), window.width());
    EXPECT_TRUE(command.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(command.font().fixedPitch() || QFontInfo(command.font()).fixedPitch());
    test::saveViewShot(window, QStringLiteral("settings-wait-command.png"));

    // Back to a reason no command mends.
    window.setProblem(linkToAFolder);
    test::processEvents();
    EXPECT_FALSE(window.commandLabel().isVisible());
}

// The window takes the program's dark look, as its other windows do.
TEST(SettingsWaitWindow, TakesTheProgramsDarkLook)
{
    SettingsWaitWindow window(folderOfAnotherUser);
    window.show();
    test::processEvents();
    const QPalette& dark = VelmTheme::darkPalette();
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window), dark.color(QPalette::Window));
    const QImage picture = window.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(2, picture.height() / 2)).name(), dark.color(QPalette::Window).name());
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_EQ(label->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText))
            << label->text().toStdString();
    EXPECT_EQ(window.quitButton().palette().color(QPalette::ButtonText), dark.color(QPalette::ButtonText));
}

// The path stands whole on a line of its own, however long, as far as the
// screen allows; the texts follow each other without gaps spread between
// them, the window as tall as they are.
TEST(SettingsWaitWindow, ThePathStandsWholeAndTheTextsCloseUp)
{
    const QString longFolder = QStringLiteral("/srv/home-directories/department-of-examples/ada.lovelace-byron");
    struct Case {
        QString path;
        bool oneLine;
    };
    const Case cases[] = {
        {linkToAFolder.path, true},
        {longFolder + QStringLiteral("/.config/Corvane/defaults.json"), true},
        // Wider than any screen: it wraps rather than being cut.
        {longFolder.repeated(12) + QStringLiteral("/.config/Corvane/defaults.json"), false},
    };
    for (const Case& c : cases) {
        SettingsWaitWindow window(UnreadableSettingsFile{c.path, EISDIR, linkToAFolder.lead, linkToAFolder.reason,
                                                         folderOfAnotherUser.command});
        window.show();
        test::processEvents();
        // What each text needs at its width, against what it was given.
        const auto needed = [](const QLabel& label) {
            return label.hasHeightForWidth() ? label.heightForWidth(label.width()) : label.sizeHint().height();
        };
        const QLabel& file = window.fileLabel();
        EXPECT_EQ(file.text(), c.path);
        EXPECT_EQ(needed(file) < 2 * file.fontMetrics().lineSpacing(), c.oneLine) << c.path.toStdString();
        EXPECT_LE(window.width(), window.screen()->availableGeometry().width()) << c.path.toStdString();
        EXPECT_LE(file.geometry().right(), window.width()) << c.path.toStdString();
        // Each text directly under the one before, at the layout's spacing,
        // none given more room than it fills.
        QList<const QLabel*> labels;
        for (const QLabel* label : window.findChildren<QLabel*>())
            labels.append(label);
        std::ranges::sort(labels, {}, [](const QLabel* label) { return label->y(); });
        for (qsizetype i = 0; i < labels.size(); ++i) {
            EXPECT_LE(labels[i]->height(), needed(*labels[i]) + 1)
                << labels[i]->text().left(30).toStdString() << " in " << window.width() << " × " << window.height();
            if (i > 0) {
                EXPECT_LE(labels[i]->y() - labels[i - 1]->geometry().bottom() - 1, 10)
                    << labels[i]->text().left(30).toStdString();
            }
        }
        EXPECT_LE(window.height() - window.quitButton().geometry().bottom() - 1, 16 + 1);
    }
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
