/*
 * Checks the rules that keep a reply from being pasted twice or into the wrong place in Mail. The
 * record moves from idle to inserting and on to an outcome, and that outcome decides whether
 * another attempt may begin. The validators compare what was saved about the draft with what is
 * read now, and throw a refusal if the two do not fit. They cover the session, the draft's text
 * and recipients, the editor and the caret; the tables give one refusal code per case, or nullopt
 * where the check passes. Text is compared in a normalised form, because Mail's representation of
 * blanks and line ends may vary.
 */
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"

#include "Platform/Accessibility/AXValue.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using enum InsertionRefusalCase;
using Recovery = ReplyInsertionRecovery;
using Selection = std::optional<TextSelection>;

namespace {

// The location used when a position could not be determined. Two such values are equal, but the
// cases below refuse them, since their equality says nothing about where the caret is.
constexpr qint64 notFound = platform::axNotFound;
// No reading at all, which is different from a caret at 0. Many cases below turn on that
// difference.
const Selection none;

// With the default length of 0 the result is a caret; any greater length is a selection.
Selection at(qint64 location, qint64 length = 0)
{
    return TextSelection{location, length};
}

} // namespace

TEST(ReplyInsertionRecovery, ComparableContext)
{
    struct Case {
        QString text;
        QString expected;
    };
    // In the first case the no-break space becomes a plain space, the blanks before the line end
    // go, CRLF becomes LF, the zero-width space vanishes and the final line breaks are cut, which
    // leaves "a b", LF, "c". Blanks at the start of the text go as well, but empty lines between
    // paragraphs stay because they are part of the draft.
    const Case cases[] = {
        {u"a\u00A0b \t\r\nc\u200B\n\n"_s, u"a b\nc"_s},
        {u"\uFEFF\u2060x\u200C\u200D\uFFFC"_s, u"x"_s},
        {u"one\rtwo"_s, u"one\rtwo"_s},     // a lone CR stays
        {u"one \r\n\r\ntwo"_s, u"one\n\ntwo"_s}, // an empty line stays
        {u"  lead\u3000"_s, u"lead"_s},
        {u"a\u00A0\n"_s, u"a"_s},
        {u"\U0001F600 \t"_s, u"\U0001F600"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Recovery::comparableContext(c.text), c.expected) << c.text.toStdString();
}

TEST(ReplyInsertionRecovery, SameDraftAcceptsOneSmallEditAtTheCaret)
{
    const QString hello = u"Hello world"_s;
    // Exactly the largest edit allowed. One more "x" in the cases below makes 41 and tips the
    // result.
    const QString x40(40, u'x');
    struct Case {
        const char* name;
        QString saved, current;
        std::optional<qint64> caret;
        bool expected;
    };
    // The comma in "Hello, world" is an edit at position 5. Carets at 4, 5 and 6 are accepted, so
    // one unit of distance is tolerated on either side, and 7 is too far. Texts that are equal
    // after normalising, or canonically equal like the two spellings of "Café", need no caret.
    // Adding or removing a line break is refused even with the caret right there. In the last case
    // the two zero-width spaces are gone before the edit is measured, so one added comma remains.
    const Case cases[] = {
        {"comma at the caret", hello, u"Hello, world"_s, 5, true},
        {"caret one before", hello, u"Hello, world"_s, 4, true},
        {"caret one after", hello, u"Hello, world"_s, 6, true},
        {"caret two after", hello, u"Hello, world"_s, 7, false},
        {"away from the caret", hello, u"Hello, world"_s, 9, false},
        {"no caret", hello, u"Hello, world"_s, std::nullopt, false},
        {"negative caret", u"ab"_s, u"a,b"_s, -1, false},
        {"equal after normalising, no caret", u"Hi \r\n"_s, u"\u200BHi"_s, std::nullopt, true},
        {"canonically equal", u"Caf\u00E9"_s, u"Cafe\u0301"_s, std::nullopt, true},
        {"a removed character", u"Helllo"_s, u"Hello"_s, 4, true},
        {"a replaced word", u"Hi Bob, thanks"_s, u"Hi Rob, thanks"_s, 3, true},
        {"an added line break", hello, u"Hello\n world"_s, 5, false},
        {"a removed line", u"one\ntwo"_s, u"onetwo"_s, 3, false},
        {"a CR typed", hello, u"Hello\r world"_s, 5, false},
        {"40 units added", u"ab"_s, u"a"_s + x40 + u"b"_s, 1, true},
        {"41 units added", u"ab"_s, u"a"_s + x40 + u"xb"_s, 1, false},
        {"41 units removed", u"a"_s + x40 + u"xb"_s, u"ab"_s, 1, false},
        {"invisibles do not count toward the edit", u"ab"_s, u"a\u200B\u200B,b"_s, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Recovery::sameDraft(c.saved, c.current, c.caret), c.expected) << c.name;
}

// The summary describes an edit without giving away what was written. Letters show up merely as
// "incl. letters" and digits as "digit", while blanks and invisible characters are given by code
// point, as these are what tends to differ unnoticed.
TEST(ReplyInsertionRecovery, DifferenceSummaryNamesNoTypedCharacter)
{
    struct Case {
        QString saved, current;
        QString expected;
    };
    // Positions and lengths count code points before any normalising, so two emoji give before=2.
    // For "Hello brave world" the shared start "Hello " has 6 characters and the shared end
    // "world" has 5, so 17 - 6 - 5 = 6 were added. The list in brackets stops after eight entries:
    // nine added digits are counted as 9 but eight are listed. Equal texts put the position at
    // their end.
    const Case cases[] = {
        {u"ab"_s, u"a b"_s, u"before=2 after=3 at=1 removed=none added=1 [U+0020]"_s},
        {u"a \nb"_s, u"ab"_s, u"before=4 after=2 at=1 removed=2 [U+0020 U+000A] added=none"_s},
        {u"Hello world"_s, u"Hello brave world"_s, u"before=11 after=17 at=6 removed=none added=6 incl. letters"_s},
        {u"x"_s, u"x123456789"_s, u"before=1 after=10 at=1 removed=none added=9 [digit digit digit digit digit digit digit digit]"_s},
        {u"a"_s, u"a,1\u200B\u00A0\u2028"_s, u"before=1 after=6 at=1 removed=none added=5 [other digit U+200B U+00A0 U+2028]"_s},
        {u"pay 12\u20AC!"_s, u"pay 99$?"_s, u"before=8 after=8 at=4 removed=4 [digit digit other other] added=4 [digit digit other other]"_s},
        {u"\U0001F600\U0001F600"_s, u"\U0001F600"_s, u"before=2 after=1 at=1 removed=1 [other] added=none"_s},
        {u"same"_s, u"same"_s, u"before=4 after=4 at=4 removed=none added=none"_s},
        {u"ab"_s, u"a\u0661b"_s, u"before=2 after=3 at=1 removed=none added=1 [digit]"_s}, // Arabic-Indic one
    };
    for (const Case& c : cases)
        EXPECT_EQ(Recovery::differenceSummary(c.saved, c.current), c.expected) << c.expected.toStdString();
}

TEST(ReplyInsertionRecovery, RecordBlocksASecondInsertion)
{
    // Cancel, finish and accept have no effect while nothing is under way. The comparison with a
    // new record shows that no trace of them stays behind.
    Recovery recovery;
    recovery.cancel();                                 // nothing under way: ignored
    recovery.finish(ReplyInsertionOutcome::inserted()); // ignored
    recovery.acceptFreshTarget();
    EXPECT_EQ(recovery, Recovery());

    ASSERT_TRUE(recovery.begin());
    // Beginning twice must fail while the first attempt is still running, otherwise two pastes
    // could overlap.
    EXPECT_FALSE(recovery.begin());
    recovery.finish(ReplyInsertionOutcome::inserted());
    EXPECT_FALSE(recovery.isInserting());
    // Success also blocks further insertion, because the reply is now in Mail and a second paste
    // would duplicate it.
    EXPECT_TRUE(recovery.requiresInspection());
    EXPECT_EQ(recovery.outcome()->message(), u"Inserted into Mail. Review before sending."_s);
    EXPECT_FALSE(recovery.begin());
    // A fresh target does not lift the block after a success. The message still tells the user to
    // deal with the inserted reply first.
    recovery.acceptFreshTarget();
    EXPECT_EQ(recovery.blockedMessage(),
              u"This reply is already in Mail. Edit or remove it there, then read the open draft before generating another reply."_s);
}

TEST(ReplyInsertionRecovery, CancelWhileInsertingNeedsInspection)
{
    Recovery recovery;
    ASSERT_TRUE(recovery.begin());
    // At this point it is not known whether the paste has reached Mail. The outcome is therefore
    // one that needs inspection, not one that allows a retry.
    recovery.cancel();
    const auto cancelled = ReplyInsertionOutcome::needsInspection(u"Insertion was cancelled. Inspect Mail before trying again."_s);
    EXPECT_EQ(recovery.outcome(), cancelled);
    EXPECT_FALSE(recovery.isInserting());
    EXPECT_TRUE(recovery.requiresInspection());
    EXPECT_FALSE(recovery.needsFreshTarget());

    recovery.acceptFreshTarget();
    // The cancelled attempt may still report its result later. That report must not replace the
    // cancelled outcome, or the warning to inspect Mail would be lost.
    recovery.finish(ReplyInsertionOutcome::inserted());
    EXPECT_EQ(recovery.outcome(), cancelled);
    EXPECT_FALSE(recovery.begin());
    EXPECT_EQ(recovery.blockedMessage(),
              u"Mail may already contain this reply. Inspect it first, then read the open draft. Nothing will be pasted again automatically."_s);
}

TEST(ReplyInsertionRecovery, NothingPastedAllowsAnotherAttempt)
{
    // This outcome states that nothing reached Mail, so it is the one that leaves the way open for
    // a new attempt.
    const auto refused = ReplyInsertionOutcome::notInserted(u"The draft changed."_s);
    Recovery recovery;
    ASSERT_TRUE(recovery.begin());
    recovery.finish(refused);
    EXPECT_EQ(recovery.outcome()->message(), u"The draft changed."_s);
    // The refusal asks for a fresh target but sets no block, so there is no blocking message and
    // begin succeeds again below.
    EXPECT_TRUE(recovery.needsFreshTarget());
    EXPECT_FALSE(recovery.requiresInspection());
    EXPECT_FALSE(recovery.blockedMessage());

    // The outcome stays while the next attempt runs, until a fresh target is accepted.
    ASSERT_TRUE(recovery.begin());
    EXPECT_EQ(recovery.outcome(), refused);
    // Accepting the target during an attempt clears the old refusal but leaves the attempt
    // running, so finish still has something to complete.
    recovery.acceptFreshTarget();
    EXPECT_FALSE(recovery.outcome());
    EXPECT_TRUE(recovery.isInserting());
    recovery.finish(ReplyInsertionOutcome::needsInspection(u"Check Mail."_s));
    // The second attempt ended in doubt, and that blocks the record even though the first one had
    // been harmless.
    EXPECT_FALSE(recovery.begin());

    // Accepting a fresh target after a refusal returns to idle.
    Recovery other;
    ASSERT_TRUE(other.begin());
    other.finish(refused);
    other.acceptFreshTarget();
    EXPECT_EQ(other, Recovery());
}

TEST(ReplyInsertionRecovery, ValidateFreshTarget)
{
    struct Case {
        const char* name;
        std::function<void(ComposeSnapshot&)> change;
        std::optional<InsertionRefusalCase> expected;
    };
    // The revision counts here, so any change in the draft makes the target stale. Selection,
    // focus and kind do not count. When both a different process and a sheet are present, the
    // stale session is reported, which fixes the order of the checks.
    const Case cases[] = {
        {"same", [](ComposeSnapshot&) {}, std::nullopt},
        {"selection and flags are not compared",
         [](ComposeSnapshot& s) { s.selection = at(7, 2); s.bodyFocused = false; s.kind = ComposeKind::unknown; },
         std::nullopt},
        {"session", [](ComposeSnapshot& s) { s.sessionID = QUuid::createUuid(); }, staleSession},
        {"process", [](ComposeSnapshot& s) { s.processID += 1; }, staleSession},
        {"revision", [](ComposeSnapshot& s) { s.revision = QString(64, u'b'); }, staleSession},
        {"account gone", [](ComposeSnapshot& s) { s.account.reset(); }, staleSession},
        {"sheet", [](ComposeSnapshot& s) { s.hasModalSheet = true; }, modalSheet},
        {"stale wins over sheet", [](ComposeSnapshot& s) { s.hasModalSheet = true; s.processID = 1; }, staleSession},
    };
    for (const Case& c : cases) {
        // The case "same" relies on the fixture giving an equal snapshot on every call, session
        // identifier included. With a random identifier per call every case would come out stale.
        ComposeSnapshot current = test::insertableSnapshot();
        c.change(current);
        EXPECT_EQ(test::refusalOf([&] { Recovery::validateFreshTarget(test::insertableSnapshot(), current); }), c.expected)
            << c.name;
    }
}

TEST(ReplyInsertionRecovery, ValidateNativeTarget)
{
    // The first entry holds an address, the second merely the label of an empty Cc line. Entries
    // without an address may come and go; a changed address may not.
    const QStringList envelope{uR"(Mail.toField:["address:bob@example.com"])"_s, uR"(Mail.ccField:["title:Cc:"])"_s};
    // Holds what was saved and what is read now, equal at the start, so that each case needs to
    // change just the one thing it is about.
    struct Input {
        ComposeSnapshot expected = test::insertableSnapshot();
        ComposeSnapshot current = test::insertableSnapshot();
        QString expectedContext = u"Hello world"_s;
        QString currentContext = u"Hello world"_s;
        QStringList expectedEnvelope;
        QStringList currentEnvelope;
        bool emptyBodyVerified = false;
        // With the caret at the start, the comma inserted at position 5 is too far away and is
        // refused. The case that accepts the same edit moves the caret to 5.
        std::optional<qint64> caret = 0;
    };
    // Changes both sides alike, so they still agree with each other. Whether the empty message is
    // accepted then depends on the verification flag and on the kind and length that the cases
    // alter.
    const auto emptyNewMessage = [](Input& in) {
        for (ComposeSnapshot* s : {&in.expected, &in.current}) {
            s->kind = ComposeKind::newMessage;
            s->bodyUTF16Length = 0;
        }
        in.expectedContext.clear();
        in.currentContext.clear();
    };
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        std::optional<InsertionRefusalCase> expected;
    };
    // Unlike the check for a fresh target, this one ignores the revision and compares context and
    // recipients instead, so a small edit at the caret can pass. Two empty contexts are equal but
    // prove nothing, and are refused. The exception is a new message whose emptiness was verified;
    // a current kind of reply, or a saved body length of 1, brings the refusal back. An empty
    // envelope is refused for the same reason.
    const Case cases[] = {
        {"same", [](Input&) {}, std::nullopt},
        {"revision is not compared", [](Input& in) { in.current.revision = u"other"_s; }, std::nullopt},
        {"a label-only Cc line comes and goes", [](Input& in) { in.currentEnvelope.removeLast(); }, std::nullopt},
        {"a typed character at the caret",
         [](Input& in) { in.currentContext = u"Hello, world"_s; in.caret = 5; }, std::nullopt},
        {"an edit away from the caret", [](Input& in) { in.currentContext = u"Hello, world"_s; }, staleSession},
        {"session", [](Input& in) { in.current.sessionID = QUuid::createUuid(); }, staleSession},
        {"process", [](Input& in) { in.current.processID = 1; }, staleSession},
        {"account", [](Input& in) { in.current.account = u"eve@example.com"_s; }, staleSession},
        {"another recipient",
         [](Input& in) { in.currentEnvelope[0] = uR"(Mail.toField:["address:eve@example.com"])"_s; }, staleSession},
        {"empty saved envelope",
         [](Input& in) { in.expectedEnvelope.clear(); in.currentEnvelope.clear(); }, staleSession},
        {"empty saved context", [](Input& in) { in.expectedContext.clear(); in.currentContext.clear(); }, staleSession},
        {"verified empty new message", [&](Input& in) { emptyNewMessage(in); in.emptyBodyVerified = true; }, std::nullopt},
        {"empty new message not verified", [&](Input& in) { emptyNewMessage(in); }, staleSession},
        {"verified empty reply",
         [&](Input& in) { emptyNewMessage(in); in.emptyBodyVerified = true; in.current.kind = ComposeKind::reply; },
         staleSession},
        {"verified empty, but a body length",
         [&](Input& in) { emptyNewMessage(in); in.emptyBodyVerified = true; in.expected.bodyUTF16Length = 1; },
         staleSession},
        {"sheet", [](Input& in) { in.current.hasModalSheet = true; }, modalSheet},
    };
    for (const Case& c : cases) {
        // Both envelopes start out equal; the members not named here keep the defaults given in
        // the struct.
        Input in{.expectedEnvelope = envelope, .currentEnvelope = envelope};
        c.change(in);
        EXPECT_EQ(test::refusalOf([&] {
                      Recovery::validateNativeTarget({in.expected, in.expectedContext, in.expectedEnvelope},
                                                     {in.current, in.currentContext, in.currentEnvelope},
                                                     in.emptyBodyVerified, in.caret);
                  }),
                  c.expected)
            << c.name;
    }
}

TEST(ReplyInsertionRecovery, ValidateNativeEditor)
{
    struct Case {
        const char* name;
        bool sameBody, sameEditor, exact;
        Selection savedBody, body, savedMarker, marker;
        std::optional<InsertionRefusalCase> expected;
    };
    // If both body and editor are the same, no position is needed. Otherwise the body must be the
    // same or its context must match exactly; equal carets do not make up for that, as the second
    // case shows. After that a saved caret has to be found again. Equality alone is not enough: a
    // selection, a position not found and a negative marker are refused although both sides agree.
    const Case cases[] = {
        {"same body and editor", true, true, false, none, none, none, none, std::nullopt},
        {"other body, inexact context", false, true, false, at(0), at(0), at(0), at(0), unsafeLocation},
        {"other body, exact context, body caret kept", false, false, true, at(0), at(0), none, none, std::nullopt},
        {"other editor, body caret kept", true, false, false, at(3), at(3), none, at(3), std::nullopt},
        {"body caret moved", true, false, false, at(3), at(4), none, none, unsafeLocation},
        {"body selection", true, false, false, at(3, 1), at(3, 1), none, none, unsafeLocation},
        {"saved body not found", true, false, false, at(notFound), at(notFound), none, none, unsafeLocation},
        {"no body, no marker", true, false, false, none, none, none, none, unsafeLocation},
        {"markers kept, body kept", true, false, false, at(2), at(2), at(2), at(2), std::nullopt},
        {"markers kept, body absent now", true, false, false, at(2), none, at(2), at(2), std::nullopt},
        {"markers kept, body moved", true, false, false, at(2), at(5), at(2), at(2), unsafeLocation},
        {"markers moved, body kept", true, false, false, at(2), at(2), at(2), at(3), unsafeLocation},
        {"negative saved marker", true, false, false, none, none, at(-1), at(-1), unsafeLocation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] {
                      // The third position is left empty on both sides, so these cases say nothing
                      // about how an editor caret would be treated.
                      Recovery::validateNativeEditor(
                          {.sameBody = c.sameBody, .sameEditor = c.sameEditor, .exactBodyContext = c.exact},
                          {c.savedBody, c.savedMarker, none}, {c.body, c.marker, none});
                  }),
                  c.expected)
            << c.name;
}

