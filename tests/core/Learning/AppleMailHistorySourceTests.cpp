/*
 * Drives an AppleMailHistorySource against a simulated Apple Mail and checks what it makes of
 * Mail's answers, errors, delays and malformed replies. Scene wires the parts together: the source
 * hands its scripts to ObservingScripting, which passes them to the simulated Mail, and that
 * answers from its mailboxes or from a fault set for a kind of script or for a position. Faults
 * must be set before the call they are meant for. The received scripts show what really reached
 * Mail, so the tests can also prove that bad arguments and cancelled calls stop earlier. Positions
 * in a mailbox count from 1 in the order of filing.
 */
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "tests/support/CheckedScripting.h"
#include "tests/support/MailExchangeEnd.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QThread>

#include <array>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using platform::AppleEventDescriptor;
using platform::MailScriptKind;
using platform::Script;
using platform::ScriptError;
using platform::SimulatedMail;
using test::SimulatedMailWorld;
using List = AppleEventDescriptor::List;

namespace {

// Decoding as UTF-8 keeps the curly apostrophes, arrows and middle dots in the expected texts
// intact.
QString s(const char* text) { return QString::fromUtf8(text); }

// Cancels a token while Mail works on the script, or records the thread.
class ObservingScripting final : public platform::Scripting {
public:
    explicit ObservingScripting(std::shared_ptr<Scripting> inner) : m_inner(std::move(inner)) {}
    int permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                             std::stop_token release = {}) override
    {
        return m_inner->permissionToAutomate(bundleIdentifier, askUserIfNeeded, std::move(release));
    }
    // The token is cancelled before the script is passed on, so the inner run starts with the
    // cancellation already made.
    platform::ScriptResult run(const Script& script, std::stop_token release = {}) override
    {
        thread = QThread::currentThread();
        if (cancelDuring)
            cancelDuring->cancel();
        return m_inner->run(script, std::move(release));
    }
    std::optional<CancellationToken> cancelDuring;
    // Atomic because run writes it on a worker thread while the test reads it on the main thread.
    std::atomic<QThread*> thread = nullptr;

private:
    std::shared_ptr<Scripting> m_inner;
};

// The members depend on their order: scripting takes the Mail of world, source takes scripting,
// and since is counted from now. The constructor body runs after them and adds the account and
// mailbox that folder already describes by account id and path.
struct Scene {
    Scene()
    {
        world.mail->launch(false);
        world.mail->addAccount({accountID, s("Work"), {s("Ann Example"), s("ann@example.com")},
                                {s("ann@example.com"), s("a.example@example.com")}});
        sentBox = world.mail->addMailbox({s("Sent"), accountID});
    }

    // Files a sent mail dated `daysAgo` before `now`.
    SimulatedMail::MessageID file(int daysAgo, QString body = s("Hi Bob,\n\nSounds good.\n\nBest,\nAnn"))
    {
        SimulatedMail::Message message;
        message.from = {s("Ann Example"), s("ann@example.com")};
        message.to = {{s("Bob"), s("bob@example.org")}};
        message.subject = s("Plans");
        message.body = std::move(body);
        message.dateSent = now.addDays(-daysAgo);
        // The header depends on the day alone, so two mails filed for the same day share it. Tests
        // that need to tell mails apart use the returned id.
        message.messageIDHeader = s("<m%1@example.com>").arg(daysAgo);
        return world.mail->addMessage(sentBox, message);
    }

    // Counts what arrived at Mail, not what the source tried to send, so 0 means a call was
    // stopped on the way.
    std::size_t scriptsReceived() const { return world.mail->receivedScripts().size(); }

    static inline const QString accountID = s("4C1F3B2A-8D6E-4F70-9A1B-2C3D4E5F6A7B");
    SimulatedMailWorld world;
    std::shared_ptr<ObservingScripting> scripting = std::make_shared<ObservingScripting>(world.mail);
    AppleMailHistorySource source{scripting};
    SimulatedMail::MailboxID sentBox = 0;
    QDateTime now = world.clock.now();
    QDateTime since = now.addDays(-30);
    MailFolder folder{accountID, s("Work"), {s("ann@example.com")}, {s("Sent")}};
};

