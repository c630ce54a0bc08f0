/*
 * Checks the path from encoded bytes to text: HeifImageSource decodes the bytes to an upright
 * image within a size limit, and TesseractTextRecognizer turns that image into observations. The
 * test images are painted and encoded in memory. Tests that only read share one recognizer, while
 * those that count kept engines make their own, because passes of other tests would change the
 * count. The callback given to recognize is both the cancellation question and the hook by which a
 * test acts in the middle of a pass.
 */
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImageWriter>
#include <QPainter>

#include <libheif/heif.h>
#include <omp.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// The point is what drawText takes: the left end of the baseline, not the top left corner. Text at
// y 70 stands above row 70.
struct Painted {
    QString text;
    QPoint at;
};

// Black text on white, large enough to be read quickly.
QImage painted(QSize size, const QList<Painted>& texts)
{
    // A new QImage has unset pixels, so the fill must come before any drawing.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const Painted& text : texts)
        painter.drawText(text.at, text.text);
    return image;
}

// For a format that can store an orientation, such as JPEG, the transformation goes into the
// metadata and the pixels stay as given. A failed write marks the test as failed, but the function
// still returns what the buffer holds.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Encodes the pixels as they are stored and hands the orientation to libheif separately, so a
// reader has to apply it to show the picture upright.
QByteArray heicWithOrientation(const QImage& stored, heif_orientation orientation)
{
    // Three bytes per pixel in the order red, green, blue, which is the layout of the interleaved
    // 8-bit plane below.
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because the two sides may pad their rows differently: QImage aligns rows
    // to 4 bytes, and libheif reports its own stride. A row 160 pixels wide copies 480 bytes,
    // whatever the stride is.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    // The last argument could receive a handle to the encoded image; null means that none is
    // wanted. The context keeps the result, so the image and the encoder can be released before
    // the write.
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif takes a plain function pointer, so the lambda captures nothing and reaches the byte
    // array through the user pointer handed to heif_context_write.
    writer.write = [](heif_context*, const void* data, size_t size, void* target) {
        static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}

// Joins the observations in the order they came, one per line, for checks with contains and for
// failure messages.
QString allText(const QList<TextObservation>& observations)
{
    QStringList lines;
    for (const TextObservation& observation : observations)
        lines.append(observation.text);
    return lines.join(u'\n');
}

class TextRecognitionTest : public ::testing::Test {
protected:
    // Goes the whole way from bytes to observations with all languages the recognizer reports, and
    // never cancels.
    QList<TextObservation> read(const QByteArray& bytes)
    {
        TextRecognitionOptions options;
        options.languages = recognizer.supportedLanguages(RecognitionLevel::fast);
        return recognizer.recognize(images.decode(bytes, 2400), options, [] { return false; });
    }

    // One recognizer for the suite, as the program has one: its engines
    // start once, not for every test.
    static TesseractTextRecognizer& shared()
    {
        static TesseractTextRecognizer recognizer;
        return recognizer;
    }

    HeifImageSource images;
    // Each test gets a new fixture but the same recognizer behind this reference, so engines kept
    // by one test are still there in the next.
    TesseractTextRecognizer& recognizer = shared();
};

// English alone: an engine that starts quickly, for the tests that count
// engines on a recognizer of their own.
TextRecognitionOptions english()
{
    TextRecognitionOptions options;
    options.languages = {u"en-US"_s};
    return options;
}

} // namespace

TEST_F(TextRecognitionTest, LanguagesAreTheInstalledDataAsTags)
{
    const QStringList languages = recognizer.supportedLanguages(RecognitionLevel::accurate);
    EXPECT_TRUE(languages.contains(u"en-US"_s)) << languages.join(u',').toStdString();
    // Tesseract's osd data detects orientation and script. It lies beside the language data but is
    // not a language to offer.
    EXPECT_FALSE(languages.contains(u"osd"_s));

    // The constructor stands outside the EXPECT_THROW: a missing folder must not fail there, only
    // once the languages are asked for.
    TesseractTextRecognizer withoutData(QDir::tempPath() + u"/no-tessdata-here"_s);
    EXPECT_THROW(withoutData.supportedLanguages(RecognitionLevel::fast), TextRecognitionError);
}

TEST_F(TextRecognitionTest, APngIsReadAndLinesKeepTheirPlace)
{
    const QImage image = painted({640, 240}, {{u"TOP"_s, {40, 70}}, {u"BOTTOM"_s, {40, 190}}});
    const QList<TextObservation> lines = read(encoded(image, "png"));
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(lines.size(), 2) << allText(lines).toStdString();
    EXPECT_EQ(lines[0].text, u"TOP"_s);
    EXPECT_EQ(lines[1].text, u"BOTTOM"_s);
    // The box's y grows upwards, so the upper line has the greater middle. With baselines at 70
    // and 190 of 240 rows, the middles lie at roughly 0.77 and 0.27.
    const auto middle = [](const NormalizedBox& box) { return box.y + box.height / 2; };
    EXPECT_GT(middle(lines[0].box), middle(lines[1].box));
    EXPECT_GT(lines[0].confidence, 0.5f);
    EXPECT_LE(lines[0].confidence, 1.0f);
}

