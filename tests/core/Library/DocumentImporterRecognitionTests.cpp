#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/DocumentImporter.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Pdf/Pdf.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A page's text layer, or none: then it renders to a small image whose
// recognition the fake recognizer scripts.
struct FakePageSpec {
    QString text;
};

class FakePdf : public platform::PdfReader {
public:
    struct State {
        bool opens = true;
        bool locked = false;
        int pageCount = 0;
        QList<FakePageSpec> pages;
        QList<int> pagesRead;
        int renders = 0;
        std::function<void(int)> onPage;
    };

    std::unique_ptr<platform::PdfDocument> open(const QByteArray&) const override
    {
        if (!state->opens)
            return nullptr;
        return std::make_unique<Document>(state);
    }

    std::shared_ptr<State> state = std::make_shared<State>();

private:
    class Page : public platform::PdfPage {
    public:
        Page(std::shared_ptr<State> state, int index) : m_state(std::move(state)), m_index(index) {}
        QString text() const override { return m_state->pages[m_index].text; }
        QImage render(int width, int height, const platform::AbortCheck&) const override
        {
            ++m_state->renders;
            EXPECT_EQ(width, 1800);
            EXPECT_EQ(height, 2400);
            QImage image(18, 24, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        }

    private:
        std::shared_ptr<State> m_state;
        int m_index;
    };
    class Document : public platform::PdfDocument {
    public:
        explicit Document(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool isLocked() const override { return m_state->locked; }
        int pageCount() const override { return m_state->pageCount; }
        std::unique_ptr<platform::PdfPage> page(int index) const override
        {
            m_state->pagesRead.append(index);
            if (m_state->onPage)
                m_state->onPage(index);
            if (index >= m_state->pages.size())
                return nullptr;
            return std::make_unique<Page>(m_state, index);
        }

    private:
        std::shared_ptr<State> m_state;
    };
};

class FakeRecognizer : public platform::TextRecognizer {
public:
    QStringList supportedLanguages(platform::RecognitionLevel level) const override
    {
        return level == platform::RecognitionLevel::fast ? QStringList{u"en-US"_s} : QStringList{u"en-US"_s, u"de-DE"_s};
    }
    QList<platform::TextObservation> recognize(const QImage&, const platform::TextRecognitionOptions& options,
                                               const std::function<bool()>&) const override
    {
        passes.append(options);
        if (onPass)
            onPass();
        if (answers.isEmpty())
            return {};
        return answers.takeFirst();
    }
    void releaseEngines() const override {}

    mutable QList<platform::TextRecognitionOptions> passes;
    mutable QList<QList<platform::TextObservation>> answers;
    std::function<void()> onPass;
};

class FakeImages : public platform::ImageSource {
public:
    QImage decode(const QByteArray&, int maximumSide) const override
    {
        EXPECT_EQ(maximumSide, 2400);
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }
};

platform::TextObservation line(const QString& text)
{
    return {text, 0.9f, {0, 0, 1, 0.1}};
}

class ImporterAlgorithmTest : public ::testing::Test {
protected:
    ImporterAlgorithmTest() : importer(clock, {documents, pdf, images, recognizer}) {}

    void pages(const QList<FakePageSpec>& specs)
    {
        pdf.state->pages = specs;
        pdf.state->pageCount = int(specs.size());
    }
    ReferenceDocument importPdf(CancellationToken token = {})
    {
        return runTask(importer.extract(QByteArray("%PDF"), u"doc.pdf"_s, token));
    }
    std::optional<DocumentErrorCase> errorOf(const QString& fileName, CancellationToken token = {})
    {
        try {
            runTask(importer.extract(QByteArray("bytes"), fileName, token));
            return std::nullopt;
        } catch (const DocumentError& error) {
            return error.code();
        }
    }

