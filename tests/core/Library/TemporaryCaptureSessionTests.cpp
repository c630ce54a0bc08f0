/*
 * Drives TemporaryCaptureSession, a short-lived store of captured texts for one owner, through
 * sequences of calls and checks its state after each. Captures are added under an owner, the
 * session is bound to a reply key, and approved then hands the items out for that key and owner.
 * The calls add, bind and expire take the time as an argument, while approved depends on the clock
 * given to the session. Further tests cover the warning about conflicting delivery estimates, the
 * hash that identifies a reply, and the fields derived from a capture's text.
 */
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/TemporaryCaptureSession.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QUuid ownerA(u"{00000000-0000-0000-0000-0000000000A1}"_s);
const QUuid ownerB(u"{00000000-0000-0000-0000-0000000000B2}"_s);

QUuid idOf(int n)
{
    // The number fills the last group as 12 decimal digits, so idOf(1) ends in 000000000001.
    // Decimal digits are valid hex digits too, so the UUID parses.
    return QUuid(u"{00000000-0000-0000-0000-%1}"_s.arg(n, 12, 10, QChar(u'0')));
}

// An empty error means that the call must not throw. The item count is checked after a throw as
// well, because a refused call may still empty the session.
struct Step {
    const char* what;
    std::function<void(TemporaryCaptureSession&)> run;
    std::optional<CaptureContextErrorCase> error;
    qsizetype itemsAfter;
};

} // namespace