// Runs the task to its end and hands back the MailHistoryError it threw, so a test can compare the
// code and the message.
template <typename T>
std::optional<MailHistoryError> historyError(QCoro::Task<T>&& task)
{
    return test::errorThrown<MailHistoryError>([&] { test::runTask(std::move(task)); });
}

AppleEventDescriptor row(std::initializer_list<AppleEventDescriptor> items) { return AppleEventDescriptor(List(items)); }

} // namespace

// The number of a script error decides the code and the advice to the user. Unknown numbers are
// quoted in the message, and an error without a number is shown as 0.
TEST(AppleMailHistorySource, RunnerOutcomes)
{
    struct Case {
        std::optional<int> number;
        MailHistoryError::Case code;
        const char* message;
    };
    const Case cases[] = {
        {ScriptError::timedOut, MailHistoryError::Case::timeout,
         "Apple Mail didn’t answer this request in time. Keep Mail open, then choose Resume scan. Completed batches "
         "are saved."},
        {ScriptError::notPermitted, MailHistoryError::Case::permission,
         "Allow Scrivla to read Apple Mail in Scrivla Settings → Privacy & Permissions → Apple Mail Automation, then try "
         "again."},
        {-1729, MailHistoryError::Case::mailError,
         "Apple Mail couldn’t complete this read (error -1729). Open Mail, let it finish syncing, then try again."},
        {std::nullopt, MailHistoryError::Case::mailError,
         "Apple Mail couldn’t complete this read (error 0). Open Mail, let it finish syncing, then try again."},
        {ScriptError::syntaxError, MailHistoryError::Case::invalidResponse,
         "Apple Mail returned an unreadable result. Open Mail and try again."},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps one case's fault out of the next.
        Scene scene;
        // messageCount runs the folderCount script, so the fault has to be set for that kind.
        scene.world.mail->setScriptFault(MailScriptKind::folderCount,
                                         {.error = ScriptError{c.number, s("failed")}});
        const auto error = historyError(scene.source.messageCount(scene.folder));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), s(c.message));
    }

    Scene scene;
    scene.file(1);
    // Cancelled before: nothing reaches Mail.
    CancellationToken before;
    before.cancel();
    EXPECT_THROW(test::runTask(scene.source.messageCount(scene.folder, before)), CancellationError);
    EXPECT_EQ(scene.scriptsReceived(), 0u);
    // Cancelled while the script is on its way: the wait is let go, and Mail,
    // which had not taken it yet, never runs it.
    CancellationToken during;
    // The token is handed over as a copy. Cancelling that copy must also stop the call that was
    // given during, so the copies share one state.
    scene.scripting->cancelDuring = during;
    EXPECT_THROW(test::runTask(scene.source.messageCount(scene.folder, during)), CancellationError);
    EXPECT_EQ(scene.scriptsReceived(), 0u);
    // Never on the main thread.
    EXPECT_NE(scene.scripting->thread.load(), QThread::currentThread());
}

// The learning run stops, or the source goes, while a script waits for
// Mail's answer, which only the main loop can give: the wait is let go at
// once. Mail's Apple events wait an hour here, so only the release ends it.
TEST(AppleMailHistorySource, AStoppedRunOrTheSourceGoingLetsTheExchangeGo)
{
    for (const bool cancelledFirst : {true, false}) {
        SCOPED_TRACE(cancelledFirst ? "cancelled, then destroyed" : "destroyed");
        SimulatedMailWorld world;
        world.mail->launch(false);
        auto checked = std::make_shared<test::CheckedScripting>(*world.mail);
        checked->patient = true;
        // The source is held by pointer so that it can be destroyed in the middle of the exchange
        // while the task lives on.
        auto source = std::make_unique<AppleMailHistorySource>(checked);
        CancellationToken run;
        // A QCoro task starts running when it is created, so the request is already under way
        // before the end is set off below.
        QCoro::Task<std::vector<MailFolder>> folders = source->folders(run);

        ASSERT_TRUE(test::endWhileMailIsAsked(*world.mail, "the history source",
                                              cancelledFirst ? std::function<void()>([&] { run.cancel(); }) : nullptr,
                                              [&] { source.reset(); }));
        // The task outlives the source and still ends in an orderly way, with the same error
        // whether the run was cancelled first or the source simply went.
        EXPECT_THROW(test::runTask(std::move(folders)), CancellationError);
        EXPECT_TRUE(world.mail->receivedScripts().empty()) << "no script reaches Mail after the end";
    }
}

