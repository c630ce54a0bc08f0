#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/DocumentImporter.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Text.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/ZipFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The real readers, with a hook that runs when one is used.
class HookedDocumentText : public platform::DocumentTextReader {
public:
    QString plainText(const QByteArray& data, platform::RichDocumentType type, qsizetype maximumLength) const override
    {
        if (hook)
            hook();
        return real.plainText(data, type, maximumLength);
    }
    platform::LinuxDocumentText real;
    std::function<void()> hook;
};

class DocumentImporterTest : public ::testing::Test {
protected:
    DocumentImporterTest() : importer(clock, {documents, pdf, images, recognizer}) {}

    ReferenceDocument fromData(const QByteArray& data, const QString& fileName)
    {
        return runTask(importer.extract(data, fileName));
    }
    std::optional<DocumentErrorCase> dataError(const QByteArray& data, const QString& fileName)
    {
        return errorOf([&] { fromData(data, fileName); });
    }
    QUrl file(const QString& name, const QByteArray& bytes)
    {
        const QString path = temp.file(name);
        QFile handle(path);
        EXPECT_TRUE(handle.open(QIODevice::WriteOnly));
        handle.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    std::optional<DocumentErrorCase> fileError(const QUrl& location)
    {
        return errorOf([&] { runTask(importer.extract(location)); });
    }
    static std::optional<DocumentErrorCase> errorOf(const std::function<void()>& action)
    {
        try {
            action();
            return std::nullopt;
        } catch (const DocumentError& error) {
            return error.code();
        }
    }

    TempFolder temp;
    TestClock clock;
    HookedDocumentText documents;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    platform::TesseractTextRecognizer recognizer;
    DocumentImporter importer;
};

std::optional<DocumentErrorCase> docxCheck(const QByteArray& bytes)
{
    try {
        DocumentImporter::validateDOCXArchive(bytes);
        return std::nullopt;
    } catch (const DocumentError& error) {
        return error.code();
    }
}

// `outer` with `hidden` and one byte more as its comment: the hidden
// archive's own end record does not reach the end of the file.
QByteArray withArchiveInComment(ZipArchive outer, const QByteArray& hidden)
{
    const QByteArray comment = hidden + "x";
    outer.put16(outer.endRecord + 20, quint16(comment.size()));
    return outer.bytes + comment;
}

ZipArchive entries(int count)
{
    QList<ZipEntrySpec> specs;
    for (int i = 0; i < count; ++i)
        specs.append({"e" + QByteArray::number(i), "x"});
    return buildZip(specs);
}

} // namespace

TEST(DocumentImporterArchive, PreCheckOfWordArchives)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> archive;
        std::optional<DocumentErrorCase> expected;
    };
    const ZipArchive two = buildZip({{"a", "alpha"}, {"word/document.xml", "<x/>"}});
    const auto changed = [two](const std::function<void(ZipArchive&)>& change) {
        return [two, change] {
            ZipArchive copy = two;
            change(copy);
            return copy.bytes;
        };
    };
    const Case cases[] = {
        {"valid", changed([](ZipArchive&) {}), std::nullopt},
        {"2,000 entries", [] { return entries(2000).bytes; }, std::nullopt},
        {"2,001 entries", [] { return entries(2001).bytes; }, DocumentErrorCase::unreadable},
        {"too short", [] { return QByteArray(21, '\0'); }, DocumentErrorCase::unreadable},
        {"encrypted in the central header",
         changed([](ZipArchive& z) { z.put16(z.centralHeaders[1] + 8, 1); }), DocumentErrorCase::unreadable},
        {"encrypted in the local header",
         changed([](ZipArchive& z) { z.put16(z.localHeaders[1] + 6, 1); }), DocumentErrorCase::unreadable},
        {"local header after the central directory",
         changed([](ZipArchive& z) { z.put32(z.centralHeaders[1] + 42, quint32(z.centralDirectory)); }),
         DocumentErrorCase::unreadable},
        {"trailing bytes", changed([](ZipArchive& z) { z.bytes += "xy"; }), DocumentErrorCase::unreadable},
        {"comment length covering the trailing bytes",
         changed([](ZipArchive& z) { z.bytes += "xy"; z.put16(z.endRecord + 20, 2); }), std::nullopt},
        {"non-zero disk number", changed([](ZipArchive& z) { z.put16(z.endRecord + 4, 1); }), DocumentErrorCase::unreadable},
        {"entry counts differ", changed([](ZipArchive& z) { z.put16(z.endRecord + 8, 1); }), DocumentErrorCase::unreadable},
        {"declared sizes of 20,000,001 bytes", changed([](ZipArchive& z) {
             z.put32(z.centralHeaders[0] + 24, 10'000'000);
             z.put32(z.centralHeaders[1] + 24, 10'000'001);
         }), DocumentErrorCase::tooLarge},
        {"declared sizes of 20,000,000 bytes", changed([](ZipArchive& z) {
             z.put32(z.centralHeaders[0] + 24, 10'000'000);
             z.put32(z.centralHeaders[1] + 24, 10'000'000);
         }), std::nullopt},
        {"local size over the limit", changed([](ZipArchive& z) { z.put32(z.localHeaders[1] + 22, 20'000'001); }),
         DocumentErrorCase::unreadable},
        {"a second archive in the comment", [two] { return withArchiveInComment(two, entries(2001).bytes); },
         DocumentErrorCase::unreadable},
        {"a ZIP64 locator in the comment", [two] {
             // Locator (disk 0, record offset, 1 disk) followed by the record it points to.
             ZipArchive copy = two;
             QByteArray comment("PK\x06\x07\0\0\0\0........\x01\0\0\0PK\x06\x06", 24);
             const quint64 record = quint64(copy.bytes.size()) + 20;
             for (int i = 0; i < 8; ++i)
                 comment[8 + i] = char(record >> (8 * i));
             copy.put16(copy.endRecord + 20, quint16(comment.size()));
             return copy.bytes + comment;
         }, DocumentErrorCase::unreadable},
        {"offset and size wrapping in 32 bits", changed([](ZipArchive& z) {
             z.put32(z.endRecord + 12, quint32(z.endRecord - z.centralDirectory) + 0x80000000u);
             z.put32(z.endRecord + 16, quint32(z.centralDirectory) + 0x80000000u);
         }), DocumentErrorCase::unreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docxCheck(c.archive()), c.expected) << c.name;
}

