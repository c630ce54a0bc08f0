/*
 * Tests the pieces of SmartContextEngine one at a time: reading terms, identifiers and names from
 * text, comparing word vectors, ranking issues, cutting one order out of a list, and sorting or
 * removing matches. Most of them are static functions fed with small tables of named cases, and
 * the case name is printed on failure. Fake taggers and embeddings stand in for the platform's
 * language services, so the results depend on the literals here. The last test differs in kind: it
 * compares identifiers and orderIDs with a plain regex search over randomly joined text.
 */
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SmartReplyContext::Issue::Kind;
using platform::TaggedName;

// Title, import time and the last flag are the same for each document, so that two documents in a
// test differ only in what the test passes in or sets afterwards.
ReferenceDocument document(const QString& id, const QString& text)
{
    return ReferenceDocument(QUuid(id), u"Saved"_s, text, QDateTime::fromSecsSinceEpoch(1'700'000'000), false);
}

} // namespace

TEST(SmartContextAnalysis, TermsConceptsIdentifiersAndOrderNumbers)
{
    using E = SmartContextEngine;
    // Each text goes through three functions whose rules differ, so one row shows where they part.
    // "invoice 12" gives the order number "12" but no identifier, because 12 is too short for one;
    // "call 12345 now" gives an identifier but no order number, because no order word comes before
    // it. Terms split at the hyphen while the other two keep "ab-1234" whole.
    const struct {
        const char* name;
        QString text;
        TextSet terms;
        TextSet identifiers;
        TextSet orderIDs;
    } cases[] = {
        {"stop words and a hyphen split", u"Hello, my order #AB-1234 arrived!"_s,
         {u"order"_s, u"ab"_s, u"1234"_s, u"arrived"_s}, {u"ab-1234"_s}, {u"ab-1234"_s}},
        {"folding", u"Rückgabe"_s, {u"ruckgabe"_s}, {}, {}},
        {"one-character words are never terms", u"a b c x 7 Qu"_s, {u"qu"_s}, {}, {}},
        {"hello is a stop word", u"hello"_s, {}, {}, {}},
        {"both identifier patterns", u"Order number: ZX-9001"_s, {u"order"_s, u"number"_s, u"zx"_s, u"9001"_s},
         {u"zx-9001"_s}, {u"zx-9001"_s}},
        {"too short for either pattern", u"invoice 12"_s, {u"invoice"_s, u"12"_s}, {}, {u"12"_s}},
        {"a long number", u"call 12345 now"_s, {u"call"_s, u"12345"_s, u"now"_s}, {u"12345"_s}, {}},
        {"no digit", u"order abc"_s, {u"order"_s, u"abc"_s}, {}, {}},
        {"an order number", u"Order No. 5521 shipped"_s, {u"order"_s, u"no"_s, u"5521"_s, u"shipped"_s}, {u"5521"_s},
         {u"5521"_s}},
        {"German order number", u"Bestellnummer: A-77"_s, {u"bestellnummer"_s, u"77"_s}, {u"a-77"_s}, {u"a-77"_s}},
        {"an invoice number", u"invoice #INV-2024-001"_s, {u"invoice"_s, u"inv"_s, u"2024"_s, u"001"_s},
         {u"inv-2024-001"_s}, {u"inv-2024-001"_s}},
        {"Nr. is not a number word", u"Rechnung Nr. 4711"_s, {u"rechnung"_s, u"nr"_s, u"4711"_s}, {}, {}},
        {"after a tracking word three characters do", u"Tracking: 1z9"_s, {u"tracking"_s, u"1z9"_s}, {u"1z9"_s}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(E::terms(c.text), c.terms) << c.name;
        EXPECT_EQ(E::identifiers(c.text), c.identifiers) << c.name;
        EXPECT_EQ(E::orderIDs(c.text), c.orderIDs) << c.name;
    }
    // The input is already folded, as terms returns it: "Rückgabe" becomes "ruckgabe" first, and
    // only then is it looked up as the concept "returns".
    EXPECT_EQ(E::concepts({u"ruckgabe"_s}), TextSet{u"returns"_s});
    EXPECT_EQ(E::concepts(E::terms(u"Where is my parcel? The invoice price was wrong."_s)),
              (TextSet{u"invoice"_s, u"price"_s, u"tracking"_s}));
    EXPECT_EQ(E::concepts({}), TextSet{});
    // Pins the size of the list, so adding or removing a stop word has to be matched here.
    EXPECT_EQ(E::stopWords().size(), 61u);
}

TEST(SmartContextAnalysis, EntitiesSeeSixThousandCharactersAndStopAtThirtyTwoNames)
{
    const test::KnownName anna{u"Anna Berger"_s, TaggedName::Kind::personalName};
    const test::KnownName acme{u"Acme GmbH"_s, TaggedName::Kind::organizationName};
    // The surrogate pair is one character of the 6,000 but two units.
    const QString beforeCut = u"\U0001F600"_s + QString(5987, u'x') + u' ' + anna.text; // ends at character 6,000
    // The text is 1 + 5,987 + 1 + 11 = 6,000 characters but 6,001 UTF-16 units. A cut that counted
    // units would lose the last letter of the name, and could also split a surrogate pair.
    const test::FakeNameTagger annaOnly({anna});
    EXPECT_EQ(SmartContextEngine::entities(beforeCut, &annaOnly), TextSet{anna.text});
    // One more filler character pushes the final "r" past the limit. The tagger is then left with
    // "Anna Berge", which is not the known name.
    const QString pastCut = u"\U0001F600"_s + QString(5988, u'x') + u' ' + anna.text; // its last letter is the 6,001st
    EXPECT_EQ(SmartContextEngine::entities(pastCut, &annaOnly), TextSet{});
    const test::FakeNameTagger both({anna, acme});
    EXPECT_EQ(SmartContextEngine::entities(u"Anna Berger wrote to Acme GmbH"_s, &both), (TextSet{anna.text, acme.text}));

    std::vector<test::KnownName> names;
    QString text;
    // Forty names are offered, eight more than the limit. The index is padded to two digits, so
    // that the order of the names in the text is also their sorted order.
    for (int index = 0; index < 40; ++index) {
        names.push_back({u"Place%1x"_s.arg(index, 2, 10, QChar(u'0')), TaggedName::Kind::placeName});
        text += names.back().text + u' ';
    }
    const test::FakeNameTagger places(names);
    // The first 32 names are kept, Place00x to Place31x; Place32x is the first one left out.
    const TextSet found = SmartContextEngine::entities(text, &places);
    EXPECT_EQ(found.size(), 32u);
    EXPECT_TRUE(found.contains(u"Place31x"_s));
    EXPECT_FALSE(found.contains(u"Place32x"_s));

    // Without a tagger there are no names.
    EXPECT_EQ(SmartContextEngine::entities(u"Anna Berger wrote to Acme GmbH in Berlin"_s, nullptr), TextSet{});
}

TEST(SmartContextAnalysis, VectorsSumTheFirstWordsAndCompareByCosine)
{
    using E = SmartContextEngine;
    // Two known words are the least that gives a vector: "parcel" with an unknown word gives none.
    // Unknown words are skipped without failing the rest, and the result is the plain sum, {1, 0}
    // + {0, 1} = {1, 1}, not an average.
    const test::FakeWordEmbedding embedding({{u"parcel"_s, {1, 0}}, {u"refund"_s, {0, 1}}, {u"zzz"_s, {5, 5}}});
    EXPECT_EQ(E::vector({u"parcel"_s, u"unknown"_s}, &embedding), std::nullopt);
    EXPECT_EQ(E::vector({u"parcel"_s, u"refund"_s}, nullptr), std::nullopt);
    EXPECT_EQ(E::vector({u"parcel"_s, u"refund"_s, u"other"_s}, &embedding), (std::vector<double>{1, 1}));

    // 191 unknown words sort before "parcel" and "refund" is the 193rd: ignored.
    TextSet many{u"parcel"_s, u"refund"_s};
    for (int index = 0; index < 191; ++index)
        many.insert(u"a%1"_s.arg(index, 3, 10, QChar(u'0')));
    EXPECT_EQ(E::vector(many, &embedding), std::nullopt);
    // With 190 filler words left, "parcel" is the 191st word and "refund" the 192nd, the last
    // place that is still read. Both known words count again and the vector is back.
    many.erase(u"a000"_s);
    EXPECT_EQ(E::vector(many, &embedding), (std::vector<double>{1, 1}));

    const std::vector<double> v{1, 2, 3};
    EXPECT_DOUBLE_EQ(E::similarity(v, v), 1.0);
    EXPECT_DOUBLE_EQ(E::similarity(v, std::vector<double>{-1, -2, -3}), -1.0);
    // A cosine is undefined for vectors of different length, for an absent one and for one of
    // length zero. Each of these counts as 0, so the caller gets a number to rank by and not a
    // NaN.
    EXPECT_EQ(E::similarity(v, std::vector<double>{1, 2}), 0.0);
    EXPECT_EQ(E::similarity(v, std::nullopt), 0.0);
    EXPECT_EQ(E::similarity(v, std::vector<double>{0, 0, 0}), 0.0);
}

TEST(SmartContextAnalysis, IssuesOrderByRankAndOnlyConflictsAndAmbiguitiesAreReported)
{
    const auto issue = [](Kind kind, const char* detail) { return SmartReplyContext::Issue{kind, QString::fromUtf8(detail), {}}; };
    // The input is deliberately out of rank order and holds two conflicts, c1 before c2, to show
    // that equal ranks keep their input order.
    const QList<SmartReplyContext::Issue> issues{issue(Kind::missing, "m"), issue(Kind::historical, "h"),
                                                 issue(Kind::conflict, "c1"), issue(Kind::ambiguous, "a"),
                                                 issue(Kind::conflict, "c2")};
    // The rank runs conflict, ambiguous, missing, historical. This is not the order in which the
    // enum lists its cases, so the rank cannot be taken from the enum value.
    EXPECT_EQ(SmartContextEngine::sortedIssues(issues),
              (QList<SmartReplyContext::Issue>{issues[2], issues[4], issues[3], issues[0], issues[1]}));
    // Filtering does not sort: the ambiguity stays between the two conflicts, just where the input
    // had it.
    EXPECT_EQ(SmartContextEngine::reportableIssues(issues),
              (QList<SmartReplyContext::Issue>{issues[2], issues[3], issues[4]}));
    EXPECT_TRUE(SmartContextEngine::reportableIssues({issues[0], issues[1]}).isEmpty());
}

TEST(SmartContextAnalysis, IssueJsonIsStrict)
{
    // The id is given in lower case and written in upper case. The exact string also fixes the
    // order of the keys, so a change to either shows up here.
    const SmartReplyContext::Issue issue{Kind::conflict, u"Saved items disagree on status."_s,
                                         {QUuid(u"0a2b3c4d-1111-2222-3333-444455556666"_s)}};
    const json::Json encoded = issue.toJson();
    EXPECT_EQ(json::serialize(encoded),
              R"({"kind":"conflict","detail":"Saved items disagree on status.","sourceIDs":["0A2B3C4D-1111-2222-3333-444455556666"]})");
    EXPECT_EQ(SmartReplyContext::Issue::fromJson(encoded), issue);

    json::Json unknown = encoded;
    unknown["kind"] = "stale";
    EXPECT_THROW(SmartReplyContext::Issue::fromJson(unknown), json::JsonError);
    // Each round starts from a fresh copy and removes a single key, which proves that each of the
    // three is required by itself. The key is printed to tell the rounds apart.
    for (const char* key : {"kind", "detail", "sourceIDs"}) {
        json::Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(SmartReplyContext::Issue::fromJson(missing), json::JsonError) << key;
    }
    EXPECT_EQ((allCases<Kind>()), (std::array{Kind::missing, Kind::conflict, Kind::historical, Kind::ambiguous}));
    // Raw values are matched with their case: "conflict" is a kind, "Conflict" is not.
    EXPECT_EQ(fromRawValue<Kind>(u"Conflict"_s), std::nullopt);
}

TEST(SmartContextAnalysis, OrderSectionCutsOneOrderOutOfAList)
{
    const QString orders = u"Order 1001\nStatus: shipped\nOrder 1002\nStatus: pending"_s;
    // A section is returned only when the text clearly lists several orders and exactly one
    // stretch belongs to the wanted one. A single order, a wanted order that appears twice, a line
    // naming two orders, or an identifier ahead of the first order each give nullopt, while a
    // plain header line does no harm. In the last row each CR LF counts as two breaks, so two of
    // them become four "\n", and the end is trimmed.
    const struct {
        const char* name;
        QString text;
        TextSet wanted;
        std::optional<QString> expected;
    } cases[] = {
        {"the wanted order", orders, {u"1002"_s}, u"Order 1002\nStatus: pending"_s},
        {"an order not listed", orders, {u"1003"_s}, std::nullopt},
        {"nothing wanted", orders, {}, std::nullopt},
        {"an identifier before the first order", u"Customer no. 77881\n"_s + orders, {u"1002"_s}, std::nullopt},
        {"a plain header", u"Your orders\n"_s + orders, {u"1002"_s}, u"Order 1002\nStatus: pending"_s},
        {"one order line", u"Order 1002\nStatus: pending"_s, {u"1002"_s}, std::nullopt},
        {"two numbers on one order line", u"Order 1001\nOrder 1002, replaces order 1001\nStatus: new"_s,
         {u"1002"_s}, std::nullopt},
        {"the same order twice", u"Order 1002\nStatus: a\nOrder 1001\nOrder 1002\nStatus: b"_s, {u"1002"_s},
         std::nullopt},
        {"trimmed, CR LF two breaks", u"Order 1001\r\nx\r\nOrder 1002 \r\n\r\nStatus: late\r\n"_s, {u"1002"_s},
         u"Order 1002 \n\n\n\nStatus: late"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartContextEngine::orderSection(c.text, c.wanted), c.expected) << c.name;
}

TEST(SmartContextAnalysis, ConflictingFieldLabels)
{
    // Two values conflict when they stand under the same compared label, differ after trimming and
    // lower-casing, and do not belong to different orders. Two tracking numbers for orders 1001
    // and 1002 are therefore fine, but if one side names no order, or both share one, the label is
    // reported. Empty values and values above 150 characters are left out of the comparison.
    const struct {
        const char* name;
        QList<QString> texts;
        QList<QString> expected;
    } cases[] = {
        {"different values", {u"Tracking number: 1Z9"_s, u"Tracking Number: 1Z8"_s}, {u"tracking number"_s}},
        {"different orders", {u"Order 1001\nTracking number: 1Z9"_s, u"Order 1002\nTracking number: 1Z8"_s}, {}},
        {"one side without order", {u"Order 1001\nTracking number: 1Z9"_s, u"Tracking number: 1Z8"_s},
         {u"tracking number"_s}},
        {"a shared order", {u"Order 1001 and order 1002\nStatus: new"_s, u"Order 1002\nStatus: old"_s}, {u"status"_s}},
        {"same value trimmed and lower case", {u"Price: 20"_s, u"price : 20 "_s}, {}},
        {"a value too long", {u"Price: "_s + QString(151, u'1'), u"Price: 2"_s}, {}},
        {"150 characters are compared", {u"Price: "_s + QString(150, u'1'), u"Price: 2"_s}, {u"price"_s}},
        {"an empty value", {u"Price:"_s, u"Price: 2"_s, u"Price:   "_s}, {}},
        {"a label not compared", {u"Colour: red"_s, u"Colour: blue"_s}, {}},
        {"only the first colon splits", {u"Delivery date: 2024-05-01 10:00"_s, u"Delivery date: 2024-05-01 10:30"_s},
         {u"delivery date"_s}},
        {"first colon splits, same value", {u"Delivery date: 2024-05-01 10:00"_s, u"delivery date:2024-05-01 10:00"_s}, {}},
        {"leading colons are skipped", {u"::Status: a"_s, u"Status: b"_s}, {u"status"_s}},
        {"within one document", {u"Status: shipped\nlater\nStatus: delivered"_s}, {u"status"_s}},
        {"sorted, each once", {u"Status: a\nCarrier: x"_s, u"Status: b\nCarrier: y\nStatus: c"_s},
         {u"carrier"_s, u"status"_s}},
        {"no documents", {}, {}},
    };
    for (const auto& c : cases) {
        // The documents of a case share one id, so a conflict between them has to be found from
        // their texts alone.
        QList<ReferenceDocument> documents;
        for (const QString& text : c.texts)
            documents.append(document(u"00000000-0000-0000-0000-000000000001"_s, text));
        EXPECT_EQ(SmartContextEngine::conflictingFieldLabels(documents), c.expected) << c.name;
    }
}

TEST(SmartContextAnalysis, MatchOrderings)
{
    using E = SmartContextEngine;
    // Only the id, the score and the import time vary, the three things the orderings look at. The
    // import time set in document is overwritten here.
    const auto match = [](const QString& id, double score, qint64 importedAt) {
        ReferenceDocument saved = document(id, u"text"_s);
        saved.importedAt = QDateTime::fromSecsSinceEpoch(importedAt);
        return E::Match{saved, {}, score, 0, {}};
    };
    // Ids compare by their upper-case text: "0a…" before "9F…".
    QList<E::Match> matches{match(u"9F000000-0000-0000-0000-000000000000"_s, 7.5, 100),
                            match(u"0a000000-0000-0000-0000-000000000000"_s, 7.5, 100),
                            match(u"FF000000-0000-0000-0000-000000000000"_s, 8, 50)};
    // The higher score comes first, 8 before 7.5. The other two tie on score and on import time,
    // so the id decides between them.
    std::ranges::sort(matches, E::relevanceOrder);
    EXPECT_EQ(matches[0].score, 8);
    EXPECT_EQ(matches[1].document.id, QUuid(u"0A000000-0000-0000-0000-000000000000"_s));
    EXPECT_EQ(matches[2].document.id, QUuid(u"9F000000-0000-0000-0000-000000000000"_s));

    // Import time now leads: the two matches from second 100 come before the one from second 50,
    // although that one has the best score. The tie is again settled by id.
    std::ranges::sort(matches, E::recencyOrder);
    EXPECT_EQ(matches[0].document.id, QUuid(u"0A000000-0000-0000-0000-000000000000"_s));
    EXPECT_EQ(matches[1].document.id, QUuid(u"9F000000-0000-0000-0000-000000000000"_s));
    EXPECT_EQ(matches[2].score, 8);

    // As text "9" sorts before "A". An id is not ordered before itself, which std::sort needs from
    // its comparison: a strict order has to say false for equal elements.
    EXPECT_TRUE(E::idOrder(QUuid(u"9FFFFFFF-0000-0000-0000-000000000000"_s), QUuid(u"A0000000-0000-0000-0000-000000000000"_s)));
    EXPECT_FALSE(E::idOrder(QUuid(u"A0000000-0000-0000-0000-000000000000"_s), QUuid(u"A0000000-0000-0000-0000-000000000000"_s)));
}

TEST(SmartContextAnalysis, RemovesWeakCaptureMatchesAndListedMatches)
{
    using E = SmartContextEngine;
    // The number is padded to twelve digits to fill the last group of the id, which gives each
    // match an id of its own. The identity is the fourth field of the match, and the score stays
    // at 1 throughout.
    const auto match = [](int number, std::optional<CaptureKind> kind, int identity, const QString& text) {
        ReferenceDocument saved = document(u"00000000-0000-0000-0000-%1"_s.arg(number, 12, 10, QChar(u'0')), text);
        saved.captureKind = kind;
        return E::Match{saved, {}, 1, identity, {}};
    };
    const QList<E::Match> all{
        match(1, CaptureKind::order, 3, u"Order 1"_s),              // removed
        match(2, CaptureKind::order, 4, u"Order 2"_s),              // kept
        match(3, CaptureKind::technical, 0, u"Voltage: 230 V"_s),   // kept: no cue word
        match(4, CaptureKind::general, 0, u"Tracking: 1Z999"_s),    // removed
        match(5, std::nullopt, 0, u"Order 5, invoice"_s),           // kept: a library document
        match(6, CaptureKind::technical, 3, u"Empfänger: Anna"_s),  // removed
        match(7, CaptureKind::general, 0, u"The recipients list"_s), // kept: not the whole word
    };
    QList<E::Match> matches = all;
    // A match goes only if three things hold together: it is a capture, its identity is below the
    // limit, and its text has a cue word. With limit 4, order 1 with identity 3 is removed and
    // order 2 with identity 4 stays.
    E::removeWeakCaptureMatches(matches, 4);
    EXPECT_EQ(matches, (QList<E::Match>{all[1], all[2], all[4], all[6]}));

    // An empty set of ids removes nothing.
    E::removeMatches(matches, {});
    EXPECT_EQ(matches.size(), 4);
    // The id of the first match is listed too, although that match is already gone; an id without
    // a match is simply passed over.
    E::removeMatches(matches, {all[2].document.id, all[0].document.id});
    EXPECT_EQ(matches, (QList<E::Match>{all[1], all[4], all[6]}));
}

// Identifiers and order numbers are searched for only where one may begin;
// they are what a search at every place finds.
TEST(SmartContextAnalysis, IdentifiersAndOrderNumbersAreWhatAWholeSearchFinds)
{
    // Takes one to ten letters, an optional "-" or "_", then a digit and at least two more
    // characters, or else five or more digits. The lookarounds keep a match from starting or
    // ending inside a word, so an eleven-letter prefix is not shortened to ten to make it fit.
    const Regex token(uR"((?<![\p{L}\d])(?:[a-z]{1,10}[-_]?\d[\da-z_-]{2,}|\d{5,})(?![\p{L}\d]))"_s);
    const Regex afterPhrase(
        uR"((?i)\b(?:order|invoice|tracking|bestellung|bestellnummer|rechnung|sendungsnummer)\s*(?:number|no\.?|nummer|id)?\s*[:#-]?\s*([a-z0-9][a-z0-9_-]{2,})\b)"_s);
    // Runs both patterns over the whole folded text with no shortcut. A candidate without a digit
    // is dropped, since the second pattern would otherwise take "abc" out of "order abc".
    const auto wholeSearch = [&](const QString& text) {
        const QString folded = text::folded(text, true, false);
        TextSet found;
        const auto collect = [&](const Regex& pattern, int group) {
            for (const RegexMatch& match : pattern.allMatches(folded)) {
                const QString candidate = match.captured(folded, group);
                if (std::ranges::any_of(candidate, [](QChar c) { return c.isDigit(); }))
                    found.insert(candidate);
            }
        };
        collect(token, 0);
        collect(afterPhrase, 1);
        return found;
    };
    // Order numbers are matched in the text as written and lower-cased only afterwards, unlike the
    // identifiers above, which are searched for in folded text.
    const auto wholeOrderSearch = [](const QString& text) {
        TextSet found;
        for (const RegexMatch& match : SmartContextEngine::orderNumberPattern()->allMatches(text))
            found.insert(text::lowercased(match.captured(text, 1)));
        return found;
    };

    // The pieces are meant to run together: "inv" and "oice 55" make "invoice 55", and "ab_12"
    // becomes long enough only if the next piece adds a character. Others test the folding: the
    // Kelvin sign and the long s fold to plain letters, the st ligature to two, and the bold
    // digits and the emoji take two UTF-16 units each.
    static const QString pieces[] = {
        u"A-12345"_s, u"ab_12"_s,    u"abcdefghij12"_s, u"abcdefghijk12"_s, u"x-1a"_s,      u"١٢٣٤٥٦"_s,
        u"𝟏𝟐𝟑𝟒𝟓"_s,  u"Ä123"_s,     u"ä-123"_s,        u"Order: 4711"_s,   u"ORDER no."_s, u"Beſtellung"_s,
        u"\u212A12345"_s, u"TRACKING"_s, u"sendungsnummer"_s, u"00340434123"_s, u" "_s,         u"\n"_s,
        u"-"_s,       u"_"_s,        u"#"_s,             u"Rechnung Nr"_s,   u"12"_s,        u"ﬆ9999"_s,
        u"😀"_s,      u"inv"_s,      u"oice 55"_s,       u"é"_s,             u"id"_s,        u"x"_s};
    // The seed is fixed, and the numbers are taken straight from the engine, whose sequence the
    // C++ standard prescribes. A failing text therefore comes up again on the next run. Each text
    // joins 0 to 29 pieces.
    std::mt19937 random(11);
    QList<QString> texts{QString(), u"Order 100020, customer20@example.com; invoice A-9 and REF-12"_s};
    for (int text = 0; text < 400; ++text) {
        QString joined;
        for (int piece = int(random() % 30); piece > 0; --piece)
            joined += pieces[random() % std::size(pieces)];
        texts.append(joined);
    }
    for (const QString& text : texts) {
        EXPECT_EQ(SmartContextEngine::identifiers(text), wholeSearch(text)) << text.toStdString();
        EXPECT_EQ(SmartContextEngine::orderIDs(text), wholeOrderSearch(text)) << text.toStdString();
    }
}
