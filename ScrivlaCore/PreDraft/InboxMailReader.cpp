/*
 * Asks Mail by AppleScript for its accounts and for the messages of an account's inbox, and turns
 * the answers into envelopes, message contents or a yes or no. Each operation builds its script
 * with a static function, passes it to run() and parses the descriptor that comes back. run()
 * looks at the token and at Mail's running state before it queues the permission check and the
 * script on the worker. Operations link the caller's token with m_lifetime, so destroying the
 * reader cancels what is under way. A malformed row is skipped, an unusable message or thread
 * answer becomes nullopt or false, and failures of Mail are thrown.
 */
#include "InboxMailReader.h"

#include "InboxPreDraftPolicy.h"

#include "Platform/Accessibility/AXNames.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCoroFuture>

#include <algorithm>
#include <array>
#include <cmath>

namespace scrivla {

using platform::AppleEventDescriptor;
using platform::AutomationPermission;
using platform::MailScriptKind;
using platform::Script;
using platform::ScriptError;
using platform::ScriptRequest;
using platform::ScriptResult;
namespace scriptValue = platform::scriptValue;

namespace {

// Bounds on what an answer may hold. The 60 and the 40 also stand as literals in recentScript()
// and threadCheckScript(), so each pair has to change together.
constexpr qsizetype accountsLimit = 100;
constexpr qsizetype rowsLimit = 60;
constexpr qsizetype newerLimit = 40;
constexpr qsizetype fieldLimit = 2000;
constexpr qsizetype senderLimit = 1000;
// Counted in UTF-8 bytes, unlike the text limits above, which count UTF-16 units.
constexpr qsizetype accountIDByteLimit = 500;
// With the first identifier this makes at most 28. The message's own identifier and that of its
// conversation then fill the 30 candidates that InboxEnvelope::threadKeys() takes.
constexpr qsizetype tailIdentifiers = 27;

// Needs `targetAccount` set by the lines before it and leaves the inbox in `targetFolder`. It
// compares the account's mailbox names, ignoring case, with the inbox's name in several languages
// and stops at the first match. Without a match the script ends in an error instead of going on
// with no folder.
const QStringList& inboxLookup()
{
    static const QStringList lines{
        QStringLiteral("set targetFolder to missing value"),
        QStringLiteral("repeat with box in mailboxes of targetAccount"),
        QStringLiteral("    ignoring case"),
        QStringLiteral("        if name of box is in {\"INBOX\", \"Inbox\", \"Posteingang\", \"Doručená pošta\", "
                       "\"Boîte de réception\", \"Bandeja de entrada\", \"Posta in arrivo\"} then"),
        QStringLiteral("            set targetFolder to contents of box"),
        QStringLiteral("            exit repeat"),
        QStringLiteral("        end if"),
        QStringLiteral("    end ignoring"),
        QStringLiteral("end repeat"),
        QStringLiteral("if targetFolder is missing value then error \"Inbox unavailable\" number -1728"),
    };
    return lines;
}

// The frame of every script that reads one account's inbox.
QString inboxScript(const QString& accountID, const QStringList& own)
{
    // The lines in `own` run after the lookup and inside the tell block, so they can use
    // `targetFolder`, and their `return` gives the script's answer.
    QStringList lines{QStringLiteral("with timeout of 8 seconds"), QStringLiteral("    tell application \"Mail\""),
                      QStringLiteral("        set targetAccount to first account whose id is ")
                          + platform::appleScriptStringLiteral(accountID)};
    lines += inboxLookup();
    lines += own;
    lines << QStringLiteral("    end tell") << QStringLiteral("end timeout");
    return lines.join(u'\n');
}

// The request's timeout equals the `with timeout of 8 seconds` written in the scripts; keep the
// two the same.
ScriptRequest request(MailScriptKind kind, std::map<QString, AppleEventDescriptor> values)
{
    return ScriptRequest{kind, std::move(values), InboxMailReader::appleEventTimeout};
}

std::map<QString, AppleEventDescriptor> messageValues(const QString& accountID, qint64 id)
{
    return {{scriptValue::accountID, AppleEventDescriptor(accountID)}, {scriptValue::messageID, AppleEventDescriptor(id)}};
}

// Mail's answer, or the reader's error for what Mail reported.
AppleEventDescriptor answerOf(const ScriptResult& result)
{
    if (result)
        return *result;
    // An error that carries no number counts as 0 and so ends as `unavailable`.
    switch (result.error().number.value_or(0)) {
    case ScriptError::timedOut: throw MailHistoryError(MailHistoryError::Case::timeout);
    case ScriptError::notPermitted: throw MailHistoryError(MailHistoryError::Case::permission);
    default: throw MailHistoryError(MailHistoryError::Case::unavailable);
    }
}

// Items count from 1. A missing item and one without a text value both give nullopt, so callers
// need a single check.
std::optional<QString> textAt(const AppleEventDescriptor& list, qsizetype index)
{
    const AppleEventDescriptor* item = list.item(index);
    return item ? item->stringValue() : std::nullopt;
}

// A missing item or one without a boolean value counts as false.
bool flagAt(const AppleEventDescriptor& list, qsizetype index)
{
    const AppleEventDescriptor* item = list.item(index);
    return item && item->booleanValue().value_or(false);
}

// A long header may continue on lines that begin with a blank or tab. Joining them turns
// "References: <a@x>", line break, " <b@x>" into one line; otherwise <b@x> would stand on a line
// without a header name and be lost.
const FixedPattern& foldPattern()
{
    static const FixedPattern pattern(QStringLiteral("\\r?\\n[\\t ]+"));
    return pattern;
}

// The angle brackets belong to the match, so identifiers keep them wherever they are compared or
// digested.
const FixedPattern& identifierPattern()
{
    static const FixedPattern pattern(QStringLiteral("<[^<>\\s]{1,998}>"));
    return pattern;
}

QStringList unfoldedLines(const QString& headers)
{
    return text::splitLines(foldPattern().replacedAll(headers, QStringLiteral(" ")));
}

// Reads one row of recentScript(), whose eight items come in the order id, Message-ID, date,
// sender, subject, read, flagged, replied. A change to that order has to be made in both places.
std::optional<InboxEnvelope> envelopeOf(const AppleEventDescriptor& row, const QString& accountID)
{
    if (row.numberOfItems() != 8)
        return std::nullopt;
    const std::optional<qint32> id = row.item(1)->int32Value();
    const std::optional<QDateTime> received = row.item(3)->dateValue();
    const std::optional<QString> internetID = textAt(row, 2);
    const std::optional<QString> sender = textAt(row, 4);
    const std::optional<QString> subject = textAt(row, 5);
    // An empty Message-ID is accepted, since InboxEnvelope::key() has a substitute for it. A
    // missing text, an overlong one or an id below 1 drops the row.
    if (!id || *id <= 0 || !received || !internetID || internetID->size() > fieldLimit || !sender
        || sender->size() > senderLimit || !subject || subject->size() > fieldLimit)
        return std::nullopt;
    InboxEnvelope envelope;
    envelope.accountID = accountID;
    envelope.id = *id;
    envelope.internetID = *internetID;
    envelope.receivedAt = *received;
    envelope.sender = *sender;
    envelope.subject = *subject;
    // Mail tells whether the message was read, so the flag is inverted, and a missing value counts
    // as unread. `junk` keeps its default because the script leaves junk out; the conversation
    // fields stay empty because no headers are read here.
    envelope.unread = !flagAt(row, 6);
    envelope.flagged = flagAt(row, 7);
    envelope.replied = flagAt(row, 8);
    return envelope;
}

std::optional<InboxMailContent> contentOf(const AppleEventDescriptor& answer, const QString& accountID, qint64 id)
{
    // messageScript() returns an empty list for a message it turns away, which ends here as
    // nullopt just like a malformed answer.
    if (answer.numberOfItems() != 5)
        return std::nullopt;
    const std::optional<QString> headers = textAt(answer, 4);
    if (!headers || headers->size() > InboxMailReader::headerLimit)
        return std::nullopt;
    const QString body = textAt(answer, 3).value_or(QString());
    // A message without readable text gives nothing to reply to, so a missing body is treated like
    // a blank one.
    if (text::isBlank(body))
        return std::nullopt;
    try {
        SelectedMailMessage message(textAt(answer, 1).value_or(QString()), textAt(answer, 2).value_or(QString()),
                                    body, accountID, {}, id);
        // Both sets of identifiers come from the same header block. A shortened body is still
        // returned, marked by the last flag; read() refuses it, while callers of inspect() must
        // look at `isComplete` themselves.
        return InboxMailContent{std::move(message), *headers, InboxMailReader::conversationID(*headers),
                                InboxMailReader::relatedMessageIDs(*headers), flagAt(answer, 5)};
    } catch (const SelectedMailError&) {
        // Too long as a prompt.
        return std::nullopt;
    }
}

// Gives true only when the answer is well formed and no newer message refers to the thread.
// Whatever can't be judged, such as missing or overlong headers, counts as a conversation that has
// moved on.
bool threadAnswerIsCurrent(const AppleEventDescriptor& answer, const QString& accountID, const QSet<QString>& keys)
{
    if (answer.numberOfItems() != 2 || !flagAt(answer, 1))
        return false;
    const AppleEventDescriptor* newer = answer.item(2);
    if (!newer || newer->numberOfItems() > newerLimit)
        return false;
    for (qsizetype index = 1; index <= newer->numberOfItems(); ++index) {
        const std::optional<QString> headers = newer->item(index)->stringValue();
        if (!headers || headers->size() > InboxMailReader::headerLimit)
            return false;
        // `keys` must come from InboxEnvelope::threadKey() with the same account, because the
        // account is part of each digest. One shared identifier is enough to end the search.
        for (const QString& identifier : InboxMailReader::relatedMessageIDs(*headers))
            if (keys.contains(InboxEnvelope::threadKey(accountID, identifier)))
                return false;
    }
    return true;
}

} // namespace

InboxMailReader::InboxMailReader(std::shared_ptr<platform::Scripting> scripting, platform::Workspace& workspace,
                                 Clock& clock)
    : m_scripting(std::move(scripting)), m_workspace(workspace), m_clock(clock),
      m_worker(QStringLiteral("scrivla.inboxMailReader"))
{
}

InboxMailReader::~InboxMailReader()
{
    // Runs before the members are destroyed, so a job that is waiting on Mail is told to stop
    // before m_worker has to finish its queue.
    m_lifetime.cancel();
}

// Disabled accounts are left out by the script itself. The source takes no arguments and is
// therefore built once.
Script InboxMailReader::accountsScript()
{
    static const QString source = QStringList{
        QStringLiteral("with timeout of 8 seconds"),
        QStringLiteral("    tell application \"Mail\""),
        QStringLiteral("        set rows to {}"),
        QStringLiteral("        repeat with a in accounts"),
        QStringLiteral("            if enabled of a then set end of rows to {id of a as text, name of a as text}"),
        QStringLiteral("        end repeat"),
        QStringLiteral("        return rows"),
        QStringLiteral("    end tell"),
        QStringLiteral("end timeout"),
    }.join(u'\n');
    return Script{source, request(MailScriptKind::inboxAccounts, {})};
}

// `lookback` is in seconds and is subtracted from the current date when Mail runs the script. The
// loop stops at 60 rows, so recent() sorts only what was collected up to then.
Script InboxMailReader::recentScript(const QString& accountID, qint64 lookback)
{
    const QString source = inboxScript(
        accountID,
        {QStringLiteral("        set cutoff to (current date) - ") + QString::number(lookback),
         QStringLiteral("        set candidates to messages of targetFolder whose date received is greater than or "
                        "equal to cutoff and deleted status is false and junk mail status is false"),
         QStringLiteral("        set rows to {}"), QStringLiteral("        repeat with m in candidates"),
         QStringLiteral("            if (count of rows) is 60 then exit repeat"),
         QStringLiteral("            set end of rows to {id of m, message id of m as text, date received of m, "
                        "sender of m as text, subject of m as text, read status of m, flagged status of m, was "
                        "replied to of m}"),
         QStringLiteral("        end repeat"), QStringLiteral("        return rows")});
    return Script{source, request(MailScriptKind::recentInboxMessages,
                                  {{scriptValue::accountID, AppleEventDescriptor(accountID)},
                                   {scriptValue::lookback, AppleEventDescriptor(lookback)}})};
}

Script InboxMailReader::messageScript(const QString& accountID, qint64 id, bool includingHandled)
{
    // With `includingHandled` the test for an earlier reply drops out of the condition; junk and
    // deleted messages are still turned away with an empty list.
    const QString handled = includingHandled ? QString() : QStringLiteral("was replied to of m or ");
    // The lengths are tested in Mail, before the text is sent over. A body of 15,000 characters
    // comes whole, while one of 15,001 is cut to its first 12,000 and marked incomplete.
    const QString source = inboxScript(
        accountID, {QStringLiteral("        set m to first message of targetFolder whose id is ") + QString::number(id),
                    QStringLiteral("        if ") + handled
                        + QStringLiteral("junk mail status of m or deleted status of m then return {}"),
                    QStringLiteral("        set headerText to all headers of m as text"),
                    QStringLiteral("        if (length of headerText) > 100000 then return {}"),
                    QStringLiteral("        set bodyText to content of m as text"),
                    QStringLiteral("        set completeText to true"),
                    QStringLiteral("        if (length of bodyText) > 15000 then"),
                    QStringLiteral("            set bodyText to text 1 thru 12000 of bodyText"),
                    QStringLiteral("            set completeText to false"), QStringLiteral("        end if"),
                    QStringLiteral("        return {subject of m as text, sender of m as text, bodyText, headerText, "
                                   "completeText}")});
    auto values = messageValues(accountID, id);
    values.emplace(scriptValue::includingHandled, AppleEventDescriptor(includingHandled));
    return Script{source, request(MailScriptKind::inboxMessage, std::move(values))};
}

// Answers {true, headers of the newer messages}, or {false, {}} once the original is answered,
// deleted or junk, or there is too much to check. The comparison with the thread's keys is left to
// threadAnswerIsCurrent().
Script InboxMailReader::threadCheckScript(const QString& accountID, qint64 id)
{
    const QString number = QString::number(id);
    // Messages of the same date are ordered by id: for an original with id 500, a candidate of
    // equal date counts as newer with id 501 but not with 499. Copies with the original's
    // Message-ID are skipped, since the message would otherwise count as its own successor. The
    // 41st newer message gives up with false.
    const QString source = inboxScript(
        accountID,
        {QStringLiteral("        set original to first message of targetFolder whose id is ") + number,
         QStringLiteral("        if was replied to of original or deleted status of original or junk mail status of "
                        "original then return {false, {}}"),
         QStringLiteral("        set originalDate to date received of original"),
         QStringLiteral("        set originalKey to message id of original as text"),
         QStringLiteral("        set newerMessages to messages of targetFolder whose date received is greater than or "
                        "equal to originalDate and deleted status is false and junk mail status is false"),
         QStringLiteral("        set rows to {}"), QStringLiteral("        repeat with candidate in newerMessages"),
         QStringLiteral("            if id of candidate is not ") + number
             + QStringLiteral(" and (date received of candidate > originalDate or id of candidate > ") + number
             + QStringLiteral(") then"),
         QStringLiteral("                if originalKey is \"\" or (message id of candidate as text) is not "
                        "originalKey then"),
         QStringLiteral("                    if (count of rows) is 40 then return {false, {}}"),
         QStringLiteral("                    set headerText to all headers of candidate as text"),
         QStringLiteral("                    if (length of headerText) > 100000 then return {false, {}}"),
         QStringLiteral("                    set end of rows to headerText"), QStringLiteral("                end if"),
         QStringLiteral("            end if"), QStringLiteral("        end repeat"),
         QStringLiteral("        return {true, rows}")});
    return Script{source, request(MailScriptKind::inboxThreadCheck, messageValues(accountID, id))};
}

// Asks for more than threadCheckScript() does: the message must also be unread, so one that the
// user has opened no longer counts as waiting.
Script InboxMailReader::awaitingScript(const QString& accountID, qint64 id)
{
    const QString source = inboxScript(
        accountID, {QStringLiteral("        set m to first message of targetFolder whose id is ") + QString::number(id),
                    QStringLiteral("        return (read status of m is false and was replied to of m is false and "
                                   "junk mail status of m is false and deleted status of m is false)")});
    return Script{source, request(MailScriptKind::inboxAwaitingReply, messageValues(accountID, id))};
}

// Finds the message through the same inbox lookup as the other scripts, so one that has left the
// inbox makes the script fail.
Script InboxMailReader::openScript(const QString& accountID, qint64 id)
{
    QStringList lines{QStringLiteral("with timeout of 8 seconds"), QStringLiteral("tell application \"Mail\""),
                      QStringLiteral("set targetAccount to first account whose id is ")
                          + platform::appleScriptStringLiteral(accountID)};
    lines += inboxLookup();
    lines << QStringLiteral("open (first message of targetFolder whose id is ") + QString::number(id)
                 + QStringLiteral(")")
          << QStringLiteral("activate") << QStringLiteral("end tell") << QStringLiteral("end timeout");
    return Script{lines.join(u'\n'), request(MailScriptKind::openInboxMessage, messageValues(accountID, id))};
}

// The first identifier of References is by convention the start of the thread. A first message
// <a@x> without references falls through to its own Message-ID, and a reply with "References:
// <a@x> <b@x>" also gives <a@x>, so both land in one conversation.
QString InboxMailReader::conversationID(const QString& headers)
{
    const QStringList lines = unfoldedLines(headers);
    for (const QString& name : {QStringLiteral("references:"), QStringLiteral("in-reply-to:"),
                               QStringLiteral("message-id:")}) {
        const auto line = std::ranges::find_if(
            lines, [&](const QString& candidate) { return text::lowercased(candidate).startsWith(name); });
        // A header that is absent or, as checked below, holds no identifier passes the search on
        // to the next name.
        if (line == lines.end() || !identifierPattern().regex())
            continue;
        if (const auto match = firstMatchWithinLimit(*identifierPattern().regex(), *line))
            return match->captured(*line);
    }
    return {};
}

QStringList InboxMailReader::relatedMessageIDs(const QString& headers)
{
    QStringList kept;
    for (const QString& line : unfoldedLines(headers)) {
        // Twelve characters are enough for the longest name, "in-reply-to:", and spare lowercasing
        // long lines. The minimum is needed because first() must not be asked for more than the
        // line has.
        const QString lower = text::lowercased(line.first(std::min<qsizetype>(line.size(), 12)));
        if (lower.startsWith(u"references:") || lower.startsWith(u"in-reply-to:") || lower.startsWith(u"message-id:"))
            kept.append(line);
    }
    // Joining with line feeds keeps identifiers of neighbouring headers apart, as the pattern
    // allows no white space inside one.
    const QStringList matches = identifierPattern().matchedTexts(kept.join(u'\n'));
    if (matches.size() < 2)
        return matches;
    QStringList result{matches.first()};
    // Of 40 matches this takes the first and those at index 13 to 39, 28 in all. With 28 or fewer
    // none is left out, and the check for duplicates keeps the first from being added twice.
    for (qsizetype index = std::max<qsizetype>(0, matches.size() - tailIdentifiers); index < matches.size(); ++index)
        if (!result.contains(matches[index]))
            result.append(matches[index]);
    return result;
}

QCoro::Task<AppleEventDescriptor> InboxMailReader::run(Script script, CancellationToken token)
{
    assertMainThread();
    token.throwIfCancelled();
    // Checked before anything is sent, because a script that tells Mail to do something would
    // start Mail if it were not running.
    const std::vector<platform::RunningApplication> running = m_workspace.runningApplications();
    if (std::ranges::none_of(running, [](const platform::RunningApplication& application) {
            return application.bundleIdentifier == platform::MailAX::bundleIdentifier;
        }))
        throw MailHistoryError(MailHistoryError::Case::unavailable);
    // Both waits on Mail end once the token is cancelled (the reader or the
    // store going), so the worker never outlives the loop Mail answers on.
    QFuture<AppleEventDescriptor> exchange = m_worker.run([scripting = m_scripting, script = std::move(script), token] {
        const AutomationPermission permission = scripting->automationPermission(false, token.stopToken());
        // Looked at before the permission is judged, so a wait that was cut short ends as a
        // cancellation and not as a refused permission.
        token.throwIfCancelled();
        if (permission != AutomationPermission::granted)
            throw MailHistoryError(MailHistoryError::Case::permission);
        const ScriptResult result = scripting->run(script, token.stopToken());
        // Cancelled meanwhile: the answer is dropped.
        token.throwIfCancelled();
        // Turned into a value or an error inside the job, so a failure reaches the awaiting
        // operation through the future.
        return answerOf(result);
    });
    co_return co_await exchange;
}

QCoro::Task<QList<InboxAccount>> InboxMailReader::accounts(CancellationToken token)
{
    // Ends the call when either the caller's token or the reader's lifetime is cancelled. It is a
    // local of the coroutine and so lasts until the answer has been parsed.
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<AppleEventDescriptor> exchange = run(accountsScript(), alive);
    const AppleEventDescriptor answer = co_await std::move(exchange);
    // Too many rows fail the whole call, whereas a single bad row is passed over below.
    if (answer.numberOfItems() > accountsLimit)
        throw MailHistoryError(MailHistoryError::Case::invalidResponse);
    QList<InboxAccount> accounts;
    for (qsizetype index = 1; index <= answer.numberOfItems(); ++index) {
        const AppleEventDescriptor& row = *answer.item(index);
        const std::optional<QString> id = textAt(row, 1);
        const std::optional<QString> name = textAt(row, 2);
        // An empty name is accepted, an empty id is not, since the scripts find the account by its
        // id.
        if (row.numberOfItems() != 2 || !id || id->isEmpty() || id->toUtf8().size() > accountIDByteLimit || !name)
            continue;
        accounts.append({*id, *name});
    }
    co_return accounts;
}

// The arguments are taken by value because the coroutine still uses them after waiting; a
// reference could outlive the caller's object.
QCoro::Task<QList<InboxEnvelope>> InboxMailReader::recent(QString accountID, QDateTime since,
                                                         CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Rounded up so the window never begins after `since`: 90.2 seconds become 91. A `since` in
    // the future gives a negative number, which the clamp turns into 0.
    const double seconds = std::ceil(double(since.msecsTo(m_clock.now())) / 1000.0);
    // Clamped while still a double, so a very old date can't overflow the conversion; anything
    // beyond six hours becomes 21,600.
    const qint64 lookback = qint64(std::clamp(seconds, 0.0, double(lookbackLimit)));
    QCoro::Task<AppleEventDescriptor> exchange = run(recentScript(accountID, lookback), alive);
    const AppleEventDescriptor answer = co_await std::move(exchange);
    if (answer.numberOfItems() > rowsLimit)
        throw MailHistoryError(MailHistoryError::Case::invalidResponse);
    QList<InboxEnvelope> envelopes;
    for (qsizetype index = 1; index <= answer.numberOfItems(); ++index)
        if (std::optional<InboxEnvelope> envelope = envelopeOf(*answer.item(index), accountID))
            envelopes.append(std::move(*envelope));
    // A stable sort, since messages with equal dates must stay in the order Mail gave them.
    std::ranges::stable_sort(envelopes, [](const InboxEnvelope& a, const InboxEnvelope& b) {
        return a.receivedAt > b.receivedAt;
    });
    co_return envelopes;
}

// Returns nullopt for a message that was turned away, is blank or doesn't fit a prompt, but throws
// when Mail can't find it or fails.
QCoro::Task<std::optional<InboxMailContent>> InboxMailReader::inspect(QString accountID, qint64 id,
                                                                      bool includingHandled, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<AppleEventDescriptor> exchange = run(messageScript(accountID, id, includingHandled), alive);
    const AppleEventDescriptor answer = co_await std::move(exchange);
    co_return contentOf(answer, accountID, id);
}

QCoro::Task<std::optional<SelectedMailMessage>> InboxMailReader::read(InboxEnvelope envelope,
                                                                      CancellationToken token)
{
    // inspect() links the token with the reader's lifetime, so that is not repeated here. Passing
    // false leaves out messages that were already answered.
    QCoro::Task<std::optional<InboxMailContent>> inspecting = inspect(envelope.accountID, envelope.id, false, token);
    const std::optional<InboxMailContent> content = co_await std::move(inspecting);
    // Completeness comes first, so a shortened message is refused whatever its headers say; the
    // policy then judges the header block for automated mail.
    if (!content || !content->isComplete || InboxPreDraftPolicy::automated(content->headers))
        co_return std::nullopt;
    co_return content->message;
}

// The script and the comparison both use this account, so `keys` have to belong to it as well.
QCoro::Task<bool> InboxMailReader::threadIsCurrent(QString accountID, qint64 messageID, QSet<QString> keys,
                                                   CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<AppleEventDescriptor> exchange = run(threadCheckScript(accountID, messageID), alive);
    const AppleEventDescriptor answer = co_await std::move(exchange);
    co_return threadAnswerIsCurrent(answer, accountID, keys);
}

QCoro::Task<bool> InboxMailReader::stillAwaitingReply(InboxEnvelope envelope, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<AppleEventDescriptor> exchange = run(awaitingScript(envelope.accountID, envelope.id), alive);
    const AppleEventDescriptor answer = co_await std::move(exchange);
    // An answer that isn't a boolean counts as no longer waiting.
    co_return answer.booleanValue().value_or(false);
}

QCoro::Task<void> InboxMailReader::open(QString accountID, qint64 id, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<AppleEventDescriptor> exchange = run(openScript(accountID, id), alive);
    // The answer itself is of no use, but awaiting it lets a missing message, a timeout or a
    // refused permission reach the caller.
    co_await std::move(exchange);
}

} // namespace scrivla