// Folders are sorted by title, numbers by value. Names are free text, so the scripts must cope
// with quotes, backslashes and line breaks in them.
TEST(AppleMailHistorySource, Folders)
{
    Scene empty;
    empty.world.mail->setScriptFault(MailScriptKind::mailFolders, {.answer = AppleEventDescriptor(List{})});
    EXPECT_TRUE(test::runTask(empty.source.folders()).empty());

    // Nested mailboxes, numbers by value, equal titles in Mail's order.
    Scene scene;
    SimulatedMail& mail = *scene.world.mail;
    const auto archive = mail.addMailbox({s("Archive"), Scene::accountID});
    // 10 is filed before 9, so neither Mail's order nor a comparison as text would give the
    // expected 9, 10.
    mail.addMailbox({s("10"), Scene::accountID, archive});
    mail.addMailbox({s("9"), Scene::accountID, archive});
    // The characters that would end or break a quoted string in a script are all in this id:
    // quote, backslash, carriage return and line feed.
    const QString oddID = s("B\"\\\r\n2");
    // The second account is also called Work, which gives two folders the same title. Only the
    // account id tells them apart.
    mail.addAccount({oddID, s("Work"), {s("Ann"), s("ann@home.example")}});
    mail.addMailbox({s("Sent \"old\"\\\n"), oddID});
    mail.addMailbox({s("Archive"), oddID});
    const std::vector<MailFolder> folders = test::runTask(scene.source.folders());
    std::vector<QString> titles;
    for (const MailFolder& folder : folders)
        titles.push_back(folder.title());
    EXPECT_EQ(titles, (std::vector{s("Work · Archive"), s("Work · Archive"), s("Work · Archive / 9"),
                                   s("Work · Archive / 10"), s("Work · Sent"), s("Work · Sent \"old\"\\\n")}));
    EXPECT_EQ(folders[0].accountID, Scene::accountID);
    // Both first titles read "Work · Archive". The account added first comes first, so the sort
    // keeps the order of equal titles.
    EXPECT_EQ(folders[1].accountID, oddID);
    EXPECT_EQ(folders[0].addresses, (std::vector{s("ann@example.com"), s("a.example@example.com")}));
    EXPECT_EQ(folders[1].addresses, std::vector{s("ann@home.example")});
    EXPECT_EQ(folders[3].path, (std::vector{s("Archive"), s("10")}));

    // The odd names still address their folder.
    const MailFolder odd = folders[5];
    // The last mailbox added is the second account's Archive, and the one with the odd name was
    // added just before it, hence its id less one.
    const auto oddBox = mail.mailboxes().back().first - 1;
    SimulatedMail::Message message;
    message.dateSent = scene.now;
    mail.addMessage(oddBox, message);
    // A count of 1 shows that account id and path came through the script unchanged; a name
    // damaged on the way would not find the mailbox.
    EXPECT_EQ(test::runTask(scene.source.messageCount(odd)), 1);

    // A row of three items is skipped, the others kept.
    mail.setScriptFault(MailScriptKind::mailFolders,
                        {.answer = AppleEventDescriptor(List{
                             row({AppleEventDescriptor(s("A")), AppleEventDescriptor(s("Work")),
                                  AppleEventDescriptor(List{})}),
                             row({AppleEventDescriptor(s("A")), AppleEventDescriptor(s("Work")),
                                  AppleEventDescriptor(List{}), AppleEventDescriptor(List{AppleEventDescriptor(s("X"))})}),
                             row({AppleEventDescriptor(), AppleEventDescriptor(s("Work")), AppleEventDescriptor(List{}),
                                  AppleEventDescriptor(List{})})})});
    const std::vector<MailFolder> kept = test::runTask(scene.source.folders());
    // The third row has four items, but its account id is a null descriptor and its path is empty,
    // so it is left out as well.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].path, std::vector{s("X")});
}

