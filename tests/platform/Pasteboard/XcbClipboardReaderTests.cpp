// The clipboard owned by another program on the private X server, read as the
// program reads it on an X11 desktop (Qt's xcb platform): owners shaped as Qt
// and GTK programs, large copies among them, are copied, pasted over and get
// their content back byte for byte, less the types they refuse; owners that
// fall silent refuse the lease within the bound and keep their clipboard; a
// copy made while the clipboard is read refuses the read; and the event loop
// keeps running while another program's clipboard is read. How long real
// owners take is measured by bench/ClipboardLeaseBench.cpp: here each owner
// answers as fast as the machine lets it, or the bounds are far from its pace.

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/XcbClipboardReader.h"
#include "Platform/X11/XcbConnection.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/XClipboardOwner.h"
#include "tests/support/XTestKeyboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::XClipboardOwner;

namespace {

// Small enough to keep the suite quick: the owner may be silent for 0.3 s,
// the whole read may take 0.6 s.
constexpr XcbClipboardReader::Bounds quick{300ms, 300ms, 600ms};
// Bounds a test never reaches: what it shows does not depend on the pace of
// the owner or of the machine.
constexpr XcbClipboardReader::Bounds patient{60s, 60s, 600s};
// What a refusal may take beyond the whole read's bound: questions to the
// server only. One of Qt's own blocking reads waits 5 s.
constexpr auto slack = 1000ms;

// A PNG too large for one property, so it arrives in pieces.
QByteArray noisyPng()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QRandomGenerator noise(196);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, noise.generate() | 0xff000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The item an image owner's copy is read as: every type it offers in its
// order, less the protocol targets and `refused`, with the data it sent.
PasteboardItem imageCopy(const XClipboardOwner& program, const XClipboardOwner::Shape& shape,
                         const std::vector<QByteArray>& refused)
{
    const std::vector<QByteArray> protocol{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
    const std::map<QByteArray, QByteArray> sent = program.sent();
    PasteboardItem item;
    for (const XClipboardOwner::Target& target : shape.targets) {
        if (std::ranges::count(protocol, target.name) || std::ranges::count(refused, target.name))
            continue;
        const auto found = sent.find(target.name);
        EXPECT_NE(found, sent.end()) << target.name.toStdString() << " was not asked for";
        item.entries.push_back({QString::fromLatin1(target.name), found == sent.end() ? QByteArray() : found->second});
    }
    return item;
}

qint64 bytesOf(const PasteboardItem& item)
{
    qint64 bytes = 0;
    for (const PasteboardItem::Entry& entry : item.entries)
        bytes += entry.data.size();
    return bytes;
}

// Takes a lease on `board` from `program`, which holds its answer to the
// first request until this thread's event loop has run an event the owner
// posted when it was asked. `loopFree` tells whether that event ran while the
// lease was still being taken: a read that held the loop would let it run only
// once the read had ended (the owner stops holding after 10 s).
std::shared_ptr<NativePasteboardLease> takeWhileTheOwnerWaitsForTheLoop(std::shared_ptr<Pasteboard> board,
                                                                         XClipboardOwner& program, bool& loopFree)
{
    struct Witness {
        std::atomic<bool> asked = false;
        std::promise<void> ran;
        std::function<bool()> taking;
        bool sawTheLoopFree = false;
    };
    const auto witness = std::make_shared<Witness>();
    program.whenAsked([witness] {
        if (witness->asked.exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [witness] {
                witness->sawTheLoopFree = witness->taking && witness->taking();
                witness->ran.set_value();
            },
            Qt::QueuedConnection);
        witness->ran.get_future().wait_for(10s);
    });
    test::StartedTask<std::shared_ptr<NativePasteboardLease>> taking(NativePasteboardLease::take(std::move(board)));
    witness->taking = [&taking] { return !taking.done(); };
    const auto finish = qScopeGuard([&] {
        witness->taking = nullptr;
        loopFree = witness->sawTheLoopFree;
    });
    taking.wait();
    EXPECT_TRUE(witness->asked) << "the owner was never asked";
    return taking.get();
}

class XcbClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = test::testXDisplay();
        if (display.isEmpty())
            GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "these suites run with QT_QPA_PLATFORM=xcb";
        // The server ignores a copy stamped before the last owner's; Qt
        // stamps its copies with the newest time it has seen.
        XcbClipboardReader reader(display, quick);
        ASSERT_TRUE(test::waitUntil([&reader] {
            QGuiApplication::clipboard()->setText(u"what the user copied"_s);
            return reader.owner().kind == ClipboardOwner::Kind::thisProgram;
        }));
        watch = std::make_unique<XcbClipboardReader>(display, quick);
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &scope,
                         [this] { heard = watch->owner(); });
    }

    // Lets Qt learn of the other program's copy, as it does on a desktop
    // between a copy and a paste: it has let go of the clipboard and told of
    // the change. Qt hears the two apart; a change told only once a lease is
    // being taken would count as a new copy and refuse it.
    void settle()
    {
        ASSERT_TRUE(test::waitUntil(
            [this] { return !QGuiApplication::clipboard()->ownsClipboard() && heard == watch->owner(); }));
    }

    // The clipboard as a third program reads it, while this one answers for
    // what it holds.
    std::optional<PasteboardItem> readAsAnotherProgram() const
    {
        XcbClipboardReader other(display, patient, XcbClipboardReader::ProgramWindows::none);
        return test::runTask(other.read(other.owner()));
    }

    // Pastes over `program`'s copy and gives it back: the clipboard then
    // holds `content` for every other program, byte for byte.
    void pasteOverAndGiveBack(std::shared_ptr<NativePasteboardLease> lease, const PasteboardItem& content)
    {
        lease->write(u"The reply"_s);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"The reply"_s);
        lease->restoreIfUnchanged();
        const std::optional<PasteboardItem> back = readAsAnotherProgram();
        ASSERT_TRUE(back);
        ASSERT_EQ(typesOf(*back), typesOf(content));
        for (std::size_t entry = 0; entry < content.entries.size(); ++entry)
            EXPECT_TRUE(back->entries[entry].data == content.entries[entry].data)
                << content.entries[entry].type.toStdString() << ": " << back->entries[entry].data.size() << " bytes back of "
                << content.entries[entry].data.size();
    }

    static QStringList typesOf(const PasteboardItem& item)
    {
        QStringList types;
        for (const PasteboardItem::Entry& entry : item.entries)
            types.append(entry.type);
        return types;
    }

    QString display;
    // The owner the server named when Qt last told of a change.
    std::unique_ptr<XcbClipboardReader> watch;
    std::optional<ClipboardOwner> heard;
    QObject scope;
};

