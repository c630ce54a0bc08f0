/*
 * Runs CaptureOCR against a fake text recognizer and a fake barcode detector, so that limits,
 * errors and cancellation can be tested without reading a real picture. A test sets observations,
 * errors or a hook on the fakes held by the fixture, starts recognition, then reads back the
 * calls, images and options the fakes recorded. Plain calls go through recognize() and failure();
 * the cancellation tests start a task and steer its work with atomics and a token. Order matters
 * there, because a token cancelled at another moment would test another path.
 */
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CaptureOCR.h"

#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the upper edge, while the box holds the lower one because y grows upwards: top 0.8 with
// height 0.03 gives a box from 0.77 to 0.8.
platform::TextObservation observed(const QString& text, double left, double top, double width = 0.4,
                                   double height = 0.03)
{
    return {text, 0.95f, {left, top - height, width, height}};
}

platform::BarcodeObservation barcode(const QString& payload, double left = 0.1, double top = 0.6)
{
    return {payload, {left, top - 0.05, 0.3, 0.05}};
}

class CaptureOCRTest : public ::testing::Test {
protected:
    // Hands out copies of the shared pointers, so recognition works on the very fakes a test
    // configures. Each copy also raises the use count, which one cancellation test watches to
    // learn that the work has let go of them.
    CaptureOCR::Recognizers recognizers() const { return {text, barcodes}; }

    CaptureAnalysis recognize(const QImage& image = QImage(40, 30, QImage::Format_Grayscale8))
    {
        return CaptureOCR::recognize(image, recognizers());
    }

