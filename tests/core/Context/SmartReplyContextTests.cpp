/*
 * Checks the records that say which saved sources a reply relied on, and the SmartContextEngine
 * helpers that build and recheck them. evidence() turns a match and its plan source into a record,
 * validUntil() reads a stated expiry date from a text, and sourceDigest() fingerprints a document.
 * evidenceIsCurrent() later compares such records with the present documents, account, time and
 * retention policy. The digest links these steps: it has to change with each saved detail that
 * matters and stay the same otherwise, or outdated evidence would pass as current.
 */
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Evidence = SmartReplyContext::Evidence;
using E = SmartContextEngine;

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// The half second in the import time shows up as 1700000000.5 in the digest, and the id is written
// in lower case to show that digest and JSON use upper case. Only account-a may use the document.
ReferenceDocument libraryDocument()
{
    ReferenceDocument document(QUuid(u"5a6b7c8d-0000-4000-8000-000000000001"_s), u"Price list"_s,
                               u"Adapter: 49 EUR"_s, QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, QTimeZone::utc()),
                               false);
    document.allowedAccountIDs = std::set<QString>{u"account-a"_s};
    return document;
}

// The values follow the field order of Evidence, so a field added in the middle would shift them.
// The identifiers are given out of order on purpose, so that the JSON test can see them sorted.
Evidence evidenceOf(const ReferenceDocument& document)
{
    return {document.id,
            Evidence::libraryDocumentKind,
            document.importedAt,
            std::nullopt,
            {u"account-a"_s},
            false,
            {u"zx-9001"_s, u"a-17"_s},
            12.5,
            {u"Exact identifier"_s, u"Relevant terms"_s},
            E::sourceDigest(document),
            u"Adapter: 49 EUR"_s};
}

} // namespace

TEST(SmartReplyContext, EvidenceJsonRoundTripsWithAndWithoutValidity)
{
    Evidence record = evidenceOf(libraryDocument());
    const json::Json encoded = record.toJson();
    // A missing validity date is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(encoded.contains("validUntil"));
    // Sets are written sorted, so equal records give equal bytes.
    EXPECT_EQ(encoded["exactIdentifiers"], json::Json::parse(R"(["a-17","zx-9001"])"));
    EXPECT_EQ(encoded["id"], "5A6B7C8D-0000-4000-8000-000000000001");
    EXPECT_EQ(Evidence::fromJson(encoded), record);

    record.validUntil = utc(2025, 6, 1);
    const json::Json dated = record.toJson();
    ASSERT_TRUE(dated.contains("validUntil"));
    EXPECT_EQ(Evidence::fromJson(dated), record);

    // These keys are required, so reading fails without any one of them. Only validUntil may be
    // absent. Each round removes one key from a fresh copy.
    for (const char* key : {"id", "kind", "savedAt", "accountIDs", "shared", "exactIdentifiers", "relevance",
                            "signals", "sourceDigest", "excerpt"}) {
        json::Json missing = dated;
        missing.erase(key);
        EXPECT_THROW(Evidence::fromJson(missing), json::JsonError) << key;
    }
    json::Json mistyped = dated;
    // The text "false" is not accepted for a boolean; converting it without an error could change
    // whom a source is shared with.
    mistyped["shared"] = "false";
    EXPECT_THROW(Evidence::fromJson(mistyped), json::JsonError);
}

