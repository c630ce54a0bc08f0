/*
 * Checks how LibraryBrowser lists, searches, sorts, renames and describes saved documents. Save
 * times are offsets in seconds from one fixed adoption time, and the listing calls get a fixed
 * "now", so which items have expired does not depend on the clock. Small builders make plain
 * documents and captures, and several results are compared as lists of names, which pins both the
 * selection and its order. Where a LibrarySearchTexts is passed, the same object goes through
 * several calls, because the folded texts it keeps must not change a result.
 */
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/LibraryBrowser.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 day = 86'400;
// Noon UTC on 1 March 2026 is both the start of the policies and the import time of a plain
// capture, so headlines below expect "1 Mar".
const QDateTime adopted = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// The number fills the last twelve digits in decimal, so uuid(11) ends in 000000000011. Equal
// numbers give equal ids, which lets a test name an item again by its number.
QUuid uuid(int n)
{
    return QUuid::fromString(u"00000000-0000-0000-0000-%1"_s.arg(n, 12, 10, QChar(u'0')));
}

// savedOffset counts seconds from adopted and is negative for an item saved before the policy
// began.
ReferenceDocument item(int n, const QString& name, qint64 savedOffset, const QString& text = u"Saved text"_s)
{
    return ReferenceDocument(uuid(n), name, text, adopted.addSecs(savedOffset), false);
}

// Imported exactly at adoption, so under seven days it expires on day 7 unless a test moves
// importedAt.
ReferenceDocument capture(int n, const QString& name, CaptureKind kind, const QString& text)
{
    ReferenceDocument document = item(n, name, 0, text);
    document.captureKind = kind;
    document.usedOCR = true;
    return document;
}

QStringList names(const QList<ReferenceDocument>& documents)
{
    QStringList result;
    for (const ReferenceDocument& document : documents)
        result.append(document.name);
    return result;
}

// Pins the default locale to US English, so a result that depends on it is the same on any host.
// The optional delays construction until SetUp, and the scoped object then lives as long as the
// fixture.
class LibraryBrowserTest : public ::testing::Test {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    };

} // namespace

TEST(LibraryBrowserCases, RawValuesAndOrder)
{
    EXPECT_EQ(rawValue(LibraryCategory::captures), u"Captures"_s);
    EXPECT_EQ(fromRawValue<LibraryCategory>(u"Documents"_s), LibraryCategory::documents);
    EXPECT_EQ(fromRawValue<LibraryCategory>(u"documents"_s), std::nullopt) << "case-sensitive";
    // The raw text can differ from the enumerator's spelling, and unknown text such as "Latest"
    // gives nullopt instead of a default.
    EXPECT_EQ(rawValue(LibrarySort::expiringSoon), u"Expiring Soon"_s);
    EXPECT_EQ(fromRawValue<LibrarySort>(u"Expiring Soon"_s), LibrarySort::expiringSoon);
    EXPECT_EQ(fromRawValue<LibrarySort>(u"Latest"_s), std::nullopt);
    EXPECT_EQ(allCases<LibrarySort>().front(), LibrarySort::newest);

    const ReferenceDocument document = item(1, u"a.pdf"_s, 0);
    const ReferenceDocument shot = capture(2, u"Capture"_s, CaptureKind::general, u"x"_s);
    EXPECT_TRUE(includes(LibraryCategory::all, document) && includes(LibraryCategory::all, shot));
    EXPECT_TRUE(includes(LibraryCategory::captures, shot) && !includes(LibraryCategory::captures, document));
    EXPECT_TRUE(includes(LibraryCategory::documents, document) && !includes(LibraryCategory::documents, shot));
}

