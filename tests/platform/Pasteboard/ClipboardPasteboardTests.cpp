/*
 * Follows one ClipboardPasteboard through a write, a copy made directly through Qt, a clear and a
 * styled write, checking the change count against its starting value after each. The steps build
 * on each other, so inserting one shifts every later expected count.
 */
#include "Platform/Pasteboard/ClipboardPasteboard.h"

#include "tests/support/TestHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

TEST(ClipboardPasteboard, CountsEveryChangeOnceAndReadsTheClipboardAsOneItem)
{
    ClipboardPasteboard board;
    const qint64 start = board.changeCount();

    ASSERT_TRUE(board.setString(u"Grüße"_s));
    EXPECT_EQ(board.changeCount(), start + 1);
    EXPECT_EQ(board.itemCount(), 1);
    EXPECT_EQ(board.types(0), QStringList{plainTextPasteboardType});
    EXPECT_EQ(board.data(0, plainTextPasteboardType), u"Grüße"_s.toUtf8());
    EXPECT_EQ(board.data(0, u"text/html"_s), std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Grüße"_s);

    // A copy made elsewhere in the program counts too.
    QGuiApplication::clipboard()->setText(u"copied"_s);
    // Runs pending events before counting; a change noticed twice would show up here as start + 3.
    scrivla::test::processEvents();
    EXPECT_EQ(board.changeCount(), start + 2);

    EXPECT_EQ(board.clearContents(), start + 3);
    // The fallback of -1 keeps a missing count from passing as an empty clipboard.
    EXPECT_EQ(board.itemCount().value_or(-1), 0);

    const PasteboardItem styled{{{u"text/html"_s, "<i>Hi</i>"}, {u"text/plain"_s, "Hi"}}};
    EXPECT_TRUE(board.writeItems({styled}));
    EXPECT_EQ(board.changeCount(), start + 4);
    EXPECT_EQ(board.types(0), (QStringList{u"text/html"_s, u"text/plain"_s}));
    EXPECT_EQ(board.data(0, u"text/html"_s), QByteArray("<i>Hi</i>"));

    // The clipboard holds one item; more are not taken.
    EXPECT_FALSE(board.writeItems({styled, styled}));
    // A refused write leaves the count alone.
    EXPECT_EQ(board.changeCount(), start + 4);
}