TEST(TemporaryCaptureSession, OperationSequences)
{
    // One clock serves all cases, and t is read from it once. The last case moves it on by 86'401
    // seconds, one more than 24 hours, because approved takes no time argument. Another case that
    // expects approved to succeed has to stand before that one.
    TestClock clock;
    const QDateTime t = clock.now();
    const double at = double(t.toSecsSinceEpoch());
    const auto capture = [at](int n, const QString& text, bool verified = true) {
        return CapturedReplyContext::make(idOf(n), CaptureKind::general, text, u"Mail"_s, at, verified);
    };
    const auto later = [t](qint64 seconds) { return t.addSecs(seconds); };
    using enum CaptureContextErrorCase;

    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // An unbound session lapses 900 seconds after its last add: present at T+899, gone at T+900.
    // The same text added at T+600 makes no second item but moves the deadline to T+1500. Binding
    // stops the lapse. An add by another owner empties the session even though the new capture is
    // then refused, whereas a bind by another owner leaves the items alone. A bind at the deadline
    // clears them. approved returns an empty list for an empty session but throws when items are
    // held without a matching key and owner.
    const std::vector<Case> cases{
        {"expiry at T+899 and T+900",
         {{"add", [&](auto& s) { s.add(capture(1, u"a"_s), ownerA, t); }, {}, 1},
          {"expire at T+899", [&](auto& s) { s.expire(later(899)); }, {}, 1},
          {"expire at T+900", [&](auto& s) { s.expire(later(900)); }, {}, 0}}},
        {"a bound session never lapses",
         {{"add", [&](auto& s) { s.add(capture(1, u"a"_s), ownerA, t); }, {}, 1},
          {"bind", [&](auto& s) { s.bind(u"k"_s, ownerA, true, t); }, {}, 1},
          {"expire much later", [&](auto& s) { s.expire(later(10'000)); }, {}, 1},
          {"add later renews", [&](auto& s) { s.add(capture(2, u"b"_s), ownerA, later(60)); }, {}, 2}}},
        {"the same text under another id",
         {{"add", [&](auto& s) { s.add(capture(1, u"same"_s), ownerA, t); }, {}, 1},
          {"add again at T+600", [&](auto& s) { s.add(capture(2, u"same"_s), ownerA, later(600)); }, {}, 1},
          {"deadline renewed", [&](auto& s) { s.expire(later(1'000)); }, {}, 1},
          {"lapses at T+1500", [&](auto& s) { s.expire(later(1'500)); }, {}, 0}}},
        {"an existing id is replaced in place",
         {{"add 1", [&](auto& s) { s.add(capture(1, u"one"_s), ownerA, t); }, {}, 1},
          {"add 2", [&](auto& s) { s.add(capture(2, u"two"_s), ownerA, t); }, {}, 2},
          {"replace 1", [&](auto& s) { s.add(capture(1, u"new"_s), ownerA, t); }, {}, 2}}},
        {"a second owner empties the session",
         {{"add", [&](auto& s) { s.add(capture(1, u"a"_s), ownerA, t); }, {}, 1},
          {"bind", [&](auto& s) { s.bind(u"k"_s, ownerA, true, t); }, {}, 1},
          {"other owner, unverified", [&](auto& s) { s.add(capture(2, u"b"_s, false), ownerB, t); }, uncertain, 0}}},
        {"bind refusals",
         {{"bind empty", [&](auto& s) { s.bind(u"k"_s, ownerA, true, t); }, expired, 0},
          {"add", [&](auto& s) { s.add(capture(1, u"a"_s), ownerA, t); }, {}, 1},
          {"not confirmed", [&](auto& s) { s.bind(u"k"_s, ownerA, false, t); }, differentReply, 1},
          {"other owner", [&](auto& s) { s.bind(u"k"_s, ownerB, true, t); }, expired, 1},
          {"after the deadline", [&](auto& s) { s.bind(u"k"_s, ownerA, true, later(900)); }, expired, 0}}},
        {"approved and moved",
         {{"approved when empty", [&](auto& s) { EXPECT_TRUE(s.approved(u"k"_s, ownerA).isEmpty()); }, {}, 0},
          {"add", [&](auto& s) { s.add(capture(1, u"a"_s), ownerA, t); }, {}, 1},
          {"approved unbound", [&](auto& s) { s.approved(u"k"_s, ownerA); }, differentReply, 1},
          {"bind", [&](auto& s) { s.bind(u"k"_s, ownerA, true, t); }, {}, 1},
          {"approved for another key", [&](auto& s) { s.approved(u"other"_s, ownerA); }, differentReply, 1},
          {"approved for another owner", [&](auto& s) { s.approved(u"k"_s, ownerB); }, differentReply, 1},
          {"approved", [&](auto& s) { EXPECT_EQ(s.approved(u"k"_s, ownerA).size(), 1); }, {}, 1},
          {"move from another key", [&](auto& s) { s.moveBinding(u"x"_s, u"k2"_s, ownerA); }, differentReply, 1},
          {"move", [&](auto& s) { s.moveBinding(u"k"_s, u"k2"_s, ownerA); }, {}, 1},
          {"approved under the new key", [&](auto& s) { EXPECT_EQ(s.approved(u"k2"_s, ownerA).size(), 1); }, {}, 1},
          {"24 hours later", [&](auto&) { clock.advance(std::chrono::seconds(86'401)); }, {}, 1},
          {"approved once expired", [&](auto& s) { s.approved(u"k2"_s, ownerA); }, expired, 1},
          {"remove the last item", [&](auto& s) { s.remove(idOf(1)); }, {}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new session, so steps build on one another only within their case.
        TemporaryCaptureSession session(clock);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            std::optional<CaptureContextErrorCase> error;
            // Only CaptureContextError is recorded for comparison. Another exception type leaves
            // the loop and fails the test.
            try {
                step.run(session);
            } catch (const CaptureContextError& thrown) {
                error = thrown.code();
            }
            EXPECT_EQ(error, step.error);
            EXPECT_EQ(session.items().size(), step.itemsAfter);
            // Whether expiry, removal or another owner emptied the session, nothing of the old
            // binding may remain, or the next capture could inherit it.
            if (session.items().isEmpty()) {
                EXPECT_FALSE(session.owner());
                EXPECT_FALSE(session.replyKey());
                EXPECT_FALSE(session.expiresAt());
                EXPECT_FALSE(session.workflowActive());
            }
        }
        // The check is tied to the case by its name, so the two strings have to change together or
        // it is silently skipped. It shows that the replaced item keeps its first place.
        if (std::string(c.name) == "an existing id is replaced in place") {
            EXPECT_EQ(session.items()[0].text, u"new"_s);
            EXPECT_EQ(session.items()[1].text, u"two"_s);
        }
    }
}

TEST(TemporaryCaptureSession, ConflictingDeliveryEstimates)
{
    TestClock clock;
    const double at = double(clock.now().toSecsSinceEpoch());
    TemporaryCaptureSession session(clock);
    const auto add = [&](int n, const QString& text) {
        session.add(CapturedReplyContext::make(idOf(n), CaptureKind::shipment, text, u"Mail"_s, at, true), ownerA,
                    clock.now());
    };
    // The first lines differ so that the texts stay separate items. Equal texts would be folded
    // into one.
    add(1, u"Parcel 1\nExpected delivery: 12 May"_s);
    add(2, u"Parcel 2\nExpected delivery: 12 May"_s);
    EXPECT_TRUE(session.conflicts().isEmpty());
    add(3, u"Parcel 3\nExpected delivery: 13 May"_s);
    // Three items with two different dates give one message, not one for each pair.
    EXPECT_EQ(session.conflicts(), QStringList{u"Different delivery estimates were captured. Review them before "
                                               "generating; neither is assumed correct."_s});
}

TEST(TemporaryCaptureSession, ReplyIdentityKeepsItsPartsApart)
{
    // The zero byte marks where the first part ends, so moving a character from one part to the
    // other changes the hash.
    const QString ab = TemporaryCaptureSession::replyIdentity(u"a"_s, u"b"_s);
    EXPECT_NE(ab, TemporaryCaptureSession::replyIdentity(u"ab"_s, u""_s));
    EXPECT_EQ(ab, TemporaryCaptureSession::replyIdentity(u"a"_s, u"b"_s));
    // SHA-256 of the bytes 61 00 62.
    EXPECT_EQ(ab, u"59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"_s);
}

TEST(CapturedReplyContext, DerivedFieldsNeedReviewExactlyWhenUnverified)
{
    const QString text = u"Tracking: JJD0001234\nStatus: delivered"_s;
    const CapturedReplyContext verified =
        CapturedReplyContext::make(idOf(1), CaptureKind::shipment, text, u"Mail"_s, 1'800'000'000, true);
    // A line of the form "label: value" becomes a field that holds the label and the whole line,
    // while the capture's text stays as given. ASSERT guards the two index reads below.
    ASSERT_EQ(verified.fields.size(), 2);
    EXPECT_EQ(verified.fields[0], (CaptureField{u"Tracking"_s, u"Tracking: JJD0001234"_s, false}));
    EXPECT_EQ(verified.fields[1], (CaptureField{u"Status"_s, u"Status: delivered"_s, false}));
    EXPECT_EQ(verified.text, text);
    // The same input with only the last argument changed, so the review flag can come from nothing
    // else.
    const CapturedReplyContext unverified =
        CapturedReplyContext::make(idOf(1), CaptureKind::shipment, text, u"Mail"_s, 1'800'000'000, false);
    for (const CaptureField& field : unverified.fields)
        EXPECT_TRUE(field.needsReview) << field.label.toStdString();
}
