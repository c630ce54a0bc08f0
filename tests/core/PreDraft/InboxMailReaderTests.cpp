/*
 * Reads accounts and messages from Mail by sending AppleScript and judging what comes back. Each
 * call on the reader checks that Mail runs and may be automated, sends one script and turns the
 * answer into accounts, envelopes, message content or a yes or no. ScriptedMail replaces the
 * script runner with a fixed answer and a record of what was sent. The tests cover the script
 * texts, the errors, the size limits and the rows that are dropped. Unusable answers to the checks
 * before a reply count as no.
 */
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/PreDraft/InboxMailReader.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Clock.h"

#include "Platform/Workspace/InMemoryWorkspace.h"
#include "tests/support/TestHelpers.h"

#include <QMutex>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;
using platform::AppleEventDescriptor;
using platform::AutomationPermission;
using platform::ScriptError;
using List = AppleEventDescriptor::List;

namespace {

// Answers each script with what the test queued; records what it was sent.
class ScriptedMail final : public platform::Scripting {
public:
    // Records the script first, then runs the hook, then answers, so a test can act while the call
    // is under way. The lock is held throughout and QMutex is not recursive: a hook that called
    // run again would deadlock.
    platform::ScriptResult run(const platform::Script& script, std::stop_token = {}) override
    {
        QMutexLocker lock(&m_mutex);
        scripts.push_back(script);
        if (during)
            during();
        return answer;
    }
    int permissionToAutomate(const QString&, bool askUserIfNeeded, std::stop_token = {}) override
    {
        // Holds the flag of the latest call only, which is enough to see whether the reader asked
        // for the consent prompt.
        asked = askUserIfNeeded;
        switch (permission) {
        case AutomationPermission::granted:
            return 0;
        case AutomationPermission::notDecided:
            return platform::ScriptError::wouldRequireUserConsent;
        case AutomationPermission::denied:
            break;
        }
        return platform::ScriptError::notPermitted;
    }