TEST(AppleMailHistorySource, FoldersStopAtElevenNames)
{
    Scene scene;
    SimulatedMail::MailboxID parent = 0;
    // Each mailbox is the parent of the next, which gives paths of 1 to 12 names. The twelfth
    // level does not appear in the result.
    for (int depth = 1; depth <= 12; ++depth)
        parent = scene.world.mail->addMailbox({QString::number(depth), Scene::accountID, parent});
    std::size_t deepest = 0;
    for (const MailFolder& folder : test::runTask(scene.source.folders()))
        deepest = std::max(deepest, folder.path.size());
    EXPECT_EQ(deepest, 11u);
}

// messageCount counts the whole folder, while the two id lists take only mails of the period. The
// wrong answers that follow show which replies count as unreadable and which as too large.
TEST(AppleMailHistorySource, CountAndIDs)
{
    Scene scene;
    const auto inPeriod = scene.file(3);
    scene.file(40); // before the period
    const auto newer = scene.file(1);
    // All three mails count here, also the one from 40 days ago; the lists below hold two.
    EXPECT_EQ(test::runTask(scene.source.messageCount(scene.folder)), 3);
    EXPECT_EQ(test::runTask(scene.source.eligibleMessageIDs(scene.folder, scene.since, scene.now)),
              (std::vector{inPeriod, newer}));
    EXPECT_EQ(test::runTask(scene.source.messageIDs(scene.folder, scene.since, scene.now)),
              (std::vector{inPeriod, newer}));

    SimulatedMail& mail = *scene.world.mail;
    mail.setScriptFault(MailScriptKind::folderCount, {.answer = AppleEventDescriptor(-1)});
    EXPECT_EQ(historyError(scene.source.messageCount(scene.folder))->code(), MailHistoryError::Case::invalidResponse);

    struct Case {
        AppleEventDescriptor answer;
        MailHistoryError::Case code;
    };
    List tooMany;
    for (int id = 1; id <= 100'001; ++id)
        tooMany.emplace_back(id);
    // A number in place of a list and an id of 0 both make the answer invalid; one bad id spoils
    // the whole list. The third list is well formed and fails by its length alone.
    const Case cases[] = {
        {AppleEventDescriptor(5), MailHistoryError::Case::invalidResponse},
        {AppleEventDescriptor(List{AppleEventDescriptor(3), AppleEventDescriptor(0)}),
         MailHistoryError::Case::invalidResponse},
        {AppleEventDescriptor(tooMany), MailHistoryError::Case::tooLarge},
    };
    for (const Case& c : cases) {
        mail.setScriptFault(MailScriptKind::messageIDsInPeriod, {.answer = c.answer});
        EXPECT_EQ(historyError(scene.source.eligibleMessageIDs(scene.folder, scene.since, scene.now))->code(), c.code);
    }
    // An empty list is a real answer and gives an empty vector. That differs from the nullopt
    // below, which means that no list could be had.
    mail.setScriptFault(MailScriptKind::messageIDsInPeriod, {.answer = AppleEventDescriptor(List{})});
    EXPECT_EQ(test::runTask(scene.source.eligibleMessageIDs(scene.folder, scene.since, scene.now)),
              std::vector<int>{});
    // The one-query list timing out gives none, not an error.
    mail.setScriptFault(MailScriptKind::messageIDsInPeriod, {.delay = 21s});
    EXPECT_EQ(test::runTask(scene.source.eligibleMessageIDs(scene.folder, scene.since, scene.now)), std::nullopt);
}

// messageIDs reads the folder page by page and picks out the period itself, so the result must
// neither miss nor repeat a mail where two pages meet.
TEST(AppleMailHistorySource, MessageIDsPageThroughTheFolder)
{
    Scene scene;
    std::vector<int> expected;
    for (int i = 0; i < 250; ++i) {
        const auto id = scene.file(i % 60); // days 0…59: half outside the period
        // Day 30 falls exactly on since and counts. The 250 mails make four rounds of 60 with 31
        // hits each and ten more at the end, 134 ids in all.
        if (i % 60 <= 30)
            expected.push_back(id);
    }
    // Position 200 was filed for day 19 and lies inside the period. It is read by the second and
    // the third page, yet its id may appear only once.
    EXPECT_EQ(test::runTask(scene.source.messageIDs(scene.folder, scene.since, scene.now)), expected);
    // One count, then pages of 100 that overlap by one: 1–100, 100–200, 200–250.
    std::vector<std::pair<int, int>> pages;
    for (const Script& script : scene.world.mail->receivedScripts())
        if (script.request.kind == MailScriptKind::messageMetadata)
            pages.emplace_back(*script.request.value(platform::scriptValue::first).int32Value(),
                               *script.request.value(platform::scriptValue::last).int32Value());
    // The last request asks up to 300 although the folder ends at 250. The source does not shorten
    // the range, and Mail answers with what is there.
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 100}, {100, 200}, {200, 300}}));

    // A folder that changes between pages.
    scene.world.mail->setScriptFault(MailScriptKind::messageMetadata,
                                     {.answer = AppleEventDescriptor(List{AppleEventDescriptor(251),
                                                                          AppleEventDescriptor(List{}),
                                                                          AppleEventDescriptor(List{}),
                                                                          AppleEventDescriptor(List{})})});
    // The folder was counted at 250 and the page now reports 251. Positions may have shifted, so
    // the read ends with an error and no ids are returned.
    EXPECT_THROW(test::runTask(scene.source.messageIDs(scene.folder, scene.since, scene.now)), MailIndexError);
}

