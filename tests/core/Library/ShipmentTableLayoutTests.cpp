/*
 * Feeds made-up shipment tables to ShipmentTableLayout and compares the row blocks it writes.
 * Tables arrive either as positioned text lines, built by the table helper with y growing upward,
 * or as plain text whose cells are parted by tabs or runs of spaces. Both readings return an
 * optional string: blocks numbered from 1, or no result when the table is doubtful. The other
 * tests pin the helpers that normalise text, name a carrier, judge reference values and put lines
 * in order.
 */
#include "ScrivlaCore/Library/CaptureCharacters.h"
#include "ScrivlaCore/Library/ShipmentTableLayout.h"

#include "tests/support/CaptureLines.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

struct TableRow {
    QString tracking;
    QString order;
    QString recipient;
};

// A three-column table: "Shipment" over "number" at 0.05, "Order reference"
// at 0.35, "Recipient" at 0.65, rows 0.025 apart below the header.
QList<CaptureTextLine> table(const QList<TableRow>& rows, const QString& title = u"Shipments today"_s,
                             const QStringList& headers = {u"Shipment"_s, u"number"_s, u"Order reference"_s,
                                                           u"Recipient"_s})
{
    QList<CaptureTextLine> lines{lineAt(title, 0.05, 0.97, 0.4)};
    lines.append(lineAt(headers[0], 0.05, 0.90, 0.1));
    // An empty second header stands for a tracking header on one line. The list needs four entries
    // even then, since 2 and 3 are read by index.
    if (!headers[1].isEmpty())
        lines.append(lineAt(headers[1], 0.05, 0.87, 0.1));
    lines.append(lineAt(headers[2], 0.35, 0.90, 0.15));
    lines.append(lineAt(headers[3], 0.65, 0.90, 0.1));
    // Row 30 sits at 0.80 - 29 * 0.025 = 0.075 and row 31 at 0.05, both still above 0. The 31-row
    // case is therefore refused for its count and not for running off the page.
    double top = 0.80;
    for (const TableRow& row : rows) {
        lines.append(lineAt(row.tracking, 0.05, top, 0.2, 0.015));
        lines.append(lineAt(row.order, 0.35, top, 0.12, 0.015));
        lines.append(lineAt(row.recipient, 0.65, top, 0.14, 0.015));
        top -= 0.025;
    }
    return lines;
}

// Tracking and order values differ by row, from JJD1000000 and ORD-100 upward, while the recipient
// repeats, which the reading has to allow.
QList<TableRow> rows(int count)
{
    QList<TableRow> made;
    for (int i = 0; i < count; ++i)
        made.append({u"JJD%1"_s.arg(1000000 + i), u"ORD-%1"_s.arg(100 + i), u"Anna Berger"_s});
    return made;
}

// Both rows are valid as they stand, so a case that alters one cell shows what that cell alone
// does to the table.
const QList<TableRow> twoRows{{u"00340434161094042557"_s, u"ORD-1001"_s, u"Anna Berger"_s},
                              {u"1Z999AA10123456784"_s, u"#A-77"_s, u"Jörg Šimek"_s}};

} // namespace

TEST(ShipmentTableLayout, LineReadingGivesTheExactRowBlocks)
{
    // The carrier comes from the title and is repeated in both blocks. A blank line parts the
    // blocks, and no newline follows the last one.
    const auto text = ShipmentTableLayout::textFromLines(table(twoRows, u"DHL shipments"_s));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"[Shipment row 1]\nCarrier: DHL\nTracking: 00340434161094042557\nOrder: ORD-1001\n"
                     "Recipient: Anna Berger\n[End shipment row]\n\n"
                     "[Shipment row 2]\nCarrier: DHL\nTracking: 1Z999AA10123456784\nOrder: #A-77\n"
                     "Recipient: Jörg Šimek\n[End shipment row]"_s);
}

