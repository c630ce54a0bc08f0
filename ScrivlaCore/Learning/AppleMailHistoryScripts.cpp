// The AppleScript texts the Mail history source sends to Mail, and the
// requests the simulated Mail answers them by.

#include "AppleMailHistorySource.h"

#include <QStringList>

#include <algorithm>

namespace scrivla {

using platform::AppleEventDescriptor;
using platform::MailScriptKind;
using platform::Script;
using platform::ScriptRequest;
namespace value = platform::scriptValue;

namespace {

// `QString::number` formats without the user's locale, so 20000 comes out as plain digits with no
// grouping mark and can be set straight into AppleScript source as an integer.
QString number(qint64 value) { return QString::number(value); }

// The date a script's date lines set: whole seconds.
QDateTime wholeSeconds(const QDateTime& date)
{
    // Drops the milliseconds, as `dateLines` does, so the request names the same instants as the
    // source text: 10:00:00.750 becomes 10:00:00 in both.
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

// Keeps the order of the texts. For a folder path that order carries meaning: each name is looked
// up inside the one before it.
AppleEventDescriptor textList(const std::vector<QString>& texts)
{
    AppleEventDescriptor::List items;
    for (const QString& text : texts)
        items.emplace_back(text);
    return AppleEventDescriptor(std::move(items));
}

// The same account id and path that `folderReference` writes into the source, as values, so that
// the request can be answered without reading the script text. Callers add their own entries to
// the returned map.
std::map<QString, AppleEventDescriptor> folderValues(const MailFolder& folder)
{
    return {{value::accountID, AppleEventDescriptor(folder.accountID)}, {value::path, textList(folder.path)}};
}

// The period's date lines, then `body`, joined by line feeds.
QString withPeriod(const QDateTime& since, const QDateTime& until, const QTimeZone& zone, const QStringList& body)
{
    // The variable names must stay `cutoffDate` and `endDate`, because the bodies compare against
    // them by name. The date lines come first and so run before the body's `tell application
    // "Mail"` block, with both dates set before Mail is asked anything.
    return (AppleMailHistorySource::dateLines(QStringLiteral("cutoffDate"), since, zone)
            + AppleMailHistorySource::dateLines(QStringLiteral("endDate"), until, zone) + body)
        .join(QLatin1Char('\n'));
}

QString reference(const MailFolder& folder)
{
    // Only the first line of the reference gets the indentation, and its closing line feed leaves
    // a blank line once the script is joined. AppleScript ignores both.
    return QStringLiteral("        ") + AppleMailHistorySource::folderReference(folder.accountID, folder.path);
}

} // namespace

QString AppleMailHistorySource::quote(const QString& text)
{
    // Account ids and folder names come from the user's mail setup and can hold quotation marks or
    // backslashes, so they enter a script only through here. The result has to be a complete
    // literal with its own quotation marks, since `folderReference` adds none.
    return platform::appleScriptStringLiteral(text);
}

// Sets the date part by part instead of writing it as text, because AppleScript reads date text by
// the system's format settings. `zone` has to be the zone the script runs in: `current date` is
// local time there, and the parts are wall-clock values. For 31 March 2024, 14:05:09, the lines
// set year 2024, month 3, day 31 and time 50709.
QStringList AppleMailHistorySource::dateLines(const QString& variable, const QDateTime& date, const QTimeZone& zone)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    const QTime time = local.time();
    // AppleScript's `time of` a date counts seconds since midnight: 14:05:09 is 50400 + 300 + 9 =
    // 50709.
    const int seconds = time.hour() * 3600 + time.minute() * 60 + time.second();
    return {QStringLiteral("set ") + variable + QStringLiteral(" to current date"),
            QStringLiteral("set day of ") + variable + QStringLiteral(" to 1"),
            QStringLiteral("set year of ") + variable + QStringLiteral(" to ") + number(day.year()),
            QStringLiteral("set month of ") + variable + QStringLiteral(" to ") + number(day.month()),
            QStringLiteral("set day of ") + variable + QStringLiteral(" to ") + number(day.day()),
            QStringLiteral("set time of ") + variable + QStringLiteral(" to ") + number(seconds)};
}

// Starts at the account and narrows `targetFolder` by one mailbox per path component, outermost
// first. The path {"Archive", "2023"} gives three lines, ending at "2023" inside "Archive"; an
// empty path leaves the account itself. The lines use Mail's terms, so they belong inside a `tell
// application "Mail"` block, and each ends with a line feed.
QString AppleMailHistorySource::folderReference(const QString& accountID, const std::vector<QString>& path)
{
    QString lines = QStringLiteral("set targetFolder to first account whose id is ") + quote(accountID)
        + QLatin1Char('\n');
    for (const QString& component : path)
        lines += QStringLiteral("set targetFolder to mailbox ") + quote(component) + QStringLiteral(" of targetFolder\n");
    return lines;
}

Script AppleMailHistorySource::foldersScript()
{
    // Walks the mailbox tree recursively and returns one row of account id, name, addresses and
    // path per mailbox, a parent before its children. Accounts start at depth 0 and depth 11
    // returns nothing, so paths reach at most 11 components. `my` is needed because inside the
    // `tell` block a plain call would go to Mail instead of the script's own handler. The text has
    // no parameters and is built once.
    static const QString source = QStringList{
        QStringLiteral("on collectFolders(parentItem, accountID, accountName, addresses, prefixPath, depth)"),
        QStringLiteral("    if depth > 10 then return {}"),
        QStringLiteral("    set results to {}"),
        QStringLiteral("    tell application \"Mail\""),
        QStringLiteral("        repeat with box in (mailboxes of parentItem)"),
        QStringLiteral("            set boxPath to prefixPath & {name of box}"),
        QStringLiteral("            set end of results to {accountID, accountName, addresses, boxPath}"),
        QStringLiteral("            set results to results & my collectFolders(box, accountID, accountName, addresses, "
                       "boxPath, depth + 1)"),
        QStringLiteral("        end repeat"),
        QStringLiteral("    end tell"),
        QStringLiteral("    return results"),
        QStringLiteral("end collectFolders"),
        QStringLiteral("with timeout of 30 seconds"),
        QStringLiteral("    set results to {}"),
        QStringLiteral("    tell application \"Mail\""),
        QStringLiteral("        repeat with a in accounts"),
        QStringLiteral("            set results to results & my collectFolders(a, id of a, name of a, email addresses "
                       "of a, {}, 0)"),
        QStringLiteral("        end repeat"),
        QStringLiteral("    end tell"),
        QStringLiteral("    return results"),
        QStringLiteral("end timeout"),
    }.join(QLatin1Char('\n'));
    // The value map stays empty because this script takes no input.
    return Script{source, ScriptRequest{MailScriptKind::mailFolders, {}, foldersTimeout}};
}

Script AppleMailHistorySource::countScript(const MailFolder& folder)
{
    // Mail does the counting and returns a single number, so no message is handed over. `with
    // timeout` limits the wait for each command sent to Mail, not the run time of the whole
    // script.
    const QString source = QStringList{
        QStringLiteral("with timeout of 12 seconds"),
        QStringLiteral("    tell application \"Mail\""),
        reference(folder),
        QStringLiteral("        return count of messages of targetFolder"),
        QStringLiteral("    end tell"),
        QStringLiteral("end timeout"),
    }.join(QLatin1Char('\n'));
    return Script{source, ScriptRequest{MailScriptKind::folderCount, folderValues(folder), countTimeout}};
}

// Leaves the filtering to Mail in one `whose` query and gets back ids alone, without dates or
// bodies. Both ends of the period are included. Deleted messages are not filtered out here, unlike
// in `toneSamplesScript` and `messageScript`.
Script AppleMailHistorySource::idsScript(const MailFolder& folder, const QDateTime& since, const QDateTime& until,
                                        const QTimeZone& zone)
{
    const QString source = withPeriod(
        since, until, zone,
        {
            QStringLiteral("with timeout of 20 seconds"),
            QStringLiteral("    tell application \"Mail\""),
            reference(folder),
            QStringLiteral("        return id of (every message of targetFolder whose date sent \u2265 cutoffDate and "
                           "date sent \u2264 endDate)"),
            QStringLiteral("    end tell"),
            QStringLiteral("end timeout"),
        });
    auto values = folderValues(folder);
    // Rounded like the source's date lines; with the raw values, a message close to either end
    // could be judged differently by the request and by the script.
    values.emplace(value::since, AppleEventDescriptor(wholeSeconds(since)));
    values.emplace(value::until, AppleEventDescriptor(wholeSeconds(until)));
    return Script{source, ScriptRequest{MailScriptKind::messageIDsInPeriod, std::move(values), idsTimeout}};
}

// Reads ids, sent dates and deleted flags by position, starting again at the last message already
// read when `offset` is above 0. That one repeated row gives the caller something to compare,
// since positions shift when the folder changes. With `offset` 40 and a limit of 20, positions 40
// to 60 are read: one known row and 20 new ones.
Script AppleMailHistorySource::metadataScript(const MailFolder& folder, int offset, int limit)
{
    // A zero or negative limit still reads one message, so a batch cannot be empty merely because
    // of its limit.
    const int n = std::clamp(limit, 1, maximumMetadataLimit);
    const int first = offset >= 2 ? offset : 1;
    // Added in 64 bits, since an `offset` close to the largest int would overflow.
    const qint64 last = qint64(offset) + n;
    // The number of rows that are only repetition. A batch may end early only with more rows than
    // this, so a shortened batch still brings at least one new message.
    const int keep = offset > 0 ? 1 : 0;
    // Each message's three properties are read before anything is appended, so a failure halfway
    // cannot leave the lists with different lengths. Error -1712 or the five-second deadline ends
    // the batch early once a new row exists; otherwise the error is raised again. With `offset` 40
    // and a -1712 at position 47, rows 40 to 46 are returned, six of them new. A folder shorter
    // than the first position gives its count and three empty lists.
    const QString source = QStringList{
        QStringLiteral("with timeout of 4 seconds"),
        QStringLiteral("    tell application \"Mail\""),
        reference(folder),
        QStringLiteral("        set currentCount to count of messages of targetFolder"),
        QStringLiteral("        if currentCount < ") + number(first)
            + QStringLiteral(" then return {currentCount, {}, {}, {}}"),
        QStringLiteral("        set lastIndex to ") + number(last),
        QStringLiteral("        if lastIndex > currentCount then set lastIndex to currentCount"),
        QStringLiteral("        set batchIDs to {}"),
        QStringLiteral("        set batchDates to {}"),
        QStringLiteral("        set batchDeleted to {}"),
        QStringLiteral("        set batchDeadline to (current date) + 5"),
        QStringLiteral("        repeat with messageIndex from ") + number(first) + QStringLiteral(" to lastIndex"),
        QStringLiteral("            try"),
        QStringLiteral("                set currentMessage to message messageIndex of targetFolder"),
        QStringLiteral("                set currentID to id of currentMessage"),
        QStringLiteral("                set currentSentDate to date sent of currentMessage"),
        QStringLiteral("                set currentDeleted to deleted status of currentMessage"),
        QStringLiteral("            on error errorText number errorNumber"),
        QStringLiteral("                if errorNumber is -1712 and (count of batchIDs) > ") + number(keep)
            + QStringLiteral(" then exit repeat"),
        QStringLiteral("                error errorText number errorNumber"),
        QStringLiteral("            end try"),
        QStringLiteral("            set end of batchIDs to currentID"),
        QStringLiteral("            set end of batchDates to currentSentDate"),
        QStringLiteral("            set end of batchDeleted to currentDeleted"),
        QStringLiteral("            if (current date) \u2265 batchDeadline and (count of batchIDs) > ") + number(keep)
            + QStringLiteral(" then exit repeat"),
        QStringLiteral("        end repeat"),
        QStringLiteral("        return {currentCount, batchIDs, batchDates, batchDeleted}"),
        QStringLiteral("    end tell"),
        QStringLiteral("end timeout"),
    }.join(QLatin1Char('\n'));
    auto values = folderValues(folder);
    values.emplace(value::offset, AppleEventDescriptor(qint64(offset)));
    // The limit as the caller passed it; the clamped one shows only in `last`.
    values.emplace(value::limit, AppleEventDescriptor(qint64(limit)));
    values.emplace(value::first, AppleEventDescriptor(qint64(first)));
    values.emplace(value::last, AppleEventDescriptor(last));
    return Script{source, ScriptRequest{MailScriptKind::messageMetadata, std::move(values), commandTimeout}};
}

// Samples message bodies from the positions `start` to `start` + n - 1, with no repeated row,
// unlike `metadataScript`. `start` goes in unchanged as Mail's message position, which counts from
// 1. `expectedTotal` is handed back as the count without asking Mail, so it is only as current as
// the caller's last count.
Script AppleMailHistorySource::toneSamplesScript(const MailFolder& folder, int start, int limit, int expectedTotal,
                                                 const QDateTime& since, const QDateTime& until,
                                                 const std::vector<int>& excludingIDs, const QTimeZone& zone)
{
    const int n = std::clamp(limit, 1, maximumToneLimit);
    // The last position is included, hence the - 1: `start` 101 with n 10 ends at 110. The sum is
    // made in 64 bits to avoid overflow.
    const qint64 lastPosition = qint64(start) + n - 1;
    QStringList excluded;
    AppleEventDescriptor::List excludedValues;
    for (const int id : excludingIDs) {
        // Caps the length of the script text. Ids past the cap are not excluded by the script, so
        // their messages can come back in the rows, and the order of `excludingIDs` decides which
        // ones are listed. Ids of zero or less are skipped without using up a place.
        if (excluded.size() == maximumListedExclusions)
            break;
        if (id <= 0)
            continue;
        excluded.push_back(number(id));
        excludedValues.emplace_back(qint64(id));
    }
    // Date, deleted flag and id are tested before the sender and body are fetched, so rejected
    // messages cost little. `checkedCount` also rises for positions that were rejected or failed,
    // which makes it the measure of progress rather than the number of rows: from `start` 101, a
    // stop after 4 positions means 105 comes next. If the inner `try` fails, the row is kept with
    // whatever was set by then; -1743 is raised again and passes the outer handler too, ending the
    // script.
    const QString source = withPeriod(
        since, until, zone,
        {
            QStringLiteral("with timeout of 4 seconds"),
            QStringLiteral("    tell application \"Mail\""),
            reference(folder),
            QStringLiteral("        -- Sampling tolerates moved/removed positions: each captured object is date-"),
            QStringLiteral("        -- checked and IDs are deduplicated locally. Do not recount this huge folder per "
                           "batch."),
            QStringLiteral("        set currentCount to ") + number(expectedTotal),
            QStringLiteral("        set rows to {}"),
            QStringLiteral("        set checkedCount to 0"),
            QStringLiteral("        set batchDeadline to (current date) + 3"),
            QStringLiteral("        repeat with positionIndex from ") + number(start) + QStringLiteral(" to ")
                + number(lastPosition),
            QStringLiteral("            try"),
            QStringLiteral("                -- Get one stable message reference. A range query can cause Mail to"),
            QStringLiteral("                -- enumerate the entire large folder even for a tiny requested range."),
            QStringLiteral("                set candidate to get message positionIndex of targetFolder"),
            QStringLiteral("                set sentDate to date sent of candidate"),
            QStringLiteral("                if sentDate \u2265 cutoffDate and sentDate \u2264 endDate then"),
            QStringLiteral("                    if not (deleted status of candidate) then"),
            QStringLiteral("                        set currentID to id of candidate"),
            QStringLiteral("                        if currentID is not in {") + excluded.join(QStringLiteral(", "))
                + QStringLiteral("} then"),
            QStringLiteral("                        set author to sender of candidate"),
            QStringLiteral("                        set bodyText to content of candidate as text"),
            QStringLiteral("                        if (length of bodyText) \u2264 20000 then"),
            QStringLiteral("                            set recipientAddresses to {}"),
            QStringLiteral("                            set subjectLine to \"\""),
            QStringLiteral("                            set automaticMessage to false"),
            QStringLiteral("                            set uniqueMessageKey to \"\""),
            QStringLiteral("                            try"),
            QStringLiteral("                                set recipientAddresses to address of to recipients of "
                           "candidate"),
            QStringLiteral("                                set subjectLine to subject of candidate"),
            QStringLiteral("                                set uniqueMessageKey to message id of candidate"),
            QStringLiteral("                                set headerText to all headers of candidate"),
            QStringLiteral("                                ignoring case"),
            QStringLiteral("                                    if headerText contains \"List-Id:\" or headerText "
                           "contains \"Precedence: bulk\" or headerText contains \"Auto-Submitted: auto-\" then set "
                           "automaticMessage to true"),
            QStringLiteral("                                end ignoring"),
            QStringLiteral("                            on error errorText number errorNumber"),
            QStringLiteral("                                -- Without reliable authorship metadata, retain general "
                           "statistics only."),
            QStringLiteral("                                if errorNumber is -1743 then error errorText number "
                           "errorNumber"),
            QStringLiteral("                            end try"),
            QStringLiteral("                            set end of rows to {currentID, sentDate, author, bodyText, "
                           "recipientAddresses, subjectLine, automaticMessage, uniqueMessageKey}"),
            QStringLiteral("                        end if"),
            QStringLiteral("                        end if"),
            QStringLiteral("                    end if"),
            QStringLiteral("                end if"),
            QStringLiteral("            on error errorText number errorNumber"),
            QStringLiteral("                -- One unavailable/slow body must not trap the whole sample on this email."),
            QStringLiteral("                if errorNumber is not -1712 and errorNumber is not -1728 then error "
                           "errorText number errorNumber"),
            QStringLiteral("            end try"),
            QStringLiteral("            set checkedCount to checkedCount + 1"),
            QStringLiteral("            if (current date) \u2265 batchDeadline then exit repeat"),
            QStringLiteral("        end repeat"),
            QStringLiteral("        return {currentCount, checkedCount, rows}"),
            QStringLiteral("    end tell"),
            QStringLiteral("end timeout"),
        });
    auto values = folderValues(folder);
    values.emplace(value::first, AppleEventDescriptor(qint64(start)));
    values.emplace(value::last, AppleEventDescriptor(lastPosition));
    // Matches the number written into the source as `currentCount`.
    values.emplace(value::expectedTotal, AppleEventDescriptor(qint64(expectedTotal)));
    values.emplace(value::since, AppleEventDescriptor(wholeSeconds(since)));
    values.emplace(value::until, AppleEventDescriptor(wholeSeconds(until)));
    // The same ids as in the source's list, after the cap and the skipping, so both forms exclude
    // the same messages.
    values.emplace(value::excludedIDs, AppleEventDescriptor(std::move(excludedValues)));
    return Script{source, ScriptRequest{MailScriptKind::toneSamples, std::move(values), commandTimeout}};
}

// Fetches one message by id, which still finds it after its position has changed. The deleted,
// period and length tests are repeated because the message may have changed since its id was
// collected. An empty list means it was not found or failed one of these tests; otherwise the
// result is date, sender and body. Errors other than -1728 in the lookup are not caught and reach
// the caller.
Script AppleMailHistorySource::messageScript(int id, const MailFolder& folder, const QDateTime& since,
                                            const QDateTime& until, const QTimeZone& zone)
{
    const QString source = withPeriod(
        since, until, zone,
        {
            QStringLiteral("with timeout of 15 seconds"),
            QStringLiteral("    tell application \"Mail\""),
            reference(folder),
            QStringLiteral("        try"),
            QStringLiteral("            set m to first message of targetFolder whose id is ") + number(id),
            QStringLiteral("        on error number -1728"),
            QStringLiteral("            return {}"),
            QStringLiteral("        end try"),
            QStringLiteral("        if deleted status of m then return {}"),
            QStringLiteral("        if date sent of m < cutoffDate or date sent of m > endDate then return {}"),
            QStringLiteral("        set bodyText to content of m as text"),
            QStringLiteral("        if (length of bodyText) > 20000 then return {}"),
            QStringLiteral("        return {date sent of m, sender of m, bodyText}"),
            QStringLiteral("    end tell"),
            QStringLiteral("end timeout"),
        });
    auto values = folderValues(folder);
    values.emplace(value::messageID, AppleEventDescriptor(qint64(id)));
    // The period goes along because the script also returns nothing for a message outside it, even
    // when the id exists.
    values.emplace(value::since, AppleEventDescriptor(wholeSeconds(since)));
    values.emplace(value::until, AppleEventDescriptor(wholeSeconds(until)));
    return Script{source, ScriptRequest{MailScriptKind::sentMessage, std::move(values), messageTimeout}};
}

} // namespace scrivla