TEST(AppleMailHistorySource, MessageIDsRefuseMoreThanAHundredThousand)
{
    Scene scene;
    // Mail's answers for a folder of 100,001 messages in the period, page
    // by page.
    const int total = 100'001;
    // Builds the answers from the position numbers alone, which spares the test from filing
    // 100,001 mails.
    class PagingScripting final : public platform::Scripting {
    public:
        PagingScripting(int total, QDateTime date) : m_total(total), m_date(std::move(date)) {}
        int permissionToAutomate(const QString&, bool, std::stop_token = {}) override { return 0; }
        platform::ScriptResult run(const Script& script, std::stop_token = {}) override
        {
            if (script.request.kind == MailScriptKind::folderCount)
                return AppleEventDescriptor(m_total);
            const int first = *script.request.value(platform::scriptValue::first).int32Value();
            // The last page asks beyond the end, so the range is cut to the total, as a real
            // folder would have no more to give.
            const int last = std::min(*script.request.value(platform::scriptValue::last).int32Value(), m_total);
            List ids, dates, deleted;
            for (int position = first; position <= last; ++position) {
                ids.emplace_back(position);
                dates.emplace_back(m_date);
                deleted.emplace_back(false);
            }
            // A page is the total followed by three lists of equal length: ids, dates and deleted
            // marks, matched by index.
            return AppleEventDescriptor(List{AppleEventDescriptor(m_total), AppleEventDescriptor(ids),
                                             AppleEventDescriptor(dates), AppleEventDescriptor(deleted)});
        }

    private:
        int m_total;
        QDateTime m_date;
    };
    // One day before now puts each message inside the period, so none drops out and the limit is
    // really passed.
    AppleMailHistorySource source(std::make_shared<PagingScripting>(total, scene.now.addDays(-1)));
    const auto error = historyError(source.messageIDs(scene.folder, scene.since, scene.now));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MailHistoryError::Case::tooLarge);
}

