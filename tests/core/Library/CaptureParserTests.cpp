/*
 * Feeds hand-placed text lines to CaptureParser::analyze and compares the text, kind, fields,
 * uncertain lines and redaction count that come back. Positions matter as much as words: lines at
 * nearly the same height become one row, read from left to right. The text then takes one of three
 * forms, tried in a fixed order: shipment table, shipping label, plain rows. Fields come from
 * label words found in the rows, with a limit on their number and length.
 */
#include "ScrivlaCore/Library/CaptureParser.h"

#include "tests/support/CaptureLines.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Full-width lines, one per text, 0.05 apart from the top down.
QList<CaptureTextLine> stacked(const QStringList& texts, float confidence = 0.95f)
{
    QList<CaptureTextLine> lines;
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines.append(lineAt(texts[i], 0.05, 0.95 - 0.05 * double(i), 0.9, 0.02, confidence));
    return lines;
}

// The recipient stands above the number here, though the finished block lists the number first.
// The first two lines alone do not make a label, which a test below relies on.
const QList<CaptureTextLine> dhlLabel{lineAt(u"DHL PAKET"_s, 0.1, 0.5, 0.2, 0.03), lineAt(u"An: Max Muster"_s, 0.1, 0.44, 0.3),
                                      lineAt(u"Sendungsnr. 0034 0434 1610 9404 2557"_s, 0.1, 0.38, 0.35)};
// Each value starts at the same left edge as its heading (0.05, 0.35 and 0.65), which ties the two
// together as a column.
const QList<CaptureTextLine> shipmentTable{
    lineAt(u"Tracking number"_s, 0.05, 0.9, 0.15), lineAt(u"Order reference"_s, 0.35, 0.9, 0.15),
    lineAt(u"Recipient"_s, 0.65, 0.9, 0.1),        lineAt(u"JJD0001234"_s, 0.05, 0.8, 0.2, 0.015),
    lineAt(u"ORD-1"_s, 0.35, 0.8, 0.12, 0.015),    lineAt(u"Anna Berger"_s, 0.65, 0.8, 0.14, 0.015)};

} // namespace