TEST_F(DocumentImporterTest, WordParagraphsTabsAndBreaksBecomeText)
{
    const QByteArray body = R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
                            R"(<w:r><w:t>Order</w:t><w:tab/><w:t xml:space="preserve">12 </w:t></w:r>)"
                            R"(<w:r><w:delText>old</w:delText><w:instrText>PAGE</w:instrText><w:br/><w:t>ships</w:t></w:r></w:p>)"
                            R"(<w:p><w:r><w:drawing><pic/></w:drawing><w:t>Monday</w:t></w:r></w:p>)";
    const ReferenceDocument item = fromData(wordDocument(body), u"Order.docx"_s);
    EXPECT_EQ(item.text, u"Order\t12 \nships\nMonday"_s);
    EXPECT_FALSE(item.usedOCR);
    EXPECT_EQ(item.name, u"Order.docx"_s);

    EXPECT_EQ(dataError(wordDocument(R"(<w:p><w:r><w:drawing><pic/></w:drawing></w:r></w:p>)"), u"p.docx"_s),
              DocumentErrorCase::noText);
}

TEST_F(DocumentImporterTest, WordReadsOnlyTheArchiveItChecked)
{
    const QByteArray visible = wordDocument("<w:p><w:r><w:t>Visible</w:t></w:r></w:p>");
    const QByteArray hidden = wordDocument("<w:p><w:r><w:t>Hidden</w:t></w:r></w:p>");
    ZipArchive outer = buildZip({{"word/document.xml", wordDocumentXml("<w:p><w:r><w:t>Visible</w:t></w:r></w:p>")}});
    EXPECT_EQ(fromData(visible, u"v.docx"_s).text, u"Visible"_s);
    EXPECT_EQ(dataError(withArchiveInComment(outer, hidden), u"h.docx"_s), DocumentErrorCase::unreadable);
}