TEST(ReplyInsertionRecovery, ValidateNativeCaret)
{
    struct Case {
        const char* name;
        // The three members are, in order, the caret in the body, the one from the text marker and
        // the one in the editor. Each may be missing by itself.
        NativeCaretPosition saved, now;
        // The opaque marker has no position to compare. Two flags stand for it: whether one was
        // captured, and whether it matches the current one.
        bool opaqueCaptured = false, opaqueMatches = false, sameBody = false;
        std::optional<InsertionRefusalCase> expected;
    };
    // A saved position that can be read now must be an unmoved caret, otherwise the session is
    // stale. If body and marker were both saved and both can be read, one that moved is enough to
    // refuse, while a marker that has disappeared is tolerated when the body caret is kept. If
    // neither can be read now, the result is an unsafe location; an editor caret does not replace
    // them, nor do the flags. The flags count when no position was saved: a captured marker then
    // decides alone, even against sameBody, and without one sameBody decides.
    const Case cases[] = {
        {"body kept", {at(4), none, none}, {at(4), none, at(9)}, false, false, false, std::nullopt},
        {"body moved", {at(4), none, none}, {at(5), none, none}, false, false, false, staleSession},
        {"body selects", {at(4), none, none}, {at(4, 2), none, none}, false, false, false, staleSession},
        {"saved body selection", {at(4, 2), none, none}, {at(4, 2), none, none}, false, false, false, staleSession},
        {"saved body not found", {at(notFound), none, none}, {at(notFound), none, none}, false, false, false, staleSession},
        {"body kept, marker moved", {at(4), at(4), none}, {at(4), at(6), none}, false, false, false, staleSession},
        {"body kept, marker gone", {at(4), at(4), none}, {at(4), none, none}, false, false, false, std::nullopt},
        {"marker only, kept", {none, at(4), none}, {at(4), at(4), none}, false, false, false, std::nullopt},
        {"marker only, moved", {at(4), at(4), none}, {none, at(1), none}, false, false, false, staleSession},
        {"saved body, nothing now", {at(0), none, none}, {none, none, at(0)}, true, true, true, unsafeLocation},
        {"saved marker, nothing now", {none, at(0), none}, {none, none, none}, true, true, true, unsafeLocation},
        {"opaque marker matches", {}, {}, true, true, false, std::nullopt},
        {"opaque marker differs", {}, {}, true, false, true, unsafeLocation},
        {"same body decides", {}, {}, false, false, true, std::nullopt},
        {"other body", {}, {}, false, false, false, unsafeLocation},
        {"editor kept", {none, none, at(3)}, {none, none, at(3)}, false, false, false, std::nullopt},
        {"editor moved", {none, none, at(3)}, {none, none, at(2)}, true, true, true, staleSession},
        {"editor unreadable now", {none, none, at(3)}, {}, true, true, true, unsafeLocation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] {
                      Recovery::validateNativeCaret({.sameBody = c.sameBody,
                                                     .opaqueMarkerCaptured = c.opaqueCaptured,
                                                     .opaqueMarkerMatches = c.opaqueMatches},
                                                    c.saved, c.now);
                  }),
                  c.expected)
            << c.name;
}