TEST_F(LibraryBrowserTest, ItemsFilterSearchAndOrder)
{
    const LibraryRetentionPolicy sevenDays{LibraryStorageDuration::sevenDays, adopted};
    const LibraryRetentionPolicy thirtyDays{LibraryStorageDuration::thirtyDays, adopted};
    const LibraryRetentionPolicy untilRemoved{LibraryStorageDuration::untilRemoved, adopted};
    // On day 10 the item saved on day 2 is gone, since it expired on day 9, while those saved on
    // days 4 and 5 last until days 11 and 12.
    const QDateTime now = adopted.addSecs(10 * day);

    // Saved on day 3.5, it expires on day 10.5, so it is still listed by half a day.
    ReferenceDocument quarterly = item(3, u"Quarterly"_s, 3 * day + day / 2);
    quarterly.originalName = u"Report-Übersicht.pdf"_s;
    ReferenceDocument shot = capture(5, u"Capture · Order details · Mail · 3 Mar"_s, CaptureKind::order,
                                     u"Order AB-1234"_s);
    // Left at day 0, the shot would expire on day 7 and drop out; saved on day 6 it lasts until
    // day 13.
    shot.importedAt = adopted.addSecs(6 * day);
    const QList<ReferenceDocument> library = {
        item(1, u"Item 10"_s, 4 * day, u"The Order ships Monday."_s),
        item(2, u"Item 2"_s, 5 * day),
        quarterly,
        // Expired at adoption plus nine days.
        item(4, u"Old order"_s, 2 * day, u"order"_s),
        shot,
    };
    // Saved before and after adoption under thirty days: the two saved
    // before expire together, thirty days after adoption.
    const QList<ReferenceDocument> adoption = {
        item(6, u"After"_s, 1 * day),
        item(7, u"Before, later"_s, -5 * day),
        item(8, u"Before, earlier"_s, -20 * day),
    };

    struct Case {
        const char* name;
        QList<ReferenceDocument> documents;
        LibraryCategory category;
        QString search;
        LibrarySort sort;
        LibraryRetentionPolicy policy;
        QStringList expected;
    };
    // Name order reads digit runs as numbers: "Item 2" comes before "Item 10", which plain
    // character order would reverse. A search made of white space counts as no search. "ORDER"
    // would also match "Old order", but that item has expired. "U" followed by U+0308 must find
    // the single character "Ü". In the adoption list the thirty-day expiries fall on days 30, 30
    // and 31, and the tie puts the earlier save first although that item has the higher id.
    const Case cases[] = {
        {"blank search lists the category", library, LibraryCategory::documents, u" \n\t"_s, LibrarySort::name,
         sevenDays, {u"Item 2"_s, u"Item 10"_s, u"Quarterly"_s}},
        {"capitals find Order in text and name", library, LibraryCategory::all, u"ORDER"_s, LibrarySort::oldest,
         sevenDays, {u"Item 10"_s, u"Capture · Order details · Mail · 3 Mar"_s}},
        {"match only in the original name", library, LibraryCategory::all, u"übersicht"_s, LibrarySort::newest,
         sevenDays, {u"Quarterly"_s}},
        {"decomposed search finds composed text", library, LibraryCategory::all, u"U\u0308BERSICHT"_s,
         LibrarySort::newest, sevenDays, {u"Quarterly"_s}},
        {"the expired item never shows", library, LibraryCategory::all, u"old"_s, LibrarySort::newest, sevenDays, {}},
        {"captures alone", library, LibraryCategory::captures, {}, LibrarySort::newest, sevenDays,
         {u"Capture · Order details · Mail · 3 Mar"_s}},
        {"newest first", library, LibraryCategory::documents, {}, LibrarySort::newest, sevenDays,
         {u"Item 2"_s, u"Item 10"_s, u"Quarterly"_s}},
        {"oldest first, nothing expires until removed", library, LibraryCategory::documents, {}, LibrarySort::oldest,
         untilRemoved, {u"Old order"_s, u"Quarterly"_s, u"Item 10"_s, u"Item 2"_s}},
        {"expiring soon by real expiry", adoption, LibraryCategory::all, {}, LibrarySort::expiringSoon, thirtyDays,
         {u"Before, earlier"_s, u"Before, later"_s, u"After"_s}},
        {"newest of the same items", adoption, LibraryCategory::all, {}, LibrarySort::newest, thirtyDays,
         {u"After"_s, u"Before, later"_s, u"Before, earlier"_s}},
        {"expiring soon until removed is oldest", library, LibraryCategory::documents, {}, LibrarySort::expiringSoon,
         untilRemoved, {u"Old order"_s, u"Quarterly"_s, u"Item 10"_s, u"Item 2"_s}},
    };
    // One object serves the whole table, so later cases run on folds kept from earlier ones, even
    // after the list was swapped for the adoption items and back. A stale fold would show as a
    // difference from the call without it.
    LibrarySearchTexts texts;
    for (const Case& c : cases) {
        EXPECT_EQ(names(LibraryBrowser::items(c.documents, c.category, c.search, c.sort, c.policy, now)), c.expected)
            << c.name;
        EXPECT_EQ(names(LibraryBrowser::items(c.documents, c.category, c.search, c.sort, c.policy, now, &texts)),
                  c.expected)
            << c.name << " (kept folds)";
    }
}

