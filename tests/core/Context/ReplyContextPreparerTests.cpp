/*
 * Drives ReplyContextPreparer and the document choice of ReplyContextPlan with fakes for language
 * recognition and word vectors, so that results depend on fixed texts and a fixed moment. The
 * preparer tests build a Request, run prepare to its end and compare the result with what the
 * fakes recorded: which texts were asked about, and how often one word was looked up. The fakes
 * guard their records because the work may run on another thread. The last two tests call the plan
 * functions directly, first with hand-picked ids and then with automatic ranking.
 */
#include "ScrivlaCore/Context/ReplyContextPreparer.h"
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <QMutex>
#include <QSemaphore>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Request = ReplyContextPreparer::Request;

// Answers "de" for texts beginning with "Hallo", none otherwise, and notes
// every text it is asked about. It can hold the caller until released.
class RecordingRecognizer final : public platform::LanguageRecognizer {
public:
    // The text is noted before the call can be held, so a test can wait for the note and then know
    // that the caller has arrived.
    platform::LanguageRecognition recognize(const QString& text, int) const override
    {
        {
            // The lock ends with this inner block, before the semaphore is taken. Were it kept,
            // texts() would block for as long as a caller is held, and the ordering test could not
            // look at the list in the meantime.
            QMutexLocker lock(&m_mutex);
            m_texts.append(text);
        }
        // The flag is read when the call passes here: a call that finds it false goes on without
        // using up a permit.
        if (m_holding)
            m_release.acquire();
        // The match is case-sensitive and looks at the start of the text: "Hallo Team" gives "de"
        // with 0.9, while "first" or an empty text gives no language.
        if (text.startsWith(u"Hallo"_s))
            return {u"de"_s, {{u"de"_s, 0.9}}};
        return {std::nullopt, {}};
    }

    QStringList texts() const
    {
        // recognize may be appending at the same moment, so the list is copied under the lock.
        QMutexLocker lock(&m_mutex);
        return m_texts;
    }
    void hold() { m_holding = true; }
    // Clearing the flag first lets later calls pass freely; the permits are for callers already
    // waiting. A permit that nobody takes stays in the semaphore, which does no harm unless the
    // recognizer is held again.
    void release(int count)
    {
        m_holding = false;
        m_release.release(count);
    }

private:
    // The members below are mutable because recognize is const in the interface, yet has to record
    // and wait.
    mutable QMutex m_mutex;
    mutable QStringList m_texts;
    std::atomic<bool> m_holding = false;
    mutable QSemaphore m_release;
};

// Counts the look-ups of one word, to tell a document indexed again from one
// taken from the cache.
class CountingEmbedding final : public platform::WordEmbedding {
public:
    explicit CountingEmbedding(QString word) : m_word(std::move(word)) {}
    // Gives no vector for any word, so the engine must do without them and the count is the sole
    // effect. The comparison is exact: the test passes "zephyr" although the document writes
    // "Zephyr".
    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        if (word == m_word)
            ++m_count;
        return std::nullopt;
    }
    int count() const { return m_count; }

private:
    QString m_word;
    mutable std::atomic<int> m_count = 0;
};

// Document dates are set relative to this moment, and the requests carry it as their own, so ages
// do not depend on the day the tests run.
const QDateTime now = QDateTime(QDate(2024, 4, 10), QTime(12, 0), QTimeZone::utc());

// The fixed id makes two calls return the same document, so tests can write warranty().id in a
// selection or compare whole documents. Sharing it across accounts lets it through for requests
// that leave the account empty.
ReferenceDocument warranty()
{
    ReferenceDocument document(QUuid(u"10000000-0000-4000-8000-000000000000"_s), u"Warranty"_s,
                               u"Warranty: 2 years on the Zephyr adapter"_s, now.addDays(-3), false);
    document.sharedAcrossAccounts = true;
    return document;
}

Request request(const QString& message, const QString& directions = {}, QList<ReferenceDocument> documents = {})
{
    // The request keeps the clock by reference: it must outlive the request.
    static TestClock clock;
    Request made(message, directions, std::move(documents), clock);
    // The constructor takes the time from the clock, and this static clock is not set to the
    // tests' moment; it is therefore replaced here.
    made.now = now;
    return made;
}