TEST_F(XcbClipboard, QtAndGtkOwnersArePastedOverAndGetTheirContentBackByteForByte)
{
    const QString text = u"Grüße, Děkuji — copied in another program"_s;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray latin1 = text.toLatin1();
    const QByteArray png = noisyPng();
    ASSERT_GT(png.size(), XClipboardOwner::pieceSize);
    struct Owner {
        const char* program;
        XClipboardOwner::Shape shape;
        // Protocol targets left out; UTF8_STRING, STRING and TEXT are one
        // "text/plain" read from UTF8_STRING.
        PasteboardItem content;
    };
    const std::vector<Owner> owners{
        {"Qt", XClipboardOwner::qtText(text), PasteboardItem{{{u"text/plain"_s, utf8}}}},
        {"GTK", XClipboardOwner::gtkTextAndImage(text, png),
         PasteboardItem{{{u"text/plain"_s, utf8},
                         {u"COMPOUND_TEXT"_s, latin1},
                         {u"text/plain;charset=utf-8"_s, utf8},
                         {u"image/png"_s, png}}}},
    };
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.program);
        XClipboardOwner program(display, owner.shape);
        ASSERT_TRUE(program.owns());
        settle();
        auto board = std::make_shared<ClipboardPasteboard>(std::make_shared<XcbClipboardReader>(display, patient));

        const auto lease = test::runTask(NativePasteboardLease::take(board));
        // One read served the whole copy: the list, then each type once.
        EXPECT_EQ(program.answered(), 1 + int(owner.content.entries.size()));
        pasteOverAndGiveBack(lease, owner.content);
    }
}