TEST(CaptureParser, AnalysisCases)
{
    struct Case {
        const char* name;
        QList<CaptureTextLine> lines;
        QString text;
        CaptureKind kind;
        QList<CaptureField> fields;
        QStringList uncertain;
        // Has a default so that cases without secrets can leave it out.
        int redactions = 0;
    };
    // The right-hand part comes first in the input, so the expected text shows sorting by
    // position. The heights differ by 0.005, within the tolerance of 0.009.
    QList<CaptureTextLine> sameRow{lineAt(u"right"_s, 0.6, 0.5, 0.2, 0.02), lineAt(u"left"_s, 0.1, 0.505, 0.2, 0.02)};
    QList<CaptureTextLine> repeated = stacked({u"Hello"_s, u"Hello"_s, u"World"_s});
    QList<CaptureTextLine> uncertain = stacked({u"Status: delivered"_s, u"Thanks"_s});
    // One part below 0.9 makes the whole joined row uncertain, although "today" was read with
    // 0.99. The Status field is then marked for review, which a certain Status line is not.
    uncertain[0].confidence = 0.85f;
    uncertain.append(lineAt(u"today"_s, 0.7, 0.95, 0.2, 0.02, 0.99f));
    // 0.9f is slightly smaller than the double 0.9, so a comparison made in double would wrongly
    // call this line uncertain.
    QList<CaptureTextLine> exactlyConfident = stacked({u"Status: delivered"_s}, 0.9f);

    // Tracking, Order and Invoice fields are marked for review even at a confidence of 0.95, while
    // Status is marked only when its row is uncertain. A label with nothing after it borrows the
    // next row for its value, yet that row is still searched for labels of its own.
    const std::vector<Case> cases{
        {"nothing", {}, u""_s, CaptureKind::general, {}, {}},
        {"one row joined left to right", sameRow, u"left   right"_s, CaptureKind::general, {}, {}},
        {"a repeated row is dropped", repeated, u"Hello\nWorld"_s, CaptureKind::general, {}, {}},
        {"uncertain row listed once, its field reviewed", uncertain, u"Status: delivered   today\nThanks"_s,
         CaptureKind::general, {{u"Status"_s, u"Status: delivered   today"_s, true}}, {u"Status: delivered   today"_s}},
        {"confidence of exactly 0.9 is certain", exactlyConfident, u"Status: delivered"_s, CaptureKind::general,
         {{u"Status"_s, u"Status: delivered"_s, false}}, {}},
        {"label-only line takes the next line", stacked({u"Tracking number:"_s, u"00340434161094042557"_s}),
         u"Tracking number:\n00340434161094042557"_s, CaptureKind::shipment,
         {{u"Tracking"_s, u"Tracking number: 00340434161094042557"_s, true}}, {}},
        {"the next line is examined itself", stacked({u"Tracking:"_s, u"Order ORD-7 shipped"_s}),
         u"Tracking:\nOrder ORD-7 shipped"_s, CaptureKind::shipment,
         {{u"Tracking"_s, u"Tracking: Order ORD-7 shipped"_s, true}, {u"Order"_s, u"Order ORD-7 shipped"_s, true}}, {}},
        {"one line, two labels", stacked({u"Order status: delivered"_s}), u"Order status: delivered"_s,
         CaptureKind::order,
         {{u"Order"_s, u"Order status: delivered"_s, true}, {u"Status"_s, u"Order status: delivered"_s, false}}, {}},
        {"shipment keywords come first", stacked({u"Rechnung zur Sendung"_s}), u"Rechnung zur Sendung"_s,
         CaptureKind::shipment, {{u"Invoice"_s, u"Rechnung zur Sendung"_s, true}}, {}},
        {"a keyword inside a word", stacked({u"BORDER"_s}), u"BORDER"_s, CaptureKind::order,
         {{u"Order"_s, u"BORDER"_s, true}}, {}},
        {"full lower-casing", stacked({u"ZÁSILKA"_s}), u"ZÁSILKA"_s, CaptureKind::shipment, {}, {}},
        {"secrets filtered and counted", stacked({u"Card 4111 1111 1111 1111"_s, u"password: hunter2 ok"_s}),
         u"Card [REDACTED CARD]\n[REDACTED] ok"_s, CaptureKind::general, {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureAnalysis analysis = CaptureParser::analyze(c.lines, {});
        EXPECT_EQ(analysis.text, c.text);
        EXPECT_EQ(analysis.kind, c.kind);
        EXPECT_EQ(analysis.fields, c.fields);
        EXPECT_EQ(analysis.uncertainLines, c.uncertain);
        EXPECT_EQ(analysis.redactionCount, c.redactions);
    }
    EXPECT_FALSE(CaptureParser::analyze({}, {}).requiresReview());
}

TEST(CaptureParser, RowToleranceAtItsBoundary)
{
    // The distances lie 0.0001 to either side of the limit, so rounding in double cannot decide a
    // case.
    struct Case {
        double height;
        double distance;
        bool oneRow;
    };
    // 0.45 × 0.02 = 0.009; 0.45 × 0.01 is below the 0.008 floor.
    const Case cases[] = {{0.02, 0.0089, true}, {0.02, 0.0091, false}, {0.01, 0.0079, true}, {0.01, 0.0081, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height + c.distance);
        const QList<CaptureTextLine> lines{lineAt(u"a"_s, 0.1, 0.5, 0.1, c.height),
                                           lineAt(u"b"_s, 0.5, 0.5 - c.distance, 0.1, c.height)};
        EXPECT_EQ(CaptureParser::analyze(lines, {}).text, c.oneRow ? u"a   b"_s : u"a\nb"_s);
    }
}

TEST(CaptureParser, TableWinsOverLabelAndLabelOverRows)
{
    // Both structures are in one picture, the table above the label, and the label must not add a
    // block of its own.
    const CaptureAnalysis table = CaptureParser::analyze(shipmentTable + dhlLabel, {});
    EXPECT_TRUE(table.text.startsWith(u"[Shipment row 1]\n"_s)) << table.text.toStdString();
    EXPECT_FALSE(table.text.contains(u"[Shipping label"_s));

    const CaptureAnalysis label = CaptureParser::analyze(dhlLabel, {});
    EXPECT_EQ(label.text, u"[Shipping label 1]\nCarrier: DHL\nTracking: 00340434161094042557\nRecipient: Max Muster\n"
                          "[End shipping label]"_s);
    EXPECT_EQ(label.kind, CaptureKind::shipment);

    // Without the number line no label is recognized, and the rows come out as they were read.
    const CaptureAnalysis rows = CaptureParser::analyze(dhlLabel.mid(0, 2), {});
    EXPECT_EQ(rows.text, u"DHL PAKET\nAn: Max Muster"_s);
}

TEST(CaptureParser, NoMoreThanSixteenFieldsEarlierLabelsFirst)
{
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts.append(u"Tracking %1"_s.arg(i));
    for (int i = 0; i < 10; ++i)
        texts.append(u"Order %1"_s.arg(i));
    // Twenty lines need a step of 0.04 to stay inside the picture: the last one is at 0.22.
    QList<CaptureTextLine> lines;
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines.append(lineAt(texts[i], 0.05, 0.98 - 0.04 * double(i), 0.5, 0.02));
    const QList<CaptureField> fields = CaptureParser::analyze(lines, {}).fields;
    // Stops the test here on a short list, because the lines below index into it. Ten Tracking
    // fields leave room for six Order fields, so index 15 holds "Order 5" and the last four are
    // dropped.
    ASSERT_EQ(fields.size(), 16);
    EXPECT_EQ(fields[9].value, u"Tracking 9"_s);
    EXPECT_EQ(fields[10].value, u"Order 0"_s);
    EXPECT_EQ(fields[15].value, u"Order 5"_s);
}

TEST(CaptureParser, FieldValuesAreCutAt500Graphemes)
{
    QString value = u"Error "_s;
    for (int i = 0; i < 600; ++i)
        value += u"e\u0301"_s;
    const QList<CaptureField> fields = CaptureParser::analyze({{value, 1.0f, {}}}, {}).fields;
    ASSERT_EQ(fields.size(), 1);
    // "Error " takes 6 of the 500 graphemes, leaving 494 accented letters of two UTF-16 units
    // each, 994 units in all. Counting units instead would keep about half as much and could split
    // a letter from its accent.
    EXPECT_EQ(fields[0].value, value.left(6 + 494 * 2));
}
