/*
 * Drives SmartContextEngine::retrieve from request to result and checks which saved documents it
 * keeps for a reply, how it scores them and what issues it reports. A test builds documents with
 * shared() or capture(), wraps them with request() and, for the user's own choice, manual(), then
 * compares the returned documents, evidence, plan and issues. Requests start with one fixed time
 * and account, so age, retention and validity come out the same on each run. Tests go through the
 * local retrieve(), which builds a new engine per call, unless they need a name tagger, a fake or
 * the caches an engine keeps between calls.
 */
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using E = SmartContextEngine;
using Issue = SmartReplyContext::Issue;
using IssueKind = Issue::Kind;
using Request = ReplyContextPreparer::Request;

// Ages are counted back from this instant: shared() documents date from 2024-03-11 and capture()
// records from 2024-04-08. Moving it shifts the retention and validity cases, which sit exactly on
// their limits.
const QDateTime now = QDateTime(QDate(2024, 4, 10), QTime(12, 0), QTimeZone::utc());

const QString noEvidence = u"No authorized saved evidence matched. Use only facts supported by the conversation or the "
                           u"user's current instructions; ask for any missing details."_s;

// The number fills the first eight hex digits, so idOf(7) is 00000007-0000-4000-8000-000000000000.
// Ids therefore sort by number, which the expected order of an issue's source ids relies on.
QUuid idOf(int number)
{
    return QUuid(u"%1-0000-4000-8000-000000000000"_s.arg(number, 8, 16, QChar(u'0')));
}

// A library document shared with every account, saved a month ago.
ReferenceDocument shared(int number, const QString& name, const QString& text)
{
    ReferenceDocument document(idOf(number), name, text, now.addDays(-30), false);
    document.sharedAcrossAccounts = true;
    return document;
}

// Setting captureKind is what makes a document a capture rather than a library document. The
// account fields are left as constructed, because captures are matched without regard to account.
ReferenceDocument capture(int number, CaptureKind kind, const QString& text)
{
    ReferenceDocument document(idOf(number), u"Capture %1"_s.arg(number), text, now.addDays(-2), true);
    document.captureKind = kind;
    return document;
}

// The constructor takes a clock, but the time is then overwritten with the fixed one, so no result
// depends on what TestClock reports. Automatic choice of documents stays on until manual() turns
// it off.
Request request(const QString& message, QList<ReferenceDocument> documents, const QString& directions = {})
{
    TestClock clock;
    Request made(message, directions, std::move(documents), clock);
    made.now = now;
    made.accountID = u"account-a"_s;
    return made;
}

// Takes the request by value, so the caller's own request stays automatic and can be tried both
// ways, as the unreadable shipment test does.
Request manual(Request made, const std::set<QUuid>& selection)
{
    made.automaticDocuments = false;
    made.selection = selection;
    return made;
}

// A new engine for each call means no cached features or metadata carry over from an earlier call.
// Both null arguments leave out the word embedding and the name tagger, so matches here come
// without either.
SmartReplyContext retrieve(const Request& made)
{
    E engine(nullptr, nullptr);
    return engine.retrieve(made, CancellationToken());
}

// Keeps the order of the documents, so a comparison with an expected list also checks their
// ranking.
QList<QUuid> idsOf(const QList<ReferenceDocument>& documents)
{
    QList<QUuid> ids;
    for (const ReferenceDocument& document : documents)
        ids.append(document.id);
    return ids;
}

QStringList detailsOf(const QList<Issue>& issues)
{
    QStringList details;
    for (const Issue& issue : issues)
        details.append(issue.detail);
    return details;
}

// Cancels the token when a document's word "49" is looked up.
class CancellingEmbedding final : public platform::WordEmbedding {
public:
    // The token is a copy that must share its state with the one given to retrieve(); otherwise
    // cancelling here would not stop the search.
    explicit CancellingEmbedding(CancellationToken token) : m_token(std::move(token)) {}
    // Gives no vector for any word. The lookup serves only as a hook for cancelling at a known
    // point in the middle of indexing.
    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        if (word == u"49")
            m_token.cancel();
        return std::nullopt;
    }

private:
    CancellationToken m_token;
};