// A screenshot copied in a Qt program, an image copied in a GTK program that
// lists the icon formats and refuses them, and a long text sent in pieces:
// each is read whole while the event loop runs, and comes back byte for byte
// less what its owner refused.
TEST_F(XcbClipboard, LargeCopiesAreReadWholeWithoutHoldingTheEventLoop)
{
    const QImage screenshot = XClipboardOwner::screenshot(1920, 1080);
    QString longText;
    for (int line = 0; longText.size() < 17'000'000; ++line)
        longText += u"Line %1 of a long log pasted from a terminal, with Grüße and Děkuji.\n"_s.arg(line);
    struct Copy {
        const char* program;
        XClipboardOwner::Shape shape;
        // The item it is read as, from what the owner sent.
        std::function<PasteboardItem(const XClipboardOwner&)> content;
    };
    const auto image = [](const XClipboardOwner::Shape& shape, std::vector<QByteArray> refused) {
        return [shape, refused](const XClipboardOwner& program) { return imageCopy(program, shape, refused); };
    };
    const XClipboardOwner::Shape qt = XClipboardOwner::qtImage(screenshot, XClipboardOwner::Encoding::ahead);
    const XClipboardOwner::Shape gtk =
        XClipboardOwner::gtkImage(screenshot.scaled(1200, 900), XClipboardOwner::Encoding::ahead);
    const std::vector<Copy> copies{
        {"Qt, a 1920 x 1080 screenshot", qt, image(qt, {})},
        {"GTK, a 1200 x 900 image", gtk,
         image(gtk, {"image/x-icon", "image/x-ico", "image/x-win-bitmap", "image/vnd.microsoft.icon",
                     "application/ico", "image/ico", "image/icon", "text/ico"})},
        {"Qt, 17 MB of text", XClipboardOwner::qtText(longText),
         [&longText](const XClipboardOwner&) { return PasteboardItem{{{u"text/plain"_s, longText.toUtf8()}}}; }},
    };
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.program);
        XClipboardOwner program(display, copy.shape);
        ASSERT_TRUE(program.owns());
        settle();
        auto board = std::make_shared<ClipboardPasteboard>(std::make_shared<XcbClipboardReader>(display, patient));

        bool loopFree = false;
        const auto lease = takeWhileTheOwnerWaitsForTheLoop(board, program, loopFree);
        EXPECT_TRUE(loopFree) << "the event loop waited for the read";

        const PasteboardItem content = copy.content(program);
        EXPECT_GT(bytesOf(content), 10'000'000);
        pasteOverAndGiveBack(lease, content);
    }
}

TEST_F(XcbClipboard, OwnersThatFallSilentRefuseTheLeaseWithinTheBoundAndKeepTheirClipboard)
{
    const auto shaped = [](XClipboardOwner::Answers answers, std::chrono::milliseconds delay) {
        XClipboardOwner::Shape shape = XClipboardOwner::gtkTextAndImage(u"kept"_s, noisyPng());
        shape.answers = answers;
        shape.delay = delay;
        return shape;
    };
    // Silence between pieces is bounded on its own, far below an answer's.
    constexpr XcbClipboardReader::Bounds shortPieces{60s, 300ms, 120s};
    struct Stalling {
        const char* owner;
        XClipboardOwner::Shape shape;
        XcbClipboardReader::Bounds bounds;
        // The bound that refuses it.
        std::chrono::milliseconds bound;
    };
    const std::vector<Stalling> owners{
        {"never answers", shaped(XClipboardOwner::Answers::nothing, 0ms), quick, quick.total},
        {"answers the list of targets, then no data", shaped(XClipboardOwner::Answers::targetsOnly, 0ms), quick,
         quick.total},
        {"sends the first piece of a large answer, then nothing",
         shaped(XClipboardOwner::Answers::firstPieceOnly, 0ms), quick, quick.total},
        {"sends the first piece of a large answer, then nothing, to a reader that waits long for answers",
         shaped(XClipboardOwner::Answers::firstPieceOnly, 0ms), shortPieces, shortPieces.piece},
        // Never silent for the bound, but past the cap on the whole read.
        {"answers every request after 0.2 s", shaped(XClipboardOwner::Answers::everything, 200ms), quick,
         quick.total},
    };
    for (const Stalling& stalling : owners) {
        SCOPED_TRACE(stalling.owner);
        // Taken while Qt still believes it owns the clipboard (it has not
        // seen the other program's copy yet).
        XClipboardOwner program(display, stalling.shape);
        ASSERT_TRUE(program.owns());
        auto reader = std::make_shared<XcbClipboardReader>(display, stalling.bounds);
        auto board = std::make_shared<ClipboardPasteboard>(reader);

        QElapsedTimer waited;
        waited.start();
        bool loopFree = false;
        EXPECT_THROW(takeWhileTheOwnerWaitsForTheLoop(board, program, loopFree), InsertionRefusal);
        EXPECT_LT(waited.elapsed(), (stalling.bound + slack).count());
        EXPECT_TRUE(loopFree) << "the event loop waited for the owner";
        EXPECT_EQ(board->itemCount(), std::nullopt);
        EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::anotherProgram);
        test::processEvents();
    }
}