// Blocks until the task ends and lets its exception through to the caller. The request comes by
// value, so a test can pass the same one again or change it for the next call.
ReplyContextPreparer::Result prepared(ReplyContextPreparer& preparer, Request made,
                                      CancellationToken token = CancellationToken())
{
    return test::runTask(preparer.prepare(std::move(made), std::move(token)));
}

} // namespace

TEST(ReplyContextPreparer, ResultRepeatsTheSmartContextsDocumentsAndPlan)
{
    const RecordingRecognizer recognizer;
    ReplyContextPreparer preparer(recognizer);
    // The engine is made by the first call to prepare, not by the constructor; the later check
    // shows that it then stays.
    EXPECT_FALSE(preparer.hasEngine());
    const ReplyContextPreparer::Result result
        = prepared(preparer, request(u"Is the adapter under warranty?"_s, {}, {warranty()}));
    EXPECT_TRUE(preparer.hasEngine());
    ASSERT_EQ(result.documents.size(), 1);
    EXPECT_EQ(result.documents, result.smartContext.documents);
    EXPECT_EQ(result.plan, result.smartContext.plan);
    EXPECT_EQ(result.plan.sources.size(), 1);
}

TEST(ReplyContextPreparer, ACallCancelledAtOnceMakesNoEngine)
{
    const RecordingRecognizer recognizer;
    ReplyContextPreparer preparer(recognizer);
    CancellationToken token;
    // Cancelling before the call means the token is already set when prepare begins. The checks
    // below show that this leaves no engine behind and does not reach the language recognition
    // either.
    token.cancel();
    EXPECT_THROW(prepared(preparer, request(u"Hello"_s), token), CancellationError);
    EXPECT_FALSE(preparer.hasEngine());
    EXPECT_TRUE(recognizer.texts().isEmpty());
}

TEST(ReplyContextPreparer, AFailedRetrievalKeepsTheCacheForTheNextCall)
{
    const RecordingRecognizer recognizer;
    const CountingEmbedding embedding(u"zephyr"_s);
    // The factory hands the engine a pointer to the embedding, which must therefore outlive the
    // preparer; declaring it first ensures that.
    ReplyContextPreparer preparer(recognizer, [&embedding] { return SmartContextEngine(&embedding, nullptr); });

    ReferenceDocument unreadable(QUuid(u"20000000-0000-4000-8000-000000000000"_s), u"Shipments"_s,
                                 u"Shipment overview\nNumber Reference Recipient\n(no rows could be read)"_s,
                                 now.addDays(-1), true);
    unreadable.captureKind = CaptureKind::shipment;
    Request failing = request(u"Is the adapter under warranty?"_s, {}, {warranty(), unreadable});
    // With automatic choice off, the two selected ids decide, so both documents reach the
    // retrieval and the shipment capture makes it fail.
    failing.automaticDocuments = false;
    failing.selection = {warranty().id, unreadable.id};
    const std::optional<CaptureContextError> error
        = test::errorThrown<CaptureContextError>([&] { prepared(preparer, failing); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureContextErrorCase::ambiguousShipment);
    // One look-up shows that the warranty document had been indexed before the call failed.
    EXPECT_EQ(embedding.count(), 1);

    // The same request without the shipment capture succeeds. The count must stay at 1: had the
    // failure thrown the cache away, the warranty text would be indexed again and the count would
    // be 2.
    Request next = failing;
    next.documents = {warranty()};
    next.selection = {warranty().id};
    EXPECT_EQ(prepared(preparer, next).documents.size(), 1);
    EXPECT_EQ(embedding.count(), 1);
}

TEST(ReplyContextPreparer, CallsRunOneAfterTheOtherInOrder)
{
    RecordingRecognizer recognizer;
    ReplyContextPreparer preparer(recognizer);
    // The hold must be in place before the tasks start, or the first could finish before the test
    // has looked at it.
    recognizer.hold();
    test::StartedTask<ReplyContextPreparer::Result> first(preparer.prepare(request(u"first"_s), CancellationToken()));
    test::StartedTask<ReplyContextPreparer::Result> second(preparer.prepare(request(u"second"_s), CancellationToken()));
    ASSERT_TRUE(test::waitUntil([&] { return recognizer.texts().size() == 1; }));
    // The first call is now held. Handling the pending events gives the second a chance to start
    // too early; without this step its absence from the list might merely mean that it had not had
    // its turn.
    test::processEvents();
    EXPECT_EQ(recognizer.texts(), QStringList{u"first"_s});
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());

    // One permit for each call. If the second arrives after the flag was cleared, it takes none
    // and the spare one remains.
    recognizer.release(2);
    // Waiting for the second alone is enough to prove the order: the first must be done by then.
    second.wait();
    EXPECT_TRUE(first.done());
    first.get();
    second.get();
    EXPECT_EQ(recognizer.texts(), (QStringList{u"first"_s, u"second"_s}));
}