    TestClock clock;
    platform::LinuxDocumentText documents;
    FakePdf pdf;
    FakeImages images;
    FakeRecognizer recognizer;
    DocumentImporter importer;
};

} // namespace

TEST_F(ImporterAlgorithmTest, PageBlocksCarryTheirMarkers)
{
    pages({{u"  Alpha text\n"_s}, {u"Beta"_s}});
    const ReferenceDocument item = importPdf();
    EXPECT_EQ(item.text, u"[Page 1]\nAlpha text\n\n[Page 2]\nBeta"_s);
    EXPECT_FALSE(item.usedOCR);
    EXPECT_EQ(pdf.state->renders, 0);
}

TEST_F(ImporterAlgorithmTest, APageWithoutTextIsRecognisedAndMarksTheItem)
{
    pages({{u"Alpha"_s}, {QString()}});
    recognizer.answers = {{line(u"Scanned one"_s), line(u"Scanned two"_s)}};
    const ReferenceDocument item = importPdf();
    EXPECT_EQ(item.text, u"[Page 1]\nAlpha\n\n[Page 2]\nScanned one\nScanned two"_s);
    EXPECT_TRUE(item.usedOCR);
    ASSERT_EQ(recognizer.passes.size(), 1);
    EXPECT_EQ(recognizer.passes[0].level, platform::RecognitionLevel::fast);
    EXPECT_FALSE(recognizer.passes[0].languageCorrection);
    EXPECT_EQ(recognizer.passes[0].languages, QStringList{u"en-US"_s});
}

TEST_F(ImporterAlgorithmTest, TheAccuratePassRunsOnlyWhenTheFastOneFoundNothing)
{
    recognizer.answers = {{}, {line(u"Faint words"_s)}};
    const ReferenceDocument item = runTask(importer.extract(QByteArray("png"), u"scan.PNG"_s));
    EXPECT_EQ(item.text, u"Faint words"_s);
    EXPECT_TRUE(item.usedOCR);
    ASSERT_EQ(recognizer.passes.size(), 2);
    EXPECT_EQ(recognizer.passes[1].level, platform::RecognitionLevel::accurate);
    EXPECT_TRUE(recognizer.passes[1].languageCorrection);
    EXPECT_EQ(recognizer.passes[1].languages, (QStringList{u"en-US"_s, u"de-DE"_s}));

    recognizer.passes.clear();
    EXPECT_EQ(errorOf(u"blank.jpeg"_s), DocumentErrorCase::noText);
    EXPECT_EQ(recognizer.passes.size(), 2);

    pages({{QString()}});
    EXPECT_EQ(errorOf(u"blank.pdf"_s), DocumentErrorCase::noText);
}

TEST_F(ImporterAlgorithmTest, LimitsOfPagesAndText)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::optional<DocumentErrorCase> expected;
    };
    // "[Page 1]\n" is 9 units; with the 2 of the separator a page costs 11
    // units more than its text.
    const Case cases[] = {
        {"budget of exactly 60,000", [&] { pages({{u"a"_s.repeated(30'000 - 11)}, {u"b"_s.repeated(30'000 - 11)}}); },
         std::nullopt},
        {"budget of 60,001", [&] { pages({{u"a"_s.repeated(30'000 - 11)}, {u"b"_s.repeated(30'000 - 10)}}); },
         DocumentErrorCase::tooMuchText},
        {"40 pages", [&] { pages(QList<FakePageSpec>(40, {u"p"_s})); }, std::nullopt},
        {"41 pages", [&] { pages(QList<FakePageSpec>(41, {u"p"_s})); }, DocumentErrorCase::tooManyPages},
        {"missing page", [&] { pages({{u"p"_s}}); pdf.state->pageCount = 2; }, DocumentErrorCase::unreadable},
        {"locked", [&] { pages({{u"p"_s}}); pdf.state->locked = true; }, DocumentErrorCase::lockedPDF},
        {"not a PDF", [&] { pdf.state->opens = false; }, DocumentErrorCase::unreadable},
        {"no pages", [&] { pages({}); }, DocumentErrorCase::noText},
    };
    for (const Case& c : cases) {
        *pdf.state = {};
        c.setUp();
        EXPECT_EQ(errorOf(u"doc.pdf"_s), c.expected) << c.name;
        if (c.expected == DocumentErrorCase::tooManyPages) {
            EXPECT_TRUE(pdf.state->pagesRead.isEmpty()) << c.name;
        }
    }
}