TEST_F(XcbClipboard, OwnersThatKeepAnsweringAreReadHoweverLongItTakes)
{
    // Each answer, and each piece of a large one, comes well within its
    // bound of silence; the whole takes longer than that bound.
    XClipboardOwner::Shape slowAnswers = XClipboardOwner::qtText(u"slow"_s);
    slowAnswers.delay = 200ms;
    const QByteArray pieces(2 * 1024 * 1024, 'p');
    XClipboardOwner::Shape slowPieces{{{"TARGETS", {}}, {"application/octet-stream", pieces}}};
    slowPieces.pieceDelay = 100ms;
    // A busy program that takes 3 s to encode each format it is asked for.
    XClipboardOwner::Shape busy{{{"TARGETS", {}}, {"image/x-xpixmap", "/* XPM */"}}};
    busy.delay = 3s;
    struct Owner {
        const char* name;
        XClipboardOwner::Shape shape;
        XcbClipboardReader::Bounds bounds;
        PasteboardItem content;
        // The read takes at least this long.
        std::chrono::milliseconds atLeast;
    };
    const std::vector<Owner> owners{
        {"answers every request after 0.2 s, longer than the bound between pieces", slowAnswers,
         {10s, 100ms, 60s}, PasteboardItem{{{u"text/plain"_s, "slow"}}}, 200ms},
        {"sends a piece of 64 KiB every 0.1 s", slowPieces, {10s, 1500ms, 60s},
         PasteboardItem{{{u"application/octet-stream"_s, pieces}}}, 1500ms},
        {"answers every request after 3 s, with the program's own bounds", busy, XcbClipboardReader::Bounds{},
         PasteboardItem{{{u"image/x-xpixmap"_s, "/* XPM */"}}}, 6s},
    };
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.name);
        XClipboardOwner program(display, owner.shape);
        ASSERT_TRUE(program.owns());
        settle();
        XcbClipboardReader reader(display, owner.bounds);
        QElapsedTimer waited;
        waited.start();
        const std::optional<PasteboardItem> item = test::runTask(reader.read(reader.owner()));
        EXPECT_GE(waited.elapsed(), owner.atLeast.count());
        EXPECT_TRUE(item == owner.content);
    }
}

TEST_F(XcbClipboard, ANewOwnerWhileTheLeaseIsReadRefusesIt)
{
    XClipboardOwner::Shape slow = XClipboardOwner::gtkTextAndImage(u"first"_s, "PNG");
    slow.delay = 100ms;
    XClipboardOwner first(display, slow);
    ASSERT_TRUE(first.owns());
    settle();
    auto board = std::make_shared<ClipboardPasteboard>(std::make_shared<XcbClipboardReader>(display));
    test::StartedTask<std::shared_ptr<NativePasteboardLease>> taking(NativePasteboardLease::take(board));
    ASSERT_TRUE(test::waitUntil([&] { return first.answered() >= 2; }));
    XClipboardOwner second(display, XClipboardOwner::qtText(u"second"_s));
    ASSERT_TRUE(second.owns());
    taking.wait();
    EXPECT_THROW(taking.get(), InsertionRefusal);

    // A new owner counts as a change as soon as the display server knows of
    // it, before Qt hears of it.
    const qint64 change = board->changeCount();
    XClipboardOwner third(display, XClipboardOwner::qtText(u"third"_s));
    ASSERT_TRUE(third.owns());
    EXPECT_NE(board->changeCount(), change);
}

