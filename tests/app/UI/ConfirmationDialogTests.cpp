/*
 * Opens confirmation boxes over a window and follows what their buttons do, after a check of the
 * helpers that keep ampersands in button texts literal. The fixture owns the window and two
 * counters, and open() ties the counters to the confirm and close callbacks. A test then presses a
 * key or clicks and reads from the counters which callbacks ran.
 */
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Qt takes a lone ampersand in a button text as the mark of a shortcut key. literalLabel() has to
// prevent that, and shownLabel() has to give the first text back, even for "&" and "&&".
TEST(LabelText, AmpersandsShowAndBindNoKey)
{
    for (const QString& text : {u"R&D"_s, u"Forget all scans & styles"_s, u"Allow local analysis & learn"_s,
                                u"&&"_s, u"&"_s, u"Plain"_s}) {
        const QString label = literalLabel(text);
        EXPECT_EQ(shownLabel(label), text) << text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(label).isEmpty()) << text.toStdString();
    }
    EXPECT_EQ(shownLabel(u"&Save"_s), u"Save"_s) << "a mnemonic marker is not shown";
}

class ConfirmationDialogTest : public ::testing::Test {
protected:
    QMessageBox* open(const Confirmation& confirmation)
    {
        window.show();
        return openConfirmation(&window, confirmation, [this] { ++confirmed; }, [this] { ++closed; });
    }

    QWidget window;
    int confirmed = 0;
    int closed = 0;
};

TEST_F(ConfirmationDialogTest, ReturnCancelsADestructiveActionAndConfirmsAnOther)
{
    struct Case {
        const char* name;
        bool destructive;
        int confirmed;
    };
    for (const Case c : {Case{"destructive", true, 0}, Case{"not destructive", false, 1}}) {
        // Both cases run in one fixture, so the counts of the first must not carry into the
        // second.
        confirmed = closed = 0;
        // A QPointer turns null if the box is deleted on closing, so the last check can accept a
        // box that is gone as well as one that is hidden.
        QPointer<QMessageBox> box = open({u"Delete this saved item?"_s, u"It is removed."_s, u"Delete"_s,
                                          c.destructive});
        QAbstractButton* cancel = confirmationButton(*box, u"Cancel"_s);
        QAbstractButton* action = confirmationButton(*box, u"Delete"_s);
        ASSERT_NE(cancel, nullptr);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(box->defaultButton(), c.destructive ? cancel : action) << c.name;
        EXPECT_EQ(box->focusWidget(), c.destructive ? cancel : action) << c.name;

        QTest::keyClick(box->defaultButton() ? static_cast<QWidget*>(box->defaultButton()) : box.data(),
                        Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(confirmed, c.confirmed) << c.name;
        // The close callback runs once whichever button ends the box, while `confirmed` counts the
        // action alone.
        EXPECT_EQ(closed, 1) << c.name;
        EXPECT_TRUE(!box || !box->isVisible()) << c.name;
    }
}

TEST_F(ConfirmationDialogTest, DarkAndWideEnoughForItsTitle)
{
    const QString title = u"Apply the new storage period and delete expired items now?"_s;
    QMessageBox* box = open({title, u"Items past the period are removed."_s, u"Apply & Delete Expired Items"_s, true});
    EXPECT_EQ(box->palette().color(QPalette::Window), VelmTheme::darkPalette().color(QPalette::Window));
    EXPECT_EQ(box->palette().color(QPalette::WindowText), VelmTheme::primaryText());
    QFont heading = box->font();
    heading.setBold(true);
    // Measured in bold, the wider form, so a box that passes has room for the whole title on one
    // line.
    EXPECT_GT(box->width(), QFontMetrics(heading).horizontalAdvance(title));
    box->close();
}

TEST_F(ConfirmationDialogTest, AnAmpersandInTheActionShowsAndBindsNoKey)
{
    QMessageBox* box = open({u"Forget all scans and writing styles?"_s, {}, u"Forget all scans & styles"_s, true});
    // The button is looked up by the text the user sees, while the mnemonic check below reads the
    // text it stores.
    QAbstractButton* action = confirmationButton(*box, u"Forget all scans & styles"_s);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    action->click();
    EXPECT_EQ(confirmed, 1);
}

} // namespace
} // namespace scrivla::test