TEST(ShipmentTableLayout, LineReadingCases)
{
    // An empty carrierLine means that no block may hold a carrier, not that the carrier goes
    // unchecked.
    struct Case {
        const char* name;
        QList<CaptureTextLine> lines;
        std::optional<int> blocks; // none: no result
        std::optional<QString> carrierLine;
    };
    QList<CaptureTextLine> secondOrderLine = table(twoRows);
    // At x 0.36 and y 0.80 this lands in the order column, which starts at 0.35, of the first row.
    // Two lines in one cell give no result, since neither can be preferred.
    secondOrderLine.append(lineAt(u"ORD-9"_s, 0.36, 0.80, 0.05, 0.015));
    QList<CaptureTextLine> farTitle = table(twoRows);
    // The text matches the recipient header, but at 0.995 it is too far from the other headers at
    // 0.90 to form a row with them, although a fitting Recipient line comes later.
    farTitle.prepend(lineAt(u"Recipient list of the week"_s, 0.65, 0.995, 0.3)); // found first, far above
    QList<TableRow> houseNumber = twoRows;
    // One digit in a recipient drops the result for the whole table, the valid first row included.
    houseNumber[1].recipient = u"Hauptstraße 5"_s;
    QList<TableRow> arabicDigit = twoRows;
    // U+0663 is a digit in Unicode but not in ASCII, so a check for 0 to 9 alone would let this
    // name through.
    arabicDigit[1].recipient = u"Anna \u0663Berger"_s;
    // 160 graphemes of two units each.
    QString longName;
    // Each e with its combining accent is one grapheme but two UTF-16 units. The name has 320
    // units and still passes, so a limit on QString::size would refuse it.
    for (int i = 0; i < 160; ++i)
        longName += u"e\u0301"_s;
    QList<TableRow> longRecipient = twoRows;
    longRecipient[0].recipient = longName;
    QList<TableRow> tooLongRecipient = twoRows;
    tooLongRecipient[0].recipient = longName + u"a"_s;

    // Headers match in English or German, wrapped over two lines, or with the reference word
    // broken in two. A title with both DHL and UPS still gives two blocks but no carrier, as
    // neither can be chosen. A lone "dhl" comes out as DHL.
    const std::vector<Case> cases{
        {"wrapped tracking header", table(twoRows), 2, std::nullopt},
        {"german headers", table(twoRows, u"Heute"_s, {u"Sendungsnummer"_s, {}, u"Bestellnummer"_s, u"Empfänger"_s}),
         2, std::nullopt},
        {"broken reference word",
         table(twoRows, u"Today"_s, {u"Tracking number"_s, {}, u"Shipment Ref erence"_s, u"Recipient"_s}), 2,
         std::nullopt},
        {"two carriers named", table(twoRows, u"DHL and UPS parcels"_s), 2, std::nullopt},
        {"one carrier in lower case", table(twoRows, u"parcels by dhl"_s), 2, u"Carrier: DHL"_s},
        {"recipient with a house number", table(houseNumber), std::nullopt, std::nullopt},
        {"recipient with an Arabic-Indic digit", table(arabicDigit), std::nullopt, std::nullopt},
        {"160 graphemes over 160 units", table(longRecipient), 2, std::nullopt},
        {"161 graphemes", table(tooLongRecipient), std::nullopt, std::nullopt},
        {"two lines in the order cell", secondOrderLine, std::nullopt, std::nullopt},
        {"30 rows", table(rows(30)), 30, std::nullopt},
        {"31 rows", table(rows(31)), std::nullopt, std::nullopt},
        {"headers not in one row", farTitle, std::nullopt, std::nullopt},
        {"no recipient header", table(twoRows, u"Today"_s, {u"Shipment"_s, u"number"_s, u"Order reference"_s, u"Name"_s}),
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = ShipmentTableLayout::textFromLines(c.lines);
        // ASSERT ends the test at a mismatch, which keeps the reads of *text and *c.blocks below
        // from touching an empty optional.
        ASSERT_EQ(text.has_value(), c.blocks.has_value());
        if (!text)
            continue;
        EXPECT_EQ(text->count(u"[Shipment row "_s), *c.blocks);
        // Equal counts of opening and closing markers show that no block is left open.
        EXPECT_EQ(text->count(u"[End shipment row]"_s), *c.blocks);
        EXPECT_TRUE(text->startsWith(u"[Shipment row 1]\n"_s));
        EXPECT_EQ(text->contains(u"Carrier: "_s), c.carrierLine.has_value());
        if (c.carrierLine) {
            EXPECT_TRUE(text->contains(*c.carrierLine + u"\n"_s));
        }
    }
}

TEST(ShipmentTableLayout, RowsAreNumberedFromTheTopWhateverTheInputOrder)
{
    QList<CaptureTextLine> lines = table(twoRows);
    // The bottom row now comes first in the input, so the numbering has to follow position. The
    // default title names no carrier, hence Tracking directly after the first marker.
    std::reverse(lines.begin(), lines.end());
    const auto text = ShipmentTableLayout::textFromLines(lines);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(u"[Shipment row 1]\nTracking: 00340434161094042557\n"_s));
}

TEST(ShipmentTableLayout, LinesWithTheSameMidpointKeepTheirInputOrder)
{
    // "b" and "a" share y 0.5 and the default height. "b" stays first although "a" is further
    // left, so ties follow input order and not x. An unstable sort could swap them.
    const QList<CaptureTextLine> lines{lineAt(u"b"_s, 0.5, 0.5), lineAt(u"low"_s, 0, 0.2), lineAt(u"a"_s, 0, 0.5),
                                       lineAt(u"high"_s, 0.3, 0.9)};
    const QList<CaptureTextLine> ordered = capturetext::topToBottom(lines);
    QStringList texts;
    for (const CaptureTextLine& line : ordered)
        texts.append(line.text);
    EXPECT_EQ(texts, (QStringList{u"high"_s, u"b"_s, u"a"_s, u"low"_s}));
}