// Scores as the engine does, but reports that the search ran out of time for
// every text holding `marker`: the score it gives then may be anything.
class TimingOutIdentity final : public E::IdentityScoring {
public:
    explicit TimingOutIdentity(QString marker) : m_marker(std::move(marker)) {}
    // Passes on the real score and only raises the flag. An engine that ignored the flag would
    // still see a firm tie and keep the record, so the tests would notice. For texts without the
    // marker the flag stays as the standard scoring left it.
    int score(const QString& text, const CapturedReference::MailIdentity& mail, bool* timedOut) const override
    {
        const int score = E::standardIdentityScoring().score(text, mail, timedOut);
        if (text.contains(m_marker))
            *timedOut = true;
        return score;
    }

private:
    QString m_marker;
};

} // namespace

// With nothing to choose from, the "missing" issue depends on the message: order 55123 names a
// fact that needs evidence, while a bare greeting asks for nothing and must stay free of issues.
TEST(SmartContextRetrieval, WithoutDocumentsOnlyANamedFactIsMissing)
{
    const SmartReplyContext found = retrieve(request(u"Where is order 55123?"_s, {}));
    EXPECT_TRUE(found.documents.isEmpty());
    EXPECT_EQ(found.plan, ReplyContextPlan::empty());
    EXPECT_TRUE(found.evidence.isEmpty());
    EXPECT_EQ(found.issues, (QList<Issue>{{IssueKind::missing, noEvidence, {}}}));

    EXPECT_TRUE(retrieve(request(u"Hello there"_s, {})).issues.isEmpty());
}

// The analysis draws on the message and the directions together: "order" occurs only in the
// message and "refund" only in the directions, yet both become intents. The identifier 55123 is
// also listed among the entities, next to the name found by the tagger.
TEST(SmartContextRetrieval, AnalysisOfTheRequest)
{
    test::FakeNameTagger tagger({{u"Anna Berg"_s, platform::TaggedName::Kind::personalName}});
    E engine(nullptr, &tagger);
    QString message = u"Hi Anna Berg,\n"_s;
    // Writes ten questions, the first made of 600 letters. They go past both limits checked below:
    // eight questions are kept, so the last is "Question 8?", and each is cut at 500 characters,
    // which costs the first one its question mark.
    for (int line = 1; line <= 10; ++line)
        message += (line == 1 ? QString(600, u'x') : u"Question %1"_s.arg(line)) + u"?\n"_s;
    Request made = request(message + u"Order 55123 arrived broken."_s, {});
    made.directions = u"Personal writing preference: brief.\n\nFor this reply: offer a refund"_s;
    made.recipient = u"anna@example.com"_s;
    const SmartReplyContext::Analysis analysis = engine.retrieve(made, CancellationToken()).analysis;

    EXPECT_EQ(analysis.accountID, u"account-a"_s);
    EXPECT_EQ(analysis.correspondent, u"anna@example.com"_s);
    EXPECT_EQ(analysis.identifiers, TextSet{u"55123"_s});
    EXPECT_EQ(analysis.entities, (TextSet{u"55123"_s, u"Anna Berg"_s}));
    EXPECT_EQ(analysis.intents, (TextSet{u"order"_s, u"refund"_s}));
    ASSERT_EQ(analysis.questions.size(), 8);
    EXPECT_EQ(analysis.questions[0], QString(500, u'x'));
    EXPECT_EQ(analysis.questions[7], u"Question 8?"_s);
    // The digests cover the whole message and the whole directions, not the shortened questions,
    // so a change anywhere in either text shows.
    EXPECT_EQ(analysis.conversationDigest, crypto::sha256Hex(made.message));
    EXPECT_EQ(analysis.instructionsDigest, crypto::sha256Hex(made.directions));
}