    // Turns a refusal into its code and a success into nullopt. Other exception types are not
    // caught here and fail the test, so a recognizer's own errors need a separate try block.
    std::optional<CaptureContextErrorCase> failure(const QImage& image = QImage(40, 30, QImage::Format_Grayscale8))
    {
        try {
            recognize(image);
        } catch (const CaptureContextError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeTextRecognizer> text = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeBarcodeDetector> barcodes = std::make_shared<FakeBarcodeDetector>();
};

// A DPD label whose number has one zero read as "@": only a barcode near it
// confirms it.
const QList<platform::TextObservation> dpdLabel{observed(u"DPD"_s, 0.1, 0.95, 0.1),
                                                observed(u"0123 4567 89@1 23"_s, 0.1, 0.8)};
// The label's number without its spaces and with "0" in place of "@", the eleventh of the 14
// characters.
const QString confirming = u"01234567890123"_s;

} // namespace

TEST_F(CaptureOCRTest, LimitsOfObservationsBarcodesAndText)
{
    // The tops run from 0.99 down to 0.09, so the lines stay inside the picture and do not
    // overlap. Their text is far below 12,000 characters, which leaves the count of 301 as the
    // reason for the refusal.
    for (int i = 0; i < 301; ++i)
        text->observations.append(observed(u"a"_s, 0.1, 0.99 - i * 0.003, 0.01, 0.002));
    EXPECT_EQ(failure(), CaptureContextErrorCase::tooLarge);

    text->observations = {observed(QString(12'000, u'a'), 0.1, 0.9)};
    EXPECT_EQ(recognize().text.size(), 12'000);
    text->observations = {observed(QString(12'001, u'a'), 0.1, 0.9)};
    EXPECT_EQ(failure(), CaptureContextErrorCase::tooLarge);
    text->observations = {observed(u"   "_s, 0.1, 0.9)};
    EXPECT_EQ(failure(), CaptureContextErrorCase::empty);
    text->observations = {};
    EXPECT_EQ(failure(), CaptureContextErrorCase::empty);

    text->observations = dpdLabel;
    // Despite its name the list starts with 15 codes; the entry without a payload makes it 16.
    // That entry still uses up a place, which is why the confirming code added after it comes 17th
    // and has no effect.
    QList<platform::BarcodeObservation> sixteen(15, barcode(u"999"_s, 0.8));
    sixteen.append({std::nullopt, {0.1, 0.55, 0.3, 0.05}}); // not text: skipped
    barcodes->observations = sixteen + QList{barcode(confirming)};
    EXPECT_FALSE(recognize().text.startsWith(u"[Shipping label"_s)) << "the 17th barcode is ignored";
    // Without the payload-less entry the confirming code is the 16th, the last one that counts.
    barcodes->observations = sixteen.mid(0, 15) + QList{barcode(confirming)};
    EXPECT_TRUE(recognize().text.startsWith(u"[Shipping label 1]"_s));
    // 14 digits and 4,083 letters make 4,097 bytes, one too many; the 4,082 letters used below
    // make exactly 4,096. The accepted payload also shows that a code may hold more than the
    // label's number and still confirm it.
    barcodes->observations = {barcode(confirming + QString(4'083, u'x'))};
    EXPECT_FALSE(recognize().text.startsWith(u"[Shipping label"_s)) << "a payload over 4,096 bytes is skipped";
    barcodes->observations = {barcode(confirming + QString(4'082, u'x'))};
    EXPECT_TRUE(recognize().text.startsWith(u"[Shipping label 1]"_s));
    EXPECT_EQ(barcodes->lastOptions().maximumCount, 16);
    EXPECT_EQ(barcodes->lastOptions().symbologies, QList{platform::BarcodeSymbology::code128});
}

TEST_F(CaptureOCRTest, ImagesOutsideTheSizeBoundsAreRefusedBeforeRecognition)
{
    text->observations = {observed(u"Hello"_s, 0.1, 0.9)};
    // One pixel over the limit of 12,000,000. Format_Mono needs one bit per pixel, which keeps
    // such a picture small in memory. Empty and null images get the same code, not the one for a
    // picture without text.
    EXPECT_EQ(failure(QImage(12'000'001, 1, QImage::Format_Mono)), CaptureContextErrorCase::tooLarge);
    EXPECT_EQ(failure(QImage(0, 10, QImage::Format_Mono)), CaptureContextErrorCase::tooLarge);
    EXPECT_EQ(failure(QImage()), CaptureContextErrorCase::tooLarge);
    EXPECT_EQ(text->calls(), 0);
    EXPECT_EQ(barcodes->calls(), 0);

    // 4000 × 3000 is exactly 12,000,000 pixels and is accepted.
    const QImage largest(4000, 3000, QImage::Format_Mono);
    EXPECT_EQ(recognize(largest).text, u"Hello"_s);
    EXPECT_EQ(text->lastImage(), largest);
    EXPECT_EQ(barcodes->lastImage(), largest);
}

TEST_F(CaptureOCRTest, PreferredLanguagesThatTheRecognizerSupports)
{
    text->observations = {observed(u"Hello"_s, 0.1, 0.9)};
    struct Case {
        QStringList supported;
        QStringList asked;
    };
    // The result keeps its own order whatever order the recognizer lists: ja, it, en, de gives de,
    // en, it. A bare "en" does not count as "en-US", so the last case asks for no language at all.
    const Case cases[] = {
        {{u"en-US"_s}, {u"en-US"_s}},
        {{u"ja-JP"_s, u"it-IT"_s, u"en-US"_s, u"de-DE"_s}, {u"de-DE"_s, u"en-US"_s, u"it-IT"_s}},
        {{u"ja-JP"_s, u"en"_s}, {}},
    };
    for (const Case& c : cases) {
        text->supported = c.supported;
        recognize();
        EXPECT_EQ(text->lastOptions().languages, c.asked);
        EXPECT_EQ(text->lastOptions().level, platform::RecognitionLevel::fast);
        EXPECT_FALSE(text->lastOptions().languageCorrection);
    }
}

TEST_F(CaptureOCRTest, TheRecognizersErrorsPassThroughUnchanged)
{
    text->error = platform::TextRecognitionError(u"The engine could not start."_s);
    try {
        recognize();
        FAIL() << "no error";
    } catch (const platform::TextRecognitionError& error) {
        EXPECT_EQ(error.message(), u"The engine could not start."_s);
    }
    text->error.reset();
    // Set apart from the error above, which is cleared first so that this one alone can cause the
    // exception.
    text->languageError = platform::TextRecognitionError(u"No languages."_s);
    EXPECT_THROW(recognize(), platform::TextRecognitionError);
}

TEST_F(CaptureOCRTest, CancelledWhileItRunsSeesTheFlag)
{
    std::atomic<bool> started = false;
    std::atomic<bool> seen = false;
    text->observations = {observed(u"Hello"_s, 0.1, 0.9)};
    // The hook keeps the recognizer busy until it is told of the cancellation, then ends as a
    // cancelled engine would. The caller must see CancellationError instead of this platform
    // exception.
    text->during = [&](const std::function<bool()>& cancelled) {
        started = true;
        while (!cancelled())
            std::this_thread::yield();
        seen = true;
        throw platform::TextRecognitionCancelled();
    };
    CancellationToken token;
    StartedTask<CaptureAnalysis> task(CaptureOCR::recognizeCancellable(QImage(40, 30, QImage::Format_Mono),
                                                                       recognizers(), token));
    // Cancelling before the hook runs could stop the work before it starts, and the flag would
    // never be seen.
    while (!started)
        std::this_thread::yield();
    token.cancel();
    task.wait();
    EXPECT_THROW(task.get(), CancellationError);
    EXPECT_TRUE(seen);
    EXPECT_NE(text->lastThread(), std::this_thread::get_id());
}

TEST_F(CaptureOCRTest, CancelledAfterTheWorkEndedGivesNoAnalysis)
{
    text->observations = {observed(u"Hello"_s, 0.1, 0.9)};
    std::atomic<bool> release = false;
    text->during = [&release](const std::function<bool()>&) {
        while (!release)
            std::this_thread::yield();
    };
    CancellationToken token;
    StartedTask<CaptureAnalysis> task(CaptureOCR::recognizeCancellable(QImage(40, 30, QImage::Format_Mono),
                                                                       recognizers(), token));
    // The caller waits for the work now; let the work end.
    release = true;
    // The work's thread lets go of the recognizers once it has delivered its
    // result; the caller has not resumed, as this thread runs no events.
    while (text.use_count() > 1 || barcodes.use_count() > 1)
        std::this_thread::yield();
    EXPECT_EQ(text->calls(), 1);
    EXPECT_FALSE(task.done());
    // The result is delivered but not yet picked up. The resumed caller must check the token once
    // more, or it would return an analysis that nobody wants.
    token.cancel();
    task.wait();
    EXPECT_THROW(task.get(), CancellationError);
}

TEST_F(CaptureOCRTest, AFailureWhileTheCallerIsCancelledReportsTheCancellation)
{
    CancellationToken token;
    // The token is cancelled from inside the failing call, so both outcomes are there at once and
    // the cancellation has to win over "boom".
    text->during = [&token](const std::function<bool()>&) { token.cancel(); };
    text->error = platform::TextRecognitionError(u"boom"_s);
    StartedTask<CaptureAnalysis> task(CaptureOCR::recognizeCancellable(QImage(40, 30, QImage::Format_Mono),
                                                                       recognizers(), token));
    task.wait();
    EXPECT_THROW(task.get(), CancellationError);

    text->during = nullptr;
    text->error.reset();
    text->observations = {observed(u"Hello"_s, 0.1, 0.9)};
    EXPECT_EQ(runTask(CaptureOCR::recognizeCancellable(QImage(40, 30, QImage::Format_Mono), recognizers(),
                                                       CancellationToken()))
                  .text,
              u"Hello"_s);
    // The fakes would deliver "Hello" here, so the exception can come only from the token that was
    // cancelled before the start.
    const CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(runTask(CaptureOCR::recognizeCancellable(QImage(40, 30, QImage::Format_Mono), recognizers(), cancelled)),
                 CancellationError);
}
