// Recognition of painted screenshots with the real Tesseract and ZXing.

#include "ScrivlaCore/Library/CaptureOCR.h"

#include "Platform/Vision/TesseractTextRecognizer.h"
#include "Platform/Vision/ZXingBarcodeDetector.h"

#include <QFont>
#include <QPainter>

// Must stand before the ZXing headers, which read it while they are being included.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The point is the left end of the text's baseline, as QPainter::drawText takes it, not a corner
// of the text.
struct Painted {
    QString text;
    QPoint baseline;
};

QImage painted(QSize size, const QList<Painted>& texts)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill the recognizer would see noise behind
    // the text.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    // A size in pixels keeps the letters equally large whatever resolution the image reports; a
    // point size would depend on it.
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const Painted& text : texts)
        painter.drawText(text.baseline, text.text);
    return image;
}

// One recognizer for the whole suite, as the program has one: its engines
// start once, not for every test.
CaptureOCR::Recognizers realRecognizers()
{
    // Built on first use and kept until the program ends. Callers get copies of the shared
    // pointers, so they share the same engines.
    static const CaptureOCR::Recognizers shared{std::make_shared<platform::TesseractTextRecognizer>(),
                                                std::make_shared<platform::ZXingBarcodeDetector>()};
    return shared;
}

} // namespace

TEST(CaptureRecognitionEndToEnd, AShipmentTableGivesExactlyItsRowBlocks)
{
    // The cells of a column share their left edge (40, 600 or 1100), and the rows lie at least 100
    // pixels apart, well clear of the 32-pixel letters.
    const QImage image = painted({1800, 360}, {
                                                  {u"Tracking number"_s, {40, 60}},
                                                  {u"Order reference"_s, {600, 60}},
                                                  {u"Recipient"_s, {1100, 60}},
                                                  {u"JD2471358"_s, {40, 180}},
                                                  {u"ORD-1001"_s, {600, 180}},
                                                  {u"Anna Berger"_s, {1100, 180}},
                                                  {u"JD5862941"_s, {40, 280}},
                                                  {u"ORD-1002"_s, {600, 280}},
                                                  {u"Jan Novak"_s, {1100, 280}},
                                              });
    const CaptureAnalysis analysis = CaptureOCR::recognize(image, realRecognizers());
    // Compares the whole text, so a single misread character or a missing blank line between the
    // blocks fails the test.
    EXPECT_EQ(analysis.text, u"[Shipment row 1]\nTracking: JD2471358\nOrder: ORD-1001\nRecipient: Anna Berger\n"
                             "[End shipment row]\n\n"
                             "[Shipment row 2]\nTracking: JD5862941\nOrder: ORD-1002\nRecipient: Jan Novak\n"
                             "[End shipment row]"_s);
    EXPECT_EQ(analysis.kind, CaptureKind::shipment);
}

TEST(CaptureRecognitionEndToEnd, ACode128BarcodeBesideATextLineIsFoundWhereItWasDrawn)
{
    QImage image = painted({1200, 260}, {{u"Parcel label"_s, {40, 70}}});
    // Lies below and to the right of the text, so the bars do not touch the letters.
    const QRect drawn(640, 110, 480, 100);
    // With no margin in the matrix, the white picture around the bars serves as the quiet zone a
    // reader needs.
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(std::string("JJD0001234"),
                                                                                      drawn.width(), drawn.height());
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y))
                image.setPixel(drawn.left() + x, drawn.top() + y, qRgb(0, 0, 0));

    const platform::ZXingBarcodeDetector detector;
    const QList<platform::BarcodeObservation> found = detector.detect(image, {});
    // The lines below use found[0], so the test must end here if nothing was found.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].payload, u"JJD0001234"_s);
    // The writer centres the bars in the area it was given.
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(matrix.getTopLeftOnBit(left, top));
    ASSERT_TRUE(matrix.getBottomRightOnBit(right, bottom));
    const platform::NormalizedBox& box = found[0].box;
    // Held as double so that the divisions below are not done in integers.
    const double width = image.width();
    const double height = image.height();
    EXPECT_NEAR(box.x, (drawn.left() + left) / width, 0.01);
    // right is the index of the last black column, whose outer edge is one pixel further on. The
    // tolerance of 0.01 is 12 pixels across this 1200-pixel picture.
    EXPECT_NEAR(box.x + box.width, (drawn.left() + right + 1) / width, 0.01);
    // y grows upwards: the bars span 1 − bottom/height to 1 − top/height.
    EXPECT_GE(box.y, 1 - (drawn.top() + bottom + 1) / height - 0.01);
    // The height is checked from the inside only: the box has to lie within the bars but may cover
    // just part of them.
    EXPECT_LE(box.y + box.height, 1 - (drawn.top() + top) / height + 0.01);

    // The same picture goes through the whole path, where the bars must not keep the text from
    // being read. Only containment is asked for, as the recognizer may also read something into
    // the bars.
    const CaptureAnalysis analysis = CaptureOCR::recognize(image, realRecognizers());
    EXPECT_TRUE(analysis.text.contains(u"Parcel label"_s)) << analysis.text.toStdString();
}