    // Returned for every script until a test replaces it, not used up by one call.
    platform::ScriptResult answer = AppleEventDescriptor();
    AutomationPermission permission = AutomationPermission::granted;
    std::function<void()> during;
    std::vector<platform::Script> scripts;
    bool asked = false;

private:
    QMutex m_mutex;
};

const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

platform::RunningApplication application(qint32 processIdentifier, const QString& bundleIdentifier)
{
    platform::RunningApplication running;
    running.processIdentifier = processIdentifier;
    running.bundleIdentifier = bundleIdentifier;
    return running;
}

// The reader is declared last because it is built from the three members before it, and so it is
// also destroyed first. Mail is launched as process 77; a test that needs it gone terminates that
// number.
struct Scene {
    Scene() { workspace.launch(application(77, u"com.apple.mail"_s), false); }
    std::shared_ptr<ScriptedMail> mail = std::make_shared<ScriptedMail>();
    platform::InMemoryWorkspace workspace{application(1, u"com.corvane.mac"_s)};
    TestClock clock{now};
    InboxMailReader reader{mail, workspace, clock};
};

AppleEventDescriptor text(const QString& value)
{
    return AppleEventDescriptor(value);
}

// Builds the eight items in the order recentScript lists them: id, Message-ID, date, sender,
// subject, read, flagged, replied. The parameters come in another order, so that the values most
// often varied stand first.
AppleEventDescriptor row(qint64 id, QDateTime received, QString sender = u"Bob <bob@example.com>"_s,
                         QString subject = u"Hi"_s, QString internetID = u"<m@x>"_s, bool read = false)
{
    return AppleEventDescriptor(List{AppleEventDescriptor(id), text(internetID), AppleEventDescriptor(received),
                                     text(sender), text(subject), AppleEventDescriptor(read),
                                     AppleEventDescriptor(false), AppleEventDescriptor(false)});
}

// The five items follow the return line of messageScript: subject, sender, body, headers, and
// whether the body is whole.
AppleEventDescriptor messageAnswer(QString body, QString headers = u"From: bob@example.com"_s, bool complete = true)
{
    return AppleEventDescriptor(List{text(u"Subject"_s), text(u"Bob <bob@example.com>"_s), text(body), text(headers),
                                     AppleEventDescriptor(complete)});
}

// No value means that nothing was thrown. Other exception types pass through and fail the test, so
// they cannot be mistaken for a mail error.
std::optional<MailHistoryError::Case> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const MailHistoryError& error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

TEST(InboxMailReader, ScriptTexts)
{
    // Shared by the scripts that work on one account. It goes by the folder's name in several
    // languages, ignoring case, and stops at the first hit. If none matches, it raises -1728,
    // which the reader reports as unavailable.
    const QString lookup = u"set targetFolder to missing value\n"
                           u"repeat with box in mailboxes of targetAccount\n"
                           u"    ignoring case\n"
                           u"        if name of box is in {\"INBOX\", \"Inbox\", \"Posteingang\", \"Doručená pošta\", "
                           u"\"Boîte de réception\", \"Bandeja de entrada\", \"Posta in arrivo\"} then\n"
                           u"            set targetFolder to contents of box\n"
                           u"            exit repeat\n"
                           u"        end if\n"
                           u"    end ignoring\n"
                           u"end repeat\n"
                           u"if targetFolder is missing value then error \"Inbox unavailable\" number -1728\n"_s;
    const QString head = u"with timeout of 8 seconds\n    tell application \"Mail\"\n"
                         u"        set targetAccount to first account whose id is \"acc\"\n"_s + lookup;
    const QString tail = u"\n    end tell\nend timeout"_s;
    EXPECT_EQ(InboxMailReader::accountsScript().source,
              u"with timeout of 8 seconds\n    tell application \"Mail\"\n        set rows to {}\n"
              u"        repeat with a in accounts\n"
              u"            if enabled of a then set end of rows to {id of a as text, name of a as text}\n"
              u"        end repeat\n        return rows\n    end tell\nend timeout"_s);
    // The script itself stops at 60 rows. The reader refuses an answer with 61, so both limits
    // have to change together.
    EXPECT_EQ(InboxMailReader::recentScript(u"acc"_s, 600).source,
              head + u"        set cutoff to (current date) - 600\n"
                     u"        set candidates to messages of targetFolder whose date received is greater than or equal "
                     u"to cutoff and deleted status is false and junk mail status is false\n"
                     u"        set rows to {}\n        repeat with m in candidates\n"
                     u"            if (count of rows) is 60 then exit repeat\n"
                     u"            set end of rows to {id of m, message id of m as text, date received of m, sender of "
                     u"m as text, subject of m as text, read status of m, flagged status of m, was replied to of m}\n"
                     u"        end repeat\n        return rows"_s + tail);
    const QString message = InboxMailReader::messageScript(u"acc"_s, 42, false).source;
    // Messages already handled, junk or deleted give an empty list. A body over 15,000 characters
    // is cut to 12,000 and marked incomplete, while one of 15,000 or less is sent whole.
    EXPECT_EQ(message,
              head + u"        set m to first message of targetFolder whose id is 42\n"
                     u"        if was replied to of m or junk mail status of m or deleted status of m then return {}\n"
                     u"        set headerText to all headers of m as text\n"
                     u"        if (length of headerText) > 100000 then return {}\n"
                     u"        set bodyText to content of m as text\n        set completeText to true\n"
                     u"        if (length of bodyText) > 15000 then\n"
                     u"            set bodyText to text 1 thru 12000 of bodyText\n"
                     u"            set completeText to false\n        end if\n"
                     u"        return {subject of m as text, sender of m as text, bodyText, headerText, completeText}"_s
                         + tail);
    // Including handled messages removes only the replied-to condition; junk and deleted messages
    // are still turned away.
    QString handled = message;
    handled.replace(u"if was replied to of m or junk"_s, u"if junk"_s);
    EXPECT_EQ(InboxMailReader::messageScript(u"acc"_s, 42, true).source, handled);
    // Newer means a later date, or the same date with a higher id, so two messages that arrived in
    // the same second still have an order. Copies with the same Message-ID are skipped. A 41st
    // newer message or an oversized header block ends the script with false, because an incomplete
    // list could hide a reply in the thread.
    EXPECT_EQ(InboxMailReader::threadCheckScript(u"acc"_s, 7).source,
              head + u"        set original to first message of targetFolder whose id is 7\n"
                     u"        if was replied to of original or deleted status of original or junk mail status of "
                     u"original then return {false, {}}\n"
                     u"        set originalDate to date received of original\n"
                     u"        set originalKey to message id of original as text\n"
                     u"        set newerMessages to messages of targetFolder whose date received is greater than or "
                     u"equal to originalDate and deleted status is false and junk mail status is false\n"
                     u"        set rows to {}\n        repeat with candidate in newerMessages\n"
                     u"            if id of candidate is not 7 and (date received of candidate > originalDate or id "
                     u"of candidate > 7) then\n"
                     u"                if originalKey is \"\" or (message id of candidate as text) is not originalKey "
                     u"then\n"
                     u"                    if (count of rows) is 40 then return {false, {}}\n"
                     u"                    set headerText to all headers of candidate as text\n"
                     u"                    if (length of headerText) > 100000 then return {false, {}}\n"
                     u"                    set end of rows to headerText\n                end if\n"
                     u"            end if\n        end repeat\n        return {true, rows}"_s + tail);
    EXPECT_EQ(InboxMailReader::awaitingScript(u"acc"_s, 7).source,
              head + u"        set m to first message of targetFolder whose id is 7\n"
                     u"        return (read status of m is false and was replied to of m is false and junk mail "
                     u"status of m is false and deleted status of m is false)"_s + tail);
    // Built without the indented frame of the other scripts, so the shared start and end do not
    // apply here.
    EXPECT_EQ(InboxMailReader::openScript(u"acc"_s, 7).source,
              u"with timeout of 8 seconds\ntell application \"Mail\"\n"
              u"set targetAccount to first account whose id is \"acc\"\n"_s
                  + lookup + u"open (first message of targetFolder whose id is 7)\nactivate\nend tell\nend timeout"_s);

    // An odd account id is escaped in the source and unchanged in the request.
    const QString odd = u"a\"b\\c\rd\ne"_s;
    // Unescaped, the quote would end the string literal early and the rest of the id would run as
    // script. The request carries the raw values beside the source, so a runner that works from it
    // has nothing to undo.
    const platform::Script script = InboxMailReader::recentScript(odd, 5);
    EXPECT_TRUE(script.source.contains(u"whose id is \"a\\\"b\\\\c\\rd\\ne\"\n"_s));
    EXPECT_EQ(script.request.value(platform::scriptValue::accountID).stringValue(), odd);
    EXPECT_EQ(script.request.value(platform::scriptValue::lookback).int32Value(), 5);
    EXPECT_EQ(InboxMailReader::messageScript(odd, 3, true).request.value(platform::scriptValue::includingHandled)
                  .booleanValue(),
              true);
}

TEST(InboxMailReader, Failures)
{
    struct Row {
        const char* name;
        std::function<void(Scene&)> setUp;
        std::optional<MailHistoryError::Case> expected;
        bool scriptSent;
    };
    const auto failing = [](int number) {
        return [number](Scene& s) { s.mail->answer = std::unexpected(ScriptError{number, u"x"_s}); };
    };
    // The first three rows fail before any script is sent. Of the error numbers, only -1712 and
    // -1743 have a meaning of their own; the others, and an error without a number, end as
    // unavailable.
    const std::vector<Row> rows{
        {"Mail not running", [](Scene& s) { s.workspace.terminate(77); }, MailHistoryError::Case::unavailable, false},
        {"permission denied", [](Scene& s) { s.mail->permission = AutomationPermission::denied; },
         MailHistoryError::Case::permission, false},
        {"permission not decided", [](Scene& s) { s.mail->permission = AutomationPermission::notDecided; },
         MailHistoryError::Case::permission, false},
        {"-1712", failing(-1712), MailHistoryError::Case::timeout, true},
        {"-1743", failing(-1743), MailHistoryError::Case::permission, true},
        {"-1728", failing(-1728), MailHistoryError::Case::unavailable, true},
        {"another number", failing(-50), MailHistoryError::Case::unavailable, true},
        {"no number", [](Scene& s) { s.mail->answer = std::unexpected(ScriptError{std::nullopt, u"x"_s}); },
         MailHistoryError::Case::unavailable, true},
    };
    for (const Row& row : rows) {
        Scene scene;
        row.setUp(scene);
        EXPECT_EQ(errorOf([&] { runTask(scene.reader.accounts()); }), row.expected) << row.name;
        EXPECT_EQ(!scene.mail->scripts.empty(), row.scriptSent) << row.name;
        // Consent that is still undecided is reported as a permission error and does not bring up
        // the system prompt.
        EXPECT_FALSE(scene.mail->asked) << row.name;
    }

    Scene before;
    CancellationToken cancelled;
    // Cancelled before the call, so not even the first script may go out.
    cancelled.cancel();
    EXPECT_THROW(runTask(before.reader.accounts(cancelled)), CancellationError);
    EXPECT_TRUE(before.mail->scripts.empty());

    Scene after;
    CancellationToken during;
    // The hook cancels while the script runs. The lambda holds a copy of the token, which works
    // because copies share one state. The answer still arrives, but the reader must throw it away
    // and report the cancellation.
    after.mail->during = [during] { during.cancel(); };
    EXPECT_THROW(runTask(after.reader.accounts(during)), CancellationError);
    EXPECT_EQ(after.mail->scripts.size(), 1u);
}

TEST(InboxMailReader, AccountsAndRecentRows)
{
    Scene scene;
    // Only a1 and a3 survive. An empty id, an id of 501 characters and a row with one item are
    // skipped without failing the whole answer, while an empty name is accepted.
    List accounts{AppleEventDescriptor(List{text(u"a1"_s), text(u"Work"_s)}),
                  AppleEventDescriptor(List{text(u""_s), text(u"Empty id"_s)}),
                  AppleEventDescriptor(List{text(u"x"_s.repeated(501)), text(u"Long id"_s)}),
                  AppleEventDescriptor(List{text(u"a2"_s)}),
                  AppleEventDescriptor(List{text(u"a3"_s), text(u""_s)})};
    scene.mail->answer = AppleEventDescriptor(accounts);
    EXPECT_EQ(runTask(scene.reader.accounts()), (QList<InboxAccount>{{u"a1"_s, u"Work"_s}, {u"a3"_s, QString()}}));
    // Too many rows are treated differently from bad ones: 101 accounts make the whole answer
    // invalid instead of being cut to 100.
    scene.mail->answer = AppleEventDescriptor(List(101, AppleEventDescriptor(List{text(u"a"_s), text(u"b"_s)})));
    EXPECT_EQ(errorOf([&] { runTask(scene.reader.accounts()); }), MailHistoryError::Case::invalidResponse);

    // The look-back: rounded up, 0 for a future `since`, at most six hours.
    scene.mail->answer = AppleEventDescriptor(List{});
    // 1.5 seconds become 2, since rounding down would leave out a message at the very start of the
    // span. 30,000 seconds are capped at 21,600, and a date in the future gives 0 instead of a
    // negative number.
    for (const auto& [since, lookback] : std::vector<std::pair<QDateTime, qint64>>{
             {now.addSecs(10), 0}, {now.addMSecs(-1500), 2}, {now.addSecs(-30'000), 21'600}}) {
        runTask(scene.reader.recent(u"acc"_s, since));
        EXPECT_EQ(scene.mail->scripts.back().request.value(platform::scriptValue::lookback).int32Value(), lookback);
    }

    const QDateTime t = now.addSecs(-100);
    // Rows 0 and -1 have ids that are not positive, row 4 has no date, and rows 5, 7 and 8 are one
    // character over the limit for sender, subject and Message-ID. Row 6 has a sender of exactly
    // 1,000 and stays, as does row 9 with its empty Message-ID.
    List rows{row(1, t.addSecs(-10)), row(2, t), row(3, t),
              row(0, t), row(-1, t),
              AppleEventDescriptor(List{AppleEventDescriptor(qint64(4)), text(u"<m@x>"_s), AppleEventDescriptor(),
                                        text(u"s"_s), text(u"s"_s), AppleEventDescriptor(false),
                                        AppleEventDescriptor(false), AppleEventDescriptor(false)}),
              row(5, t, u"s"_s.repeated(1001)), row(6, t, u"s"_s.repeated(1000), u"Hi"_s, u"<m@x>"_s, true),
              row(7, t, u"s"_s, u"s"_s.repeated(2001)), row(8, t, u"s"_s, u"Hi"_s, u"m"_s.repeated(2001)),
              row(9, t.addSecs(5), u"s"_s, u"Hi"_s, QString())};
    scene.mail->answer = AppleEventDescriptor(rows);
    const QList<InboxEnvelope> envelopes = runTask(scene.reader.recent(u"acc"_s, now.addSecs(-3600)));
    QList<qint64> ids;
    for (const InboxEnvelope& envelope : envelopes)
        ids << envelope.id;
    // Newest first: 9 is five seconds later than the group at t, and 1 is ten seconds earlier. 2,
    // 3 and 6 share one date and keep the order in which they came, so the sort has to be stable.
    EXPECT_EQ(ids, (QList<qint64>{9, 2, 3, 6, 1}));
    EXPECT_TRUE(envelopes[0].unread);
    // Index 3 is message 6, the one row built as read; unread is the opposite of the flag in the
    // script.
    EXPECT_FALSE(envelopes[3].unread);
    EXPECT_EQ(envelopes[0].accountID, u"acc"_s);
    EXPECT_FALSE(envelopes[0].junk);
    // The listing does not fetch headers, so the related ids are absent here and not an empty
    // list.
    EXPECT_FALSE(envelopes[0].relatedMessageIDs);

    scene.mail->answer = AppleEventDescriptor(List(61, row(1, t)));
    EXPECT_EQ(errorOf([&] { runTask(scene.reader.recent(u"acc"_s, t)); }), MailHistoryError::Case::invalidResponse);
}

TEST(InboxMailReader, InspectAndRead)
{
    struct Row {
        const char* name;
        AppleEventDescriptor answer;
        bool inspected;
        bool read;
    };
    const QString automated = u"From: a@x.org\nAuto-Submitted: auto-replied"_s;
    // Reading is stricter than inspecting. A cut body and an automatic reply can still be
    // inspected, but read gives nothing for them. The other refusals hold for both: a wrong number
    // of items, headers over 100,000 characters, a body of white space only, and a body that
    // pushes the context over 16,000.
    const std::vector<Row> rows{
        {"complete", messageAnswer(u"Could you send it?"_s), true, true},
        {"four items", AppleEventDescriptor(List{text(u"a"_s), text(u"b"_s), text(u"c"_s), text(u"d"_s)}), false, false},
        {"empty answer", AppleEventDescriptor(List{}), false, false},
        {"headers over the limit", messageAnswer(u"Hi"_s, u"h"_s.repeated(100'001)), false, false},
        {"headers at the limit", messageAnswer(u"Hi"_s, u"h"_s.repeated(100'000)), true, true},
        {"blank body", messageAnswer(u" \n\t"_s), false, false},
        {"context over 16,000", messageAnswer(u"b"_s.repeated(16'000)), false, false},
        {"cut body", messageAnswer(u"b"_s.repeated(12'000), u"From: b@x.org"_s, false), true, false},
        {"automated", messageAnswer(u"Hi"_s, automated), true, false},
    };
    for (const Row& row : rows) {
        Scene scene;
        scene.mail->answer = row.answer;
        const auto content = runTask(scene.reader.inspect(u"acc"_s, 42, false));
        EXPECT_EQ(content.has_value(), row.inspected) << row.name;
        InboxEnvelope envelope;
        envelope.accountID = u"acc"_s;
        envelope.id = 42;
        EXPECT_EQ(runTask(scene.reader.read(envelope)).has_value(), row.read) << row.name;
        if (content) {
            // The answer contains no id or account, so both must come from the arguments of
            // inspect.
            EXPECT_EQ(content->message.messageID(), 42);
            EXPECT_EQ(content->message.accountID(), u"acc"_s);
            EXPECT_TRUE(content->message.windowBounds().empty());
        }
    }
    Scene scene;
    scene.mail->answer = messageAnswer(u"Hi"_s, u"Message-ID: <m@x>\nReferences: <a@x> <b@x>"_s);
    const auto content = runTask(scene.reader.inspect(u"acc"_s, 42, true));
    ASSERT_TRUE(content);
    // The conversation is named after the first reference, the start of the thread. The related
    // ids begin with the message's own id, followed by the references in their order.
    EXPECT_EQ(content->conversationID, u"<a@x>"_s);
    EXPECT_EQ(content->relatedMessageIDs, (QStringList{u"<m@x>"_s, u"<a@x>"_s, u"<b@x>"_s}));
    EXPECT_TRUE(content->isComplete);
}

TEST(InboxMailReader, MessageIdentifiersFromHeaders)
{
    // Long headers continue on lines that start with a space or tab. Without joining them the
    // References line would look empty and the ids would be lost.
    EXPECT_EQ(InboxMailReader::conversationID(u"Subject: x\r\nReferences:\r\n <a@x>\r\n\t<b@x>\r\n <c@x>\r\n"_s),
              u"<a@x>"_s);
    EXPECT_EQ(InboxMailReader::relatedMessageIDs(u"References:\r\n <a@x>\r\n\t<b@x>\r\n <c@x>\r\n"_s),
              (QStringList{u"<a@x>"_s, u"<b@x>"_s, u"<c@x>"_s}));
    EXPECT_EQ(InboxMailReader::conversationID(u"REFERENCES: <Up@X>"_s), u"<Up@X>"_s);
    // A References header without a usable id does not end the search: In-Reply-To is tried next,
    // then Message-ID. An address in angle brackets in another header, such as the subject, does
    // not count.
    EXPECT_EQ(InboxMailReader::conversationID(u"References: none\nIn-Reply-To: <r@x>\nMessage-ID: <m@x>"_s),
              u"<r@x>"_s);
    EXPECT_EQ(InboxMailReader::conversationID(u"References: none\nMessage-ID: <m@x>"_s), u"<m@x>"_s);
    EXPECT_EQ(InboxMailReader::conversationID(u"From: a@x.org\nSubject: <x@y>"_s), QString());

    // Forty ids come in and 28 remain: the message's own and the last 27, id13 to id39. The ids
    // nearest to this message are kept, and In-Reply-To falls out with the older ones. 28 is also
    // as many related ids as threadKeys uses, so none is cut a second time there.
    QString many = u"Message-ID: <id0@x>\nIn-Reply-To: <id1@x>\nReferences:"_s;
    QStringList expected{u"<id0@x>"_s};
    for (int i = 2; i < 40; ++i)
        many += u" <id%1@x>"_s.arg(i);
    for (int i = 13; i < 40; ++i)
        expected << u"<id%1@x>"_s.arg(i);
    EXPECT_EQ(InboxMailReader::relatedMessageIDs(many), expected);
    // An id that appears in both headers is listed once.
    EXPECT_EQ(InboxMailReader::relatedMessageIDs(u"References: <a@x>\nMessage-ID: <a@x>"_s), QStringList{u"<a@x>"_s});
}

TEST(InboxMailReader, ThreadCheckAndAwaiting)
{
    const QString account = u"acc"_s;
    const QSet<QString> keys{InboxEnvelope::threadKey(account, u"<root@x>"_s)};
    struct Row {
        const char* name;
        AppleEventDescriptor answer;
        QSet<QString> keys;
        bool current;
    };
    const auto answer = [](bool ok, List headers) {
        return AppleEventDescriptor(List{AppleEventDescriptor(ok), AppleEventDescriptor(std::move(headers))});
    };
    // The thread is current only if the answer can be read in full and no newer message shares a
    // key. A failed check, a missing value, a block that is not text, an oversized block or 41
    // newer messages all give false, so a doubtful answer counts as out of date. With no keys to
    // compare, nothing can match and the result is true.
    const std::vector<Row> rows{
        {"no newer", answer(true, {}), keys, true},
        {"newer, unrelated", answer(true, {text(u"References: <other@x>"_s)}), keys, true},
        {"newer, same thread", answer(true, {text(u"References: <root@x>"_s)}), keys, false},
        {"handled", answer(false, {}), keys, false},
        {"one item", AppleEventDescriptor(List{AppleEventDescriptor(true)}), keys, false},
        {"missing value", AppleEventDescriptor(), keys, false},
        {"41 newer", answer(true, List(41, text(u"References: <other@x>"_s))), keys, false},
        {"40 newer", answer(true, List(40, text(u"References: <other@x>"_s))), keys, true},
        {"headers too long", answer(true, {text(u"h"_s.repeated(100'001))}), keys, false},
        {"a header block not text", answer(true, {AppleEventDescriptor(List{})}), keys, false},
        {"empty keys", answer(true, {text(u"References: <root@x>"_s)}), {}, true},
    };
    for (const Row& row : rows) {
        Scene scene;
        scene.mail->answer = row.answer;
        EXPECT_EQ(runTask(scene.reader.threadIsCurrent(account, 7, row.keys)), row.current) << row.name;
    }

    Scene scene;
    InboxEnvelope envelope;
    envelope.accountID = account;
    envelope.id = 7;
    scene.mail->answer = AppleEventDescriptor(true);
    EXPECT_TRUE(runTask(scene.reader.stillAwaitingReply(envelope)));
    // An answer that is not a boolean counts as no longer waiting.
    scene.mail->answer = AppleEventDescriptor();
    EXPECT_FALSE(runTask(scene.reader.stillAwaitingReply(envelope)));
    // The empty answer from the line above is still in place, so open must accept it without an
    // error; the recorded request shows what was sent.
    runTask(scene.reader.open(account, 7));
    EXPECT_EQ(scene.mail->scripts.back().request.kind, platform::MailScriptKind::openInboxMessage);
}
