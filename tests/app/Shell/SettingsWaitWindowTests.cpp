// The window shown while the settings file cannot be read (what, why, that
// the program starts by itself, and Quit), and the notice of a save that
// failed.

#include "Scrivla/Shell/SettingsSaveNotice.h"
#include "Scrivla/Shell/SettingsWaitWindow.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/app/Settings/PreferencesTestSources.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gmock/gmock.h>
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

// The texts and lines shown, top to bottom.
QList<const QWidget*> shownTexts(const QWidget& window)
{
    QList<const QWidget*> shown;
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && (qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget)))
            shown.append(widget);
    std::ranges::sort(shown, {}, [&window](const QWidget* widget) { return widget->mapTo(&window, QPoint()).y(); });
    return shown;
}

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return qobject_cast<const QLineEdit*>(widget)->text();
}

QStringList shownTextsOf(const QWidget& window)
{
    QStringList texts;
    for (const QWidget* widget : shownTexts(window))
        texts.append(textOf(widget));
    return texts;
}

// A path or a command: whole on one line that scrolls, from its start,
// never wrapped, selectable to copy, inside the window.
void expectWholeLine(const QLineEdit& line, const QString& text, const QWidget& window)
{
    EXPECT_EQ(line.text(), text);
    EXPECT_TRUE(line.isReadOnly());
    EXPECT_EQ(line.cursorPosition(), 0) << "it shows its start";
    EXPECT_LT(line.height(), 2 * line.fontMetrics().lineSpacing()) << "one line";
    EXPECT_LE(line.mapTo(&window, QPoint(line.width(), 0)).x(), window.width());
}

TEST(SettingsWaitWindow, SaysWhatCannotBeReadWhyAndThatTheProgramStartsByItself)
{
    SettingsWaitWindow window(linkToAFolder);
    window.show();
    test::processEvents();
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A path is the person's text, never markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(shownTextsOf(window), (QStringList{
                                        QStringLiteral("Scrivla can’t read your settings"),
                                        linkToAFolder.lead,
                                        linkToAFolder.path,
                                        linkToAFolder.reason,
                                        QStringLiteral("Scrivla starts by itself as soon as the file can be read. "
                                                       "Until then it runs nothing and changes nothing."),
                                    }));
    EXPECT_FALSE(window.problemView().commandField().isVisible()) << "no command mends it";
    EXPECT_EQ(window.quitButton().text(), QStringLiteral("Quit"));
    EXPECT_TRUE(window.quitButton().isVisible());
    // Every text fits: nothing is cut at the window's edge.
    for (const QWidget* text : shownTexts(window))
        EXPECT_LE(text->mapTo(&window, QPoint(text->width(), 0)).x(), window.width()) << textOf(text).toStdString();
    test::saveViewShot(window, QStringLiteral("settings-wait.png"));

    // Read again in vain for another reason: the window says the new one,
    // and the command that mends it on a line of its own under the reason.
    window.setProblem(folderOfAnotherUser);
    test::processEvents();
    const QList<const QWidget*> texts = shownTexts(window);
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(textOf(texts[1]), folderOfAnotherUser.lead);
    EXPECT_EQ(textOf(texts[2]), folderOfAnotherUser.path);
    EXPECT_EQ(textOf(texts[3]), folderOfAnotherUser.reason);
    EXPECT_EQ(texts[4], &window.problemView().commandField());
    const QLineEdit& command = window.problemView().commandField();
    expectWholeLine(command, folderOfAnotherUser.command, window);
    EXPECT_TRUE(command.font().fixedPitch() || QFontInfo(command.font()).fixedPitch());
    test::saveViewShot(window, QStringLiteral("settings-wait-command.png"));

    // Back to a reason no command mends.
    window.setProblem(linkToAFolder);
    test::processEvents();
    EXPECT_FALSE(window.problemView().commandField().isVisible());
}

// The window takes the program's dark look, as its other windows do, and
// every text stands out from it.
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
    EXPECT_THAT(test::faintTexts(window), ::testing::IsEmpty());
}