// Both items share a date and, apart from letter case, a name, so the sort keys cannot separate
// them and the id has to decide.
TEST_F(LibraryBrowserTest, EqualDatesAndNamesFallBackToTheIdText)
{
    const LibraryRetentionPolicy policy{LibraryStorageDuration::untilRemoved, adopted};
    // Id text order: ...0B before ...0a would differ in a case-sensitive raw
    // compare; the canonical text is upper-case.
    ReferenceDocument first = item(0, u"Same"_s, 0);
    first.id = QUuid::fromString(u"0000000a-0000-0000-0000-000000000000"_s);
    ReferenceDocument second = item(0, u"same"_s, 0);
    second.id = QUuid::fromString(u"0000000B-0000-0000-0000-000000000000"_s);
    for (const LibrarySort sort : allCases<LibrarySort>()) {
        const QList<ReferenceDocument> forward =
            LibraryBrowser::items({first, second}, LibraryCategory::all, {}, sort, policy, adopted);
        // Feeding the pair in both orders exposes a sort that leaves ties in input order, since
        // one of the two calls would then come out reversed.
        const QList<ReferenceDocument> backward =
            LibraryBrowser::items({second, first}, LibraryCategory::all, {}, sort, policy, adopted);
        // front() needs a non-empty list, so a wrong size must end the test here.
        ASSERT_EQ(forward.size(), 2);
        EXPECT_EQ(forward.front().id, first.id) << rawValue(sort).toStdString();
        EXPECT_EQ(forward, backward) << rawValue(sort).toStdString();
    }
}