// A page after the first starts one position early and repeats the last message of the page
// before. Replies that do not fit the request are refused as a whole.
TEST(AppleMailHistorySource, Metadata)
{
    Scene scene;
    for (int i = 0; i < 150; ++i)
        scene.file(i % 20);
    // Arguments out of range never reach Mail.
    for (const auto& [offset, limit] : std::array<std::pair<int, int>, 3>{{{0, 0}, {0, 201}, {-1, 10}}})
        EXPECT_EQ(historyError(scene.source.metadata(scene.folder, offset, limit))->code(),
                  MailHistoryError::Case::invalidResponse);
    // The limits 0 and 201 and the offset -1 were refused by the source itself.
    EXPECT_EQ(scene.scriptsReceived(), 0u);

    const MailMetadataPage first = test::runTask(scene.source.metadata(scene.folder, 0, 100));
    EXPECT_EQ(first.total, 150);
    ASSERT_EQ(first.messages.size(), 100u);
    EXPECT_EQ(first.messages.front().date, scene.now);
    const MailMetadataPage second = test::runTask(scene.source.metadata(scene.folder, 100, 100));
    ASSERT_EQ(second.messages.size(), 51u); // positions 100–150
    EXPECT_EQ(second.messages.front().id, first.messages.back().id);
    // Position 100 was the mail with i = 99, filed for 99 % 20 = 19 days ago.
    EXPECT_EQ(second.messages.front().date, scene.now.addDays(-(99 % 20)));

    const auto answer = [](List ids, List dates, List deleted) {
        return AppleEventDescriptor(List{AppleEventDescriptor(150), AppleEventDescriptor(std::move(ids)),
                                         AppleEventDescriptor(std::move(dates)), AppleEventDescriptor(std::move(deleted))});
    };
    const AppleEventDescriptor one(1);
    const AppleEventDescriptor no(false);
    // Four rows of equal length are well formed, but the call below asks for two, so a reply may
    // also be refused for holding too much.
    List longIDs(4, one), longDates(4, AppleEventDescriptor(scene.now)), longDeleted(4, no);
    // In order: two ids but only one date, more rows than requested, and a reply with two of its
    // four parts.
    const AppleEventDescriptor malformed[] = {
        answer({one, one}, {AppleEventDescriptor(scene.now)}, {no, no}),
        answer(longIDs, longDates, longDeleted),
        AppleEventDescriptor(List{AppleEventDescriptor(150), AppleEventDescriptor(List{})}),
    };
    for (const AppleEventDescriptor& bad : malformed) {
        scene.world.mail->setScriptFault(MailScriptKind::messageMetadata, {.answer = bad});
        EXPECT_EQ(historyError(scene.source.metadata(scene.folder, 0, 2))->code(),
                  MailHistoryError::Case::invalidResponse);
    }
}

TEST(AppleMailHistorySource, MetadataPagesEndAtTheDeadlineOrATimeOut)
{
    Scene scene;
    for (int i = 0; i < 20; ++i)
        scene.file(1);
    SimulatedMail& mail = *scene.world.mail;
    // Slow positions: the page ends once 5 s have passed.
    for (int position = 1; position <= 20; ++position)
        mail.setPositionFault(scene.sentBox, position, {.delay = 2s});
    // The time is looked at between positions: 2 s and 4 s are within the limit, and the third
    // position ends at 6 s, so the page holds three messages.
    EXPECT_EQ(test::runTask(scene.source.metadata(scene.folder, 0, 20)).messages.size(), 3u);
    // A later page keeps going until it holds the repeated position and one more.
    mail.setPositionFault(scene.sentBox, 10, {.error = ScriptError::timedOut});
    mail.setPositionFault(scene.sentBox, 11, {.error = ScriptError::timedOut});
    // Offset 10 starts at position 10, the repeated one. It and the next both time out, so there
    // is nothing to return and the call fails.
    EXPECT_EQ(historyError(scene.source.metadata(scene.folder, 10, 5))->code(), MailHistoryError::Case::timeout);
    // An empty fault also clears the delay, so position 10 now answers at once.
    mail.setPositionFault(scene.sentBox, 10, {});
    // The page starts at position 9 and gets 9 and 10 before 11 times out. With the repeated
    // message and a new one in hand it returns those two and does not fail.
    EXPECT_EQ(test::runTask(scene.source.metadata(scene.folder, 9, 5)).messages.size(), 2u);
}

