#pragma once
// Texts a plain-text editor must give back exactly: each holds characters
// the editor's own reading rewrites (no-break space, line and paragraph
// separators, CR LF, lone CR) or that a careless edit splits (a surrogate
// pair), and one "x", the letter a person changes.

#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTextCursor>

#include <vector>

namespace scrivla::test {

struct ExactTextCase {
    const char* name;
    QString text;
};

inline const std::vector<ExactTextCase>& exactTextCases()
{
    static const std::vector<ExactTextCase> cases{
        {"no-break space", QStringLiteral("Merci\u00a0! A bient\u00f4t x")},
        {"line and paragraph separators", QStringLiteral("One\u2028two\u2029three x")},
        {"CR LF", QStringLiteral("Dear Ana,\r\n\r\nthanks x\r\n")},
        {"lone CR", QStringLiteral("first\rsecond x\r")},
        {"surrogate pair", QStringLiteral("Thanks \U0001F600 x \U0001F600")},
        {"all at once", QStringLiteral("Hi\u00a0Bo\r\n\u2028x\r\U0001F44D\u2029end")},
    };
    return cases;
}

// `text` with its "x" made a "y": the only character a change should touch.
inline QString withOneLetterChanged(const QString& text)
{
    QString changed = text;
    changed[text.indexOf(u'x')] = u'y';
    return changed;
}

// Types over the "x" in `editor` as a person does: the caret after it,
// Backspace, then "y".
inline void changeOneLetter(QPlainTextEdit& editor)
{
    const int at = int(editor.document()->toRawText().indexOf(u'x'));
    QTextCursor cursor(editor.document());
    cursor.setPosition(at + 1);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClicks(&editor, "y");
}

} // namespace scrivla::test
