/*
 * Checks how a saved document is cut into passages and how a character budget decides which of
 * them go into a reply's context. Text is split into terms and passages first, then whole
 * documents are passed through, and then oversized ones are reduced to the passages that fit.
 * Expected strings are built exactly, including the partial-reference note and the passage
 * headers, so a change of wording or spacing fails here. The fixtures carry exact lengths because
 * many cases sit one unit either side of a limit.
 */
#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Plan = ReplyContextPlan;

// `units` UTF-16 units of words that are neither stop words nor query terms.
QString filler(qsizetype units, const QString& word = u"lorem"_s)
{
    // Whole words are added past the target and cut back, so the result has exactly `units` units.
    // A space at the cut becomes "x", since trimming would otherwise shorten the text: filler(12)
    // gives "lorem loremx".
    QString text;
    while (text.size() < units)
        text += word + u' ';
    text.truncate(units);
    if (text.endsWith(u' '))
        text.back() = u'x';
    return text;
}

const QString note = u"[Partial reference. Other passages were omitted. Absence here does not establish absence in the source.]"_s;
const QUuid documentID(u"6B0D7A52-9C1E-4F3A-8E6B-2D4C1A0F9E11"_s);

// Two neighbouring lines stay separate passages only if they and their newline exceed 800 units,
// so the lengths used below matter: 500 + 1 + 300 is 801.
Plan::Source select(const QStringList& lines, qint64 budget, const TextSet& query)
{
    return Plan::selectPassages(documentID, u"Doc"_s, lines.join(u'\n'), false, budget, query);
}

} // namespace

TEST(ReplyContextPassages, TokenTerms)
{
    EXPECT_EQ(Plan::tokenTerms(u"Invoice Nr. 4711, Preis: 20 EUR"_s),
              (TextSet{u"invoice"_s, u"nr"_s, u"4711"_s, u"preis"_s, u"20"_s, u"eur"_s, u"price"_s}));
    // The same word yields a token term but no SmartContextEngine term, so the two functions are
    // not interchangeable.
    EXPECT_EQ(Plan::tokenTerms(u"hello"_s), TextSet{u"hello"_s});
    EXPECT_TRUE(SmartContextEngine::terms(u"hello"_s).empty());
    EXPECT_EQ(Plan::tokenTerms(u"The regards x"_s), TextSet{});
    // The synonym table is folded like the terms.
    EXPECT_EQ(Plan::tokenTerms(u"SLEDOVÁNÍ zásilky"_s), (TextSet{u"sledovani"_s, u"zasilky"_s, u"tracking"_s}));
    // Concepts come from the unfolded text's terms.
    EXPECT_EQ(Plan::tokenTerms(u"Rückgabe"_s), (TextSet{u"ruckgabe"_s, u"return"_s, u"returns"_s}));
}

TEST(ReplyContextPassages, SplitPassages)
{
    const QString longLine = filler(2000);
    // The 2,000-unit line is cut at 800 and 1,600, leaving 400. With the newline and 399 more
    // units that makes exactly 800, so the next line joins the remainder; one unit more, as below,
    // starts a fourth passage.
    QStringList passages = Plan::splitPassages(longLine + u"\n"_s + filler(399, u"ipsum"_s));
    ASSERT_EQ(passages.size(), 3);
    EXPECT_EQ(passages[0].size(), 800);
    EXPECT_EQ(passages[1].size(), 800);
    EXPECT_EQ(passages[2], longLine.sliced(1600) + u"\n"_s + filler(399, u"ipsum"_s));

    passages = Plan::splitPassages(longLine + u"\n"_s + filler(400, u"ipsum"_s));
    ASSERT_EQ(passages.size(), 4);
    EXPECT_EQ(passages[2].size(), 400);

    // CRLF and U+2028 both count as line breaks and empty lines vanish, but a line holding just a
    // space is kept untrimmed.
    EXPECT_EQ(Plan::splitPassages(u"one\r\ntwo\r\n\r\n\u2028three"_s), QStringList{u"one\ntwo\nthree"_s});
    EXPECT_EQ(Plan::splitPassages(u"\n \n"_s), QStringList{u" "_s});
    EXPECT_EQ(Plan::splitPassages(QString()), QStringList());

    // An emoji over unit 800 is not split.
    const QString straddling = QString(799, u'x') + u"\U0001F600"_s + QString(10, u'y');
    passages = Plan::splitPassages(straddling);
    ASSERT_EQ(passages.size(), 2);
    EXPECT_EQ(passages[0], QString(799, u'x'));
    EXPECT_EQ(passages[1], u"\U0001F600"_s + QString(10, u'y'));
}

TEST(ReplyContextPassages, WholeDocumentsWithinTheBudget)
{
    const QString text = filler(1000);
    // The raw text has 1,005 units and fits a budget of 1,000 because the surrounding whitespace
    // is trimmed before measuring. The source keeps its name as given while the context name is
    // trimmed, and an uncut document counts as a match although the query term is absent.
    const Plan::Source whole = Plan::selectPassages(documentID, u" Name "_s, u"\n  "_s + text + u"\t\n"_s, false,
                                                    1000, {u"nothing"_s});
    EXPECT_EQ(whole, (Plan::Source{documentID, u" Name "_s, 1000, DocumentContext(u"Name"_s, text), false, true, 0}));

    // The `true` asks for the full text, which overrides a budget of 400 for 1,000 units.
    const Plan::Source full = Plan::selectPassages(documentID, u"Name"_s, text, true, 400, {});
    EXPECT_FALSE(full.isPartial);
    EXPECT_EQ(full.context.text, text);
}