TEST_F(DocumentImporterTest, WordOfEndlessEmptyParagraphsStopsAtTheTextLimit)
{
    // A few kilobytes that inflate to a million empty paragraphs.
    const QByteArray bytes = wordDocument(QByteArray("<w:p/>").repeated(1'000'000));
    ASSERT_LT(bytes.size(), 100'000);
    EXPECT_EQ(dataError(bytes, u"blank.docx"_s), DocumentErrorCase::tooMuchText);
    // As many line breaks as the item may hold, around a word, still read.
    EXPECT_EQ(fromData(wordDocument(QByteArray("<w:p/>").repeated(50'000) + "<w:p><w:r><w:t>Order</w:t></w:r></w:p>"),
                       u"margins.docx"_s).text,
              u"Order"_s);
}

TEST_F(DocumentImporterTest, WordRefusesADoctypeAndADamagedEntry)
{
    const QByteArray withDoctype = buildZip({{"word/document.xml",
                                              R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaa">]>)"
                                              R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                                              R"(<w:body><w:p><w:r><w:t>&a;</w:t></w:r></w:p></w:body></w:document>)",
                                              true}}).bytes;
    EXPECT_EQ(dataError(withDoctype, u"d.docx"_s), DocumentErrorCase::unreadable);

    ZipArchive badCrc = buildZip({{"word/document.xml", wordDocumentXml("<w:p><w:r><w:t>Order</w:t></w:r></w:p>"), false}});
    badCrc.put32(badCrc.centralHeaders[0] + 16, 0x12345678);
    badCrc.put32(badCrc.localHeaders[0] + 14, 0x12345678);
    EXPECT_EQ(dataError(badCrc.bytes, u"c.docx"_s), DocumentErrorCase::unreadable);
    EXPECT_EQ(dataError(buildZip({{"other.xml", "<x/>"}}).bytes, u"m.docx"_s), DocumentErrorCase::unreadable);
}

TEST_F(DocumentImporterTest, WordStopsAtTheInflatedLimitWhateverTheArchiveDeclares)
{
    // About 21 MB of markup that reads as nothing, declared as 1,000 bytes.
    const QByteArray filler = R"(<x a=")" + QByteArray(1000, 'a') + R"("/>)";
    QByteArray document = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    document += filler.repeated(21'000'000 / filler.size());
    const QByteArray bytes = buildZip({{"word/document.xml", document, true, 1000}}).bytes;
    ASSERT_LT(bytes.size(), 1'000'000);
    document.clear();

    // The work it took, however busy the machine is.
    const double before = test::cpuMilliseconds();
    EXPECT_EQ(dataError(bytes, u"big.docx"_s), DocumentErrorCase::tooLarge);
    EXPECT_LT(test::cpuMilliseconds() - before, 30'000);
}

TEST_F(DocumentImporterTest, TextFilesAreDecodedStrictly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
        std::optional<DocumentErrorCase> error;
    };
    const QString sample = u"Zoë \U0001F4E6 ships"_s;
    QByteArray utf16le("\xFF\xFE", 2);
    utf16le += QByteArray(reinterpret_cast<const char*>(sample.utf16()), sample.size() * 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QChar unit : sample) {
        utf16be.append(char(unit.unicode() >> 8));
        utf16be.append(char(unit.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"UTF-8", sample.toUtf8(), sample, std::nullopt},
        {"UTF-8 with a BOM", "\xEF\xBB\xBF" + sample.toUtf8(), sample, std::nullopt},
        {"UTF-16 little-endian with a BOM", utf16le, sample, std::nullopt},
        {"UTF-16 big-endian with a BOM", utf16be, sample, std::nullopt},
        {"UTF-16 with an odd byte count", utf16le + "\x80", std::nullopt, DocumentErrorCase::unreadable},
        {"UTF-16 with a lone surrogate", QByteArray("\xFF\xFE\x3D\xD8\x41\x00", 6), std::nullopt, DocumentErrorCase::unreadable},
        {"a NUL", QByteArray("Order\0 12", 9), std::nullopt, DocumentErrorCase::unreadable},
        {"only white space", " \n\t\r\n ", std::nullopt, DocumentErrorCase::noText},
        {"Windows-1252 of even length", "Caf\xE9 au lait!\n", u"Café au lait!"_s, std::nullopt},
        {"Windows-1252 with quotes and a dash", "\x93" "Caf\xE9\x94 \x96 cr\xE8me", u"“Café” – crème"_s, std::nullopt},
        {"ISO-8859-2",
         "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1" "belsk\xE9 \xF3" "dy. "
         "Dobr\xFD den, pos\xEDl\xE1m v\xE1m smlouvu ke schv\xE1len\xED.",
         u"Příliš žluťoučký kůň úpěl ďábelské ódy. Dobrý den, posílám vám smlouvu ke schválení."_s, std::nullopt},
        {"UTF-16 little-endian of Latin text without a BOM", QByteArray("O\0r\0d\0e\0r\0 \0\xE9\0", 14), u"Order é"_s,
         std::nullopt},
        {"binary of even length", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20), std::nullopt,
         DocumentErrorCase::unreadable},
    };
    for (const Case& c : cases) {
        if (c.text) {
            EXPECT_EQ(fromData(c.bytes, u"notes.txt"_s).text, *c.text) << c.name;
        } else {
            EXPECT_EQ(dataError(c.bytes, u"notes.md"_s), c.error) << c.name;
        }
    }
}

TEST_F(DocumentImporterTest, RtfThroughTheImporter)
{
    const ReferenceDocument item =
        fromData(R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}{\pict\pngblip 89504e47}Caf\'e9\par\u8364?5})", u"menu.rtf"_s);
    EXPECT_EQ(item.text, u"Café\n€5"_s);
    EXPECT_EQ(dataError("Plain words", u"fake.rtf"_s), DocumentErrorCase::unreadable);
    EXPECT_EQ(dataError(R"({\rtf1{\pict 0102}{\*\shppict x}})", u"pictures.rtf"_s), DocumentErrorCase::noText);
}

TEST_F(DocumentImporterTest, FilesAreCheckedBeforeTheyAreRead)
{
    EXPECT_EQ(runTask(importer.extract(file(u"NOTES.TXT"_s, "Order 12"))).text, u"Order 12"_s);
    EXPECT_EQ(fileError(file(u"old.doc"_s, "Order 12")), DocumentErrorCase::unsupported);
    EXPECT_EQ(fileError(QUrl(u"http://example.com/notes.txt"_s)), DocumentErrorCase::unsupported);
    EXPECT_EQ(fileError(file(u"noextension"_s, "Order 12")), DocumentErrorCase::unsupported);

    ASSERT_TRUE(QDir().mkpath(temp.file(u"x.pdf"_s)));
    EXPECT_EQ(fileError(QUrl::fromLocalFile(temp.file(u"x.pdf"_s))), DocumentErrorCase::unreadable);
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.file(u"pipe.txt"_s)).constData(), 0600), 0);
    EXPECT_EQ(fileError(QUrl::fromLocalFile(temp.file(u"pipe.txt"_s))), DocumentErrorCase::unreadable);
    EXPECT_THROW(runTask(importer.extract(QUrl::fromLocalFile(temp.file(u"missing.txt"_s)))), FileError);

    // The size checks pass at 10,000,000 bytes; the text limit then refuses it.
    EXPECT_EQ(fileError(file(u"limit.txt"_s, QByteArray(10'000'000, 'a'))), DocumentErrorCase::tooMuchText);
    EXPECT_EQ(fileError(file(u"over.txt"_s, QByteArray(10'000'001, 'a'))), DocumentErrorCase::tooLarge);
    EXPECT_EQ(dataError(QByteArray(10'000'001, 'a'), u"over.txt"_s), DocumentErrorCase::tooLarge);
}

