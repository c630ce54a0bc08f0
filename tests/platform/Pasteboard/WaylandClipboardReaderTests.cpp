// The reader of another program's clipboard on a Wayland desktop, over Qt's
// clipboard. Qt's offscreen platform never owns its clipboard, so the reader
// takes whatever is on it for another program's offer.

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/WaylandClipboardReader.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "tests/support/TestHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

void offer(const PasteboardItem& item)
{
    auto* mime = new QMimeData;
    for (const PasteboardItem::Entry& entry : item.entries)
        mime->setData(entry.type, entry.data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray offered(const QString& type)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(type) : QByteArray();
}

TEST(WaylandClipboardReader, AnOfferedTypeReadAsNothingRefusesTheLeaseAndAFullOfferIsCopied)
{
    auto reader = std::make_shared<WaylandClipboardReader>();
    auto board = std::make_shared<ClipboardPasteboard>(reader);

    offer({{{u"text/html"_s, "<b>Hi</b>"}, {u"text/plain"_s, ""}}});
    ASSERT_EQ(reader->owner().kind, ClipboardOwner::Kind::anotherProgram);
    EXPECT_THROW(test::runTask(NativePasteboardLease::take(board)), InsertionRefusal);
    EXPECT_EQ(offered(u"text/html"_s), QByteArray("<b>Hi</b>"));

    // An offer with data under every type is copied whole, in its order.
    offer({{{u"text/html"_s, "<b>Hi</b>"}, {u"text/plain"_s, "Hi"}}});
    auto reading = [](ClipboardPasteboard& board) -> QCoro::Task<std::pair<QStringList, std::optional<QByteArray>>> {
        auto prepared = board.prepareRead();
        co_await std::move(prepared);
        co_return std::pair{board.types(0), board.data(0, u"text/plain"_s)};
    };
    EXPECT_EQ(test::runTask(reading(*board)),
              std::pair(QStringList{u"text/html"_s, u"text/plain"_s}, std::optional<QByteArray>("Hi")));
    EXPECT_NO_THROW(test::runTask(NativePasteboardLease::take(board)));

    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::nobody);
    EXPECT_EQ(board->itemCount(), 0);
}

} // namespace
