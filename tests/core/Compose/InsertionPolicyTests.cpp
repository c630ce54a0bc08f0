/*
 * Pins the rules that decide whether a reply may be written into a draft. InsertionPolicy::check
 * judges one snapshot by itself, while validate first judges the text, then compares the current
 * draft with the one the reply was written for, and last applies the check. Both report the first
 * broken rule by throwing, and the tables fix that order by breaking several rules at once. The
 * remaining tests cover the types the policy works with: refusal messages, compose kinds with
 * their JSON form, and snapshot equality.
 */
#include "ScrivlaCore/Compose/ComposeKind.h"
#include "ScrivlaCore/Compose/ComposeSnapshot.h"
#include "ScrivlaCore/Compose/InsertionPolicy.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using enum InsertionRefusalCase;

namespace {

// No value means that the check returned without refusing.
std::optional<InsertionRefusalCase> checkRefusal(const ComposeSnapshot& snapshot)
{
    return test::refusalOf([&] { InsertionPolicy::check(snapshot); });
}

// The order of the drafts matters: the first is the one the reply was written for, the second the
// one now in front.
std::optional<InsertionRefusalCase> validateRefusal(const ComposeSnapshot& expected, const ComposeSnapshot& current,
                                                    const QString& text)
{
    return test::refusalOf([&] { InsertionPolicy::validate(expected, current, text); });
}

} // namespace

TEST(InsertionPolicy, CheckRefusesInItsOrder)
{
    struct Case {
        const char* name;
        // Spoils a fresh insertable snapshot; the fields it leaves alone stay acceptable.
        std::function<void(ComposeSnapshot&)> change;
        std::optional<InsertionRefusalCase> expected;
    };
    // The rows follow the order of the rules: sheet, focus, caret, then the editor's abilities.
    // The range is tested before the selection: in a body of 100 units {40, 5} ends at 45 and is
    // selected content, but {98, 5} ends at 103 and is an unsafe location. An empty caret at 3 or
    // at 100 lies within the body and is refused all the same. For the huge length, location plus
    // length would overflow qint64, so a plain sum cannot serve as the bounds test.
    const Case cases[] = {
        {"insertable", [](ComposeSnapshot&) {}, std::nullopt},
        {"empty body", [](ComposeSnapshot& s) { s.bodyUTF16Length = 0; }, std::nullopt},
        {"kind, account and revision play no part",
         [](ComposeSnapshot& s) { s.kind = ComposeKind::unknown; s.account.reset(); s.revision.clear(); }, std::nullopt},
        {"sheet hides everything",
         [](ComposeSnapshot& s) { s.hasModalSheet = true; s.bodyFocused = false; s.selection.reset(); s.preservationVerified = false; },
         modalSheet},
        {"unfocused hides the caret", [](ComposeSnapshot& s) { s.bodyFocused = false; s.selection.reset(); }, bodyNotFocused},
        {"no caret", [](ComposeSnapshot& s) { s.selection.reset(); }, unsafeLocation},
        {"negative location", [](ComposeSnapshot& s) { s.selection = TextSelection{-1, 0}; }, unsafeLocation},
        {"negative length", [](ComposeSnapshot& s) { s.selection = TextSelection{0, -1}; }, unsafeLocation},
        {"selection at start", [](ComposeSnapshot& s) { s.selection = TextSelection{0, 5}; }, selectedContent},
        {"selection inside", [](ComposeSnapshot& s) { s.selection = TextSelection{40, 5}; }, selectedContent},
        {"whole body selected", [](ComposeSnapshot& s) { s.selection = TextSelection{0, 100}; }, selectedContent},
        {"caret later", [](ComposeSnapshot& s) { s.selection = TextSelection{3, 0}; }, unsafeLocation},
        {"caret at the end", [](ComposeSnapshot& s) { s.selection = TextSelection{100, 0}; }, unsafeLocation},
        {"range past the end", [](ComposeSnapshot& s) { s.selection = TextSelection{98, 5}; }, unsafeLocation},
        {"caret past the end", [](ComposeSnapshot& s) { s.selection = TextSelection{101, 0}; }, unsafeLocation},
        {"huge length", [](ComposeSnapshot& s) { s.selection = TextSelection{1, std::numeric_limits<qint64>::max()}; }, unsafeLocation},
        {"not writable", [](ComposeSnapshot& s) { s.selectedTextWritable = false; }, unsupportedEditor},
        {"not verified", [](ComposeSnapshot& s) { s.preservationVerified = false; }, unsupportedEditor},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that one row's changes do not leak into the next.
        ComposeSnapshot snapshot = test::insertableSnapshot();
        c.change(snapshot);
        EXPECT_EQ(checkRefusal(snapshot), c.expected) << c.name;
    }
}

