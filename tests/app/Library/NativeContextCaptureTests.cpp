/*
 * Runs a screen capture from choosing a display to the recognised text, with in-memory screens, an
 * in-memory workspace and fake recognisers in place of the desktop. The fixture shares these fakes
 * with the capturers it builds, so a test changes them first, runs a capture, then reads the
 * result, the thrown error or the calls recorded. Hooks that run during listing, grabbing or
 * recognition change the state halfway through a capture. They show which checks are made before
 * the grab and which after it.
 */
#include "Scrivla/Library/NativeContextCapture.h"

#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Library/CaptureContextError.h"

#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using platform::ScreenCaptureError;
using Failure = NativeContextCapture::FailureCase;

class NativeContextCaptureTest : public ::testing::Test {
protected:
    NativeContextCaptureTest()
    {
        // The displays stand side by side: 7 covers x from 0 to 1512 and 9 goes on from there to
        // 4072. Display 7 is less tall, which leaves an area below it that belongs to no screen.
        screens->screenList = {{7, u"Built-in Display"_s, QRectF(0, 0, 1512, 982), 2},
                               {9, u"Studio Display"_s, QRectF(1512, 0, 2560, 1440), 1}};
        screens->mainId = 7;
        screens->image = QImage(64, 48, QImage::Format_RGB32);
        text->observations = {{u"Order 4711 shipped"_s, 0.95f, {0.1, 0.8, 0.5, 0.05}}};
        // The entry passed in has process identifier 0, so the tests take the identifier from the
        // returned value. They expect this process in front without activating it first, so the
        // launch must leave it there.
        mail = workspace->launch({0, u"com.apple.mail"_s, u"Mail"_s, {}, {}, {}}, true);
    }

    NativeContextCapture capturer() const { return NativeContextCapture(screens, workspace, {text, barcodes}); }

    NativeContextCapture::Result run(quint32 display, std::optional<qint32> expected)
    {
        // The temporary capturer lives until the end of this full expression, so it is still there
        // while runTask works on its task.
        return runTask(capturer().capture(display, expected, token));
    }

    // The failure case, or none when the capture ended otherwise.
    std::optional<Failure> failure(quint32 display, std::optional<qint32> expected)
    {
        try {
            run(display, expected);
        } catch (const NativeContextCapture::Failure& error) {
            // Only this type becomes a code. Another exception, such as ScreenCaptureError, leaves
            // the helper and fails the test instead of counting as no failure.
            return error.code();
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::InMemoryScreenCapture> screens = std::make_shared<platform::InMemoryScreenCapture>();
    // Process 4242 is the program itself. Activating it is how the tests take the front away from
    // mail.
    std::shared_ptr<platform::InMemoryWorkspace> workspace = std::make_shared<platform::InMemoryWorkspace>(
        platform::RunningApplication{4242, u"com.corvane.mac"_s, u"Scrivla"_s, {}, {}, {}});
    std::shared_ptr<FakeTextRecognizer> text = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeBarcodeDetector> barcodes = std::make_shared<FakeBarcodeDetector>();
    platform::RunningApplication mail;
    CancellationToken token;
};

// The two kinds part ways in the capture: declined becomes the screenAccess failure with a message
// of its own, while failed reaches the caller unchanged.
const ScreenCaptureError declined(ScreenCaptureError::Kind::declined, u"The session declined."_s);
const ScreenCaptureError broken(ScreenCaptureError::Kind::failed, u"The display server went away."_s);

} // namespace

TEST_F(NativeContextCaptureTest, TheScreenUnderThePointer)
{
    screens->pointer = QPointF(2000, 300);
    EXPECT_EQ(capturer().displayIDUnderPointer(), 9u);
    // Half a point above the bottom edge at 982, so still on display 7.
    screens->pointer = QPointF(100, 981.5);
    EXPECT_EQ(capturer().displayIDUnderPointer(), 7u);
    screens->pointer = QPointF(1000, 1200); // below the smaller screen, between both
    // With no screen under the pointer the main display is the answer. It is changed to 9 here so
    // that the result can't come from display 7, whose columns hold x = 1000.
    screens->mainId = 9;
    EXPECT_EQ(capturer().displayIDUnderPointer(), 9u);
    screens->screenList.clear();
    // The main identifier is returned even when no listed screen has it.
    screens->mainId = 42;
    EXPECT_EQ(capturer().displayIDUnderPointer(), 42u);
}

TEST_F(NativeContextCaptureTest, ACaptureIsReadAndNamedByItsScreen)
{
    const NativeContextCapture::Result result = run(7, mail.processIdentifier);
    EXPECT_EQ(result.analysis.text, u"Order 4711 shipped"_s);
    EXPECT_EQ(result.source, u"Built-in Display · Full screen"_s);
    // The grab is asked for in pixels: 1512 × 982 points at scale 2 make 3024 × 1964.
    EXPECT_EQ(screens->grabs(), (QList<platform::InMemoryScreenCapture::GrabRequest>{{7, QSize(3024, 1964)}}));
    EXPECT_EQ(text->lastImage(), screens->image);

    // The limit of 80 applies to the whole source text, so a name of 100 characters pushes out the
    // “Full screen” ending as well.
    screens->screenList[1].name = QString(100, u'x');
    EXPECT_EQ(run(9, std::nullopt).source, QString(80, u'x'));

    // The screen went away while the shot was taken.
    screens->duringGrab = [this] { screens->screenList.removeLast(); };
    EXPECT_EQ(run(9, std::nullopt).source, u"Screen · Full screen"_s);
}

TEST_F(NativeContextCaptureTest, FailuresOfTheScreenLayer)
{
    // No screen has identifier 5, and the capture ends before a grab is asked for.
    EXPECT_EQ(failure(5, std::nullopt), Failure::displayUnavailable);
    EXPECT_TRUE(screens->grabs().isEmpty());

    screens->listingError = declined;
    try {
        run(7, std::nullopt);
        FAIL() << "no failure";
    } catch (const NativeContextCapture::Failure& error) {
        EXPECT_EQ(error.code(), Failure::screenAccess);
        EXPECT_EQ(error.message(),
                  u"This desktop session doesn’t let programs read the screen. Sign in to an X11 session, then try Capture "
         u"Context again."_s);
    }
    // The listing has to succeed again, or the capture would never reach the grab error set next.
    screens->listingError.reset();
    screens->grabError = declined;
    EXPECT_EQ(failure(7, std::nullopt), Failure::screenAccess);

    screens->grabError = broken;
    try {
        run(7, std::nullopt);
        FAIL() << "no failure";
    } catch (const ScreenCaptureError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::failed);
        EXPECT_EQ(error.message(), broken.message());
    }
    // Counts over the whole test: none of the failures above got as far as recognition.
    EXPECT_EQ(text->calls(), 0);
}

