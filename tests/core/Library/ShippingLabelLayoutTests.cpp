/*
 * Builds DHL and DPD parcel labels from positioned text lines and barcodes, and compares the label
 * blocks that ShippingLabelLayout writes. A DHL block is put together from a mark, a recipient and
 * a number line, while a DPD block takes the number and the lines standing in its column. Where a
 * character of a number was misread, a barcode has to confirm the digits, so lines and barcodes go
 * in together. Doubtful layouts are expected to give no result. Plain text has a DHL reading
 * without barcodes, and the last test covers helpers for single values.
 */
#include "ScrivlaCore/Library/ShippingLabelLayout.h"

#include "tests/support/CaptureLines.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString dhlDigits = u"00340434161094042557"_s;

// One DHL label whose mark is at the top, the recipient below it and the
// number line below that, the last two starting at `left`.
QList<CaptureTextLine> dhlLabel(const QString& numberLine = u"Sendungsnr. 0034 0434 1610 9404 2557"_s,
                                const QString& recipientLine = u"An: Max Muster"_s, double top = 0.9,
                                double left = 0.1)
{
    // The three lines stand 0.06 apart, so a label takes 0.12 from its first line to its last.
    return {lineAt(u"DHL PAKET"_s, left, top, 0.2, 0.03), lineAt(recipientLine, left, top - 0.06, 0.3),
            lineAt(numberLine, left, top - 0.12, 0.35)};
}

QString dhlBlock(int index, const QString& tracking = dhlDigits, const QString& recipient = u"Max Muster"_s)
{
    // The index goes in first. Tracking and recipient are then filled in by one call, so a percent
    // sign in the one is not taken as a place for the other.
    return u"[Shipping label %1]\nCarrier: DHL\nTracking: %2\nRecipient: %3\n[End shipping label]"_s.arg(index).arg(
        tracking, recipient);
}

QString joined(const QStringList& blocks)
{
    return blocks.join(u"\n\n"_s);
}

} // namespace