TEST(ReplyContextPreparer, PersonalizationWithoutACheckpoint)
{
    const RecordingRecognizer recognizer;
    ReplyContextPreparer preparer(recognizer);
    // The directions hold a standing preference and, after "For this reply:", the user's own
    // words. The part after that marker is what the recognizer should be given, so "Hallo Team,
    // wir sehen uns" leads to "de" and the English preference does not blur it.
    const QString directions = u"Personal writing preference: brief.\n\nFor this reply: Hallo Team, wir sehen uns"_s;

    // A new message without text of its own speaks the user's request.
    Request newMessage = request(u""_s, directions);
    newMessage.isNewMessage = true;
    newMessage.allowExamples = true;
    const PersonalWritingContext written = prepared(preparer, newMessage).personalization;
    EXPECT_EQ(written, (PersonalWritingContext{std::nullopt, {}, u"de"_s, u"Conversation and instructions"_s}));

    // A reply keeps its empty sample.
    Request reply = request(u""_s, directions);
    reply.allowExamples = true;
    EXPECT_EQ(prepared(preparer, reply).personalization,
              (PersonalWritingContext{std::nullopt, {}, std::nullopt, u"Conversation and instructions"_s}));
    // The order shows which call asked for what: the new message gave the user's words, the reply
    // its empty text. The check stands before the next call, which may add a text of its own.
    EXPECT_EQ(recognizer.texts(), (QStringList{u"Hallo Team, wir sehen uns"_s, u""_s}));

    // A language the directions ask for wins over the message's.
    EXPECT_EQ(prepared(preparer, request(u"Hallo zusammen"_s, u"Please reply in French."_s)).personalization.language,
              u"fr"_s);
}

// With a learned-writing checkpoint the request gets the personal context
// that checkpoint gives for its message, instructions and recipient, at the
// request clock's moment.
TEST(ReplyContextPreparer, PersonalizationFromTheAccountsCheckpoint)
{
    const RecordingRecognizer recognizer;
    ReplyContextPreparer preparer(recognizer);
    // The request is built by hand here because it needs a clock set to the tests' moment, which
    // the shared helper does not offer.
    TestClock clock;
    clock.setNow(now);
    LearningCheckpoint scan(MailFolder{u"acc"_s, u"Work"_s, {u"me@example.com"_s}, {u"Sent"_s}}, HistoryWindow::month,
                            now.addDays(-1), {});
    const QString recipient = QString(64, u'b');
    // Six observations that differ in id and digest alone. The digest is the number padded to 64
    // characters, so 3 becomes 63 zeros and a 3. They share language and recipient, and their
    // date, two days back, lies within the month's window.
    for (int id = 1; id <= 6; ++id) {
        StyleObservation observation;
        observation.id = id;
        observation.date = now.addDays(-2);
        observation.digest = QString::number(id).rightJustified(64, u'0');
        observation.words = 40;
        observation.sentences = 2;
        observation.language = u"de"_s;
        observation.recipientKey = recipient;
        observation.communicationContext = WritingContext::neutral;
        scan.observations.push_back(observation);
    }

    Request made(u"Hallo Team, wir sehen uns am Montag"_s, u"Kurz bestätigen"_s, {}, clock);
    made.now = now;
    made.scan = scan;
    made.recipientKey = recipient;
    made.allowExamples = true;
    const PersonalWritingContext written = prepared(preparer, made).personalization;
    // The expected value comes from calling the builder directly with the same inputs. The two
    // checks after it are needed because equality alone would also hold if both sides had fallen
    // back to the conversation.
    EXPECT_EQ(written, PersonalWriting::build(scan, made.message, made.directions, recipient, true, now, recognizer));
    EXPECT_TRUE(written.prompt.has_value()) << "the checkpoint's profile, not the conversation alone";
    EXPECT_NE(written.matchedScope, u"Conversation and instructions"_s);
}