TEST(InsertionPolicy, ValidateRefusesInItsOrder)
{
    // Stays unchanged as the reference; the rows alter a copy that plays the draft now in front.
    const ComposeSnapshot expected = test::insertableSnapshot();
    struct Case {
        const char* name;
        QString text;
        std::function<void(ComposeSnapshot&)> change;
        std::optional<InsertionRefusalCase> refusal;
    };
    const QString reply = u"Thanks, Friday works."_s;
    // The first rows also change the process, so a text refusal there proves that the text is
    // judged before the draft. Length is counted in UTF-16 units up to 32,768 and before trimming:
    // 32,767 letters plus one astral character make 32,769, as do 32,760 spaces plus nine letters.
    // A moved or unreadable caret counts as stale here, although check would call it unsafe. Focus
    // is not part of the comparison, so losing it is reported by the check that follows.
    const Case cases[] = {
        {"same draft", reply, [](ComposeSnapshot&) {}, std::nullopt},
        {"blank text before anything else", u" \n\t\u00A0\u2029"_s, [](ComposeSnapshot& s) { s.processID = 1; }, emptyResponse},
        {"one unit too long", QString(32'769, u'x'), [](ComposeSnapshot& s) { s.processID = 1; }, tooLarge},
        {"longest allowed", QString(32'768, u'x'), [](ComposeSnapshot&) {}, std::nullopt},
        {"an astral character counts twice", QString(32'767, u'x') + u"\U0001F600"_s, [](ComposeSnapshot&) {}, tooLarge},
        {"untrimmed length counts", QString(32'760, u' ') + u"abcdefghi"_s, [](ComposeSnapshot&) {}, tooLarge},
        {"other window", reply, [](ComposeSnapshot& s) { s.sessionID = QUuid::createUuid(); }, staleSession},
        {"other process", reply, [](ComposeSnapshot& s) { s.processID = 7; }, staleSession},
        {"edited", reply, [](ComposeSnapshot& s) { s.revision = QString(64, u'b'); }, staleSession},
        {"account gone", reply, [](ComposeSnapshot& s) { s.account.reset(); }, staleSession},
        {"other account", reply, [](ComposeSnapshot& s) { s.account = u"anna@example.com"_s; }, staleSession},
        {"caret unreadable", reply, [](ComposeSnapshot& s) { s.selection.reset(); }, staleSession},
        {"caret moved", reply, [](ComposeSnapshot& s) { s.selection = TextSelection{3, 0}; }, staleSession},
        {"kind and length are not compared", reply,
         [](ComposeSnapshot& s) { s.kind = ComposeKind::forward; s.bodyUTF16Length = 5; }, std::nullopt},
        {"current flags judged by the check", reply, [](ComposeSnapshot& s) { s.bodyFocused = false; }, bodyNotFocused},
        {"stale before the check", reply, [](ComposeSnapshot& s) { s.processID = 1; s.hasModalSheet = true; }, staleSession},
    };
    for (const Case& c : cases) {
        ComposeSnapshot current = expected;
        c.change(current);
        EXPECT_EQ(validateRefusal(expected, current, c.text), c.refusal) << c.name;
    }
}

TEST(InsertionPolicy, AccountsCompareAsText)
{
    ComposeSnapshot expected = test::insertableSnapshot();
    // The name is written with one precomposed letter here and with a base letter plus a combining
    // accent below. A compare by code units would call them different and refuse the reply as
    // stale.
    expected.account = u"Ren\u00E9e <renee@example.com>"_s;
    ComposeSnapshot current = expected;
    current.account = u"Rene\u0301e <renee@example.com>"_s;
    // Snapshot equality has to follow the same text rule as the policy, or the two would disagree
    // about the same draft.
    EXPECT_EQ(current, expected);
    EXPECT_EQ(validateRefusal(expected, current, u"Hi"_s), std::nullopt);
}

// The message doubles as the raw value, so changing the wording of a refusal also changes what
// fromRawValue accepts.
TEST(InsertionRefusal, RawValueIsTheMessageAndConstructsTheCase)
{
    // A set drops duplicates, so its size shows that no two refusals share a message; two equal
    // ones could not be told apart when read back.
    std::set<QString> messages;
    for (const InsertionRefusalCase refusal : allCases<InsertionRefusalCase>()) {
        EXPECT_EQ(InsertionRefusal(refusal).message(), rawValue(refusal));
        EXPECT_EQ(fromRawValue<InsertionRefusalCase>(rawValue(refusal)), refusal);
        messages.insert(rawValue(refusal));
    }
    EXPECT_EQ(messages.size(), 13u);
    EXPECT_EQ(rawValue(modalSheet), u"Close the dialog in Mail before continuing."_s);
    // The lookup is exact: one trailing space is enough to find nothing, and the name of the
    // enumerator is not accepted either.
    EXPECT_EQ(fromRawValue<InsertionRefusalCase>(u"Close the dialog in Mail before continuing. "_s), std::nullopt);
    EXPECT_EQ(fromRawValue<InsertionRefusalCase>(u"modalSheet"_s), std::nullopt);
}

TEST(ComposeKind, RawValuesJsonAndDetection)
{
    // Goes over each case in both directions, so that a case without a working raw value or JSON
    // form is noticed.
    for (const ComposeKind kind : allCases<ComposeKind>()) {
        EXPECT_EQ(fromRawValue<ComposeKind>(rawValue(kind)), kind);
        EXPECT_EQ(json::decode<ComposeKind>(json::encode(kind)), kind);
    }
    // Pins the stored form itself, which the round trip above cannot do: it would also pass if
    // both directions used another word.
    EXPECT_EQ(json::serialize(json::encode(ComposeKind::replyAll)), QByteArray(R"("replyAll")"));
    EXPECT_EQ(fromRawValue<ComposeKind>(u"ReplyAll"_s), std::nullopt);
    // An unknown word is an error and does not fall back to some default kind.
    EXPECT_THROW(json::decode<ComposeKind>(json::Json("draft")), json::JsonError);

    // A null string counts as a body without quoted text, so the result is a new message.
    EXPECT_EQ(detectedComposeKind(QString()), ComposeKind::newMessage);
    EXPECT_EQ(detectedComposeKind(u"Hi Anna,\nsee you soon."_s), ComposeKind::newMessage);
    // Blank lines ahead of the quoted header must not hide it.
    EXPECT_EQ(detectedComposeKind(u"\n\nOn Mon, 3 Jun 2024, Anna wrote:\n> Lunch?"_s), ComposeKind::reply);
}

TEST(ComposeSnapshot, EqualOnlyWhenEveryFieldIs)
{
    const ComposeSnapshot base = test::insertableSnapshot();
    // Each entry changes one field, so a field left out of the comparison makes its entry fail. A
    // new field in ComposeSnapshot needs an entry here. Two of the entries depend on the fixture:
    // it must have a selection to dereference, and a revision that is not empty and does not begin
    // with the letter b.
    const std::function<void(ComposeSnapshot&)> changes[] = {
        [](ComposeSnapshot& s) { s.sessionID = QUuid::createUuid(); },
        [](ComposeSnapshot& s) { s.processID += 1; },
        [](ComposeSnapshot& s) { s.revision[0] = u'b'; },
        [](ComposeSnapshot& s) { s.kind = ComposeKind::newMessage; },
        [](ComposeSnapshot& s) { s.account.reset(); },
        [](ComposeSnapshot& s) { s.selection.reset(); },
        [](ComposeSnapshot& s) { s.selection->length = 1; },
        [](ComposeSnapshot& s) { s.bodyUTF16Length += 1; },
        [](ComposeSnapshot& s) { s.bodyFocused = false; },
        [](ComposeSnapshot& s) { s.selectedTextWritable = false; },
        [](ComposeSnapshot& s) { s.preservationVerified = false; },
        [](ComposeSnapshot& s) { s.hasModalSheet = true; },
    };
    // Two separately built fixtures are equal, which rules out that the differences below come
    // from the fixture itself.
    EXPECT_EQ(base, test::insertableSnapshot());
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        ComposeSnapshot changed = base;
        changes[i](changed);
        // The index printed on failure names the entry in the list above.
        EXPECT_NE(changed, base) << i;
    }
}