// toneSamples takes a first position, a number of positions and the folder size the caller
// expects. checked says how many positions were dealt with, samples how many were worth keeping,
// so a caller can go on from checked even if samples is empty.
TEST(AppleMailHistorySource, ToneSamples)
{
    Scene scene;
    std::vector<SimulatedMail::MessageID> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(scene.file(i + 1));
    SimulatedMail& mail = *scene.world.mail;

    // Twelve positions from 5 would end at 16 in a folder of 10. The call is refused before a
    // script goes out.
    EXPECT_EQ(historyError(scene.source.toneSamples(scene.folder, 5, 12, 10, scene.since, scene.now, {}))->code(),
              MailHistoryError::Case::invalidResponse);
    EXPECT_EQ(scene.scriptsReceived(), 0u);

    // The last argument lists ids to leave out. The second mail is skipped but still counts as
    // checked: six positions, five samples.
    const ToneSampleBatch batch =
        test::runTask(scene.source.toneSamples(scene.folder, 1, 6, 10, scene.since, scene.now, {ids[1], 0}));
    EXPECT_EQ(batch.checked, 6);
    ASSERT_EQ(batch.samples.size(), 5u);
    const SentMailSample& sample = batch.samples[0];
    EXPECT_EQ(sample.id, ids[0]);
    EXPECT_EQ(sample.date, scene.now.addDays(-1));
    EXPECT_EQ(sample.sender, s("Ann Example <ann@example.com>"));
    // Recipients are reduced to the bare address, while the sender keeps name and address.
    EXPECT_EQ(sample.recipients, std::vector{s("bob@example.org")});
    EXPECT_EQ(sample.subject, s("Plans"));
    EXPECT_EQ(sample.messageKey, s("<m1@example.com>"));
    EXPECT_FALSE(sample.automated);
    // The excluded mail leaves no gap: the third mail follows the first.
    EXPECT_EQ(batch.samples[1].id, ids[2]);

    // Another count than expected: the folder changed.
    mail.setScriptFault(MailScriptKind::toneSamples,
                        {.answer = AppleEventDescriptor(List{AppleEventDescriptor(10), AppleEventDescriptor(1),
                                                             AppleEventDescriptor(List{})}),
                         .remaining = 1});
    // The fault holds for one script only, so the calls after this one get Mail's own answers
    // again.
    EXPECT_THROW(test::runTask(scene.source.toneSamples(scene.folder, 1, 6, 11, scene.since, scene.now, {})),
                 MailIndexError);

    // A first position that times out takes 4 s, past the 3-second deadline.
    mail.setPositionFault(scene.sentBox, 1, {.error = ScriptError::timedOut});
    // The position that timed out still counts as checked. Without that, the next batch would
    // begin with the same position and time out again.
    const ToneSampleBatch late = test::runTask(scene.source.toneSamples(scene.folder, 1, 6, 10, scene.since, scene.now, {}));
    EXPECT_EQ(late.checked, 1);
    EXPECT_TRUE(late.samples.empty());
    // A missing position counts and the batch goes on.
    mail.setPositionFault(scene.sentBox, 1, {.error = ScriptError::noSuchObject});
    const ToneSampleBatch missing =
        test::runTask(scene.source.toneSamples(scene.folder, 1, 3, 10, scene.since, scene.now, {}));
    EXPECT_EQ(missing.checked, 3);
    EXPECT_EQ(missing.samples.size(), 2u);
    // -1743 while reading a row's details fails the batch.
    mail.setPositionFault(scene.sentBox, 2, {.error = ScriptError::notPermitted, .details = true});
    EXPECT_EQ(historyError(scene.source.toneSamples(scene.folder, 1, 3, 10, scene.since, scene.now, {}))->code(),
              MailHistoryError::Case::permission);
    // Another error there keeps the row with its defaults.
    mail.setPositionFault(scene.sentBox, 2, {.error = -1700, .details = true});
    // The batch starts at position 2, so the fault still set on position 1 plays no part.
    const ToneSampleBatch plain = test::runTask(scene.source.toneSamples(scene.folder, 2, 1, 10, scene.since, scene.now, {}));
    ASSERT_EQ(plain.samples.size(), 1u);
    EXPECT_TRUE(plain.samples[0].recipients.empty());
    EXPECT_EQ(plain.samples[0].subject, s(""));
}