TEST(ReplyContextPassages, ALibraryItemIsSentWithItsContextText)
{
    // The text fills the budget of 1,000 exactly, so any header added to it forces a cut. The
    // fixed UTC time makes the capture header predictable.
    ReferenceDocument document(documentID, u"Doc"_s, filler(1000), QDateTime(QDate(2026, 3, 5), QTime(14, 4, 9), Qt::UTC),
                               true);
    const Plan::Source imported = Plan::selectPassages(document, false, 1000, {u"nothing"_s});
    EXPECT_FALSE(imported.isPartial);
    EXPECT_EQ(imported.context.text, document.text);

    // A capture's header note counts towards the budget.
    document.captureKind = CaptureKind::shipment;
    const Plan::Source capture = Plan::selectPassages(document, false, 1000, {u"nothing"_s});
    EXPECT_TRUE(capture.isPartial);
    EXPECT_TRUE(capture.context.text.startsWith(note)) << capture.context.text.toStdString();
    EXPECT_EQ(capture.originalCharacters, CapturedReference::contextText(document).size());
    const Plan::Source whole = Plan::selectPassages(document, true, 1000, {});
    EXPECT_EQ(whole.context.text, CapturedReference::contextText(document));
    EXPECT_TRUE(whole.context.text.startsWith(u"[Saved screen text captured 2026-03-05T14:04:09Z."_s));
}

TEST(ReplyContextPassages, SelectionWithoutMatches)
{
    // Passages of 130, 700, 131 and 700 units: at budget 400 only one of at
    // most 130 units fits.
    const QString p0 = filler(130), p1 = filler(700), p2 = filler(131), p3 = filler(700);
    Plan::Source source = select({p0, p1, p2, p3}, 400, {u"invoice"_s});
    // The assembled text is just 253 units, yet 131 units in place of 130 would be refused, so
    // selection charges a passage more than its visible length.
    EXPECT_EQ(source.context.text, note + u"\n\n[Passage 1 of 4]\n"_s + p0);
    EXPECT_TRUE(source.isPartial);
    EXPECT_FALSE(source.hasMatch);
    // The three newlines joining the four lines count as original characters.
    EXPECT_EQ(source.originalCharacters, 130 + 700 + 131 + 700 + 3);

    // When no passage fits, the note is still sent alone, so the context is never empty here.
    source = select({filler(131), p1, p2, p3}, 400, {});
    EXPECT_EQ(source.context.text, note);
    EXPECT_FALSE(source.hasMatch);

    // Without weights: passage 0, then its neighbour, and the last passage
    // only while fewer than two are chosen.
    const QString q = filler(500), last = filler(300);
    EXPECT_EQ(select({q, q, q, q, last}, 2000, {}).context.text,
              note + u"\n\n[Passage 1 of 5]\n"_s + q + u"\n\n[Passage 2 of 5]\n"_s + q);
    // Passages 1 and 2 would assemble to 1,142 units, but at their charged size they exceed 1,200,
    // so the shorter last passage takes the second place.
    EXPECT_EQ(select({q, q, q, q, last}, 1200, {}).context.text,
              note + u"\n\n[Passage 1 of 5]\n"_s + q + u"\n\n[Passage 5 of 5]\n"_s + last);
}

TEST(ReplyContextPassages, SelectionFollowsWeightsThenNeighboursThenFill)
{
    const QString plain = filler(500);
    const QString invoice = filler(500, u"invoice"_s);
    // Both "invoice" passages score alike, so the result shows the order of the stages. At 570 per
    // passage, as in the 1,140 below, three make 1,710 and a fourth would make 2,280, over 2,200.
    const QStringList passages{plain, filler(500, u"other"_s), invoice, plain, invoice};
    // The greedy stage ends after passage 3 (1,140 > 1,100); the neighbour
    // passage 2 then goes before the fill's passage 5, which no longer fits.
    const Plan::Source source = select(passages, 2200, {u"invoice"_s});
    EXPECT_TRUE(source.hasMatch);
    EXPECT_EQ(source.context.text, note + u"\n\n[Passage 1 of 5]\n"_s + plain + u"\n\n[Passage 2 of 5]\n"_s
                                       + passages[1] + u"\n\n[Passage 3 of 5]\n"_s + invoice);

    // Rare terms weigh more: "refund" is in one passage, "invoice" in two.
    const QString refund = filler(500, u"refund"_s);
    // Two 500-unit passages cannot both fit into 1,000 with the note, so the single choice shows
    // the ranking. Passage 6 wins although passages 2 and 4 match earlier in the document.
    const Plan::Source rare = select({filler(790), invoice, plain, invoice, plain, refund}, 1000,
                                     {u"invoice"_s, u"refund"_s});
    EXPECT_EQ(rare.context.text, note + u"\n\n[Passage 6 of 6]\n"_s + refund);
}

TEST(ReplyContextPassages, SecretsNeverReachTheContextAndAreCounted)
{
    const QString card = u"4111 1111 1111 1111"_s;
    // The count of 2 is one replacement in the name and one in the text. It must hold whether the
    // document is sent whole or cut.
    const auto check = [&](const Plan::Source& source) {
        EXPECT_FALSE(source.name.contains(card));
        EXPECT_FALSE(source.context.name.contains(card));
        EXPECT_FALSE(source.context.text.contains(card));
        EXPECT_TRUE(source.context.text.contains(u"[REDACTED CARD]"_s));
        EXPECT_EQ(source.redactionCount, 2);
    };
    check(Plan::selectPassages(documentID, u"Card "_s + card, u"Paid with "_s + card, false, 400, {}));
    // Cut into passages: the card sits in the one passage chosen.
    check(Plan::selectPassages(documentID, u"Card "_s + card,
                               u"Paid with "_s + card + u" invoice\n"_s + filler(790) + u'\n' + filler(790), false, 1000,
                               {u"invoice"_s}));
}