// The path and the command stand whole on lines of their own, however
// long: the window is as wide as they need as far as the screen allows
// (the test screen is 800 pixels wide), and beyond that they scroll; they
// never wrap. The texts follow each other without gaps spread between them,
// the window as tall as they are.
TEST(SettingsWaitWindow, ThePathAndTheCommandStandWholeAndTheTextsCloseUp)
{
    const QString longFolder = QStringLiteral("/srv/home-directories/department-of-examples/ada.lovelace-byron");
    const QString longCommand = QStringLiteral("sudo chown -R ada ") + longFolder + QStringLiteral("/.config/Corvane");
    struct Case {
        QString path;
        QString command;
    };
    const Case cases[] = {
        {linkToAFolder.path, folderOfAnotherUser.command},
        {longFolder + QStringLiteral("/.config/Corvane/defaults.json"), longCommand + QStringLiteral(" && chmod u+rwx ")
                                                                            + longFolder + QStringLiteral("/.config/Corvane")},
        // Wider than any screen.
        {longFolder.repeated(12) + QStringLiteral("/.config/Corvane/defaults.json"), longCommand},
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SettingsWaitWindow window(
            UnreadableSettingsFile{c.path, EACCES, folderOfAnotherUser.lead, folderOfAnotherUser.reason, c.command});
        window.show();
        test::processEvents();
        ASSERT_EQ(window.screen()->availableGeometry().width(), 800);
        EXPECT_LE(window.width(), window.screen()->availableGeometry().width());
        for (const QLineEdit* line : {&window.problemView().fileField(), &window.problemView().commandField()}) {
            expectWholeLine(*line, line == &window.problemView().fileField() ? c.path : c.command, window);
            // Whole in view where the screen has the room.
            const int needed = line->fontMetrics().horizontalAdvance(line->text());
            if (needed + 60 < window.screen()->availableGeometry().width() * 9 / 10) {
                EXPECT_LT(needed, line->width()) << line->text().toStdString();
            }
        }
        // Each text directly under the one before, at the layout's spacing,
        // none given more room than it fills.
        const QList<const QWidget*> texts = shownTexts(window);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QWidget& text = *texts[i];
            const int needed = text.hasHeightForWidth() ? text.heightForWidth(text.width()) : text.sizeHint().height();
            EXPECT_LE(text.height(), needed + 1) << textOf(&text).left(30).toStdString();
            if (i > 0) {
                const int gap = text.mapTo(&window, QPoint()).y()
                                - texts[i - 1]->mapTo(&window, QPoint(0, texts[i - 1]->height())).y();
                EXPECT_LE(gap, 10) << textOf(&text).left(30).toStdString();
            }
        }
        EXPECT_LE(window.height() - window.quitButton().geometry().bottom() - 1, 16 + 1);
        test::saveViewShot(window, QStringLiteral("settings-wait-800-%1.png").arg(++shot));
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

const UnreadableSettingsFile folderOfAnotherUserForSaving{
    QStringLiteral("/home/ada/.config/Corvane/defaults.json"), EACCES,
    QStringLiteral("Scrivla cannot save this settings file:"),
    QStringLiteral("The folder “/home/ada/.config/Corvane” belongs to the user root, and your user account may not "
                   "save in it. Make the folder and everything in it yours with this command in a terminal:"),
    QStringLiteral("sudo chown -R ada /home/ada/.config/Corvane")};

const UnreadableSettingsFile fullDisk{QStringLiteral("/home/ada/.config/Corvane/defaults.json"), ENOSPC,
                                      QStringLiteral("Scrivla cannot save this settings file:"),
                                      QStringLiteral("The disk that holds it is full, or you may store no more on it. "
                                                     "Make room on it: Scrivla saves your changes once there is."),
                                      {}};

// A save that fails shows at once what cannot be saved, where, why and the
// command that mends it, in the dark look; closed, it stays closed while
// the reason is the same, comes back for another, and goes once a save
// lands.
TEST(SettingsSaveNotice, ShowsEachReasonASaveFailsForUntilOneLands)
{
    test::FakeSettingsFileSource source;
    SettingsSaveNotice notice(source);
    test::processEvents();
    EXPECT_FALSE(notice.isVisible()) << "nothing to tell";

    source.setSaveProblem(folderOfAnotherUserForSaving);
    test::processEvents();
    ASSERT_TRUE(notice.isVisible());
    EXPECT_EQ(shownTextsOf(notice),
              (QStringList{QStringLiteral("Scrivla can’t save your settings"), folderOfAnotherUserForSaving.lead,
                           folderOfAnotherUserForSaving.path, folderOfAnotherUserForSaving.reason,
                           folderOfAnotherUserForSaving.command,
                           QStringLiteral("Your changes hold while Scrivla runs, and Scrivla saves them by itself as "
                                          "soon as it can. If you quit before then, they are lost.")}));
    expectWholeLine(notice.problemView().commandField(), folderOfAnotherUserForSaving.command, notice);
    EXPECT_EQ(notice.palette().color(QPalette::Window), VelmTheme::darkPalette().color(QPalette::Window));
    EXPECT_THAT(test::faintTexts(notice), ::testing::IsEmpty());
    test::saveViewShot(notice, QStringLiteral("settings-save-notice.png"));

    notice.okButton().click();
    test::processEvents();
    EXPECT_FALSE(notice.isVisible());
    source.setSaveProblem(folderOfAnotherUserForSaving);
    test::processEvents();
    EXPECT_FALSE(notice.isVisible()) << "the same reason again, after each try, is not news";

    source.setSaveProblem(fullDisk);
    test::processEvents();
    ASSERT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.problemView().reasonLabel().text(), fullDisk.reason);
    EXPECT_FALSE(notice.problemView().commandField().isVisible());

    source.setSaveProblem(std::nullopt);
    test::processEvents();
    EXPECT_FALSE(notice.isVisible()) << "saved";
    source.setSaveProblem(fullDisk);
    test::processEvents();
    EXPECT_TRUE(notice.isVisible()) << "a new failure after a save that landed";
}

} // namespace