TEST(ShipmentTableLayout, HelpersFollowTheirRules)
{
    // Case and umlaut are folded, runs of white space collapse to one space, and the two halves of
    // the reference word close up.
    EXPECT_EQ(ShipmentTableLayout::normalized(u"  Shipment\n Ref   erence\tEMPFÄNGER "_s),
              u"shipment reference empfanger"_s);
    EXPECT_EQ(ShipmentTableLayout::carrierName(u"Sent with Royal Mail."_s), u"Royal Mail"_s);
    EXPECT_EQ(ShipmentTableLayout::carrierName(u"UPSTREAM"_s), std::nullopt); // whole words only
    EXPECT_EQ(ShipmentTableLayout::carrierName(u"fedex or gls"_s), std::nullopt);
    EXPECT_TRUE(ShipmentTableLayout::isReferenceValue(u"#PO 2024/17_a-b"_s));
    EXPECT_FALSE(ShipmentTableLayout::isReferenceValue(u"ORDER"_s)); // no digit
    // A leading # is allowed, but a leading hyphen is not, even with digits after it.
    EXPECT_FALSE(ShipmentTableLayout::isReferenceValue(u"-12"_s));
    // 79 letters and a digit make 80 characters, the longest accepted. The next value has 81.
    EXPECT_TRUE(ShipmentTableLayout::isReferenceValue(QString(79, u'a') + u"1"_s));
    EXPECT_FALSE(ShipmentTableLayout::isReferenceValue(QString(80, u'a') + u"1"_s));
}

TEST(ShipmentTableLayout, NormalizedTextCollapsesSpaceAndKeepsEveryOtherCharacter)
{
    // A high surrogate without its partner is not valid UTF-16 and becomes U+FFFD, while proper
    // pairs pass unchanged.
    const QChar loneHigh(char16_t(0xD83D));
    // In the last case only the whole words "ref" and "erence" are joined. "refe rence" and "ref
    // erences" stay split, and "preference" is left alone.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {u" \n\t "_s, QString()},
        {u"a\u3000\u00A0b\u2029c"_s, u"a b c"_s},                 // Unicode white space
        {u"\U00020000x  \U0001F4E6"_s, u"\U00020000x \U0001F4E6"_s}, // beyond the BMP, as written
        {u"a"_s + loneHigh + u" b"_s, u"a\uFFFD b"_s},               // a lone surrogate
        {u"ref erence refe rence preference ref  erences"_s, u"reference refe rence preference ref erences"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ShipmentTableLayout::normalized(text), expected) << text.toStdString();
}

TEST(ShipmentTableLayout, PlainTextReadingsAndTheTableTest)
{
    const QString header = u"Shipment number    Order reference    Recipient\n"_s;
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> result;
    };
    // In the first case the fourth cell is ignored, the blank line and the total are passed over,
    // and the numbering goes on to 2. Text that already holds a row marker is refused, so blocks
    // are not wrapped a second time. German headers, accepted from positioned lines, are not
    // enough here.
    const std::vector<Case> cases{
        {"rows at runs of spaces and tabs",
         header + u"00340434161094042557  ORD-1\tAnna Berger\textra\r\n\r\nTotal: 2\n1Z999AA10123456784\t#7\t Jan Novak"_s,
         u"[Shipment row 1]\nTracking: 00340434161094042557\nOrder: ORD-1\nRecipient: Anna Berger\n[End shipment row]\n\n"
         "[Shipment row 2]\nTracking: 1Z999AA10123456784\nOrder: #7\nRecipient: Jan Novak\n[End shipment row]"_s},
        {"one carrier named", u"DPD "_s + header + u"JJD0001234  A-1  Anna Berger"_s,
         u"[Shipment row 1]\nCarrier: DPD\nTracking: JJD0001234\nOrder: A-1\nRecipient: Anna Berger\n[End shipment row]"_s},
        {"a single space does not split cells", header + u"JJD0001234 A-1 Anna Berger"_s, std::nullopt},
        {"only two cells", header + u"JJD0001234  Anna Berger"_s, std::nullopt},
        {"recipient with a digit", header + u"JJD0001234  A-1  Anna 5"_s, std::nullopt},
        {"already holds row blocks", header + u"[Shipment row 1]\nJJD0001234  A-1  Anna Berger"_s, std::nullopt},
        {"german words only", u"Sendungsnummer  Bestellnummer  Empfänger\nJJD0001234  A-1  Anna Berger"_s,
         std::nullopt},
        {"no row", header, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShipmentTableLayout::textFromPlainText(c.text), c.result);
    }
    QString many = header;
    // A single arg call fills both %1 places with the same number, so each row has its three cells
    // and only the count of 31 stands against the text.
    for (int i = 0; i < 31; ++i)
        many += u"JJD%1  A-%1  Anna Berger\n"_s.arg(1000000 + i);
    EXPECT_EQ(ShipmentTableLayout::textFromPlainText(many), std::nullopt);

    // Word order, case and punctuation do not matter, but the recipient word has to be there. The
    // last text lacks it and fails.
    EXPECT_TRUE(ShipmentTableLayout::looksLikeShipmentTable(u"RECIPIENT; shipment-reference NUMBER"_s));
    EXPECT_TRUE(ShipmentTableLayout::looksLikeShipmentTable(u"Shipment Ref erence number recipient"_s));
    EXPECT_FALSE(ShipmentTableLayout::looksLikeShipmentTable(u"shipment number reference"_s));
}
