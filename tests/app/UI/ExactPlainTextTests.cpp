/*
 * Checks that ExactPlainText gives back precisely the text loaded into a QPlainTextEdit, although
 * the editor itself keeps every kind of line break as the same block break. Each test loads a
 * text, edits through the editor as a user would, and compares text() with the exact characters
 * expected.
 */
#include "Scrivla/UI/ExactPlainText.h"

#include "tests/app/support/ExactTextCases.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ExactPlainText, GivesBackTheLoadedTextAndChangesOnlyWhatIsTyped)
{
    for (const ExactTextCase& c : exactTextCases()) {
        QPlainTextEdit editor;
        auto* exact = new ExactPlainText(&editor);
        QSignalSpy edited(exact, &ExactPlainText::edited);
        exact->setText(c.text);
        EXPECT_EQ(exact->text(), c.text) << c.name;
        EXPECT_TRUE(edited.isEmpty()) << c.name << ": a load is no edit";

        changeOneLetter(editor);
        EXPECT_EQ(exact->text(), withOneLetterChanged(c.text)) << c.name;
        ASSERT_FALSE(edited.isEmpty()) << c.name;
        EXPECT_EQ(edited.last().at(0).toString(), withOneLetterChanged(c.text)) << c.name;

        editor.undo();
        editor.undo();
        EXPECT_EQ(exact->text(), c.text) << c.name << ": undone to the loaded text";
    }
}

TEST(ExactPlainText, TypedLineBreaksAndRemovedBreaks)
{
    QPlainTextEdit editor;
    ExactPlainText exact(&editor);
    exact.setText(u"a\r\nb\rc"_s);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    // Shift+Return puts a line separator into a Qt editor, not a new block, and it still has to
    // come out as a line feed.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(exact.text(), u"a\r\nb\rc\n\n"_s) << "new breaks are line feeds";

    // The caret after the first break: Backspace removes that break, not the next.
    QTextCursor cursor(editor.document());
    // In the document each break takes one position, so 2 lies just before "b", though "\r\n" puts
    // that letter at offset 3 in the string.
    cursor.setPosition(2);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_EQ(exact.text(), u"ab\rc\n\n"_s);
}

TEST(ExactPlainText, LoadingTheTextItHoldsLeavesCaretAndUndoAlone)
{
    QPlainTextEdit editor;
    ExactPlainText exact(&editor);
    exact.setText(u"Merci\u00a0!"_s);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, "!");
    const int caret = editor.textCursor().position();
    // The same text as typed, no-break space included. Qt's toPlainText() turns that space into an
    // ordinary one, so a comparison with it would see a difference and load again, losing caret
    // and undo.
    exact.setText(u"Merci\u00a0!!"_s);
    EXPECT_EQ(editor.textCursor().position(), caret);
    EXPECT_TRUE(editor.document()->isUndoAvailable());

    exact.setText(u"Other"_s);
    EXPECT_EQ(exact.text(), u"Other"_s);
    EXPECT_FALSE(editor.document()->isUndoAvailable()) << "a different text is a new load";
}

} // namespace
} // namespace scrivla::test