TEST(ShippingLabelLayout, DhlReadingCases)
{
    struct Case {
        const char* name;
        QList<CaptureTextLine> lines;
        QList<CaptureBarcode> barcodes;
        std::optional<QString> result;
    };
    // Two letters O stand where zeros belong. Such a number counts only when a barcode near the
    // label carries the digits.
    const QString withOs = u"Sendungsnr. OO34 0434 1610 9404 2557"_s;
    // The label line ends at 0.1 + 0.15 = 0.25 and the digits start at 0.30 at the same height, so
    // they are read as its value.
    QList<CaptureTextLine> boxedNumber{lineAt(u"DHL PAKET"_s, 0.1, 0.9, 0.2, 0.03),
                                       lineAt(u"Recipient: Max Muster"_s, 0.1, 0.84, 0.3),
                                       lineAt(u"Tracking number:"_s, 0.1, 0.78, 0.15),
                                       lineAt(u"0034 0434 1610 9404 2557"_s, 0.30, 0.78, 0.3)};
    QList<CaptureTextLine> twoBoxes = boxedNumber;
    // A second number at the same height leaves the value open, and neither is chosen.
    twoBoxes.append(lineAt(u"0034 0434 1610 9404 2558"_s, 0.32, 0.78, 0.3));
    QList<CaptureTextLine> nameBelow{lineAt(u"DHL PAKET"_s, 0.1, 0.9, 0.2, 0.03), lineAt(u"Empfänger:"_s, 0.1, 0.84, 0.1),
                                     lineAt(u"Erika Mustermann"_s, 0.1, 0.81, 0.2),
                                     lineAt(u"Sendungsnummer: 00340434161094042557"_s, 0.1, 0.74, 0.35)};
    QList<CaptureTextLine> twoRecipients = dhlLabel();
    // Both "An:" and "To:" introduce a recipient, so the label now has two and is refused.
    twoRecipients.append(lineAt(u"To: Someone Else"_s, 0.1, 0.81, 0.3));
    QList<CaptureTextLine> markAside = dhlLabel();
    // The number line is centred at 0.1 + 0.35 / 2 = 0.275 and the mark at 0.2. Moving the mark by
    // 0.375 puts its centre at 0.575, which is 0.3 away and already too far.
    markAside[0].bounds.x += 0.3 + 0.075; // centre 0.3 beyond the number line's centre
    QList<CaptureTextLine> twoLabelLines = dhlLabel();
    // DHL blocks are made per number line, so one number on two lines gives two blocks, unlike a
    // DPD number printed twice.
    twoLabelLines.append(lineAt(u"Tracking: 0034 0434 1610 9404 2557"_s, 0.1, 0.74, 0.35));
    QList<CaptureTextLine> five;
    QList<CaptureTextLine> six;
    for (int i = 0; i < 6; ++i) {
        // Labels start 0.16 apart and span 0.12, so they do not overlap, and the sixth still fits,
        // from 0.18 down to 0.06. The final digit is i, which tells the blocks apart.
        const QList<CaptureTextLine> label = dhlLabel(u"Sendungsnr. 0034043416109404255%1"_s.arg(i),
                                                      u"An: Max Muster"_s, 0.98 - 0.16 * i);
        six.append(label);
        if (i < 5)
            five.append(label);
    }
    // 20 digits and 4'100 spaces make 4'120 bytes. The number itself is right and the barcode is
    // well placed, so size alone rules it out.
    const QString payloadWithSpace = dhlDigits + QString(4100, u' ');

    // The barcode of another number differs just where the letters O were read, with 11 in place
    // of 00. An O may therefore stand for a zero but not for another digit. A sixth label cancels
    // the whole result instead of being cut off after five.
    const std::vector<Case> cases{
        {"one label", dhlLabel(), {}, dhlBlock(1)},
        {"zeros read as O, confirmed", dhlLabel(withOs), {barcodeAt(dhlDigits, 0.1, 0.6)}, dhlBlock(1)},
        {"zeros read as O, no barcode", dhlLabel(withOs), {}, std::nullopt},
        {"zeros read as O, barcode far aside", dhlLabel(withOs), {barcodeAt(dhlDigits, 0.7, 0.6, 0.2)}, std::nullopt},
        {"zeros read as O, payload over 4096 bytes", dhlLabel(withOs), {barcodeAt(payloadWithSpace, 0.1, 0.6)},
         std::nullopt},
        {"zeros read as O, payload of another number", dhlLabel(withOs),
         {barcodeAt(u"11340434161094042557"_s, 0.1, 0.6)}, std::nullopt},
        {"number in the next box", boxedNumber, {}, dhlBlock(1)},
        {"two boxes beside the label line", twoBoxes, {}, std::nullopt},
        {"name on the line below", nameBelow, {}, dhlBlock(1, dhlDigits, u"Erika Mustermann"_s)},
        {"recipient with a house number", dhlLabel(u"Sendungsnr. 00340434161094042557"_s, u"An: Max Muster 5"_s), {},
         std::nullopt},
        {"two recipient lines", twoRecipients, {}, std::nullopt},
        {"mark 0.3 aside", markAside, {}, std::nullopt},
        {"two label lines make two blocks", twoLabelLines, {}, joined({dhlBlock(1), dhlBlock(2)})},
        {"five labels", five, {},
         joined({dhlBlock(1, u"00340434161094042550"_s), dhlBlock(2, u"00340434161094042551"_s),
                 dhlBlock(3, u"00340434161094042552"_s), dhlBlock(4, u"00340434161094042553"_s),
                 dhlBlock(5, u"00340434161094042554"_s)})},
        {"six labels", six, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShippingLabelLayout::textFromLines(c.lines, c.barcodes), c.result);
    }
}