TEST(SmartReplyContext, SourceDigestCoversTheSavedTextAndItsScope)
{
    const ReferenceDocument document = libraryDocument();
    // Each field is written as its length, a colon and its value: "10:Price list" has ten
    // characters. The empty "0:" is the absent capture kind. The accounts form a nested list:
    // "9:account-a" is itself 11 characters long, hence "11:9:account-a".
    const QString expected = crypto::sha256Hex(u"36:5A6B7C8D-0000-4000-8000-000000000001"
                                               "10:Price list15:Adapter: 49 EUR12:1700000000.5"
                                               "5:false0:5:false11:9:account-a"_s);
    EXPECT_EQ(E::sourceDigest(document), expected);

    // A whole number of seconds keeps one decimal place; accounts are sorted,
    // each with its length; a capture writes its kind.
    ReferenceDocument capture = document;
    capture.importedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    capture.captureKind = CaptureKind::order;
    capture.usedOCR = true;
    capture.sharedAcrossAccounts = true;
    capture.allowedAccountIDs = std::set<QString>{u"b"_s, u"a"_s};
    EXPECT_EQ(E::sourceDigest(capture),
              crypto::sha256Hex(u"36:5A6B7C8D-0000-4000-8000-000000000001"
                                "10:Price list15:Adapter: 49 EUR12:1700000000.0"
                                "4:true5:order4:true6:1:a1:b"_s));

    // The file name and automatic use stay out; the digest survives a save
    // and a reload of the library.
    ReferenceDocument renamed = document;
    renamed.originalName = u"prices-2024.pdf"_s;
    renamed.automaticUse = false;
    EXPECT_EQ(E::sourceDigest(renamed), expected);
    EXPECT_EQ(E::sourceDigest(ReferenceDocument::fromJson(json::parse(json::serialize(document.toJson())))), expected);

    // Each edit changes one saved detail and must change the digest. A single trailing space or
    // one millisecond is enough, so the text is not trimmed and the time is not rounded to
    // seconds.
    const std::vector<std::function<void(ReferenceDocument&)>> edits{
        [](ReferenceDocument& d) { d.name = u"Price list 2"_s; },
        [](ReferenceDocument& d) { d.text += u" "_s; },
        [](ReferenceDocument& d) { d.importedAt = d.importedAt.addMSecs(1); },
        [](ReferenceDocument& d) { d.usedOCR = true; },
        [](ReferenceDocument& d) { d.captureKind = CaptureKind::general; },
        [](ReferenceDocument& d) { d.sharedAcrossAccounts = true; },
        [](ReferenceDocument& d) { d.allowedAccountIDs->insert(u"account-b"_s); },
        [](ReferenceDocument& d) { d.id = QUuid(u"5a6b7c8d-0000-4000-8000-000000000002"_s); },
    };
    for (std::size_t index = 0; index < edits.size(); ++index) {
        // Starts from the untouched document each time, so an edit without effect cannot hide
        // behind an earlier one.
        ReferenceDocument edited = document;
        edits[index](edited);
        EXPECT_NE(E::sourceDigest(edited), expected) << "edit " << index;
    }
}

// Joining the fields with a separator would make each pair equal: both documents of the first
// would read Price, separator, list, separator, 49 EUR. With lengths the first starts "10:" and
// the second "5:Price", and the single account is "3:" plus its text where the two accounts give
// "1:a1:b".
TEST(SmartReplyContext, SourceDigestsOfFieldsThatShiftTheirSeparatorsDiffer)
{
    const QString unitSeparator(QChar(0x1F));
    const struct {
        const char* name;
        std::function<void(ReferenceDocument&)> first;
        std::function<void(ReferenceDocument&)> second;
    } cases[] = {
        {"a separator moved from the name into the text",
         [&](ReferenceDocument& d) { d.name = u"Price"_s + unitSeparator + u"list"_s; d.text = u"49 EUR"_s; },
         [&](ReferenceDocument& d) { d.name = u"Price"_s; d.text = u"list"_s + unitSeparator + u"49 EUR"_s; }},
        {"one account holding NUL, or two accounts",
         [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>{u"a"_s + QChar(0) + u"b"_s}; },
         [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>{u"a"_s, u"b"_s}; }},
    };
    for (const auto& c : cases) {
        ReferenceDocument first = libraryDocument();
        ReferenceDocument second = libraryDocument();
        c.first(first);
        c.second(second);
        EXPECT_NE(E::sourceDigest(first), E::sourceDigest(second)) << c.name;
    }
}

