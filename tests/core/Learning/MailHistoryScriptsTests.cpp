/*
 * Compares the AppleScript that AppleMailHistorySource generates for Mail with the exact text
 * expected, and checks the request that goes with each script. The folder queries share a pattern:
 * where a period applies, lines that set its dates, then a timeout, the lines that walk to the
 * target folder and the query itself. Quoting, date and folder lines are checked on their own
 * first, as the larger scripts are made of them. Requests repeat script parameters as typed values
 * and carry the timeout written in the source, so the two have to change together.
 */
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using platform::AppleEventDescriptor;
using platform::MailScriptKind;
using platform::Script;
namespace value = platform::scriptValue;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), berlin);
}

const MailFolder sent{s("A1"), s("Work"), {s("ann@example.com")}, {s("Sent"), s("2026")}};

AppleEventDescriptor texts(std::initializer_list<const char*> items)
{
    AppleEventDescriptor::List list;
    for (const char* item : items)
        list.emplace_back(s(item));
    return AppleEventDescriptor(std::move(list));
}

QDateTime utc(const QDateTime& date) { return date.toUTC(); }

// Expected for 1 March 2026, 01:00:00, to 31 March 2026, 23:59:59; times are seconds since
// midnight, hence 3600 and 86399. The day goes to 1 before year and month change: on a 31st,
// choosing a 30-day month first would roll the date into the next month.
const char* const periodLines = R"(set cutoffDate to current date
set day of cutoffDate to 1
set year of cutoffDate to 2026
set month of cutoffDate to 3
set day of cutoffDate to 1
set time of cutoffDate to 3600
set endDate to current date
set day of endDate to 1
set year of endDate to 2026
set month of endDate to 3
set day of endDate to 31
set time of endDate to 86399
)";

// Each line narrows the same variable, from the account to its mailbox and then to the nested one.
// Just the first line is indented, and the exact comparison depends on that.
const char* const referenceLines = R"(        set targetFolder to first account whose id is "A1"
set targetFolder to mailbox "Sent" of targetFolder
set targetFolder to mailbox "2026" of targetFolder
)";

// The dates are set ahead of the timeout and `tell` blocks, so this prefix stands before the rest
// of the script.
QString period(const char* rest) { return s(periodLines) + s(rest); }

} // namespace

TEST(MailHistoryScripts, QuoteDatesAndReferences)
{
    // The input is two characters, a backslash and a quote. Each gets a backslash in front and the
    // whole gets two enclosing quotes, which makes the six characters counted on the next line.
    EXPECT_EQ(AppleMailHistorySource::quote(s("\\\"")), s("\"\\\\\\\"\""));
    EXPECT_EQ(AppleMailHistorySource::quote(s("\\\"")).size(), 6);
    // Raw line breaks would spread the literal over several script lines, so they turn into
    // two-character escapes.
    EXPECT_EQ(AppleMailHistorySource::quote(s("a\r\nb")), s("\"a\\r\\nb\""));
    EXPECT_EQ(AppleMailHistorySource::quote(s("Entwürfe")), s("\"Entwürfe\""));

    // The fraction of a second is dropped; the day is set to 1 before the
    // year and the month.
    EXPECT_EQ(AppleMailHistorySource::dateLines(s("endDate"), at(2026, 3, 31, 23, 59, 59, 900), berlin)
                  .join(QLatin1Char('\n')),
              s("set endDate to current date\nset day of endDate to 1\nset year of endDate to 2026\n"
                "set month of endDate to 3\nset day of endDate to 31\nset time of endDate to 86399"));
    // Fields in the given time zone, whatever zone the date carries.
    EXPECT_EQ(AppleMailHistorySource::dateLines(s("d"), at(2026, 1, 1, 0, 30, 0).toUTC(), berlin).at(5),
              s("set time of d to 1800"));

    EXPECT_EQ(AppleMailHistorySource::folderReference(s("A1"), {}),
              s("set targetFolder to first account whose id is \"A1\"\n"));
    // Account id and mailbox name are both quoted, so a quote or a line break in either stays
    // inside its string.
    EXPECT_EQ(AppleMailHistorySource::folderReference(s("A\"1"), {s("In\nbox")}),
              s("set targetFolder to first account whose id is \"A\\\"1\"\n"
                "set targetFolder to mailbox \"In\\nbox\" of targetFolder\n"));
}

