// The clipboard owned by another program on the private X server: one that
// never answers is unreadable (and a lease over it is refused, leaving it as
// it was) within a bounded wait; one that answers is read as Qt reads it.

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/XcbSelectionProbe.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "tests/support/XClipboardOwner.h"
#include "tests/support/XTestKeyboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class X11ClipboardOwner : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = test::testXDisplay();
        if (display.isEmpty())
            GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
        QGuiApplication::clipboard()->setText(u"what the user copied"_s);
    }

    QString display;
};

TEST_F(X11ClipboardOwner, AnOwnerThatNeverAnswersIsUnreadableAndRefusesTheLease)
{
    test::XClipboardOwner owner(display, test::XClipboardOwner::Mode::silent);
    ASSERT_TRUE(owner.owns());
    auto probe = std::make_shared<XcbSelectionProbe>(display, 300ms);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(probe->probe().state, ClipboardOwner::State::silent);
    EXPECT_LT(waited.elapsed(), 2000);

    auto board = std::make_shared<ClipboardPasteboard>(probe);
    EXPECT_EQ(board->itemCount(), std::nullopt);
    EXPECT_THROW(NativePasteboardLease{board}, InsertionRefusal);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"what the user copied"_s);
}

TEST_F(X11ClipboardOwner, AnAnsweringOwnerIsReadAndNoOwnerIsEmpty)
{
    auto probe = std::make_shared<XcbSelectionProbe>(display, 2000ms);
    ClipboardPasteboard board(probe);
    {
        test::XClipboardOwner owner(display, test::XClipboardOwner::Mode::answering);
        ASSERT_TRUE(owner.owns());
        const ClipboardOwner answer = probe->probe();
        EXPECT_EQ(answer.state, ClipboardOwner::State::answers);
        EXPECT_EQ(answer.offeredTargets, 1);
        EXPECT_EQ(board.itemCount(), 1);
        EXPECT_EQ(board.data(0, u"text/plain"_s), QByteArray("what the user copied"));

        // Data offered but read as nothing is a failed read, not an empty
        // clipboard or empty text.
        auto* empty = new QMimeData;
        empty->setData(u"text/plain"_s, QByteArray());
        QGuiApplication::clipboard()->setMimeData(empty);
        EXPECT_EQ(board.data(0, u"text/plain"_s), std::nullopt);
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(board.itemCount(), std::nullopt);
    }
    // The owner is gone with its connection.
    EXPECT_EQ(probe->probe().state, ClipboardOwner::State::none);
    EXPECT_EQ(board.itemCount(), 0);
}

TEST_F(X11ClipboardOwner, WithoutADisplayNothingIsAsked)
{
    XcbSelectionProbe probe(u":4242"_s, 300ms);
    EXPECT_EQ(probe.probe().state, ClipboardOwner::State::unknown);
}

} // namespace