// Qt and GTK programs own the clipboard with one window for every copy: a copy
// made while the content is read, from the same window or from another one
// and back, refuses the read, which would mix the two copies. The next read
// takes the new copy whole.
TEST_F(XcbClipboard, ACopyWhileTheContentIsReadRefusesTheReadEvenFromTheSameWindow)
{
    const QString text = u"first copy"_s;
    const PasteboardItem whole{{{u"text/plain"_s, text.toUtf8()},
                                {u"COMPOUND_TEXT"_s, text.toLatin1()},
                                {u"text/plain;charset=utf-8"_s, text.toUtf8()},
                                {u"image/png"_s, "PNG"}}};
    const std::vector<std::pair<XClipboardOwner::CopyAgain, std::optional<PasteboardItem>>> cases{
        {XClipboardOwner::CopyAgain::never, whole},
        {XClipboardOwner::CopyAgain::fromTheSameWindow, std::nullopt},
        {XClipboardOwner::CopyAgain::fromAnotherWindowAndBack, std::nullopt},
    };
    for (const auto& [copyAgain, expected] : cases) {
        SCOPED_TRACE(int(copyAgain));
        XClipboardOwner::Shape shape = XClipboardOwner::gtkTextAndImage(text, "PNG");
        // Once it has sent the list of targets and the first of them.
        shape.copyAgain = copyAgain;
        shape.copyAgainAfter = 2;
        XClipboardOwner program(display, shape);
        ASSERT_TRUE(program.owns());
        settle();
        XcbClipboardReader reader(display, patient);
        const ClipboardOwner owner = reader.owner();
        EXPECT_EQ(test::runTask(reader.read(owner)), expected);
        EXPECT_EQ(reader.owner(), owner) << "the owner keeps its window";
        EXPECT_EQ(test::runTask(reader.read(reader.owner())), whole);
    }
}

// The list of targets may name an atom the server has not made yet; once it
// has, the type is read under its name.
TEST_F(XcbClipboard, ATypeTheServerCouldNotNameIsAskedAgainOnTheNextRead)
{
    xcb_connection_t* connection = connectToDisplay(display);
    ASSERT_TRUE(connection);
    const auto makeAtom = [connection] {
        static int made = 0;
        return internAtom(connection, QByteArray("SCRIVLA_TEST_ATOM_" + QByteArray::number(::getpid()) + "_"
                                                 + QByteArray::number(++made))
                                          .constData());
    };
    // Beyond the atoms anything else on the server makes meanwhile.
    const xcb_atom_t later = makeAtom() + 100;
    XClipboardOwner::Shape shape{{{"TARGETS", {}}, {"text/plain", "kept"}, {"later", "made later", {}, later}}};
    XClipboardOwner program(display, shape);
    ASSERT_TRUE(program.owns());
    settle();
    XcbClipboardReader reader(display, patient);
    EXPECT_EQ(test::runTask(reader.read(reader.owner())), (PasteboardItem{{{u"text/plain"_s, "kept"}}}));

    while (makeAtom() < later) {
    }
    xcb_get_atom_name_reply_t* named =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, later), nullptr);
    ASSERT_TRUE(named);
    const QString name = QString::fromLatin1(xcb_get_atom_name_name(named), xcb_get_atom_name_name_length(named));
    std::free(named);
    xcb_disconnect(connection);
    EXPECT_EQ(test::runTask(reader.read(reader.owner())),
              (PasteboardItem{{{u"text/plain"_s, "kept"}, {name, "made later"}}}));
}

// Latin-1 text (STRING) is kept as UTF-8, up to twice as large: the cap on
// what a read holds counts it as kept.
TEST_F(XcbClipboard, TheCapOnAReadHoldsForLatin1TextAsItIsKept)
{
    XcbClipboardReader::Bounds capped = patient;
    capped.bytes = 1000;
    const std::vector<std::pair<int, bool>> cases{{500, true}, {501, false}};
    for (const auto& [accents, read] : cases) {
        SCOPED_TRACE(accents);
        const QString text = u"é"_s.repeated(accents);
        XClipboardOwner program(display, {{{"TARGETS", {}}, {"STRING", text.toLatin1()}}});
        ASSERT_TRUE(program.owns());
        settle();
        XcbClipboardReader reader(display, capped);
        const std::optional<PasteboardItem> item = test::runTask(reader.read(reader.owner()));
        EXPECT_EQ(item, read ? std::optional(PasteboardItem{{{u"text/plain"_s, text.toUtf8()}}}) : std::nullopt);
    }
}