TEST(ShippingLabelLayout, DpdReadingCases)
{
    struct Case {
        const char* name;
        QList<CaptureTextLine> lines;
        QList<CaptureBarcode> barcodes;
        std::optional<QString> result;
    };
    // The number stands at 0.80 and again, without spaces, at 0.30. Both come down to the same 14
    // digits, so one block results and the repeated line is left out of its body.
    const QList<CaptureTextLine> twice{lineAt(u"DPD"_s, 0.1, 0.95, 0.1), lineAt(u"0123 4567 8901 23"_s, 0.1, 0.8, 0.4, 0.04),
                                       lineAt(u"Max Muster"_s, 0.1, 0.7), lineAt(u"01234567890123"_s, 0.1, 0.3, 0.2)};
    const QString twiceBlock =
        u"[Shipping label 1]\nCarrier: DPD\nTracking: 01234567890123\nDPD\n0123 4567 8901 23\nMax Muster\n[End shipping label]"_s;
    // The numbers at 0.10 and 0.55 divide the page into two columns. "Ref 4" has its centre at
    // 0.40 + 0.1 / 2 = 0.45, left of the boundary at 0.525, so it belongs to the first label.
    const QList<CaptureTextLine> sideBySide{
        lineAt(u"DPD Classic"_s, 0.10, 0.95, 0.2), lineAt(u"DPD"_s, 0.55, 0.95, 0.1),
        lineAt(u"11112222333344"_s, 0.10, 0.80, 0.25), lineAt(u"5555 6666 7777 88"_s, 0.55, 0.80, 0.3),
        lineAt(u"Anna Berger"_s, 0.12, 0.70), lineAt(u"Jan Novak"_s, 0.56, 0.70), lineAt(u"Ref 4"_s, 0.40, 0.70, 0.1)};
    // Body lines are written as read, spaces included. Only the Tracking line is reduced to
    // digits.
    const QString sideBySideBlocks =
        u"[Shipping label 1]\nCarrier: DPD\nTracking: 11112222333344\nDPD Classic\n11112222333344\nAnna Berger\nRef 4\n"
        "[End shipping label]\n\n"
        "[Shipping label 2]\nCarrier: DPD\nTracking: 55556666777788\nDPD\n5555 6666 7777 88\nJan Novak\n[End shipping label]"_s;
    // The left edges are just 0.14 apart and the spans 0.10 to 0.40 and 0.24 to 0.54 overlap, so
    // the page does not divide into columns.
    const QList<CaptureTextLine> stacked{lineAt(u"DPD"_s, 0.1, 0.95, 0.1), lineAt(u"11112222333344"_s, 0.10, 0.8, 0.3),
                                         lineAt(u"55556666777788"_s, 0.24, 0.4, 0.3)};
    // The @ is in the eleventh place, where the barcode has a zero. Tracking takes the confirmed
    // digits, while the body keeps the line with its @.
    const QList<CaptureTextLine> atSign{lineAt(u"DPD"_s, 0.1, 0.95, 0.1), lineAt(u"0123 4567 89@1 23"_s, 0.1, 0.8, 0.4)};
    const QString atSignBlock =
        u"[Shipping label 1]\nCarrier: DPD\nTracking: 01234567890123\nDPD\n0123 4567 89@1 23\n[End shipping label]"_s;
    const QList<CaptureTextLine> twoNumbers{lineAt(u"DPD"_s, 0.1, 0.95, 0.1),
                                            lineAt(u"01234567890123 and 11112222333344"_s, 0.1, 0.8, 0.5)};
    const QList<CaptureTextLine> noWord{lineAt(u"Parcel"_s, 0.1, 0.95, 0.1), lineAt(u"01234567890123"_s, 0.1, 0.8, 0.4)};

    // A payload confirms the number when it contains the 14 digits. More digits after them, the
    // run appearing twice, or two barcodes with the same run still point to one number. A run of
    // 13 digits cannot confirm it.
    const std::vector<Case> cases{
        {"number printed twice", twice, {}, twiceBlock},
        {"two labels side by side", sideBySide, {}, sideBySideBlocks},
        {"labels stacked", stacked, {}, std::nullopt},
        {"zero read as @, confirmed", atSign, {barcodeAt(u"%0123456789012399"_s, 0.1, 0.6)}, atSignBlock},
        {"payload holding the digits twice", atSign, {barcodeAt(u"01234567890123-01234567890123"_s, 0.1, 0.6)},
         atSignBlock},
        {"two barcodes with the same run", atSign,
         {barcodeAt(u"01234567890123"_s, 0.1, 0.6), barcodeAt(u"01234567890123"_s, 0.15, 0.5)}, atSignBlock},
        {"zero read as @, no barcode", atSign, {}, std::nullopt},
        {"zero read as @, run too short", atSign, {barcodeAt(u"0123456789012"_s, 0.1, 0.6)}, std::nullopt},
        {"two numbers on one line", twoNumbers, {}, std::nullopt},
        {"no DPD word", noWord, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShippingLabelLayout::textFromLines(c.lines, c.barcodes), c.result);
    }
}