// This check has no saved caret to compare with. It asks instead that the caret be at the very
// start of the body, a place that can be recognised without any earlier reading.
TEST(ReplyInsertionRecovery, ValidateExplicitRecheck)
{
    struct Case {
        const char* name;
        bool sameBody, exact;
        NativeCaretPosition now;
        std::optional<InsertionRefusalCase> expected;
    };
    // Each position that can be read from body or marker must be a caret at 0. A marker at 0 does
    // not rescue a body caret at 2, and a body caret at 0 does not rescue a marker that selects
    // text. The editor position does not count: even with the same body and an exact context, an
    // editor caret at 0 is refused when the other two are missing.
    const Case cases[] = {
        {"body caret at the start", true, false, {at(0), none, none}, std::nullopt},
        {"other body, exact context", false, true, {at(0), at(0), none}, std::nullopt},
        {"other body, inexact context", false, false, {at(0), none, none}, unsafeLocation},
        {"body caret at 1", true, false, {at(1), none, none}, unsafeLocation},
        {"body selection at the start", true, false, {at(0, 3), none, none}, unsafeLocation},
        {"marker at the start", true, false, {none, at(0), none}, std::nullopt},
        {"body wins over marker", true, false, {at(2), at(0), none}, unsafeLocation},
        {"marker selects", true, false, {at(0), at(0, 1), none}, unsafeLocation},
        {"marker not found", true, false, {at(0), at(notFound), none}, unsafeLocation},
        {"editor alone is not consulted", true, true, {none, none, at(0)}, unsafeLocation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { Recovery::validateExplicitRecheck({.sameBody = c.sameBody, .exactBodyContext = c.exact}, c.now); }), c.expected)
            << c.name;
}

