// The clipboard owned by another program on the private X server, read as the
// program reads it on an X11 desktop (Qt's xcb platform): owners shaped as Qt
// and GTK programs are copied, pasted over and get their content back byte for
// byte; owners that do not answer in time refuse the lease within the bound
// and keep their clipboard.

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/XcbClipboardReader.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"

#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/XClipboardOwner.h"
#include "tests/support/XTestKeyboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <future>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::XClipboardOwner;

namespace {

// Small enough to keep the suite quick.
constexpr XcbClipboardReader::Bounds quick{300ms, 600ms};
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

QStringList typesOf(const PasteboardItem& item)
{
    QStringList types;
    for (const PasteboardItem::Entry& entry : item.entries)
        types.append(entry.type);
    return types;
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
    }

    // Lets Qt learn of the other program's copy, as it does on a desktop
    // between a copy and a paste.
    static void settle()
    {
        ASSERT_TRUE(test::waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    }

    // The clipboard as a third program reads it, while this one answers for
    // what it holds.
    std::optional<PasteboardItem> readAsAnotherProgram() const
    {
        auto reading = std::async(std::launch::async, [display = display] {
            XcbClipboardReader other(display, {2000ms, 5000ms}, XcbClipboardReader::ProgramWindows::none);
            return other.read(other.owner());
        });
        EXPECT_TRUE(test::waitUntil([&] { return reading.wait_for(0s) == std::future_status::ready; }));
        return reading.get();
    }

    QString display;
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
        auto board = std::make_shared<ClipboardPasteboard>(std::make_shared<XcbClipboardReader>(display, quick));

        NativePasteboardLease lease(board);
        EXPECT_EQ(board->types(0), typesOf(owner.content));
        for (const PasteboardItem::Entry& entry : owner.content.entries)
            EXPECT_EQ(board->data(0, entry.type), entry.data) << entry.type.toStdString();
        // One read served the whole copy: the list, then each type once.
        EXPECT_EQ(program.answered(), 1 + int(owner.content.entries.size()));

        lease.write(u"The reply"_s);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"The reply"_s);
        lease.restoreIfUnchanged();
        EXPECT_EQ(readAsAnotherProgram(), owner.content);
    }
}

TEST_F(XcbClipboard, OwnersThatDoNotAnswerInTimeRefuseTheLeaseWithinTheBoundAndKeepTheirClipboard)
{
    const auto shaped = [](XClipboardOwner::Answers answers, std::chrono::milliseconds delay) {
        XClipboardOwner::Shape shape = XClipboardOwner::gtkTextAndImage(u"kept"_s, "PNG");
        shape.answers = answers;
        shape.delay = delay;
        return shape;
    };
    struct Stalling {
        const char* owner;
        XClipboardOwner::Shape shape;
    };
    const std::vector<Stalling> owners{
        {"never answers", shaped(XClipboardOwner::Answers::nothing, 0ms)},
        {"answers the list of targets, then no data", shaped(XClipboardOwner::Answers::targetsOnly, 0ms)},
        // Each answer within the bound of one conversion, the whole beyond
        // the bound of the read.
        {"answers every request after 0.2 s", shaped(XClipboardOwner::Answers::everything, 200ms)},
    };
    for (const Stalling& stalling : owners) {
        SCOPED_TRACE(stalling.owner);
        // Taken while Qt still believes it owns the clipboard (it has not
        // seen the other program's copy yet).
        XClipboardOwner program(display, stalling.shape);
        ASSERT_TRUE(program.owns());
        auto reader = std::make_shared<XcbClipboardReader>(display, quick);
        auto board = std::make_shared<ClipboardPasteboard>(reader);

        QElapsedTimer waited;
        waited.start();
        EXPECT_THROW(NativePasteboardLease{board}, InsertionRefusal);
        EXPECT_LT(waited.elapsed(), (quick.total + slack).count());
        EXPECT_EQ(board->itemCount(), std::nullopt);
        EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::anotherProgram);
        test::processEvents();
    }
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
    EXPECT_THROW(NativePasteboardLease{board}, InsertionRefusal);
    EXPECT_LT(waited.elapsed(), slack.count());
}

TEST_F(XcbClipboard, ALateAnswerIsNeverTakenForTheNextRead)
{
    XClipboardOwner::Shape late{{{"TARGETS", {}}, {"text/x-late", "late"}}};
    late.firstDelay = quick.conversion + 200ms;
    XClipboardOwner program(display, late);
    ASSERT_TRUE(program.owns());
    XcbClipboardReader reader(display, quick);
    EXPECT_EQ(reader.read(reader.owner()), std::nullopt);

    // The owner answers the first request after the read gave up on it, then
    // offers other content.
    ASSERT_TRUE(test::waitUntil([&] { return program.answered() == 1; }));
    program.reshape(XClipboardOwner::qtText(u"fresh"_s));
    EXPECT_EQ(reader.read(reader.owner()), (PasteboardItem{{{u"text/plain"_s, "fresh"}}}));
}

TEST_F(XcbClipboard, TheProgramsOwnContentIsReadThroughQtAndEachOtherOwnerAfresh)
{
    auto reader = std::make_shared<XcbClipboardReader>(display, quick);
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
        EXPECT_EQ(board.data(0, u"text/plain"_s), QByteArray("first"));
        // A second program copies before the event loop runs again: its
        // content is read, not the first one's.
        XClipboardOwner second(display, XClipboardOwner::qtText(u"second"_s));
        ASSERT_TRUE(second.owns());
        EXPECT_EQ(board.data(0, u"text/plain"_s), QByteArray("second"));
    }
    // Both are gone with their connections: nobody owns the clipboard.
    EXPECT_EQ(reader->owner().kind, ClipboardOwner::Kind::nobody);
    EXPECT_EQ(board.itemCount(), 0);
    // Without a display nothing can be asked.
    EXPECT_EQ(XcbClipboardReader(u":4242"_s, quick).owner().kind, ClipboardOwner::Kind::unknown);
}

} // namespace
