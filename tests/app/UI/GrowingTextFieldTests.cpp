/*
 * Checks that a text field grows with its content up to a limit and scrolls only beyond it.
 */
#include "Scrivla/UI/GrowingTextField.h"

#include "tests/support/TestHelpers.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(GrowingTextField, GrowsFromOneToThreeLinesBeforeItScrolls)
{
    struct Case {
        const char* name;
        QString text;
        int lines;
        bool scrolls;
    };
    // The last text repeats a 46-character sentence seven times, 322 characters, and cuts it to
    // 300, enough to outgrow three lines at this width.
    const Case cases[] = {
        {"empty", QString(), 1, false},
        {"one line", u"Keep it short."_s, 1, false},
        {"two paragraphs", u"First line.\nSecond line."_s, 2, false},
        {"300 characters", QString(u"Mention the delivery window and offer a call. "_s).repeated(7).left(300), 3, true},
    };
    for (const Case& c : cases) {
        GrowingTextField field(1, 3);
        // The width is fixed because wrapping, and so the number of lines, depends on it.
        field.resize(320, field.height());
        field.show();
        field.setPlainText(c.text);
        test::processEvents();
        EXPECT_EQ(field.visibleLines(), c.lines) << c.name;
        // The lines it shows fit: no scrolling until the text outgrows three.
        EXPECT_EQ(field.verticalScrollBar()->maximum() > 0, c.scrolls) << c.name;
    }
}