// Feeds single rows to the source to find the limits of what it accepts. A wrong date or an
// oversized body fails the batch, while recipients that do not fit are dropped from the row.
TEST(AppleMailHistorySource, ToneSampleRows)
{
    Scene scene;
    const QDateTime until = scene.now;
    // Wraps one row in a reply that claims 10 messages in the folder and one position checked,
    // matching the arguments of the call. What is left to judge is the row.
    const auto batchOf = [&](AppleEventDescriptor rowValue) {
        scene.world.mail->setScriptFault(
            MailScriptKind::toneSamples,
            {.answer = AppleEventDescriptor(List{AppleEventDescriptor(10), AppleEventDescriptor(1),
                                                 AppleEventDescriptor(List{std::move(rowValue)})})});
        return scene.source.toneSamples(scene.folder, 1, 1, 10, scene.since, until, {});
    };
    // A row has eight items in fixed order: id, date, sender, body, recipients, subject, automated
    // mark and message key, the last of them a null descriptor here.
    const auto rowWith = [&](QDateTime date, QString body, List recipients) {
        return row({AppleEventDescriptor(7), AppleEventDescriptor(date), AppleEventDescriptor(s("ann@example.com")),
                    AppleEventDescriptor(body), AppleEventDescriptor(std::move(recipients)),
                    AppleEventDescriptor(s("")), AppleEventDescriptor(true), AppleEventDescriptor()});
    };
    // One second past the end of the period is too late, while a mail dated exactly until is
    // accepted further down.
    EXPECT_EQ(historyError(batchOf(rowWith(until.addSecs(1), s("Hi"), {})))->code(),
              MailHistoryError::Case::invalidResponse);
    // 20,001 characters fail and 20,000 pass below, so the limit itself is still allowed.
    EXPECT_EQ(historyError(batchOf(rowWith(until, QString(20'001, QLatin1Char('a')), {})))->code(),
              MailHistoryError::Case::invalidResponse);

    List recipients;
    // 250 letters and the 7 characters of the domain part make 257.
    recipients.emplace_back(QString(250, QLatin1Char('x')) + s("@ex.org")); // 257 bytes
    for (int i = 0; i < 39; ++i)
        recipients.emplace_back(s("r%1@example.org").arg(i));
    const ToneSampleBatch batch = test::runTask(batchOf(rowWith(until, QString(20'000, QLatin1Char('a')), recipients)));
    ASSERT_EQ(batch.samples.size(), 1u);
    // 40 recipients go in and 30 come out. The first is r0, so the overlong address was dropped
    // whole, neither shortened nor counted towards the 30.
    ASSERT_EQ(batch.samples[0].recipients.size(), 30u);
    EXPECT_EQ(batch.samples[0].recipients.front(), s("r0@example.org"));
    EXPECT_EQ(batch.samples[0].subject, s(""));
    EXPECT_TRUE(batch.samples[0].automated);
    EXPECT_EQ(batch.samples[0].messageKey, std::nullopt);
}

// message reads one mail by its id. Whatever cannot serve as a sample gives nullopt, not an error,
// so a caller can simply pass over it.
TEST(AppleMailHistorySource, SingleMessage)
{
    Scene scene;
    const auto kept = scene.file(2);
    const auto old = scene.file(45);
    const auto tooLong = scene.file(3, QString(20'001, QLatin1Char('a')));
    SimulatedMail::Message gone;
    gone.dateSent = scene.now;
    gone.deleted = true;
    const auto deleted = scene.world.mail->addMessage(scene.sentBox, gone);

    EXPECT_EQ(test::runTask(scene.source.message(0, scene.folder, scene.since, scene.now)), std::nullopt);
    EXPECT_EQ(scene.scriptsReceived(), 0u);
    const std::optional<SentMailSample> sample =
        test::runTask(scene.source.message(kept, scene.folder, scene.since, scene.now));
    ASSERT_TRUE(sample);
    // The mail was filed with a recipient, a subject and a header, but this call leaves those
    // fields at their defaults. Only id, date, sender and body are filled.
    EXPECT_EQ(*sample, (SentMailSample{kept, scene.now.addDays(-2), s("Ann Example <ann@example.com>"),
                                       s("Hi Bob,\n\nSounds good.\n\nBest,\nAnn"), {}, std::nullopt, false,
                                       std::nullopt}));
    // In order: outside the period, one character too long, deleted, and an id that no mail has.
    // In a tone batch the overlong body is an error; here it only means that there is no sample.
    for (const int id : {old, tooLong, deleted, 9999})
        EXPECT_EQ(test::runTask(scene.source.message(id, scene.folder, scene.since, scene.now)), std::nullopt) << id;
}