TEST_F(TextRecognitionTest, WordsFarApartOnOneLineAreSeparateObservations)
{
    // Both words share the baseline 75, so nothing but the wide gap between them can split the
    // line in two.
    const QImage image = painted({1200, 120}, {{u"ORDER"_s, {30, 75}}, {u"SHIPPED"_s, {800, 75}}});
    const QList<TextObservation> cells = read(encoded(image, "png"));
    ASSERT_EQ(cells.size(), 2) << allText(cells).toStdString();
    EXPECT_EQ(cells[0].text, u"ORDER"_s);
    EXPECT_EQ(cells[1].text, u"SHIPPED"_s);
    EXPECT_LT(cells[0].box.x + cells[0].box.width, cells[1].box.x);
}

TEST_F(TextRecognitionTest, OrientationIsAppliedForJpegAndHeic)
{
    const QImage upright = painted({640, 160}, {{u"INVOICE"_s, {40, 100}}});
    // Stored turned a quarter left; the file says to turn it right to show it.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    // The quarter turn to the right in the metadata undoes the turn to the left made in the
    // pixels.
    const QByteArray jpeg = encoded(stored, "jpeg", QImageIOHandler::TransformationRotate90);
    // The stored picture is 160 × 640, so only a decoder that applies the orientation returns 640
    // × 160. Both sides are below 2400, so scaling plays no part.
    EXPECT_EQ(images.decode(jpeg, 2400).size(), upright.size());
    EXPECT_TRUE(allText(read(jpeg)).contains(u"INVOICE"_s));

    const QByteArray heic = heicWithOrientation(stored, heif_orientation_rotate_90_cw);
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_EQ(images.decode(heic, 2400).size(), upright.size());
    EXPECT_TRUE(allText(read(heic)).contains(u"INVOICE"_s));
}

TEST_F(TextRecognitionTest, ImagesAreScaledDownNeverUp)
{
    // Only sizes are compared, so nothing is painted. The longer side decides: 3000 becomes 2400,
    // a factor of 0.8, and 1000 becomes 800.
    const QImage wide(3000, 1000, QImage::Format_RGB32);
    EXPECT_EQ(images.decode(encoded(wide, "png"), 2400).size(), QSize(2400, 800));
    const QImage small(300, 100, QImage::Format_RGB32);
    EXPECT_EQ(images.decode(encoded(small, "png"), 2400).size(), QSize(300, 100));
    EXPECT_THROW(images.decode("not an image", 2400), ImageDecodeError);
}

TEST_F(TextRecognitionTest, AHugeDeclaredImageIsRefusedBeforeDecoding)
{
    // A PNG header that claims 100,000 × 100,000 pixels.
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    // The chunk's type and data are gathered apart from its length because the PNG checksum covers
    // the first two only. The length written below is 13: two sides of 4 bytes each and 5 more
    // bytes.
    QByteArray header("IHDR");
    for (const quint32 side : {100'000u, 100'000u})
        for (const int shift : {24, 16, 8, 0})
            header.append(char((side >> shift) & 0xFF));
    // The explicit length is needed because the bytes include zeros, at which a C string would
    // end.
    header.append("\x08\x02\x00\x00\x00", 5);
    png.append(QByteArray("\x00\x00\x00\x0D", 4));
    png.append(header);
    // The checksum is correct, so the refusal can't be put down to a damaged header.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(header.constData()), uInt(header.size())));
    for (const int shift : {24, 16, 8, 0})
        png.append(char((crc >> shift) & 0xFF));
    png.append(QByteArray(64, '\0'));

    const double before = test::cpuMilliseconds();
    EXPECT_THROW(images.decode(png, 2400), ImageDecodeError);
    // The claimed image has 10,000,000,000 pixels, about 40 GB at four bytes each. The generous
    // limit still tells a refusal from an attempt to decode.
    EXPECT_LT(test::cpuMilliseconds() - before, 2000);
}

TEST_F(TextRecognitionTest, CancellationStopsARunningPass)
{
    const QImage image = painted({640, 240}, {{u"TOP"_s, {40, 70}}});
    const TesseractTextRecognizer own;
    // The callback says yes the first time it is asked. The pass must then end with the exception,
    // not with a partial or empty result.
    EXPECT_THROW(own.recognize(image, english(), [] { return true; }), TextRecognitionCancelled);
    EXPECT_EQ(own.keptEngines(), 1) << "a cancelled pass keeps its engine for the next";
}