TEST(ReplyContextDocuments, ManualChoiceFollowsTheAuthorizedOrder)
{
    TestClock clock;
    // The number becomes the first eight hexadecimal digits of the id, so document(1) starts with
    // 00000001 and equal numbers give equal ids.
    const auto document = [](int number) {
        ReferenceDocument made(QUuid(u"%1-0000-4000-8000-000000000000"_s.arg(number, 8, 16, QChar(u'0'))),
                               u"Document"_s, u"Text"_s, now, false);
        made.allowedAccountIDs = std::set<QString>{u"account-a"_s};
        return made;
    };
    const ReferenceDocument first = document(1);
    const ReferenceDocument second = document(2);
    ReferenceDocument otherAccount = document(3);
    otherAccount.allowedAccountIDs = std::set<QString>{u"account-b"_s};
    ReferenceDocument capture = document(4);
    // Has the same foreign account as the document before it, but is a capture: the results below
    // keep it for account-a and even for no account.
    capture.allowedAccountIDs = std::set<QString>{u"account-b"_s};
    capture.captureKind = CaptureKind::general;
    ReferenceDocument everywhere = document(5);
    everywhere.sharedAcrossAccounts = true;
    // Deliberately not in id order. The selection is a set sorted by id, so finding second before
    // first in the result proves that the order comes from this list.
    const QList<ReferenceDocument> authorized{second, otherAccount, capture, first, everywhere};
    // The last id belongs to no offered document and must be passed over without an error.
    const std::set<QUuid> all{first.id, second.id, otherAccount.id, capture.id, everywhere.id, document(9).id};

    const auto chosen = [&](const std::set<QUuid>& selection, const QString& account,
                            const QList<ReferenceDocument>& offered) {
        return ReplyContextPlan::documentsForReply(u"m"_s, u"d"_s, offered, selection, false, account, u"r"_s, false,
                                                   clock);
    };
    // Four of the five remain: the ordinary document of account-b drops out although it was
    // selected.
    EXPECT_EQ(chosen(all, u"account-a"_s, authorized), (QList<ReferenceDocument>{second, capture, first, everywhere}));
    EXPECT_EQ(chosen({first.id}, u"account-a"_s, authorized), QList<ReferenceDocument>{first});
    // Without an account, the two documents bound to account-a drop out as well, leaving the
    // capture and the shared one.
    EXPECT_EQ(chosen(all, u""_s, authorized), (QList<ReferenceDocument>{capture, everywhere}));
    EXPECT_TRUE(chosen({}, u"account-a"_s, authorized).isEmpty());
    EXPECT_TRUE(chosen(all, u"account-a"_s, {}).isEmpty());
}

TEST(ReplyContextDocuments, AutomaticChoiceRanksOrGivesNothing)
{
    TestClock clock;
    const QList<ReferenceDocument> authorized{warranty()};
    EXPECT_EQ(ReplyContextPlan::recommendedDocuments(u"Is the adapter under warranty?"_s, u""_s, authorized,
                                                     u"account-a"_s, u""_s, false, clock),
              authorized);
    // A hand-picked id is not the engine's business.
    EXPECT_EQ(ReplyContextPlan::documentsForReply(u"Hello"_s, u""_s, authorized, {warranty().id}, true, u"account-a"_s,
                                                  u""_s, false, clock),
              QList<ReferenceDocument>{});
    // The question is the one that found the warranty above, so the empty list is due to the
    // cancellation. This function answers with nothing, whereas prepare throws CancellationError.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(ReplyContextPlan::documentsForReply(u"Is the adapter under warranty?"_s, u""_s, authorized, {}, true,
                                                    u"account-a"_s, u""_s, false, clock, cancelled)
                    .isEmpty());
}
