/*
 * Checks the saved document itself: its limits, the text form used to spot repeats, which accounts
 * may use it, and its exact JSON. Many tests start from item(), which builds the same document on
 * each call, and change one field, so a result can be traced to that field. The merge test then
 * relies on the text identity to skip repeats before the limit on session documents is applied.
 * The last test reads the message of each listed error code and makes sure that it does not speak
 * of a Mac.
 */
#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/ThisComputerText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {
const QUuid documentID = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);
// One day after the reference date, which is why the JSON below shows 86400.0.
const QDateTime importTime = QDateTime::fromString(u"2001-01-02T00:00:00Z"_s, Qt::ISODate);

// Id and time are fixed, so two calls with the same text compare equal and a decoded copy can be
// checked against a new item().
ReferenceDocument item(const QString& text = u"Order 12 ships Monday."_s)
{
    return ReferenceDocument(documentID, u"Order"_s, text, importTime, false);
}

// The numbered ids are distinct, so the set really holds count entries and can sit exactly on a
// limit.
std::set<QString> accountIDs(int count)
{
    std::set<QString> ids;
    for (int i = 0; i < count; ++i)
        ids.insert(u"account-%1"_s.arg(i));
    return ids;
}

// change edits a fresh item before it is validated, and valid says whether validate() must return
// or throw.
struct ValidateCase {
    const char* name;
    std::function<void(ReferenceDocument&)> change;
    bool valid;
};
} // namespace

TEST(ReferenceDocument, ValidateKeepsEveryLimitAndReportsTooMuchText)
{
    const QString emoji = u"\U0001F4E6"_s;
    // Lengths are UTF-16 units, not visible characters: 100 emoji of two units each fill the 200
    // units of a name, and one more letter makes 201. Blank means white space in the Unicode
    // sense, so U+00A0 and U+2028 do not count as content. An empty original name and an empty
    // account set pass, but an empty id inside the set does not.
    const ValidateCase cases[] = {
        {"plain item", [](ReferenceDocument&) {}, true},
        {"name of 200 units", [](ReferenceDocument& d) { d.name = u"n"_s.repeated(200); }, true},
        {"name of 201 units", [](ReferenceDocument& d) { d.name = u"n"_s.repeated(201); }, false},
        {"name of 100 emoji is 200 units", [&](ReferenceDocument& d) { d.name = emoji.repeated(100); }, true},
        {"name of 100 emoji and a letter", [&](ReferenceDocument& d) { d.name = emoji.repeated(100) + u"a"_s; }, false},
        {"blank name", [](ReferenceDocument& d) { d.name = u" \n\u00A0"_s; }, false},
        {"empty original name", [](ReferenceDocument& d) { d.originalName = QString(); }, true},
        {"original name of 201 units", [](ReferenceDocument& d) { d.originalName = u"o"_s.repeated(201); }, false},
        {"text of 60,000 units", [](ReferenceDocument& d) { d.text = u"t"_s.repeated(60'000); }, true},
        {"text of 60,001 units", [](ReferenceDocument& d) { d.text = u"t"_s.repeated(60'001); }, false},
        {"blank text", [](ReferenceDocument& d) { d.text = u"\u2028\t "_s; }, false},
        {"100 account ids", [](ReferenceDocument& d) { d.allowedAccountIDs = accountIDs(100); }, true},
        {"101 account ids", [](ReferenceDocument& d) { d.allowedAccountIDs = accountIDs(101); }, false},
        {"empty account set", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>(); }, true},
        {"empty account id", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>{QString()}; }, false},
        {"account id of 500 units", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set{u"a"_s.repeated(500)}; }, true},
        {"account id of 501 units", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set{u"a"_s.repeated(501)}; }, false},
    };
    for (const ValidateCase& c : cases) {
        ReferenceDocument document = item();
        c.change(document);
        try {
            document.validate();
            // Reached only when validate() returned, while the handler runs only when it threw, so
            // a case is checked on whichever path it takes.
            EXPECT_TRUE(c.valid) << c.name;
        } catch (const DocumentError& error) {
            EXPECT_FALSE(c.valid) << c.name;
            EXPECT_EQ(error.code(), DocumentErrorCase::tooMuchText) << c.name;
        }
    }
}

TEST(ReferenceDocument, ContentIdentityFoldsWhiteSpaceAndComposesButKeepsCase)
{
    EXPECT_EQ(item(u"Order  12\n\n345 "_s).contentIdentity(), u"Order 12 345"_s);
    // The separator stands at both ends and in the middle: the ends must vanish and the middle
    // must become one plain space, even for the two units of "\r\n".
    for (const QString& separator : {u"\t"_s, u"\r\n"_s, u"\u00A0"_s, u"\u2028"_s, u"\u2029"_s, u"\u3000"_s, u"\u0085"_s})
        EXPECT_EQ(item(separator + u"Order"_s + separator + u"12"_s + separator).contentIdentity(), u"Order 12"_s);
    // The accented letter is one code point on the left and "e" plus a combining accent on the
    // right; without composition the same text would count as two.
    EXPECT_EQ(item(u"Caf\u00E9"_s).contentIdentity(), item(u"Cafe\u0301"_s).contentIdentity());
    EXPECT_NE(item(u"order 12"_s).contentIdentity(), item(u"Order 12"_s).contentIdentity());
    EXPECT_EQ(item(u" \n"_s).contentIdentity(), QString());
}

TEST(ReferenceDocument, AvailabilityAndAssignment)
{
    struct Case {
        const char* name;
        std::function<void(ReferenceDocument&)> change;
        QString account;
        bool available;
        bool assigned;
    };
    // A capture or a shared document is open to any account, even an empty id. Otherwise the
    // account id must be in the set with the same letter case, so "ACC-1" does not match "acc-1".
    // isAssigned() asks about no account, which is why that item is still assigned while it is not
    // available. An empty set assigns nothing.
    const Case cases[] = {
        {"importer-made item", [](ReferenceDocument&) {}, u"acc-1"_s, false, false},
        {"importer-made item, empty account", [](ReferenceDocument&) {}, QString(), false, false},
        {"capture, empty account", [](ReferenceDocument& d) { d.captureKind = CaptureKind::order; }, QString(), true, true},
        {"shared document, empty account", [](ReferenceDocument& d) { d.sharedAcrossAccounts = true; }, QString(), true, true},
        {"not shared", [](ReferenceDocument& d) { d.sharedAcrossAccounts = false; }, u"acc-1"_s, false, false},
        {"assigned, same id", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set{u"acc-1"_s}; }, u"acc-1"_s, true, true},
        {"assigned, other case", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set{u"acc-1"_s}; }, u"ACC-1"_s, false, true},
        {"assigned, empty id", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set{u"acc-1"_s}; }, QString(), false, true},
        {"empty account set", [](ReferenceDocument& d) { d.allowedAccountIDs = std::set<QString>(); }, u"acc-1"_s, false, false},
    };
    for (const Case& c : cases) {
        ReferenceDocument document = item();
        c.change(document);
        EXPECT_EQ(document.isAvailable(c.account), c.available) << c.name;
        EXPECT_EQ(document.isAssigned(), c.assigned) << c.name;
    }
}

