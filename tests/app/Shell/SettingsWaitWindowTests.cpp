// The window shown while the settings file cannot be read: what, why, that
// the program starts by itself, and Quit.

#include "Scrivla/Shell/SettingsWaitWindow.h"

#include "tests/app/support/ViewShot.h"
#include "tests/support/TestHelpers.h"

#include <QCloseEvent>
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
                         QStringLiteral("This settings file is there, but it cannot be read:"),
                         linkToAFolder.path,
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
        SettingsWaitWindow window(UnreadableSettingsFile{c.path, EISDIR, linkToAFolder.reason});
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