TEST_F(XcbClipboard, AReaderThatGoesAwayEndsItsReadWithoutWaitingForTheOwner)
{
    XClipboardOwner program(display, {XClipboardOwner::qtText(u"kept"_s).targets, XClipboardOwner::Answers::nothing});
    ASSERT_TRUE(program.owns());
    // Only the reader's end can stop the read.
    auto reader = std::make_unique<XcbClipboardReader>(display, patient, XcbClipboardReader::ProgramWindows::none);
    test::StartedTask<std::optional<PasteboardItem>> reading(reader->read(reader->owner()));
    test::processEvents();
    QElapsedTimer waited;
    waited.start();
    reader.reset();
    EXPECT_LT(waited.elapsed(), slack.count());
    reading.wait();
    EXPECT_EQ(reading.get(), std::nullopt);
}

TEST_F(XcbClipboard, WithoutAReaderQtIsNeverLeftToReadAnotherProgram)
{
    XClipboardOwner program(display, {XClipboardOwner::qtText(u"kept"_s).targets, XClipboardOwner::Answers::nothing});
    ASSERT_TRUE(program.owns());
    auto board = std::make_shared<ClipboardPasteboard>();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(board->itemCount(), std::nullopt);
    EXPECT_EQ(board->types(0), QStringList());
    EXPECT_THROW(test::runTask(NativePasteboardLease::take(board)), InsertionRefusal);
    EXPECT_LT(waited.elapsed(), slack.count());
}

TEST_F(XcbClipboard, ALateAnswerIsNeverTakenForTheNextRead)
{
    // Long enough for the next read's answers on a busy machine.
    constexpr XcbClipboardReader::Bounds bounds{2s, 2s, 60s};
    XClipboardOwner::Shape late{{{"TARGETS", {}}, {"text/x-late", "late"}}};
    late.firstDelay = 2 * bounds.answer;
    XClipboardOwner program(display, late);
    ASSERT_TRUE(program.owns());
    XcbClipboardReader reader(display, bounds);
    EXPECT_EQ(test::runTask(reader.read(reader.owner())), std::nullopt);

    // The owner answers the first request after the read gave up on it, then
    // offers other content.
    ASSERT_TRUE(test::waitUntil([&] { return program.answered() == 1; }));
    program.reshape(XClipboardOwner::qtText(u"fresh"_s));
    EXPECT_EQ(test::runTask(reader.read(reader.owner())), (PasteboardItem{{{u"text/plain"_s, "fresh"}}}));
}

// The text/plain data of `board` as a paste reads it.
QCoro::Task<std::optional<QByteArray>> pastedText(ClipboardPasteboard& board)
{
    auto reading = board.prepareRead();
    co_await std::move(reading);
    co_return board.data(0, u"text/plain"_s);
}

TEST_F(XcbClipboard, TheProgramsOwnContentIsReadThroughQtAndEachOtherOwnerAfresh)
{
    auto reader = std::make_shared<XcbClipboardReader>(display, patient);
    ClipboardPasteboard board(reader);
    EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::thisProgram);
    EXPECT_EQ(board.data(0, u"text/plain"_s), QByteArray("what the user copied"));
    // Empty text the program put there is empty text.
    ASSERT_TRUE(board.setString(QString()));
    EXPECT_EQ(board.data(0, u"text/plain"_s), QByteArray(""));
    {
        XClipboardOwner first(display, XClipboardOwner::qtText(u"first"_s));
        settle();
        EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::anotherProgram);
        // Another program's content is read only when a read is prepared:
        // never on the spot, where it would hold the thread.
        EXPECT_EQ(board.data(0, u"text/plain"_s), std::nullopt);
        EXPECT_EQ(test::runTask(pastedText(board)), QByteArray("first"));
        // A second program copies: its content is read, not the first
        // one's.
        XClipboardOwner second(display, XClipboardOwner::qtText(u"second"_s));
        ASSERT_TRUE(second.owns());
        EXPECT_EQ(test::runTask(pastedText(board)), QByteArray("second"));
    }
    // Both are gone with their connections: nobody owns the clipboard.
    EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::nobody);
    EXPECT_EQ(board.itemCount(), 0);
    // Without a display nothing can be asked.
    EXPECT_EQ(XcbClipboardReader(u":4242"_s, quick).owner().kind, ClipboardOwner::Kind::unknown);
}

} // namespace