// A label counts only when it starts its line and nothing but a strict year-month-day date
// follows. Case, the umlaut and spaces around the colon or at the end do not matter. With several
// dates the earliest wins, as the source is no longer fully valid after it.
TEST(SmartReplyContext, ValidUntilReadsWholeLinesOfStrictDates)
{
    const struct {
        const char* name;
        QString text;
        // The result is the midnight in UTC that ends the stated day: 2024-03-31 gives 2024-04-01
        // 00:00. The case with only 2024-02-30 shows that an impossible date is not rolled over
        // into March.
        std::optional<QDateTime> expected;
    } cases[] = {
        {"the earliest of two", u"Offer\nValid until: 2025-06-30\nexpires : 2025-05-31  \nEnd"_s, utc(2025, 6, 1)},
        {"German label", u"Gültig bis: 2024-03-31"_s, utc(2024, 4, 1)},
        {"folded German label", u"GULTIG BIS:2024-12-31"_s, utc(2025, 1, 1)},
        {"an impossible date is skipped", u"Valid until: 2024-02-30\nEffective until: 2024-03-01"_s, utc(2024, 3, 2)},
        {"only an impossible date", u"Valid until: 2024-02-30"_s, std::nullopt},
        {"day first with dots", u"Valid until: 31.03.2024"_s, std::nullopt},
        {"no colon", u"Valid until 2024-03-31"_s, std::nullopt},
        {"more words on the line", u"Valid until: 2024-03-31 or later"_s, std::nullopt},
        {"inside running text", u"This offer is valid until: 2024-03-31"_s, std::nullopt},
        {"none", u""_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::validUntil(c.text), c.expected) << c.name;
}

// Evidence must be checked again before use, since the library may have changed after it was
// collected. A source that was removed, edited or closed to the account makes it outdated, while
// an empty list of evidence has nothing that could expire.
TEST(SmartReplyContext, EvidenceIsCurrentOnlyWhileEachSourceStillHolds)
{
    const QDateTime now = utc(2024, 1, 10);
    const ReferenceDocument document = libraryDocument();
    const Evidence record = evidenceOf(document);

    EXPECT_TRUE(E::evidenceIsCurrent({}, {}, u""_s, now, std::nullopt, true));
    EXPECT_TRUE(E::evidenceIsCurrent({record}, {document}, u"account-a"_s, now, std::nullopt, true));
    EXPECT_TRUE(E::evidenceIsCurrent({record}, {document}, u"account-a"_s, now, std::nullopt, false));
    EXPECT_FALSE(E::evidenceIsCurrent({record}, {}, u"account-a"_s, now, std::nullopt, true));

    ReferenceDocument edited = document;
    // The id still matches, so only the digest of the changed text reveals that the quoted price
    // is no longer the saved one.
    edited.text = u"Adapter: 59 EUR"_s;
    EXPECT_FALSE(E::evidenceIsCurrent({record}, {edited}, u"account-a"_s, now, std::nullopt, true));
    EXPECT_FALSE(E::evidenceIsCurrent({record}, {document}, u"account-b"_s, now, std::nullopt, true));
    EXPECT_FALSE(E::evidenceIsCurrent({record}, {document}, u""_s, now, std::nullopt, true));

    // A capture serves every account.
    ReferenceDocument capture = document;
    capture.captureKind = CaptureKind::shipment;
    capture.allowedAccountIDs.reset();
    Evidence captured = evidenceOf(capture);
    captured.sourceDigest = E::sourceDigest(capture);
    EXPECT_TRUE(E::evidenceIsCurrent({captured}, {capture}, u"account-b"_s, now, std::nullopt, true));
    EXPECT_TRUE(E::evidenceIsCurrent({captured}, {capture}, u""_s, now, std::nullopt, true));

    // Retention and the stated validity.
    const LibraryRetentionPolicy sevenDays{LibraryStorageDuration::sevenDays, utc(2023, 1, 1)};
    // Retention ends at the limit itself: seven full days after import the source no longer
    // counts, at six days it does.
    EXPECT_FALSE(E::evidenceIsCurrent({record}, {document}, u"account-a"_s, document.importedAt.addDays(7), sevenDays,
                                      true));
    EXPECT_TRUE(E::evidenceIsCurrent({record}, {document}, u"account-a"_s, document.importedAt.addDays(6), sevenDays,
                                     true));
    Evidence dated = record;
    // The validity instant is exclusive: evidence valid until now is already outdated, and one
    // millisecond earlier it still holds.
    dated.validUntil = now;
    EXPECT_FALSE(E::evidenceIsCurrent({dated}, {document}, u"account-a"_s, now, std::nullopt, true));
    EXPECT_TRUE(E::evidenceIsCurrent({dated}, {document}, u"account-a"_s, now.addMSecs(-1), std::nullopt, true));

    // Every record must hold.
    EXPECT_FALSE(E::evidenceIsCurrent({record, captured}, {document}, u"account-a"_s, now, std::nullopt, true));
}

// The match holds a narrowed copy with just the second row, while the library still stores both.
// The digest has to come from the stored document, because evidenceIsCurrent() later compares it
// with that one; a digest of the narrowed text would look like an edit.
TEST(SmartReplyContext, EvidenceOfAMatchComesFromItsPlanSourceAndTheOfferedDocument)
{
    ReferenceDocument offered = libraryDocument();
    offered.captureKind = CaptureKind::shipment;
    offered.text = u"[Shipment row 1]\nTracking: 111\n[Shipment row 2]\nTracking: 222\nValid until: 2030-01-31"_s;
    ReferenceDocument narrowed = offered;
    narrowed.text = u"[Shipment row 2]\nTracking: 222\nValid until: 2030-01-31"_s;
    const E::Match match{narrowed, {u"222"_s}, 410.25, 4, {u"Exact identifier"_s}};
    // The text "[sent]" occurs in neither document, so finding it in the excerpt proves that the
    // excerpt is taken from the plan source.
    const ReplyContextPlan::Source source{offered.id, u"Price list"_s, 40, DocumentContext(u"Price list"_s, u"[sent]"_s),
                                          false, true, 0};

    // A match without a source in the plan gets no record, since none of its text went into the
    // reply context.
    EXPECT_EQ(E::evidence(match, {}, {offered}), std::nullopt);
    const std::optional<Evidence> record = E::evidence(match, {source}, {offered});
    ASSERT_TRUE(record);
    // The shared flag is true although the document never sets it, because a capture serves every
    // account. The date 2030-01-31 becomes the start of 1 February.
    EXPECT_EQ(*record, (Evidence{offered.id, u"Saved capture"_s, offered.importedAt, utc(2030, 2, 1),
                                 {u"account-a"_s}, true, {u"222"_s}, 410.25, {u"Exact identifier"_s},
                                 E::sourceDigest(offered), u"[sent]"_s}));
    // Without the offered document the narrowed copy is digested.
    EXPECT_EQ(E::evidence(match, {source}, {})->sourceDigest, E::sourceDigest(narrowed));

    ReferenceDocument library = libraryDocument();
    const std::optional<Evidence> libraryRecord
        = E::evidence({library, {}, 1.5, 0, {}}, {{library.id, u"n"_s, 1, DocumentContext(u"n"_s, u"t"_s), false, true, 0}},
                      {library});
    ASSERT_TRUE(libraryRecord);
    EXPECT_EQ(libraryRecord->kind, u"Library document"_s);
    EXPECT_FALSE(libraryRecord->shared);
    // For a library document the flag follows the document's own setting, unlike for the capture
    // above.
    library.sharedAcrossAccounts = true;
    EXPECT_TRUE(E::evidence({library, {}, 1.5, 0, {}}, {{library.id, u"n"_s, 1, DocumentContext(u"n"_s, u"t"_s), false, true, 0}},
                            {library})
                    ->shared);
}