TEST_F(TextRecognitionTest, EnginesAreKeptUntilReleasedAndThenStartAgain)
{
    const QImage image = painted({640, 160}, {{u"INVOICE"_s, {40, 100}}});
    const TesseractTextRecognizer own;
    const auto pass = [&] { return allText(own.recognize(image, english(), [] { return false; })); };

    // Constructing a recognizer starts no engine; the first pass does.
    EXPECT_EQ(own.keptEngines(), 0);
    EXPECT_TRUE(pass().contains(u"INVOICE"_s));
    EXPECT_TRUE(pass().contains(u"INVOICE"_s));
    EXPECT_EQ(own.keptEngines(), 1) << "the second pass reused the first one's engine";

    own.releaseEngines();
    EXPECT_EQ(own.keptEngines(), 0);
    EXPECT_TRUE(pass().contains(u"INVOICE"_s));
    EXPECT_EQ(own.keptEngines(), 1);
}

// A release while a pass runs (the capture's idle release beside a document
// being read) ends only the idle engines and the dictionaries no engine uses:
// the running pass goes on reading its later lines and keeps its engine.
TEST_F(TextRecognitionTest, ReleaseDuringAPassLeavesThatPassItsEngineAndDictionaries)
{
    // Three lines, so that there is still text to read after the release in the middle of the
    // pass.
    const QImage image =
        painted({640, 400}, {{u"INVOICE"_s, {40, 70}}, {u"ORDER"_s, {40, 200}}, {u"DELIVERY"_s, {40, 330}}});
    const TesseractTextRecognizer own;
    TextRecognitionOptions corrected = english();
    corrected.languageCorrection = true;
    // This pass leaves one idle engine behind. It runs with language correction, the next one
    // without.
    EXPECT_TRUE(allText(own.recognize(image, corrected, [] { return false; })).contains(u"INVOICE"_s));
    ASSERT_EQ(own.keptEngines(), 1);

    bool released = false;
    // The callback may be asked many times, and the flag limits the release to the first. The
    // release comes from inside the pass, so recognize must not hold a lock here that
    // releaseEngines or keptEngines also needs.
    const QString text = allText(own.recognize(image, english(), [&] {
        if (!released) {
            released = true;
            own.releaseEngines();
            EXPECT_EQ(own.keptEngines(), 0) << "the idle engine ended, the running one is not among the idle";
        }
        return false;
    }));
    // Without this check the test could pass although the callback was never asked.
    EXPECT_TRUE(released);
    for (const QString& word : {u"INVOICE"_s, u"ORDER"_s, u"DELIVERY"_s})
        EXPECT_TRUE(text.contains(word)) << text.toStdString();
    EXPECT_EQ(own.keptEngines(), 1) << "the running pass kept its engine for the next";
}

// Passes at the same time never share an engine: one is in use, the other
// starts its own, and both are kept afterwards.
TEST_F(TextRecognitionTest, PassesAtTheSameTimeEachHaveTheirOwnEngine)
{
    const QImage image = painted({640, 160}, {{u"ORDER"_s, {40, 100}}});
    const TextRecognitionOptions options = english();
    const TesseractTextRecognizer own;
    std::atomic<bool> started = false;
    std::atomic<bool> otherDone = false;
    QString first;
    // This pass stays inside its callback until the other has finished, so its engine is in use
    // the whole time. A lock held over an entire pass would make the test hang.
    std::thread running([&] {
        first = allText(own.recognize(image, options, [&] {
            started = true;
            while (!otherDone)
                std::this_thread::yield();
            return false;
        }));
    });
    // The second pass may start only once the first is known to be running; otherwise they might
    // run one after the other and share an engine.
    while (!started)
        std::this_thread::yield();
    const QString second = allText(own.recognize(image, options, [] { return false; }));
    otherDone = true;
    // The join also makes it valid to read first, a plain string written by the other thread.
    running.join();
    EXPECT_TRUE(first.contains(u"ORDER"_s)) << first.toStdString();
    EXPECT_TRUE(second.contains(u"ORDER"_s)) << second.toStdString();
    EXPECT_EQ(own.keptEngines(), 2);
}

// Tesseract's OpenMP teams stay on the thread of the pass. The setting is
// that thread's own: a thread that never ran a pass keeps the default.
TEST_F(TextRecognitionTest, APassKeepsOpenMPToItsOwnThread)
{
    const QImage image = painted({640, 160}, {{u"TOTAL"_s, {40, 100}}});
    // Still -1 after the pass if the callback was never asked, which fails the check for 0.
    int duringPass = -1;
    // A thread of its own, so the setting made by the pass does not stay on the test's main
    // thread.
    std::thread pass([&] {
        recognizer.recognize(image, english(), [&] {
            duringPass = omp_get_max_active_levels();
            return false;
        });
    });
    pass.join();
    int elsewhere = -1;
    std::thread other([&] { elsewhere = omp_get_max_active_levels(); });
    other.join();
    // With no active levels allowed, OpenMP runs a parallel region on the calling thread alone.
    EXPECT_EQ(duringPass, 0);
    EXPECT_GT(elsewhere, 0);
}