TEST(MailHistoryScripts, FoldersAndCount)
{
    const Script folders = AppleMailHistorySource::foldersScript();
    // The handler calls itself for each mailbox with the path so far, and `my` sends that call to
    // the script instead of to Mail. Depth starts at 0 and the handler returns nothing above 10,
    // so paths of up to eleven names are collected. A parent's row comes before the rows of its
    // children.
    EXPECT_EQ(folders.source, s(R"(on collectFolders(parentItem, accountID, accountName, addresses, prefixPath, depth)
    if depth > 10 then return {}
    set results to {}
    tell application "Mail"
        repeat with box in (mailboxes of parentItem)
            set boxPath to prefixPath & {name of box}
            set end of results to {accountID, accountName, addresses, boxPath}
            set results to results & my collectFolders(box, accountID, accountName, addresses, boxPath, depth + 1)
        end repeat
    end tell
    return results
end collectFolders
with timeout of 30 seconds
    set results to {}
    tell application "Mail"
        repeat with a in accounts
            set results to results & my collectFolders(a, id of a, name of a, email addresses of a, {}, 0)
        end repeat
    end tell
    return results
end timeout)"));
    EXPECT_EQ(folders.request.kind, MailScriptKind::mailFolders);
    EXPECT_TRUE(folders.request.values.empty());
    EXPECT_EQ(folders.request.appleEventTimeout, 30s);

    const Script count = AppleMailHistorySource::countScript(sent);
    EXPECT_EQ(count.source, s("with timeout of 12 seconds\n    tell application \"Mail\"\n") + s(referenceLines)
                                + s("\n        return count of messages of targetFolder\n    end tell\nend timeout"));
    EXPECT_EQ(count.request.kind, MailScriptKind::folderCount);
    EXPECT_EQ(count.request.value(value::accountID), AppleEventDescriptor(s("A1")));
    EXPECT_EQ(count.request.value(value::path), texts({"Sent", "2026"}));
    EXPECT_EQ(count.request.appleEventTimeout, 12s);

    // An empty path: one line, aimed at the account.
    EXPECT_EQ(AppleMailHistorySource::countScript(MailFolder{s("A1"), s("Work"), {}, {}}).source,
              s("with timeout of 12 seconds\n    tell application \"Mail\"\n"
                "        set targetFolder to first account whose id is \"A1\"\n\n"
                "        return count of messages of targetFolder\n    end tell\nend timeout"));
}

TEST(MailHistoryScripts, IdsAndMessage)
{
    // The fractions are there to be dropped, so that script and request describe the same period.
    // A message sent exactly on either bound still matches.
    const QDateTime since = at(2026, 3, 1, 1, 0, 0, 250);
    const QDateTime until = at(2026, 3, 31, 23, 59, 59, 999);
    const Script ids = AppleMailHistorySource::idsScript(sent, since, until, berlin);
    EXPECT_EQ(ids.source, period("with timeout of 20 seconds\n    tell application \"Mail\"\n") + s(referenceLines)
                              + s("\n        return id of (every message of targetFolder whose date sent ≥ "
                                  "cutoffDate and date sent ≤ endDate)\n    end tell\nend timeout"));
    EXPECT_EQ(ids.request.kind, MailScriptKind::messageIDsInPeriod);
    EXPECT_EQ(ids.request.appleEventTimeout, 20s);
    // The dates as the script sets them: whole seconds.
    EXPECT_EQ(ids.request.value(value::since).dateValue(), utc(at(2026, 3, 1, 1, 0, 0)));
    EXPECT_EQ(ids.request.value(value::until).dateValue(), utc(at(2026, 3, 31, 23, 59, 59)));

    const Script message = AppleMailHistorySource::messageScript(812, sent, since, until, berlin);
    // The body is read last, after the deleted status and the date have let the message through.
    // An empty list stands for error -1728 in the lookup, a deleted message, a date outside the
    // period or a text above 20000 characters; other errors pass on, since the handler names that
    // one number.
    EXPECT_EQ(message.source, period(R"(with timeout of 15 seconds
    tell application "Mail"
)") + s(referenceLines) + s(R"(
        try
            set m to first message of targetFolder whose id is 812
        on error number -1728
            return {}
        end try
        if deleted status of m then return {}
        if date sent of m < cutoffDate or date sent of m > endDate then return {}
        set bodyText to content of m as text
        if (length of bodyText) > 20000 then return {}
        return {date sent of m, sender of m, bodyText}
    end tell
end timeout)"));
    EXPECT_EQ(message.request.kind, MailScriptKind::sentMessage);
    EXPECT_EQ(message.request.value(value::messageID), AppleEventDescriptor(812));
    EXPECT_EQ(message.request.value(value::path), texts({"Sent", "2026"}));
    EXPECT_EQ(message.request.appleEventTimeout, 15s);
}

TEST(MailHistoryScripts, MetadataPages)
{
    // Offset 0 becomes position 1, because AppleScript counts items from 1, and the limit of 500
    // is cut to a last index of 200.
    const Script first = AppleMailHistorySource::metadataScript(sent, 0, 500);
    // All three properties are read before any list grows, so the lists stay equally long when a
    // read fails. Error -1712 ends the page early if something has been collected and is passed on
    // if not. `with timeout` applies to each command sent to Mail, while the deadline bounds the
    // loop as a whole; it is tested after a message is stored, so a slow page still returns one.
    EXPECT_EQ(first.source, s(R"(with timeout of 4 seconds
    tell application "Mail"
)") + s(referenceLines) + s(R"(
        set currentCount to count of messages of targetFolder
        if currentCount < 1 then return {currentCount, {}, {}, {}}
        set lastIndex to 200
        if lastIndex > currentCount then set lastIndex to currentCount
        set batchIDs to {}
        set batchDates to {}
        set batchDeleted to {}
        set batchDeadline to (current date) + 5
        repeat with messageIndex from 1 to lastIndex
            try
                set currentMessage to message messageIndex of targetFolder
                set currentID to id of currentMessage
                set currentSentDate to date sent of currentMessage
                set currentDeleted to deleted status of currentMessage
            on error errorText number errorNumber
                if errorNumber is -1712 and (count of batchIDs) > 0 then exit repeat
                error errorText number errorNumber
            end try
            set end of batchIDs to currentID
            set end of batchDates to currentSentDate
            set end of batchDeleted to currentDeleted
            if (current date) ≥ batchDeadline and (count of batchIDs) > 0 then exit repeat
        end repeat
        return {currentCount, batchIDs, batchDates, batchDeleted}
    end tell
end timeout)"));
    EXPECT_EQ(first.request.kind, MailScriptKind::messageMetadata);
    EXPECT_EQ(first.request.appleEventTimeout, 4s);
    EXPECT_EQ(first.request.value(value::first), AppleEventDescriptor(1));
    EXPECT_EQ(first.request.value(value::last), AppleEventDescriptor(200));
    EXPECT_EQ(first.request.value(value::offset), AppleEventDescriptor(0));
    EXPECT_EQ(first.request.value(value::limit), AppleEventDescriptor(500));

    // A later page starts on position 300 itself, not 301, and ends at 300 + 100 = 400.
    const Script later = AppleMailHistorySource::metadataScript(sent, 300, 100);
    EXPECT_TRUE(later.source.contains(s("        if currentCount < 300 then return")));
    EXPECT_TRUE(later.source.contains(s("        set lastIndex to 400\n")));
    EXPECT_TRUE(later.source.contains(s("        repeat with messageIndex from 300 to lastIndex\n")));
    // Both early exits, on error and on deadline, now need more than one entry: a page holding
    // nothing but position 300 would not get past its own offset.
    EXPECT_EQ(later.source.count(s("(count of batchIDs) > 1 then exit repeat")), 2);
    EXPECT_EQ(later.request.value(value::first), AppleEventDescriptor(300));
    EXPECT_EQ(later.request.value(value::last), AppleEventDescriptor(400));
}

TEST(MailHistoryScripts, ToneSamples)
{
    const QDateTime since = at(2026, 3, 1, 1, 0, 0);
    const QDateTime until = at(2026, 3, 31, 23, 59, 59);
    // Twelve positions from 25 end at 25 + 12 - 1 = 36. The ids 0 and -3 are not positive and are
    // left out of both the script and the request.
    const Script script =
        AppleMailHistorySource::toneSamplesScript(sent, 25, 12, 1000, since, until, {7, 0, -3, 9}, berlin);
    // Date, deleted status and excluded ids are settled before sender and body are read. The inner
    // `try` keeps a row whose recipients, subject, key or headers fail to load, with the defaults
    // for what was not reached; -1743 is passed on. `checkedCount` also rises for positions that
    // were skipped or failed with -1712 or -1728, so it tells how far the batch got, not how many
    // rows it found. The deadline is tested after each position, so at least one is tried.
    EXPECT_EQ(script.source, period(R"(with timeout of 4 seconds
    tell application "Mail"
)") + s(referenceLines) + s(R"(
        -- Sampling tolerates moved/removed positions: each captured object is date-
        -- checked and IDs are deduplicated locally. Do not recount this huge folder per batch.
        set currentCount to 1000
        set rows to {}
        set checkedCount to 0
        set batchDeadline to (current date) + 3
        repeat with positionIndex from 25 to 36
            try
                -- Get one stable message reference. A range query can cause Mail to
                -- enumerate the entire large folder even for a tiny requested range.
                set candidate to get message positionIndex of targetFolder
                set sentDate to date sent of candidate
                if sentDate ≥ cutoffDate and sentDate ≤ endDate then
                    if not (deleted status of candidate) then
                        set currentID to id of candidate
                        if currentID is not in {7, 9} then
                        set author to sender of candidate
                        set bodyText to content of candidate as text
                        if (length of bodyText) ≤ 20000 then
                            set recipientAddresses to {}
                            set subjectLine to ""
                            set automaticMessage to false
                            set uniqueMessageKey to ""
                            try
                                set recipientAddresses to address of to recipients of candidate
                                set subjectLine to subject of candidate
                                set uniqueMessageKey to message id of candidate
                                set headerText to all headers of candidate
                                ignoring case
                                    if headerText contains "List-Id:" or headerText contains "Precedence: bulk" or headerText contains "Auto-Submitted: auto-" then set automaticMessage to true
                                end ignoring
                            on error errorText number errorNumber
                                -- Without reliable authorship metadata, retain general statistics only.
                                if errorNumber is -1743 then error errorText number errorNumber
                            end try
                            set end of rows to {currentID, sentDate, author, bodyText, recipientAddresses, subjectLine, automaticMessage, uniqueMessageKey}
                        end if
                        end if
                    end if
                end if
            on error errorText number errorNumber
                -- One unavailable/slow body must not trap the whole sample on this email.
                if errorNumber is not -1712 and errorNumber is not -1728 then error errorText number errorNumber
            end try
            set checkedCount to checkedCount + 1
            if (current date) ≥ batchDeadline then exit repeat
        end repeat
        return {currentCount, checkedCount, rows}
    end tell
end timeout)"));
    const auto& request = script.request;
    EXPECT_EQ(request.kind, MailScriptKind::toneSamples);
    EXPECT_EQ(request.appleEventTimeout, 4s);
    EXPECT_EQ(request.value(value::first), AppleEventDescriptor(25));
    EXPECT_EQ(request.value(value::last), AppleEventDescriptor(36));
    // The total is handed in and returned by the script as given, so it is not a fresh count of
    // the folder.
    EXPECT_EQ(request.value(value::expectedTotal), AppleEventDescriptor(1000));
    EXPECT_EQ(request.value(value::excludedIDs),
              AppleEventDescriptor(AppleEventDescriptor::List{AppleEventDescriptor(7), AppleEventDescriptor(9)}));

    // At most 5,000 listed; none gives empty braces.
    std::vector<int> many(6000);
    // Ids 1 to 6000, of which the first 5000 stay in their given order. The string searched for
    // below ends with the closing brace, so a longer list would not match.
    for (int i = 0; i < 6000; ++i)
        many[std::size_t(i)] = i + 1;
    const Script capped = AppleMailHistorySource::toneSamplesScript(sent, 1, 12, 20, since, until, many, berlin);
    QStringList listed;
    for (int i = 1; i <= 5000; ++i)
        listed.push_back(QString::number(i));
    EXPECT_TRUE(capped.source.contains(s("if currentID is not in {") + listed.join(s(", ")) + s("} then\n")));
    EXPECT_EQ(capped.request.value(value::excludedIDs).numberOfItems(), 5000);
    const Script none = AppleMailHistorySource::toneSamplesScript(sent, 1, 12, 20, since, until, {0, -1}, berlin);
    // With an empty list the condition holds for each message, so the script needs no special form
    // and excludes nothing.
    EXPECT_TRUE(none.source.contains(s("if currentID is not in {} then\n")));
    EXPECT_EQ(none.request.value(value::excludedIDs).numberOfItems(), 0);
}
