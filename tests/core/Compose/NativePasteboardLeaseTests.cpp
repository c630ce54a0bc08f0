#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "Platform/Pasteboard/MemoryPasteboard.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using platform::MemoryPasteboard;
using platform::PasteboardItem;

namespace {

// What the user copied: a styled text and an image, each under its types.
std::vector<PasteboardItem> userContent()
{
    return {
        PasteboardItem{{{u"text/plain"_s, "Meeting notes"}, {u"text/html"_s, "<b>Meeting</b> notes"}}},
        PasteboardItem{{{u"image/png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)}}},
    };
}

std::shared_ptr<MemoryPasteboard> boardWith(const std::vector<PasteboardItem>& items)
{
    auto board = std::make_shared<MemoryPasteboard>();
    board->writeItems(items);
    return board;
}

std::vector<PasteboardItem> textOnly(const QString& text)
{
    return {PasteboardItem{{{platform::plainTextPasteboardType, text.toUtf8()}}}};
}

bool refusesWithClipboardUnavailable(const std::function<void()>& action)
{
    try {
        action();
    } catch (const InsertionRefusal& refusal) {
        return refusal.code() == InsertionRefusalCase::clipboardUnavailable;
    }
    return false;
}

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
    for (const auto& content : {userContent(), std::vector<PasteboardItem>{}}) {
        auto board = boardWith(content);
        NativePasteboardLease lease(board);
        EXPECT_EQ(board->items(), content) << "taking the lease changes nothing";
        lease.write(u"Thanks, see you Friday."_s);
        EXPECT_EQ(board->items(), textOnly(u"Thanks, see you Friday."_s));
        lease.restoreIfUnchanged();
        EXPECT_EQ(board->items(), content);
    }
}

TEST(NativePasteboardLease, RefusesAPasteboardBeyondItsBoundsWithoutTouchingIt)
{
    constexpr qsizetype half = NativePasteboardLease::maximumBytes / 2;
    struct Case {
        const char* name;
        std::vector<PasteboardItem> content;
        bool refused;
    };
    const Case cases[] = {
        {"32 items", items(32, 1, 1), false},
        {"33 items", items(33, 1, 1), true},
        {"32 types", items(1, 32, 1), false},
        {"33 types", items(1, 33, 1), true},
        {"32,000,000 bytes over two items", items(2, 1, half), false},
        {"one byte more", [&] {
             auto content = items(2, 1, half);
             content[1].entries.push_back({u"text/plain"_s, "x"});
             return content;
         }(), true},
    };
    for (const Case& c : cases) {
        auto board = boardWith(c.content);
        const qint64 change = board->changeCount();
        std::unique_ptr<NativePasteboardLease> lease;
        EXPECT_EQ(refusesWithClipboardUnavailable([&] { lease = std::make_unique<NativePasteboardLease>(board); }),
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
        std::function<void(MemoryPasteboard&)> fault;
        // What the pasteboard holds afterwards: the user's content unless
        // another program replaced it.
        std::optional<QString> copiedElsewhere;
    };
    const Case cases[] = {
        {"one type of an item cannot be read", [](MemoryPasteboard& b) { b.makeUnreadable(0, u"text/html"_s); }, {}},
        {"the item cannot be read at all", [](MemoryPasteboard& b) { b.makeUnreadable(1, u"image/png"_s); }, {}},
        {"the list of items cannot be read", [](MemoryPasteboard& b) { b.setItemListReadable(false); }, {}},
        {"another program copies meanwhile",
         [](MemoryPasteboard& b) {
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
        EXPECT_TRUE(refusesWithClipboardUnavailable([&] { NativePasteboardLease lease(board); })) << c.name;
        EXPECT_EQ(board->items(), c.copiedElsewhere ? textOnly(*c.copiedElsewhere) : userContent()) << c.name;
    }

    // A pasteboard with very many items is refused without copying them.
    auto crowded = boardWith(items(10'000, 1, 1));
    int reads = 0;
    crowded->setDataReadHook([&] { ++reads; });
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { NativePasteboardLease lease(crowded); }));
    EXPECT_LE(reads, 33);
}

TEST(NativePasteboardLease, AUserCopyAfterTheWriteSurvivesTheRestore)
{
    auto board = boardWith(userContent());
    NativePasteboardLease lease(board);
    lease.write(u"Reply"_s);
    board->clearContents();
    board->setString(u"copied by the user"_s);
    lease.restoreIfUnchanged();
    EXPECT_EQ(board->items(), textOnly(u"copied by the user"_s));
}

TEST(NativePasteboardLease, WritesOnceAndRestoresOnceOnlyAfterItsWrite)
{
    auto board = boardWith(userContent());
    NativePasteboardLease lease(board);
    const qint64 taken = board->changeCount();
    lease.restoreIfUnchanged();
    EXPECT_EQ(board->changeCount(), taken) << "nothing to restore before the write";

    lease.write(u"Reply"_s);
    const qint64 written = board->changeCount();
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease.write(u"Again"_s); }));
    EXPECT_EQ(board->changeCount(), written);

    lease.restoreIfUnchanged();
    const qint64 restored = board->changeCount();
    lease.restoreIfUnchanged();
    EXPECT_EQ(board->changeCount(), restored) << "a second restore does nothing";
    EXPECT_EQ(board->items(), userContent());
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease.write(u"Again"_s); }));
    EXPECT_EQ(board->items(), userContent());
}