TEST(ReferenceDocument, ImporterMadeItemIsWrittenWithoutOptionalKeys)
{
    // The comparison is byte for byte, so it fixes the key order, the upper-case id without braces
    // and the ".0" on a whole number of seconds. Unset optionals leave no key at all.
    const QByteArray expected = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Order","text":"Order 12 ships Monday.",)"
                                R"("importedAt":86400.0,"usedOCR":false})";
    EXPECT_EQ(json::encodeToBytes(item()), expected);
    EXPECT_EQ(json::decodeFromBytes<ReferenceDocument>(expected), item());
}

TEST(ReferenceDocument, StoredFormReadsOptionalsAndRefusesWrongValues)
{
    // Reading is more lenient than writing: null counts as absent, the id may be in lower case,
    // keys may come in another order, the time may be a whole number, and the unknown "colour" is
    // skipped.
    const QByteArray withNulls = R"({"usedOCR":false,"text":"Order 12 ships Monday.","name":"Order","importedAt":86400,)"
                                 R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","originalName":null,"captureKind":null,)"
                                 R"("automaticUse":null,"allowedAccountIDs":null,"sharedAcrossAccounts":null,"colour":"red"})";
    EXPECT_EQ(json::decodeFromBytes<ReferenceDocument>(withNulls), item());

    const auto refused = [](const char* body) {
        EXPECT_THROW(json::decodeFromBytes<ReferenceDocument>(QByteArray(body)), json::JsonError) << body;
    };
    // The raw value is "shipment", so the capital letter alone makes this fail. The calls below
    // refuse a wrong type, a time out of range and a missing text instead of filling in a default.
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","text":"t","importedAt":0,"usedOCR":true,"captureKind":"Shipment"})");
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","text":"t","importedAt":0,"usedOCR":"yes"})");
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","text":"t","importedAt":0,"usedOCR":true,"allowedAccountIDs":[1]})");
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","text":"t","importedAt":"today","usedOCR":true})");
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","text":"t","importedAt":1e300,"usedOCR":true})");
    refused(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"O","importedAt":0,"usedOCR":true})");
}