TEST(ReplyInsertionRecovery, ValidateCollapsedSelection)
{
    struct Case {
        const char* name;
        Selection range;
        // An empty string means that the selected text was read and is empty, which counts as
        // evidence of a caret. Nullopt means that it could not be read and proves nothing.
        std::optional<QString> selectedText;
        bool nativeEmpty;
        Selection marker;
        std::optional<InsertionRefusalCase> expected;
    };
    // At least one source must show that nothing is selected; with none readable the location is
    // unsafe. Any sign of a selection wins over a range that looks like a caret, as with the text
    // "Hi" at range 0. The range is judged before the marker: a negative range gives an unsafe
    // location although the marker selects text, and a selecting range is reported as such
    // although the marker is invalid. The menu's answer helps when no range exists, but does not
    // excuse a range that was not found.
    const Case cases[] = {
        {"caret", at(0), QString(), false, none, std::nullopt},
        {"marker caret", none, std::nullopt, false, at(5), std::nullopt},
        {"selected text", at(0), u"Hi"_s, false, none, selectedContent},
        {"range selects", at(0, 2), std::nullopt, false, none, selectedContent},
        {"marker selects", at(0), std::nullopt, false, at(0, 2), selectedContent},
        {"negative range", at(-1), std::nullopt, false, at(0, 2), unsafeLocation},
        {"range not found", at(notFound), std::nullopt, true, none, unsafeLocation},
        {"negative length", at(0, -1), std::nullopt, false, none, unsafeLocation},
        {"range order: selection before bad marker", at(0, 1), std::nullopt, false, at(-1), selectedContent},
        {"nothing readable", none, std::nullopt, false, none, unsafeLocation},
        {"only empty selected text", none, QString(), false, none, std::nullopt},
        {"Mail's menu says nothing is selected", none, std::nullopt, true, none, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] {
                      Recovery::validateCollapsedSelection(c.range, c.selectedText, c.nativeEmpty, c.marker);
                  }),
                  c.expected)
            << c.name;
}