TEST(NativePasteboardLease, AWriteAfterAnotherProgramWroteLeavesThatContent)
{
    auto board = boardWith(userContent());
    NativePasteboardLease lease(board);
    board->clearContents();
    board->setString(u"newer"_s);
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease.write(u"Reply"_s); }));
    lease.restoreIfUnchanged();
    EXPECT_EQ(board->items(), textOnly(u"newer"_s));
}

TEST(NativePasteboardLease, ARejectedStringIsRefusedAndTheRestoreBringsTheContentBack)
{
    auto board = boardWith(userContent());
    NativePasteboardLease lease(board);
    board->setStringAccepted(false);
    EXPECT_TRUE(refusesWithClipboardUnavailable([&] { lease.write(u"Reply"_s); }));
    EXPECT_TRUE(board->items().empty());
    lease.restoreIfUnchanged();
    EXPECT_EQ(board->items(), userContent());
}

TEST(NativePasteVerification, MatchesOneCleanInsertionOfWholeLines)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        QString inserted;
        bool matches;
    };
    const Case cases[] = {
        {"in the middle", u"A\nB"_s, u"A\nX\nB"_s, u"X"_s, true},
        {"at the start", u"A\nB"_s, u"X\nA\nB"_s, u"X"_s, true},
        {"at the end", u"A\nB"_s, u"A\nB\nX"_s, u"X"_s, true},
        {"into an empty draft", u""_s, u"X\nY"_s, u"X\nY"_s, true},
        {"several lines together", u"A\nB"_s, u"A\nX\nY\nB"_s, u"X\nY"_s, true},
        {"another line arrived", u"A\nB"_s, u"A\nY\nB"_s, u"X"_s, false},
        {"lines torn apart", u"A\nB"_s, u"A\nX\nB\nY"_s, u"X\nY"_s, false},
        {"pasted twice", u"A\nB"_s, u"A\nX\nX\nB"_s, u"X"_s, false},
        {"nothing to insert", u"A\nB"_s, u"A\nB"_s, u""_s, false},
        {"only line breaks to insert", u"A\nB"_s, u"A\nB"_s, u"\n\r\n"_s, false},
        {"ambiguous among equal lines", u"A\nA"_s, u"A\nA\nA"_s, u"A"_s, false},
        {"ambiguous beside its twin", u"A\nB"_s, u"A\nA\nB"_s, u"A"_s, false},
        {"blank lines and CRLF do not count", u"A\r\n\r\nB"_s, u"A\nX\nB"_s, u"X"_s, true},
        {"other Unicode line breaks", u"A\u2028B"_s, u"A\u2029X\u0085B"_s, u"X\r"_s, true},
        {"a trailing space differs", u"A\nB"_s, u"A \nX\nB"_s, u"X"_s, false},
        {"case differs", u"A\nB"_s, u"a\nX\nB"_s, u"X"_s, false},
        {"composed and decomposed letters are equal", u"Caf\u00e9\nB"_s, u"Cafe\u0301\nNa\u0308he\nB"_s,
         u"N\u00e4he"_s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativePasteVerification::visibleInsertionMatches(c.before, c.after, c.inserted), c.matches) << c.name;
}

TEST(NativePasteVerification, PrefixMatchesOnlyTheInsertedLinesFirst)
{
    EXPECT_TRUE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"X\r\nA\n\nB"_s, u"X"_s));
    EXPECT_FALSE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"A\nX\nB"_s, u"X"_s));
    EXPECT_FALSE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"A\nB"_s, u"\n"_s));
}

TEST(NativePasteVerification, LongDraftsAreComparedInLinearTime)
{
    // Trying every split with whole-list compares would take minutes here.
    const qsizetype count = 40'000;
    const QString same = u"Same line\n"_s;
    EXPECT_FALSE(NativePasteVerification::visibleInsertionMatches(same.repeated(count), same.repeated(count * 3 / 2),
                                                                   same.repeated(count / 2)));
    QStringList before;
    for (qsizetype i = 0; i < count; ++i)
        before.append(u"Line %1"_s.arg(i % 7));
    QStringList after = before;
    after.insert(count / 2, u"Reply"_s);
    EXPECT_TRUE(NativePasteVerification::visibleInsertionMatches(before.join(u'\n'), after.join(u'\n'), u"Reply"_s));
}