TEST(ReferenceDocument, EqualitySurvivesARoundTripWithAccountsInAnotherOrder)
{
    ReferenceDocument full = item();
    full.originalName = u"order.pdf"_s;
    full.usedOCR = true;
    full.captureKind = CaptureKind::shipment;
    full.automaticUse = false;
    // A std::set keeps its entries sorted, so "b" and "a" are written as ["a","b"] and the bytes
    // do not depend on the order of insertion.
    full.allowedAccountIDs = std::set{u"b"_s, u"a"_s};
    full.sharedAcrossAccounts = false;
    const QByteArray bytes = json::encodeToBytes(full);
    // Both false values must appear: a set optional is written even when it is false, or reading
    // it back would give an absent one.
    EXPECT_TRUE(bytes.contains(R"("captureKind":"shipment","automaticUse":false,"allowedAccountIDs":["a","b"],"sharedAcrossAccounts":false})"))
        << bytes.constData();
    EXPECT_EQ(json::decodeFromBytes<ReferenceDocument>(bytes), full);

    // Order in the file carries no meaning, so the swapped list must read back as an equal
    // document.
    QByteArray reordered = bytes;
    reordered.replace(R"(["a","b"])", R"(["b","a"])");
    EXPECT_EQ(json::decodeFromBytes<ReferenceDocument>(reordered), full);

    // An absent optional is not equal to false or to an empty set.
    ReferenceDocument unshared = item();
    unshared.sharedAcrossAccounts = false;
    EXPECT_NE(unshared, item());
    ReferenceDocument noAccounts = item();
    noAccounts.allowedAccountIDs = std::set<QString>();
    EXPECT_NE(noAccounts, item());
}

TEST(DocumentContext, MergeSessionDocumentsSkipsRepeatedTextsAndKeepsTheLimit)
{
    // A new id on each call means that a repeat can be recognised by its text but not by its id.
    const auto document = [](const QString& name, const QString& text) {
        return ReferenceDocument(QUuid::createUuid(), name, text, importTime, false);
    };
    const ReferenceDocument a = document(u"A"_s, u"Invoice 7 is paid."_s);
    const ReferenceDocument b = document(u"B"_s, u"Order 12 ships Monday."_s);
    const ReferenceDocument aAgain = document(u"A2"_s, u"  Invoice 7\nis  paid. "_s);
    const ReferenceDocument bAgain = document(u"B2"_s, u"Order 12\tships Monday."_s);
    // Existing documents come first, then new ones in their order. Both repeats differ from a and
    // b in white space alone, so they fold to the same identity and are skipped.
    EXPECT_EQ(DocumentContext::mergeSessionDocuments({a}, {b, aAgain, bAgain}), (QList{a, b}));

    // Gives false when nothing is thrown and also when the error has another code, so a check on
    // it proves the exact reason.
    const auto refused = [](const QList<ReferenceDocument>& existing, const QList<ReferenceDocument>& adding) {
        try {
            DocumentContext::mergeSessionDocuments(existing, adding);
            return false;
        } catch (const DocumentError& error) {
            return error.code() == DocumentErrorCase::contextTooLong;
        }
    };
    // Two calls give the same texts under new ids. The first check below therefore uses mid(3),
    // which leaves "Text 3" and "Text 4" as new texts: 3 + 2 = 5, one over the limit.
    const auto distinct = [&](int count) {
        QList<ReferenceDocument> list;
        for (int i = 0; i < count; ++i)
            list.append(document(u"D"_s, u"Text %1"_s.arg(i)));
        return list;
    };
    EXPECT_TRUE(refused(distinct(3), distinct(5).mid(3)));
    // The total is checked even when nothing is added, so a session already over the limit is
    // refused.
    EXPECT_TRUE(refused(distinct(5), {}));
    EXPECT_TRUE(refused({}, distinct(5)));
    // Duplicates already in the session stay; only the total matters.
    EXPECT_EQ(DocumentContext::mergeSessionDocuments({a, aAgain}, {a, b}).size(), 3);
    // The second four repeat the first four texts and are dropped before counting, so the result
    // stays at 4, which is still allowed.
    EXPECT_EQ(DocumentContext::mergeSessionDocuments(distinct(4), distinct(4)).size(), 4);
}

// The messages send the person to what this desktop has: a PDF viewer of
// its own choosing, the keyring, the program's own item sheet (a saved text
// may come from a Word, text or image file, which no PDF viewer edits).
TEST(DocumentError, EveryMessageIsTrueOnThisComputer)
{
    using C = DocumentErrorCase;
    // The codes are listed by hand, so a new one is covered here only once it is added to this
    // list.
    for (const C code : {C::unsupported, C::tooLarge, C::unreadable, C::lockedPDF, C::tooManyPages, C::noText,
                         C::tooMuchText, C::contextTooLong, C::libraryFull, C::damagedLibrary, C::libraryLocked,
                         C::libraryBusy, C::noSecretStore}) {
        const QString message = userMessage(code);
        EXPECT_FALSE(message.isEmpty()) << int(code);
        EXPECT_FALSE(test::callsThisComputerAMac(message)) << message.toStdString();
    }
    EXPECT_EQ(userMessage(C::lockedPDF), u"Unlock this PDF in a PDF viewer and save a copy before importing it."_s);
    EXPECT_EQ(userMessage(C::contextTooLong), u"Choose up to 4 reference documents with 40,000 characters in total. "
                                              u"Open an item in the Library to shorten its saved text if needed."_s);
    // Shows that the check can answer true. If it answered false to everything, the loop above
    // would pass without proving anything.
    EXPECT_TRUE(test::callsThisComputerAMac(u"Unlock this PDF in Preview and save a copy before importing it."_s))
        << "the check knows the Mac's viewer by name";
}