TEST_F(ImporterAlgorithmTest, CancellationIsHonouredBetweenPagesAndAroundPasses)
{
    CancellationToken betweenPages;
    pages({{u"one"_s}, {u"two"_s}, {u"three"_s}});
    pdf.state->onPage = [&](int index) {
        if (index == 1)
            betweenPages.cancel();
    };
    EXPECT_THROW(importPdf(betweenPages), CancellationError);
    EXPECT_EQ(pdf.state->pagesRead, (QList<int>{0, 1}));

    CancellationToken duringPass;
    recognizer.onPass = [&] { duringPass.cancel(); };
    EXPECT_THROW(runTask(importer.extract(QByteArray("png"), u"scan.png"_s, duringPass)), CancellationError);
    EXPECT_EQ(recognizer.passes.size(), 1);

    CancellationToken before;
    before.cancel();
    recognizer.passes.clear();
    EXPECT_THROW(runTask(importer.extract(QByteArray("png"), u"scan.png"_s, before)), CancellationError);
    EXPECT_TRUE(recognizer.passes.isEmpty());
}

namespace {

// A PDF written by Qt, one page per entry: text is drawn as text, an image
// entry as a picture of large printed text, an empty entry as a blank page.
struct PdfPageSpec {
    QString text;
    QString picturedText;
};

QByteArray writtenPdf(const QList<PdfPageSpec>& specs)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < specs.size(); ++i) {
        if (i > 0)
            writer.newPage();
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(16);
        painter.setFont(font);
        if (!specs[i].text.isEmpty())
            painter.drawText(QPointF(20, 60), specs[i].text);
        if (!specs[i].picturedText.isEmpty()) {
            QImage picture(600, 160, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter imagePainter(&picture);
            QFont large(u"DejaVu Sans"_s);
            large.setPixelSize(72);
            imagePainter.setFont(large);
            imagePainter.setPen(Qt::black);
            imagePainter.drawText(QRect(0, 0, 600, 160), Qt::AlignCenter, specs[i].picturedText);
            imagePainter.end();
            painter.drawImage(QRectF(10, 40, 270, 72), picture);
        }
    }
    painter.end();
    return bytes;
}

class ImporterWithRealLibrariesTest : public ::testing::Test {
protected:
    ImporterWithRealLibrariesTest() : importer(clock, {documents, pdf, images, recognizer}) {}
    std::optional<DocumentErrorCase> errorOf(const QByteArray& bytes, const QString& name)
    {
        try {
            runTask(importer.extract(bytes, name));
            return std::nullopt;
        } catch (const DocumentError& error) {
            return error.code();
        }
    }

    TestClock clock;
    platform::LinuxDocumentText documents;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    platform::TesseractTextRecognizer recognizer;
    DocumentImporter importer;
};

} // namespace

TEST_F(ImporterWithRealLibrariesTest, PdfPagesThroughPoppler)
{
    const ReferenceDocument item =
        runTask(importer.extract(writtenPdf({{u"Invoice 7 is paid"_s, {}}, {u"Order 12 ships"_s, {}}}), u"two.pdf"_s));
    EXPECT_EQ(item.text, u"[Page 1]\nInvoice 7 is paid\n\n[Page 2]\nOrder 12 ships"_s);
    EXPECT_FALSE(item.usedOCR);

    const ReferenceDocument scanned = runTask(importer.extract(writtenPdf({{{}, u"PARCEL"_s}}), u"scan.pdf"_s));
    EXPECT_TRUE(scanned.usedOCR);
    EXPECT_TRUE(scanned.text.contains(u"PARCEL"_s)) << scanned.text.toStdString();

    EXPECT_EQ(errorOf(writtenPdf({{u"Text"_s, {}}, {}}), u"blank.pdf"_s), DocumentErrorCase::noText);
    EXPECT_EQ(errorOf("This is not a PDF at all", u"garbage.pdf"_s), DocumentErrorCase::unreadable);
}

TEST_F(ImporterWithRealLibrariesTest, AnEncryptedPdfWithAUserPasswordIsLocked)
{
    // A minimal standard-security PDF (revision 2, RC4 40-bit) whose user
    // password is not empty: its /U entry does not match the empty password.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    object("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'A') + "> /U <" + QByteArray(64, 'B')
           + "> /P -4 >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
           "<0123456789ABCDEF0123456789ABCDEF>] >>\nstartxref\n"
         + QByteArray::number(xref) + "\n%%EOF\n";
    EXPECT_EQ(errorOf(pdf, u"locked.pdf"_s), DocumentErrorCase::lockedPDF);
}