TEST_F(DocumentImporterTest, ItemNamesAreTheFirst180Characters)
{
    const QString accented = u"e\u0301"_s;
    const QString longName = accented.repeated(20) + u"n"_s.repeated(226) + u".txt"_s;
    const ReferenceDocument item = fromData("Order 12", longName);
    EXPECT_EQ(item.name, accented.repeated(20) + u"n"_s.repeated(160));
    EXPECT_EQ(text::graphemeCount(item.name), 180);
    EXPECT_EQ(item.importedAt, clock.now());
    EXPECT_EQ(item.originalName, std::nullopt);
    EXPECT_EQ(item.captureKind, std::nullopt);

    const QString wide = u"\U0001F4E6"_s.repeated(176) + u".txt"_s;
    EXPECT_EQ(dataError("Order 12", wide), DocumentErrorCase::tooMuchText);
}

TEST_F(DocumentImporterTest, ExtractAllKeepsTheLimitAndTheFirstOfEqualTexts)
{
    const auto missing = [&](int count) {
        QList<QUrl> list;
        for (int i = 0; i < count; ++i)
            list.append(QUrl::fromLocalFile(temp.file(u"missing%1.txt"_s.arg(i))));
        return list;
    };
    EXPECT_EQ(errorOf([&] { runTask(importer.extractAll({})); }), DocumentErrorCase::contextTooLong);
    EXPECT_EQ(errorOf([&] { runTask(importer.extractAll(missing(5))); }), DocumentErrorCase::contextTooLong);

    const QList<ReferenceDocument> items = runTask(importer.extractAll(
        {file(u"a.txt"_s, "Order 12\nships"), file(u"b.md"_s, "  Order  12 ships\n"), file(u"c.txt"_s, "Invoice 7")}));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, u"a.txt"_s);
    EXPECT_EQ(items[1].name, u"c.txt"_s);

    CancellationToken token;
    int reads = 0;
    documents.hook = [&] {
        ++reads;
        token.cancel();
    };
    EXPECT_THROW(runTask(importer.extractAll({file(u"a.rtf"_s, R"({\rtf1 One})"), file(u"b.rtf"_s, R"({\rtf1 Two})")}, token)),
                 CancellationError);
    EXPECT_EQ(reads, 1);
}