TEST_F(NativeContextCaptureTest, TheFrontApplicationMustStayInFront)
{
    workspace->activate(workspace->currentApplication().processIdentifier);
    EXPECT_EQ(failure(7, mail.processIdentifier), Failure::sourceChanged);
    EXPECT_TRUE(screens->grabs().isEmpty());

    workspace->activate(mail.processIdentifier);
    // Mail is in front when the capture starts, so the first test passes and the grab is made. The
    // second test, after the grab, finds the change and the image is dropped unread. The hook
    // stays set for the last run below, which succeeds all the same.
    screens->duringGrab = [this] { workspace->activate(workspace->currentApplication().processIdentifier); };
    EXPECT_EQ(failure(7, mail.processIdentifier), Failure::sourceChanged);
    EXPECT_EQ(screens->grabs().size(), 1);
    EXPECT_EQ(text->calls(), 0);

    // Without an expected process no test is made.
    EXPECT_EQ(run(7, std::nullopt).analysis.text, u"Order 4711 shipped"_s);
}

TEST_F(NativeContextCaptureTest, CancellationWinsAtEveryPoint)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Reads the member when called, so it cancels the token of the current case and not the one
    // that existed when the table was built.
    const auto cancel = [this] { token.cancel(); };
    // Several rows pair the cancellation with a decline, a failure or a changed front.
    // CancellationError must come out of these too, not the other error.
    const std::vector<Case> cases{
        {"before it starts", cancel},
        {"while listing, which declines", [&] { screens->listingError = declined; screens->duringListing = cancel; }},
        {"while listing, which succeeds", [&] { screens->duringListing = cancel; }},
        {"while grabbing, which declines", [&] { screens->grabError = declined; screens->duringGrab = cancel; }},
        {"while grabbing, which fails", [&] { screens->grabError = broken; screens->duringGrab = cancel; }},
        {"while grabbing, with the front changing",
         [&] { screens->duringGrab = [&] { workspace->activate(4242); token.cancel(); }; }},
        {"while recognising", [&] { text->during = [&](const std::function<bool()>&) { token.cancel(); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case cancelled its token, so a new one is needed. Errors and hooks are
        // cleared for the same reason, as a case sets only its own.
        token = CancellationToken();
        screens->listingError.reset();
        screens->grabError.reset();
        screens->duringListing = nullptr;
        screens->duringGrab = nullptr;
        text->during = nullptr;
        // The case that changes the front leaves process 4242 there.
        workspace->activate(mail.processIdentifier);
        if (c.name == std::string("before it starts"))
            token.cancel();
        else
            c.arrange();
        EXPECT_THROW(run(7, mail.processIdentifier), CancellationError);
    }
}