TEST(ShippingLabelLayout, DpdColumnsOfLabelsSideBySide)
{
    // Number lines at 0.10 and 0.55: columns 0.075–0.525 and 0.525–0.975.
    const ShippingLabelLayout::Candidate first{u"11112222333344"_s, lineAt(u"11112222333344"_s, 0.10, 0.8, 0.25)};
    const QList<CaptureTextLine> lines{first.line, lineAt(u"inside"_s, 0.0, 0.7, 0.2),       // centre 0.1
                                       lineAt(u"left of it"_s, 0.0, 0.68, 0.14),            // centre 0.07
                                       lineAt(u"next label"_s, 0.46, 0.7, 0.15)};          // centre 0.535
    // The column starts 0.025 left of the number, and a line belongs to it by its centre, not its
    // edge. "inside" begins left of the column and is kept, while "next label" begins within it at
    // 0.46 and is dropped.
    EXPECT_EQ(ShippingLabelLayout::dpdBlock(1, first, {0.10, 0.55}, 0.45, lines),
              u"[Shipping label 1]\nCarrier: DPD\nTracking: 11112222333344\n11112222333344\ninside\n[End shipping label]"_s);
    // With no lines passed in the body is empty, which leaves a blank line before the end marker.
    // The candidate's own line is not added by itself, so callers have to include it in the list.
    const ShippingLabelLayout::Candidate empty{u"11112222333344"_s, lineAt(u"x"_s, 0.9, 0.1, 0.01)};
    EXPECT_EQ(ShippingLabelLayout::dpdBlock(1, empty, {0.10}, 0.65, {}),
              u"[Shipping label 1]\nCarrier: DPD\nTracking: 11112222333344\n\n[End shipping label]"_s);
}

TEST(ShippingLabelLayout, PlainTextReadingAndTheLabelTest)
{
    // The sender line has the same shape as the recipient line but must not count as a second
    // recipient.
    const QString label = u"DHL PAKET\nAbsender: Shop GmbH\nEmpfänger: Max Muster\nSendungsnummer: 0034 0434 1610 9404 2557"_s;
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> result;
    };
    // Plain text brings no barcode, so a letter O among the digits is enough to refuse the label.
    // A second mark, a second recipient or a block marker already in the text does the same.
    const std::vector<Case> cases{
        {"one label", label, dhlBlock(1)},
        {"name on the next line", u"dhl paket\r\nTo:\r\nMax Muster\r\nSendungsnr 00340434161094042557"_s, dhlBlock(1)},
        {"letter O in the number", QString(label).replace(u"0034 "_s, u"OO34 "_s), std::nullopt},
        {"already a block", label + u"\n[Shipping label 1]"_s, std::nullopt},
        {"two marks", label + u"\nDHL Paket"_s, std::nullopt},
        {"two recipients", label + u"\nTo: Jan Novak"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShippingLabelLayout::textFromPlainText(c.text), c.result);
    }
    // The mark and the number word each have to open a line, apart from leading spaces. In the
    // last text another word comes before the number word, so it fails.
    EXPECT_TRUE(ShippingLabelLayout::looksLikeDHLLabel(u"intro\ndhl   Paket\n  sendungsnr 1"_s));
    EXPECT_FALSE(ShippingLabelLayout::looksLikeDHLLabel(u"Sendungsnummer: 1"_s));
    EXPECT_FALSE(ShippingLabelLayout::looksLikeDHLLabel(u"DHL Paket\nIhre Sendungsnummer: 1"_s));
}

TEST(ShippingLabelLayout, SharedHelpers)
{
    // Single spaces belong to the value, and a run of them ends the column.
    EXPECT_EQ(ShippingLabelLayout::firstColumn(u"  Max Muster   Weg 1\tX "_s), u"Max Muster"_s);
    // Hyphens and single spaces drop out, but the letter O is kept and not turned into a zero. Two
    // spaces in a row break the number.
    EXPECT_EQ(ShippingLabelLayout::dhlNumber(u"0034-0434 1610 9404 O557"_s), u"0034043416109404O557"_s);
    EXPECT_EQ(ShippingLabelLayout::dhlNumber(u"0034  0434 1610 9404 2557"_s), std::nullopt);
    EXPECT_TRUE(ShippingLabelLayout::isRecipientName(u"Ann"_s));
    // Three letters are enough for a name. Two letters, a colon, brackets, digits alone and 121
    // characters are each refused.
    for (const QString& bad : {u"Al"_s, u"A: B"_s, u"[Ann]"_s, u"1234"_s, QString(121, u'a')})
        EXPECT_FALSE(ShippingLabelLayout::isRecipientName(bad)) << bad.toStdString();
}