// The opening hours have nothing in common with the question but are kept because the user picked
// them. The third document fits the question well and is still left out, since a manual choice
// adds nothing of its own.
TEST(SmartContextRetrieval, ManualChoiceKeepsWhatWasSelected)
{
    const ReferenceDocument warranty = shared(1, u"Warranty"_s, u"Warranty: 2 years on every adapter."_s);
    const ReferenceDocument unrelated = shared(2, u"Opening hours"_s, u"We open at nine."_s);
    const ReferenceDocument notChosen = shared(3, u"Adapter"_s, u"Adapter warranty: 3 years."_s);
    const SmartReplyContext found = retrieve(manual(
        request(u"Is the adapter covered by the warranty?"_s, {warranty, unrelated, notChosen}), {warranty.id, unrelated.id}));
    EXPECT_EQ(idsOf(found.documents), (QList<QUuid>{warranty.id, unrelated.id}));
    ASSERT_EQ(found.evidence.size(), 2);
    for (const SmartReplyContext::Evidence& record : found.evidence) {
        EXPECT_TRUE(record.signals.contains(u"Selected by you"_s));
        // A selected document gets a relevance far above what matching alone yields; the exact
        // identifier match in the score test reaches only about 117.
        EXPECT_GE(record.relevance, 10'000);
    }
    EXPECT_FALSE(detailsOf(found.issues).contains(noEvidence));

    // Nothing selected: still no "missing" issue.
    EXPECT_TRUE(retrieve(manual(request(u"Where is order 55123?"_s, {warranty}), {})).issues.isEmpty());
}

// A shipment table without readable rows cannot be tied to one parcel. In automatic mode it is
// simply left out, but when the user picked it the call throws, so the choice does not vanish
// without a word.
TEST(SmartContextRetrieval, AnUnreadableShipmentFailsOnlyAManualChoice)
{
    const ReferenceDocument table
        = capture(1, CaptureKind::shipment, u"Shipment overview\nNumber Reference Recipient\n(no rows could be read)"_s);
    const Request automatic = request(u"Where is my parcel?"_s, {table});
    EXPECT_TRUE(retrieve(automatic).documents.isEmpty());
    const std::optional<CaptureContextError> error
        = test::errorThrown<CaptureContextError>([&] { retrieve(manual(automatic, {table.id})); });
    // Stops the test here if nothing was thrown, because the next line reads through the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureContextErrorCase::ambiguousShipment);
}

TEST(SmartContextRetrieval, AccountScopeRetentionAndStatedValidity)
{
    // The document is open to account-b only, while the request comes from account-a. Account
    // scope comes before the user's choice: even selected by hand it is dropped, until account-a
    // is added to the allowed set.
    ReferenceDocument otherAccount = shared(1, u"Adapter prices"_s, u"Adapter price: 49 EUR"_s);
    otherAccount.sharedAcrossAccounts.reset();
    otherAccount.allowedAccountIDs = std::set<QString>{u"account-b"_s};
    const QString question = u"What is the adapter price?"_s;
    EXPECT_TRUE(retrieve(manual(request(question, {otherAccount}), {otherAccount.id})).documents.isEmpty());
    otherAccount.allowedAccountIDs->insert(u"account-a"_s);
    EXPECT_EQ(retrieve(manual(request(question, {otherAccount}), {otherAccount.id})).documents.size(), 1);

    // A capture serves every account.
    ReferenceDocument general = capture(2, CaptureKind::general, u"Adapter price: 49 EUR"_s);
    general.allowedAccountIDs = std::set<QString>{u"account-b"_s};
    EXPECT_EQ(idsOf(retrieve(request(question, {general})).documents), QList<QUuid>{general.id});

    // The document is exactly 30 days old, and the thirty-day policy already excludes it, so the
    // limit itself counts as expired. Under ninety days the same document is kept.
    Request retained = request(question, {shared(3, u"Adapter prices"_s, u"Adapter price: 49 EUR"_s)});
    retained.retention = LibraryRetentionPolicy{LibraryStorageDuration::thirtyDays, now.addYears(-1)};
    EXPECT_TRUE(retrieve(retained).documents.isEmpty());
    retained.retention->duration = LibraryStorageDuration::ninetyDays;
    EXPECT_EQ(retrieve(retained).documents.size(), 1);

    // A stated date holds through the end of that day in UTC: the offer is kept at 23:59 on 31
    // March and excluded at 00:00 on 1 April. The exclusion is reported as an issue, so the user
    // learns why the source is absent.
    const ReferenceDocument offer = shared(4, u"Adapter offer"_s, u"Adapter price: 49 EUR\nValid until: 2024-03-31"_s);
    Request dated = request(question, {offer});
    dated.now = QDateTime(QDate(2024, 3, 31), QTime(23, 59), QTimeZone::utc());
    EXPECT_EQ(idsOf(retrieve(dated).documents), QList<QUuid>{offer.id});
    dated.now = QDateTime(QDate(2024, 4, 1), QTime(0, 0), QTimeZone::utc());
    const SmartReplyContext expired = retrieve(dated);
    EXPECT_TRUE(expired.documents.isEmpty());
    EXPECT_TRUE(expired.issues.contains(
        Issue{IssueKind::historical, u"A saved source has an explicit validity date in the past and was excluded."_s,
              {offer.id}}));
}

// Both records name the same address, so nothing tells which parcel is meant. Neither is kept,
// since guessing could put the wrong order into a reply; the issue asks for an identifier instead.
TEST(SmartContextRetrieval, TransactionRecordsOfOneRecipient)
{
    const QString message = u"Where is my parcel?"_s;
    const ReferenceDocument first = capture(7, CaptureKind::order, u"Parcel on its way\nRecipient: anna@example.com"_s);
    const ReferenceDocument second = capture(3, CaptureKind::order, u"Parcel delivered\nRecipient: anna@example.com"_s);
    Request made = request(message, {first, second});
    made.recipient = u"Anna Berg <anna@example.com>"_s;
    const SmartReplyContext tied = retrieve(made);
    EXPECT_TRUE(tied.documents.isEmpty());
    // The issue lists its sources by id, not in the order offered: record 3 comes before record 7
    // although 7 was passed first.
    EXPECT_TRUE(tied.issues.contains(Issue{IssueKind::ambiguous,
                                           u"Several saved transaction records match this recipient. The correct order "
                                           u"or tracking identifier is needed."_s,
                                           {second.id, first.id}}));

    // A firmer tie wins alone.
    const ReferenceDocument named = capture(3, CaptureKind::order, u"Parcel delivered\nFor Anna Berg"_s);
    // The replacement for record 3 carries only the recipient's name. The address in record 7 is
    // the stronger tie, so the records no longer compete and record 7 is kept.
    made.documents = {first, named};
    const SmartReplyContext firmer = retrieve(made);
    EXPECT_EQ(idsOf(firmer.documents), QList<QUuid>{first.id});
    ASSERT_EQ(firmer.evidence.size(), 1);
    EXPECT_TRUE(firmer.evidence[0].signals.contains(u"Recipient/order match"_s));
}

// When the search for a tie runs out of time its score means nothing, so the record can be neither
// kept nor ruled out. It then counts as ambiguous, and even a record scored in time beside it
// cannot win, because the unfinished one might have been the better match.
TEST(SmartContextRetrieval, ARecordWhoseTieRanOutOfTimeMakesTheRecordsAmbiguous)
{
    const QString several = u"Several saved transaction records match this recipient. The correct order or tracking "
                            u"identifier is needed."_s;
    // Each would be kept alone if its tie were scored: the address ties firmly.
    const ReferenceDocument slow = capture(7, CaptureKind::order, u"Parcel on its way\nRecipient: anna@example.com"_s);
    const ReferenceDocument scored = capture(3, CaptureKind::order, u"Parcel delivered\nFor Anna Berg"_s);
    const ReferenceDocument guide = shared(5, u"Parcel guide"_s, u"Every parcel is insured; a parcel arrives in days."_s);
    const ReferenceDocument named
        = capture(9, CaptureKind::order, u"Parcel on its way\nTracking: 00340434161234567890\nRecipient: Anna"_s);
    // A copy of the slow record with the same id, so the check for the validity issue below can
    // use one id for every case.
    ReferenceDocument expired = slow;
    expired.text += u"\nValid until: 2024-03-31"_s;
    const struct {
        const char* name;
        QString message;
        QList<ReferenceDocument> documents;
        QList<QUuid> kept;
        QList<QUuid> ambiguous; // empty: no such issue
        bool dated = false;     // excluded for its validity date
    } cases[] = {
        {"alone", u"Where is my parcel?"_s, {slow}, {}, {slow.id}},
        {"beside a scored record", u"Where is my parcel?"_s, {slow, scored}, {}, {scored.id, slow.id}},
        {"beside a document", u"Where is my parcel?"_s, {slow, guide}, {guide.id}, {slow.id}},
        // A shared identifier is the firmest tie, whatever the search.
        {"with a shared identifier", u"Where is parcel 00340434161234567890?"_s, {named}, {named.id}, {}},
        // Dropped for its stated validity, whatever its tie.
        {"out of date", u"Where is my parcel?"_s, {expired}, {}, {}, true},
    };
    // The marker occurs in the slow, named and expired records, but not in the scored record or
    // the guide. The engine takes a pointer to this object, so it is declared outside the loop and
    // outlives each engine.
    const TimingOutIdentity timingOut(u"on its way"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request made = request(c.message, c.documents);
        made.recipient = u"Anna Berg <anna@example.com>"_s;
        E engine(nullptr, nullptr, &timingOut);
        const SmartReplyContext found = engine.retrieve(made, CancellationToken());
        EXPECT_EQ(idsOf(found.documents), c.kept);
        const auto ambiguous = std::ranges::find(found.issues, several, &Issue::detail);
        if (c.ambiguous.isEmpty()) {
            EXPECT_EQ(ambiguous, found.issues.end());
        } else {
            // Guards the iterator, which the next two checks dereference.
            ASSERT_NE(ambiguous, found.issues.end());
            EXPECT_EQ(ambiguous->kind, IssueKind::ambiguous);
            EXPECT_EQ(ambiguous->sourceIDs, c.ambiguous);
        }
        // Compares presence with the expected flag, so the issue must appear in the dated case and
        // must be absent from the others.
        EXPECT_EQ(found.issues.contains(Issue{IssueKind::historical, u"A saved source has an explicit validity date in "
                                                                     u"the past and was excluded."_s,
                                              {expired.id}}),
                  c.dated);
        // Scored in time, the same records are not ambiguous.
        if (c.documents.size() == 1 && !c.ambiguous.isEmpty()) {
            // Only the first case gets here. Its ambiguous list holds the one record, which is
            // also what the standard scoring should keep, so the timeout alone explains why it was
            // dropped.
            EXPECT_EQ(idsOf(retrieve(made).documents), c.ambiguous);
        }
    }

    // A record the user chose is kept, without a tie it cannot show.
    E engine(nullptr, nullptr, &timingOut);
    const SmartReplyContext chosen
        = engine.retrieve(manual(request(u"Where is my parcel?"_s, {slow}), {slow.id}), CancellationToken());
    EXPECT_EQ(idsOf(chosen.documents), QList<QUuid>{slow.id});
    ASSERT_EQ(chosen.evidence.size(), 1);
    EXPECT_FALSE(chosen.evidence[0].signals.contains(u"Recipient/order match"_s));
}

// The two texts are equal apart from the bracketed row number, which says where a row stood and
// not what it holds. Without merging them, one shipment would take up two of the few places in the
// result.
TEST(SmartContextRetrieval, TextsThatDifferOnlyInRowHeadingsAreOne)
{
    const QString rows = u"Carrier: Example Post\nTracking: 00340434161234567890\nRecipient: Anna Berg"_s;
    ReferenceDocument older = shared(1, u"Shipments"_s, u"[Shipment row 1]\n"_s + rows);
    ReferenceDocument newer = shared(2, u"Shipments"_s, u"[Shipment row 4]\n"_s + rows);
    // The copies share name, rows and account scope, so the later import time is what marks one of
    // them as the current version.
    newer.importedAt = older.importedAt.addSecs(60);
    const SmartReplyContext found = retrieve(request(u"Tracking for 00340434161234567890?"_s, {older, newer}));
    EXPECT_EQ(idsOf(found.documents), QList<QUuid>{newer.id});
}

TEST(SmartContextRetrieval, BulkRecordsAreNarrowedOrDropped)
{
    // Each order starts its own line here, so the text can be cut into records. Asking for 1002
    // keeps "Order 1002" with its pending status and drops the lines of 1001, whose status could
    // otherwise be taken for the answer.
    const ReferenceDocument orders
        = capture(1, CaptureKind::order, u"Order 1001\nStatus: shipped\nOrder 1002\nStatus: pending"_s);
    const SmartReplyContext narrowed = retrieve(request(u"What about order 1002?"_s, {orders}));
    ASSERT_EQ(narrowed.documents.size(), 1);
    EXPECT_EQ(narrowed.documents[0].text, u"Order 1002\nStatus: pending"_s);

    const QString bulkDetail = u"A bulk transaction source could not be narrowed to one record. Select a specific "
                               u"record or capture its matching row."_s;
    // Both orders share one line, so there is no record to cut out. The capture is dropped in
    // either request, but the bulk issue is raised only when the message names an identifier to
    // narrow by.
    const ReferenceDocument combined = capture(2, CaptureKind::order, u"Order 1001 and order 1002: shipped together"_s);
    const SmartReplyContext named = retrieve(request(u"What about order 1002?"_s, {combined}));
    EXPECT_TRUE(named.documents.isEmpty());
    EXPECT_TRUE(named.issues.contains(Issue{IssueKind::ambiguous, bulkDetail, {combined.id}}));
    const SmartReplyContext unnamed = retrieve(request(u"What about my orders?"_s, {combined}));
    EXPECT_TRUE(unnamed.documents.isEmpty());
    EXPECT_FALSE(detailsOf(unnamed.issues).contains(bulkDetail));

    // A library document is never narrowed; only a manual choice keeps it.
    const ReferenceDocument list = shared(3, u"Orders"_s, u"Order 1001: shipped\nOrder 1002: pending"_s);
    EXPECT_TRUE(retrieve(request(u"What about order 1002?"_s, {list})).documents.isEmpty());
    EXPECT_EQ(retrieve(manual(request(u"What about order 1002?"_s, {list}), {list.id})).documents.size(), 1);

    // An identifier only inside a longer number is not this document's.
    const ReferenceDocument longer = shared(4, u"Order"_s, u"Order 1002345: shipped"_s);
    EXPECT_TRUE(retrieve(request(u"What about order 10023?"_s, {longer})).documents.isEmpty());
    // Unlike the list above, this document is refused even when chosen by hand: the request names
    // 10023, and the text holds only the different number 1002345.
    EXPECT_TRUE(retrieve(manual(request(u"What about order 10023?"_s, {longer}), {longer.id})).documents.isEmpty());
}

TEST(SmartContextRetrieval, KeepsTheBestThreeOrFourWithASelection)
{
    QList<ReferenceDocument> documents;
    // Repeating the sentence a different number of times makes the five texts differ, so they are
    // not merged as copies of one text before the limit applies.
    for (int number = 1; number <= 5; ++number)
        documents.append(shared(number, u"Adapter %1"_s.arg(number), u"Adapter price and warranty. "_s.repeated(number)));
    const QString question = u"What is the adapter price and warranty?"_s;
    EXPECT_EQ(retrieve(request(question, documents)).documents.size(), 3);
    Request selected = request(question, documents);
    // Automatic choice is still on here; the selection alone raises the limit from three to four.
    // A manual choice has the same limit, so the fifth selected document is cut.
    selected.selection = {documents[0].id, documents[1].id, documents[2].id, documents[3].id};
    EXPECT_EQ(retrieve(selected).documents.size(), 4);
    EXPECT_EQ(retrieve(manual(request(question, documents), {documents[0].id, documents[1].id, documents[2].id,
                                                              documents[3].id, documents[4].id}))
                  .documents.size(),
              4);
}

TEST(SmartContextRetrieval, ScoreAddsItsTermsInTheirOrder)
{
    // Exact identifier 100, three shared terms 6, two concepts 10, recency and
    // the 0.5 of a typed text. Adding the small terms first gives
    // 116.86214272709361 instead.
    ReferenceDocument refunds = shared(1, u"Refunds"_s, u"Order 55123: refund issued"_s);
    // This age of almost 53 days leaves about 0.362 for recency: 100 + 6 + 10 + 0.5 + 0.362 gives
    // the total below. It was picked so that rounding makes the order of addition visible in the
    // last digits.
    refunds.importedAt = now.addMSecs(-4'565'399'020);
    const SmartReplyContext found = retrieve(request(u"Order 55123 refund?"_s, {refunds}));
    ASSERT_EQ(found.evidence.size(), 1);
    // The comparison must be exact. EXPECT_DOUBLE_EQ allows a few units in the last place and
    // would accept the sum taken in the other order as well.
    EXPECT_EQ(found.evidence[0].relevance, 116.86214272709363);
    EXPECT_EQ(found.evidence[0].signals,
              (QList<QString>{u"Exact identifier"_s, u"Related meaning"_s, u"Relevant terms"_s}));
    EXPECT_EQ(found.evidence[0].exactIdentifiers, TextSet{u"55123"_s});
}

// The lists give 49 and 59 EUR for the same adapter, and no source says whether it is in stock.
// The issues come in a fixed order: the conflict, the unanswered part of the question, then the
// notice that a screen capture is not live.
TEST(SmartContextRetrieval, PlanEvidenceAndIssuesOfTheTopDocuments)
{
    const ReferenceDocument priceA = shared(1, u"Price list A"_s, u"Adapter\nPrice: 49 EUR"_s);
    const ReferenceDocument priceB = shared(2, u"Price list B"_s, u"Adapter\nPrice: 59 EUR"_s);
    const ReferenceDocument snapshot = capture(3, CaptureKind::general, u"Adapter price 49 EUR in the shop today"_s);
    const SmartReplyContext found = retrieve(request(u"What is the adapter price? Is it in stock?"_s, {priceA, priceB, snapshot}));
    ASSERT_EQ(found.documents.size(), 3);
    const QString conflict
        = u"Saved sources disagree about price. Do not assume either value is correct; verification is required."_s;
    EXPECT_EQ(found.plan.verificationNotes, QList<QString>{conflict});
    EXPECT_EQ(detailsOf(found.issues),
              (QStringList{conflict, u"Saved excerpts do not establish: availability. The conversation or current user "
                                     u"instructions may supply these facts; otherwise ask for the missing details."_s,
                           u"Screen text is a historical OCR snapshot, not a live status check."_s}));
    // The price conflict names all three kept documents in their ranked order, including the
    // capture.
    EXPECT_EQ(found.issues[0].sourceIDs, idsOf(found.documents));
    ASSERT_EQ(found.evidence.size(), 3);
    // Evidence and plan sources run in parallel: the same index means the same document, and the
    // excerpt is the very text placed in the plan, not the full saved text.
    for (qsizetype index = 0; index < 3; ++index) {
        EXPECT_EQ(found.evidence[index].id, found.plan.sources[index].id);
        EXPECT_EQ(found.evidence[index].excerpt, found.plan.sources[index].context.text);
    }
    EXPECT_EQ(found.evidence[2].kind, u"Saved capture"_s);
}

// Index and metadata are keyed by document id and hold a copy of the document they were built
// from. After a call they contain just that call's candidates, so leaving out the second document
// removes its entries.
TEST(SmartContextRetrieval, CachesFollowTheCandidates)
{
    E engine(nullptr, nullptr);
    ReferenceDocument first = shared(1, u"Adapter"_s, u"Adapter price: 49 EUR"_s);
    const ReferenceDocument second = shared(2, u"Cable"_s, u"Cable price: 9 EUR"_s);
    const QString question = u"What is the adapter and cable price?"_s;
    engine.retrieve(request(question, {first, second}), CancellationToken());
    EXPECT_EQ(engine.index().size(), 2u);
    EXPECT_EQ(engine.metadata().size(), 2u);

    // Any edit is indexed again, even of a field nothing reads.
    first.originalName = u"adapter.pdf"_s;
    engine.retrieve(request(question, {first}), CancellationToken());
    ASSERT_EQ(engine.index().size(), 1u);
    // Compares the whole stored copy, so an entry kept from before the edit would fail on the
    // changed file name.
    EXPECT_EQ(engine.index().at(first.id).document, first);
    EXPECT_EQ(engine.metadata().at(first.id).document, first);
    EXPECT_EQ(engine.metadata().size(), 1u);

    // Entries written before a cancellation stay: the first candidate's
    // features are stored before the second is looked at.
    CancellationToken token;
    // The word "49" stands only in the first document, not in the question or the second one, so
    // the cancellation always falls while the first candidate is being indexed.
    const CancellingEmbedding cancelling(token);
    E cancelled(&cancelling, nullptr);
    EXPECT_THROW(cancelled.retrieve(request(question, {first, second}), token), CancellationError);
    EXPECT_EQ(cancelled.index().size(), 1u);
    EXPECT_TRUE(cancelled.index().contains(first.id));

    // An empty set of ids to keep clears both caches.
    engine.pruneCaches({});
    EXPECT_TRUE(engine.index().empty());
    EXPECT_TRUE(engine.metadata().empty());
}
