#include "Scrivla/UI/ElidingLineEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

void loseFocus(QWidget& field, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(&field, &event);
}

} // namespace

// A context menu (its Copy) or another window takes the focus only for a
// while: the selection and the whole text stay. Focus moving to another
// control leaves the field, which shows its start, cut, again.
TEST(ElidingLineEdit, OnlyLeavingTheFieldGivesTheCutTextBack)
{
    const QString name = QStringLiteral("Quarterly supplier agreement with every annex, amendment and appendix.pdf");
    struct Case {
        Qt::FocusReason reason;
        bool kept;
    };
    for (const Case& c : {Case{Qt::PopupFocusReason, true}, Case{Qt::ActiveWindowFocusReason, true},
                          Case{Qt::TabFocusReason, false}, Case{Qt::MouseFocusReason, false},
                          Case{Qt::OtherFocusReason, false}}) {
        SCOPED_TRACE(int(c.reason));
        ElidingLineEdit field(name);
        field.resize(120, 24);
        field.show();
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(field.selectedText(), name);
        loseFocus(field, c.reason);
        if (c.kept) {
            EXPECT_EQ(field.selectedText(), name);
            EXPECT_EQ(field.shownText(), name);
        } else {
            EXPECT_TRUE(field.selectedText().isEmpty());
            EXPECT_TRUE(field.shownText().endsWith(QChar(u'…')));
        }
    }
}