// The search compares many positions at once: a needle is found wherever it
// stands, also within the last units of a text, and a text whose units match
// only at the needle's ends is no match.
TEST_F(LibraryBrowserTest, SearchFindsTheTextAtEveryPosition)
{
    const LibraryRetentionPolicy policy{LibraryStorageDuration::untilRemoved, adopted};
    // Neither the name "Memo" nor the filler "z" contains a needle, so a hit can come from the
    // saved text alone. Category and policy let the item through, hence a non-empty result means a
    // match.
    const auto found = [&](const QString& text, const QString& search) {
        return !LibraryBrowser::items({item(1, u"Memo"_s, 0, text)}, LibraryCategory::all, search,
                                      LibrarySort::newest, policy, adopted).isEmpty();
    };
    // The sizes are 1, 2, 3, 7, 20 and 4 UTF-16 units; the emoji in the last needle takes two of
    // them.
    const QString needles[] = {u"q"_s, u"ab"_s, u"abc"_s, u"needle!"_s, u"a needle of twenty u"_s,
                               u"x\U0001F600y"_s};
    for (const QString& needle : needles) {
        // The lengths cover an empty text, one unit too short, an exact fit and two longer texts.
        // For the 20-unit needle 17 is too short as well.
        for (const qsizetype length : {qsizetype(0), needle.size() - 1, needle.size(), qsizetype(17), qsizetype(40)}) {
            if (length < needle.size()) {
                EXPECT_FALSE(found(QString(length, u'z'), needle)) << needle.toStdString() << " " << length;
                continue;
            }
            // The bound includes the last fit: a 7-unit needle in 40 units is placed at 0 to 33,
            // where it touches the end of the text.
            for (qsizetype at = 0; at + needle.size() <= length; ++at) {
                QString text(length, u'z');
                text.replace(at, needle.size(), needle);
                EXPECT_TRUE(found(text, needle)) << needle.toStdString() << " at " << at << " of " << length;
                // One or two units leave nothing between the ends to change.
                if (needle.size() < 3)
                    continue;
                // The ends match, one unit between them differs.
                text[at + needle.size() / 2] = u'#';
                // The changed unit is index 1 of "abc" and index 3 of "needle!". In the emoji
                // needle it is index 2, the second half of the surrogate pair, so a difference in
                // half a character must count too.
                EXPECT_FALSE(found(text, needle)) << needle.toStdString() << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(found(u"needle"_s, u"needle!"_s));
    EXPECT_TRUE(found(u"zzzzzzzzzzzzzzzzzzzzNEEDLE!"_s, u"needle!"_s)) << "folded";
}

TEST_F(LibraryBrowserTest, KeptFoldsFollowChangedTextsAndForgetRemovedItems)
{
    const LibraryRetentionPolicy policy{LibraryStorageDuration::untilRemoved, adopted};
    LibrarySearchTexts texts;
    ReferenceDocument document = item(1, u"Memo"_s, 0, u"alpha"_s);
    EXPECT_EQ(LibraryBrowser::items({document}, LibraryCategory::all, u"ALPHA"_s, LibrarySort::newest, policy,
                                    adopted, &texts).size(),
              1);
    document.text = u"beta"_s;
    // Id, name and date are unchanged, so a fold looked up by id alone would still answer "alpha"
    // here.
    EXPECT_TRUE(LibraryBrowser::items({document}, LibraryCategory::all, u"alpha"_s, LibrarySort::newest, policy,
                                      adopted, &texts).isEmpty());
    EXPECT_EQ(texts.size(), 1);
    // The result is not needed: listing without the document is what drops its entry, so the store
    // does not keep texts of removed items.
    LibraryBrowser::items({}, LibraryCategory::all, u"alpha"_s, LibrarySort::newest, policy, adopted, &texts);
    EXPECT_EQ(texts.size(), 0);
}

TEST(LibraryBrowserRename, TrimsKeepsTheFirstNameAndValidates)
{
    const ReferenceDocument report(uuid(1), u"Report.pdf"_s, u"Text"_s, adopted, false);
    const ReferenceDocument once = LibraryBrowser::renamed(report, u"  New  "_s);
    EXPECT_EQ(once.name, u"New"_s);
    EXPECT_EQ(once.originalName, u"Report.pdf"_s);
    // If a second rename recorded the current name again, originalName would become "New" and the
    // ".pdf" ending that decides the type would be lost.
    const ReferenceDocument twice = LibraryBrowser::renamed(once, u"Newer"_s);
    EXPECT_EQ(twice.originalName, u"Report.pdf"_s);
    EXPECT_EQ(twice.text, report.text);
    EXPECT_EQ(twice.importedAt, report.importedAt);
    EXPECT_EQ(LibraryBrowser::typeName(twice), u"PDF"_s);
    EXPECT_EQ(LibraryBrowser::symbol(twice), u"doc.richtext"_s);
    try {
        // ADD_FAILURE is reached only when renamed() returns, and it records the failure without
        // throwing, so it cannot land in the handler below.
        LibraryBrowser::renamed(once, u" \n "_s);
        ADD_FAILURE() << "a blank name must throw";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code(), DocumentErrorCase::tooMuchText);
    }

    const std::set<QUuid> gone{uuid(2)};
    const QList<ReferenceDocument> three = {item(1, u"a"_s, 0), item(2, u"b"_s, 0), item(3, u"c"_s, 0)};
    EXPECT_EQ(names(LibraryBrowser::removing(gone, three)), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(LibraryBrowser::preview(u"  one\n\ntwo\tthree  "_s), u"one two three"_s);
    // The cut gives exactly 240 units, so a mark for the cut, if there were one, would have to fit
    // inside that number.
    EXPECT_EQ(LibraryBrowser::preview(u"x"_s.repeated(300)).size(), 240);
}

TEST_F(LibraryBrowserTest, PresentationOfAnItem)
{
    struct Case {
        const char* name;
        std::function<ReferenceDocument()> make;
        QString displayName;
        std::optional<QString> headline;
        QString typeName;
        QString symbol;
    };
    const QString fiveParts = u"Capture · Order details · Built-in Display · Full screen · 3 Mar"_s;
    const QString sixtyCharacters = u"please check the delivery window with the warehouse today ok"_s;
    // The case that cuts a line relies on this length, so a changed sentence stops the test here
    // instead of failing later with a puzzling headline.
    ASSERT_EQ(sixtyCharacters.size(), 60);
    // The display name drops "Capture · " when the second part is the title of the capture's kind
    // and enough parts follow: five parts qualify, three do not, and "Invoice details" on an order
    // does not. With no number or usable line, the headline takes its source from the name and its
    // date from importedAt, so the second case gives "Mail capture · 1 Mar" although its name says
    // 3 Mar. Three parts, or a bare "Capture", give "Screen".
    const Case cases[] = {
        {"five-part capture name", [&] { return capture(1, fiveParts, CaptureKind::order, u"Order 12345"_s); },
         u"Order details · Built-in Display · Full screen · 3 Mar"_s, u"Order 12345"_s, u"Capture · Order details"_s,
         u"viewfinder"_s},
        {"a wrong second part keeps the name",
         [] { return capture(2, u"Capture · Invoice details · Mail · 3 Mar"_s, CaptureKind::order, u"x"_s); },
         u"Capture · Invoice details · Mail · 3 Mar"_s, u"Mail capture · 1 Mar"_s, u"Capture · Order details"_s,
         u"viewfinder"_s},
        {"three parts keep the name and fall back to Screen",
         [] { return capture(3, u"Capture · Order details · Mail"_s, CaptureKind::order, u"x"_s); },
         u"Capture · Order details · Mail"_s, u"Screen capture · 1 Mar"_s, u"Capture · Order details"_s,
         u"viewfinder"_s},
        {"German order number",
         [] { return capture(4, u"Capture"_s, CaptureKind::order, u"Ihre BESTELLNUMMER: 12345 vom Montag"_s); },
         u"Capture"_s, u"Bestellnummer 12345"_s, u"Capture · Order details"_s, u"viewfinder"_s},
        {"many spaces after the word keep the number",
         [] {
             // A search that limits the gap between word and number would lose the number here;
             // the headline joins the two with one space.
             return capture(11, u"Capture"_s, CaptureKind::order,
                            u"order"_s + QString(60'000, u' ') + u"#  A12345"_s);
         },
         u"Capture"_s, u"Order A12345"_s, u"Capture · Order details"_s, u"viewfinder"_s},
        {"invoice #9 and A-12345 do not match",
         [] {
             return capture(5, u"Capture"_s, CaptureKind::invoice, u"invoice #9\nRef A-12345\nshort line"_s);
         },
         u"Capture"_s, u"Screen capture · 1 Mar"_s, u"Capture · Invoice details"_s, u"viewfinder"_s},
        {"a menu-bar line is skipped",
         [] {
             // The menu line has 39 characters and the accepted one 34, so it is the menu words
             // and not the length that rule the first out.
             return capture(6, u"Capture"_s, CaptureKind::general,
                            u"safari file edit go history window help\nthe parcel is waiting at the depot"_s);
         },
         u"Capture"_s, u"the parcel is waiting at the depot"_s, u"Capture · Captured information"_s,
         u"viewfinder"_s},
        {"a 60-character line is cut to 47 and an ellipsis",
         [&] { return capture(7, u"Capture"_s, CaptureKind::general, u"Title\n"_s + sixtyCharacters); },
         u"Capture"_s, sixtyCharacters.left(47) + u"…"_s, u"Capture · Captured information"_s, u"viewfinder"_s},
        {"scan.HEIC is an image", [] { return item(8, u"scan.HEIC"_s, 0); }, u"scan.HEIC"_s, std::nullopt,
         u"Image · OCR"_s, u"photo"_s},
        {"no extension is a document", [] { return item(9, u"Notes"_s, 0); }, u"Notes"_s, std::nullopt,
         u"Document"_s, u"doc.text"_s},
        {"the original name decides the type",
         [] {
             // "Contract" alone would be a plain "Document", as "Notes" is above.
             ReferenceDocument document = item(10, u"Contract"_s, 0);
             document.originalName = u"contract.docx"_s;
             return document;
         },
         u"Contract"_s, std::nullopt, u"Word document"_s, u"doc.text"_s},
    };
    for (const Case& c : cases) {
        const ReferenceDocument document = c.make();
        EXPECT_EQ(LibraryBrowser::displayName(document), c.displayName) << c.name;
        // Locale and time zone are passed in, so the day comes before the month although the
        // fixture's default locale is US English.
        EXPECT_EQ(LibraryBrowser::captureHeadline(document, QLocale(QLocale::English, QLocale::UnitedKingdom),
                                                  QTimeZone::utc()),
                  c.headline)
            << c.name;
        EXPECT_EQ(LibraryBrowser::typeName(document), c.typeName) << c.name;
        EXPECT_EQ(LibraryBrowser::symbol(document), c.symbol) << c.name;
    }

    ReferenceDocument march = capture(11, u"Capture"_s, CaptureKind::general, u"x"_s);
    march.importedAt = QDateTime(QDate(2026, 3, 3), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(LibraryBrowser::captureHeadline(march, QLocale(QLocale::English, QLocale::UnitedKingdom),
                                              QTimeZone::utc()),
              u"Screen capture · 3 Mar"_s);
}
