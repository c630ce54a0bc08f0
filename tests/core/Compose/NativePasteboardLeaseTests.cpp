/*
 * Checks a lease on the pasteboard that lends it out for one pasted reply and then gives the
 * user's content back. Taking the lease copies what is there, writing replaces it with the reply,
 * and restoring puts the copy back unless someone else has changed the pasteboard since. The tests
 * run this sequence on an in-memory board, disturb it at different points, and compare both the
 * items and the change count. The change count matters because it also reveals a rewrite that
 * leaves equal content behind.
 */
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "Platform/Pasteboard/InMemoryPasteboard.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using platform::InMemoryPasteboard;
using platform::PasteboardItem;

namespace {

// What the user copied: a styled text and an image, each under its types.
std::vector<PasteboardItem> userContent()
{
    // The first item carries two types, so a restore has to keep the types grouped under their
    // item. The image bytes end in two zeros, so the length 10 is passed explicitly; without it
    // QByteArray would stop at the first zero and keep 8.
    return {
        PasteboardItem{{{u"text/plain"_s, "Meeting notes"}, {u"text/html"_s, "<b>Meeting</b> notes"}}},
        PasteboardItem{{{u"image/png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)}}},
    };
}

std::shared_ptr<InMemoryPasteboard> boardWith(const std::vector<PasteboardItem>& items)
{
    auto board = std::make_shared<InMemoryPasteboard>();
    board->writeItems(items);
    return board;
}

std::vector<PasteboardItem> textOnly(const QString& text)
{
    return {PasteboardItem{{{platform::plainTextPasteboardType, text.toUtf8()}}}};
}

// Gives false both when the action succeeds and when it is refused with another code. Any other
// exception type passes through and fails the test.
bool refusesWithClipboardUnavailable(const std::function<void()>& action)
{
    try {
        action();
    } catch (const InsertionRefusal& refusal) {
        return refusal.code() == InsertionRefusalCase::clipboardUnavailable;
    }
    return false;
}

std::shared_ptr<NativePasteboardLease> take(std::shared_ptr<InMemoryPasteboard> board)
{
    return test::runTask(NativePasteboardLease::take(std::move(board)));
}

// Type names are numbered so that they differ within an item. The total size is the product of the
// three arguments.
std::vector<PasteboardItem> items(qsizetype count, qsizetype typesEach, qsizetype bytesEach)
{
    std::vector<PasteboardItem> result(static_cast<std::size_t>(count));
    for (PasteboardItem& item : result)
        for (qsizetype t = 0; t < typesEach; ++t)
            item.entries.push_back({u"application/x-type-%1"_s.arg(t), QByteArray(bytesEach, 'x')});
    return result;
}

} // namespace

TEST(NativePasteboardLease, WritesTheReplyAndPutsTheUserContentBackExactly)
{
    // The empty content matters as much as the full one: the restore must then leave an empty
    // pasteboard, not the reply.
    for (const auto& content : {userContent(), std::vector<PasteboardItem>{}}) {
        auto board = boardWith(content);
        const auto lease = take(board);
        EXPECT_EQ(board->items(), content) << "taking the lease changes nothing";
        lease->write(u"Thanks, see you Friday."_s);
        EXPECT_EQ(board->items(), textOnly(u"Thanks, see you Friday."_s));
        lease->restoreIfUnchanged();
        EXPECT_EQ(board->items(), content);
    }
}

TEST(NativePasteboardLease, RefusesAPasteboardBeyondItsBoundsWithoutTouchingIt)
{
    // Two items of this size reach the byte limit exactly, which shows that the limit applies to
    // the sum over all items.
    constexpr qsizetype half = NativePasteboardLease::maximumBytes / 2;
    struct Case {
        const char* name;
        std::vector<PasteboardItem> content;
        bool refused;
    };
    // Each limit is tested in pairs, with the largest accepted value followed by the smallest
    // refused one.
    const Case cases[] = {
        {"32 items", items(32, 1, 1), false},
        {"33 items", items(33, 1, 1), true},
        {"32 types", items(1, 32, 1), false},
        {"33 types", items(1, 33, 1), true},
        {"32,000,000 bytes over two items", items(2, 1, half), false},
        {"one byte more", [&] {
             // Adds a single byte to the full 32,000,000. The item still has just two types, far
             // below the limit of 32, so the refusal can come from the byte total alone.
             auto content = items(2, 1, half);
             content[1].entries.push_back({u"text/plain"_s, "x"});
             return content;
         }(), true},
    };
    for (const Case& c : cases) {
        auto board = boardWith(c.content);
        const qint64 change = board->changeCount();
        // The returned lease is dropped at once, so the accepted cases also show that letting go
        // of an unwritten lease does not alter the pasteboard.
        EXPECT_EQ(refusesWithClipboardUnavailable([&] { take(board); }),
                  c.refused)
            << c.name;
        EXPECT_EQ(board->changeCount(), change) << c.name;
        EXPECT_EQ(board->items(), c.content) << c.name;
    }
}

TEST(NativePasteboardLease, RefusesContentItCannotCopyInFull)
{
    struct Case {
        const char* name;
        std::function<void(InMemoryPasteboard&)> fault;
        // What the pasteboard holds afterwards: the user's content unless
        // another program replaced it.
        std::optional<QString> copiedElsewhere;
    };
    const Case cases[] = {
        {"one type of an item cannot be read", [](InMemoryPasteboard& b) { b.makeUnreadable(0, u"text/html"_s); }, {}},
        {"the item cannot be read at all", [](InMemoryPasteboard& b) { b.makeUnreadable(1, u"image/png"_s); }, {}},
        {"the list of items cannot be read", [](InMemoryPasteboard& b) { b.setItemListReadable(false); }, {}},
        {"another program copies meanwhile",
         [](InMemoryPasteboard& b) {
             // The change happens on the first data read, when the lease has begun copying but has
             // not finished. What was read may then belong to content that is already gone.
             b.setDataReadHook([board = &b] {
                 board->setDataReadHook({});
                 board->clearContents();
                 board->setString(u"copied elsewhere"_s);
             });
         },
         u"copied elsewhere"_s},
    };
    for (const Case& c : cases) {
        auto board = boardWith(userContent());
        c.fault(*board);
        EXPECT_TRUE(refusesWithClipboardUnavailable([&] { take(board); })) << c.name;
        // A refused lease must not repair or roll back anything, so content copied by the other
        // program has to stay.
        EXPECT_EQ(board->items(), c.copiedElsewhere ? textOnly(*c.copiedElsewhere) : userContent()) << c.name;
    }

    // A pasteboard with very many items is refused without copying them.
    auto crowded = boardWith(items(10'000, 1, 1));
    int reads = 0;
    crowded->setDataReadHook([&] { ++reads; });
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { take(crowded); }));
    // Up to 32 items are acceptable, so at most one read more is allowed before the refusal.
    // Reading all 10,000 first would fail here.
    EXPECT_LE(reads, 33);
}

TEST(NativePasteboardLease, ACopyMadeWhileTheContentIsReadRefusesTheLease)
{
    auto board = boardWith(userContent());
    // Holding the reads stops the lease halfway, so the copy below falls between the start and the
    // end of the reading.
    board->setReadsHeld(true);
    test::StartedTask<std::shared_ptr<NativePasteboardLease>> taking(NativePasteboardLease::take(board));
    test::processEvents();
    ASSERT_EQ(board->heldReads(), 1);
    board->clearContents();
    board->setString(u"copied while the lease was read"_s);
    // The reads must be released after the new copy is made. In the opposite order the lease could
    // complete with the old content and nothing would be tested.
    board->releaseReads();
    taking.wait();
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { taking.get(); }));
    EXPECT_EQ(board->items(), textOnly(u"copied while the lease was read"_s));
}

TEST(NativePasteboardLease, AUserCopyAfterTheWriteSurvivesTheRestore)
{
    auto board = boardWith(userContent());
    const auto lease = take(board);
    lease->write(u"Reply"_s);
    board->clearContents();
    board->setString(u"copied by the user"_s);
    // The board no longer holds the reply, so putting the old content back here would destroy what
    // the user has just copied.
    lease->restoreIfUnchanged();
    EXPECT_EQ(board->items(), textOnly(u"copied by the user"_s));
}

TEST(NativePasteboardLease, WritesOnceAndRestoresOnceOnlyAfterItsWrite)
{
    auto board = boardWith(userContent());
    const auto lease = take(board);
    const qint64 taken = board->changeCount();
    lease->restoreIfUnchanged();
    EXPECT_EQ(board->changeCount(), taken) << "nothing to restore before the write";

    lease->write(u"Reply"_s);
    const qint64 written = board->changeCount();
    // A second write is refused even though the board still holds the lease's own reply, and the
    // unchanged count shows that it was refused before touching the board.
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease->write(u"Again"_s); }));
    EXPECT_EQ(board->changeCount(), written);

    lease->restoreIfUnchanged();
    const qint64 restored = board->changeCount();
    lease->restoreIfUnchanged();
    EXPECT_EQ(board->changeCount(), restored) << "a second restore does nothing";
    EXPECT_EQ(board->items(), userContent());
    // The lease is used up after its restore. A further write would put a reply on the board with
    // no restore left to remove it.
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease->write(u"Again"_s); }));
    EXPECT_EQ(board->items(), userContent());
}

TEST(NativePasteboardLease, AWriteAfterAnotherProgramWroteLeavesThatContent)
{
    auto board = boardWith(userContent());
    const auto lease = take(board);
    board->clearContents();
    board->setString(u"newer"_s);
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease->write(u"Reply"_s); }));
    // The refused write changed nothing, so there is nothing to undo, and the newer content must
    // survive this call too.
    lease->restoreIfUnchanged();
    EXPECT_EQ(board->items(), textOnly(u"newer"_s));
}

TEST(NativePasteboardLease, ARejectedStringIsRefusedAndTheRestoreBringsTheContentBack)
{
    auto board = boardWith(userContent());
    const auto lease = take(board);
    // Set after the lease is taken, so only the write fails. By then the board has already been
    // cleared, which is why it is empty below and why the restore still has work to do although
    // the write was refused.
    board->setStringAccepted(false);
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease->write(u"Reply"_s); }));
    EXPECT_TRUE(board->items().empty());
    lease->restoreIfUnchanged();
    EXPECT_EQ(board->items(), userContent());
}
