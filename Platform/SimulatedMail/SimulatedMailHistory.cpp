// Mail's answers to the history scripts of style learning: folders, counts,
// id queries, metadata pages, tone-sample batches and single sent mails,
// read from the request's values and Mail's plain records.

#include "SimulatedMail.h"

#include <algorithm>

namespace scrivla::platform {

namespace {

using List = AppleEventDescriptor::List;

std::unexpected<ScriptError> failure(int number, QString message)
{
    return std::unexpected(ScriptError{number, std::move(message)});
}

std::unexpected<ScriptError> timedOut()
{
    return failure(ScriptError::timedOut, QStringLiteral("Mail got an error: AppleEvent timed out."));
}

std::unexpected<ScriptError> noSuchObject()
{
    return failure(ScriptError::noSuchObject, QStringLiteral("Mail got an error: Can’t get message."));
}

// AppleScript compares text without regard to case unless told otherwise.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

AppleEventDescriptor textList(const std::vector<QString>& texts)
{
    List items;
    for (const QString& text : texts)
        items.emplace_back(text);
    return AppleEventDescriptor(std::move(items));
}

// A missing date still gives a descriptor, so the list of dates keeps one entry for each ID in the
// metadata answer.
AppleEventDescriptor dateOrMissing(const std::optional<QDateTime>& date)
{
    return date ? AppleEventDescriptor(*date) : AppleEventDescriptor();
}

// Both ends count as inside. A message without a date, or a request lacking either bound, is
// outside. A true result therefore guarantees that the date is set, and callers dereference it on
// that basis.
bool inPeriod(const std::optional<QDateTime>& date, const ScriptRequest& request)
{
    const std::optional<QDateTime> since = request.value(scriptValue::since).dateValue();
    const std::optional<QDateTime> until = request.value(scriptValue::until).dateValue();
    return date && since && until && *since <= *date && *date <= *until;
}

// Looks for the markers anywhere in the header text, ignoring case. "Auto-Submitted: auto-replied"
// counts as automatic, "Auto-Submitted: no" does not. The single space after the colon is part of
// the match.
bool automatic(const QString& headers)
{
    return headers.contains(QStringLiteral("List-Id:"), Qt::CaseInsensitive)
        || headers.contains(QStringLiteral("Precedence: bulk"), Qt::CaseInsensitive)
        || headers.contains(QStringLiteral("Auto-Submitted: auto-"), Qt::CaseInsensitive);
}

// Measured in QString's UTF-16 units. A body of exactly this length is still returned; a longer
// one is left out, not cut.
constexpr int maximumBody = 20'000;
// The deepest mailbox the folders script lists has eleven names.
constexpr std::size_t maximumPathLength = 11;

} // namespace

// Positions count from 1, as in the requests. A second fault for the same mailbox and position
// replaces the first, and answering does not use a fault up, so a repeated request meets it again.
// With `details` set it affects only the details part of the tone samples; the metadata answer
// ignores it.
void SimulatedMail::setPositionFault(MailboxID mailbox, int position, PositionFault fault)
{
    m_positionFaults.insert_or_assign(std::pair(mailbox, position), fault);
}

// The delay passes only through the hook. Without one, or with a delay of zero or less, the call
// returns at once.
void SimulatedMail::takeTime(std::chrono::nanoseconds delay)
{
    if (delay.count() > 0 && m_blockingHook)
        m_blockingHook(delay);
}

std::optional<SimulatedMail::MailboxID> SimulatedMail::requestedMailbox(const ScriptRequest& request) const
{
    const std::optional<QString> accountID = request.value(scriptValue::accountID).stringValue();
    // The account must exist even if a mailbox would match, and its ID is compared without regard
    // to case like the names below.
    if (!accountID || std::ranges::none_of(m_accounts, [&](const Account& a) { return sameText(a.id, *accountID); }))
        return std::nullopt;
    const AppleEventDescriptor::List* path = request.value(scriptValue::path).list();
    if (!path || path->empty())
        return std::nullopt; // an account holds no messages of its own
    // Walks down one name at a time. 0 is the parent of top-level mailboxes, so for the path
    // "Archive", "2024" the first step finds "Archive" under 0 and the second finds "2024" under
    // the ID of "Archive". A step without a match ends the search.
    MailboxID current = 0;
    for (const AppleEventDescriptor& component : *path) {
        const std::optional<QString> name = component.stringValue();
        const auto child = std::ranges::find_if(m_mailboxes, [&](const auto& entry) {
            const Mailbox& box = entry.second;
            // A component that is not text has no name and matches nothing, so the whole path
            // fails.
            return name && box.parent == current && sameText(box.accountID, *accountID) && sameText(box.name, *name);
        });
        if (child == m_mailboxes.end())
            return std::nullopt;
        current = child->first;
    }
    return current;
}

ScriptResult SimulatedMail::answerHistory(const ScriptRequest& request)
{
    // The folder list covers all accounts and names no mailbox, so it is answered before a mailbox
    // is looked up.
    if (request.kind == MailScriptKind::mailFolders)
        return answerMailFolders();
    const std::optional<MailboxID> mailbox = requestedMailbox(request);
    if (!mailbox)
        return failure(ScriptError::noSuchObject, QStringLiteral("Mail got an error: Can’t get mailbox."));
    // `at` throws when there is no entry, so each mailbox needs its own list here, even while it
    // holds no messages.
    const std::vector<MessageID>& positions = m_mailboxMessages.at(*mailbox);
    switch (request.kind) {
    case MailScriptKind::folderCount:
        return AppleEventDescriptor(qint64(positions.size()));
    case MailScriptKind::messageIDsInPeriod: {
        List ids;
        // The IDs come in mailbox order, not sorted by date. Messages without a sent date are left
        // out by inPeriod.
        for (const MessageID id : positions)
            if (inPeriod(m_messages.at(id).message.dateSent, request))
                ids.emplace_back(qint64(id));
        return AppleEventDescriptor(std::move(ids));
    }
    case MailScriptKind::messageMetadata:
        return answerMetadata(request, *mailbox);
    case MailScriptKind::toneSamples:
        return answerToneSamples(request, *mailbox);
    case MailScriptKind::sentMessage:
        return answerSentMessage(request, *mailbox);
    default:
        return failure(ScriptError::syntaxError, QStringLiteral("Unknown script."));
    }
}

ScriptResult SimulatedMail::answerMailFolders() const
{
    List rows;
    for (const Account& account : m_accounts) {
        // An account that lists no addresses of its own is given the user's address, so a row does
        // not have an empty address list for that reason.
        const AppleEventDescriptor addresses =
            textList(account.emailAddresses.empty() ? std::vector{account.user.address} : account.emailAddresses);
        // Each mailbox before its sub-mailboxes, in the order added.
        const auto collect = [&](const auto& self, MailboxID parent, const std::vector<QString>& prefix) -> void {
            // The check is on the parent's path: with eleven names there the mailbox itself has
            // been listed, and its children are not.
            if (prefix.size() >= maximumPathLength)
                return;
            // Every level scans all mailboxes and picks the children of `parent` within this
            // account. The row is added before the recursive call, which puts a parent ahead of
            // its children.
            for (const auto& [id, box] : m_mailboxes) {
                if (box.parent != parent || box.accountID != account.id)
                    continue;
                std::vector<QString> path = prefix;
                path.push_back(box.name);
                rows.emplace_back(List{AppleEventDescriptor(account.id), AppleEventDescriptor(account.name),
                                       addresses, textList(path)});
                self(self, id, path);
            }
        };
        collect(collect, 0, {});
    }
    return AppleEventDescriptor(std::move(rows));
}

// Answers with the total count and three parallel lists: IDs, sent dates and deleted flags. The
// lists may stop before the requested last position when time runs out, so their length, not the
// request, tells how far the page got.
ScriptResult SimulatedMail::answerMetadata(const ScriptRequest& request, MailboxID mailbox)
{
    // A copy, because takeTime runs a hook in the middle of the loop: count and positions stay as
    // they were at the start, whatever the hook does to the mailbox.
    const std::vector<MessageID> positions = m_mailboxMessages.at(mailbox);
    const auto count = qint64(positions.size());
    const qint64 first = request.value(scriptValue::first).int32Value().value_or(1);
    // The number of rows that do not yet justify stopping early. With an offset above 0 a short
    // page needs at least two rows; otherwise one is enough.
    const qint64 keep = request.value(scriptValue::offset).int32Value().value_or(0) > 0 ? 1 : 0;
    List ids, dates, deleted;
    const auto answer = [&] {
        return AppleEventDescriptor(List{AppleEventDescriptor(count), AppleEventDescriptor(ids),
                                         AppleEventDescriptor(dates), AppleEventDescriptor(deleted)});
    };
    // A page starting past the end is not an error: the count comes back with three empty lists.
    if (count < first)
        return answer();
    // With 50 messages and a request for 41 to 60, the page ends at 50 and has ten rows. A missing
    // last position counts as 0, which leaves the page empty.
    const qint64 last = std::min<qint64>(request.value(scriptValue::last).int32Value().value_or(0), count);
    const QDateTime deadline = currentDate().addSecs(5);
    for (qint64 position = first; position <= last; ++position) {
        const auto fault = m_positionFaults.find({mailbox, int(position)});
        if (fault != m_positionFaults.end() && !fault->second.details) {
            const PositionFault& f = fault->second;
            // A delay longer than the request's timeout ends as a timeout, and only the timeout is
            // waited, not the full delay. A delay equal to the timeout still succeeds.
            if (f.error == ScriptError::timedOut || f.delay > request.appleEventTimeout) {
                takeTime(request.appleEventTimeout);
                // A timeout after enough rows gives the rows read so far; before that it fails the
                // request. The other errors below fail it regardless of the rows already gathered.
                if (qint64(ids.size()) > keep)
                    break;
                return timedOut();
            }
            takeTime(f.delay);
            if (f.error == ScriptError::noSuchObject)
                return noSuchObject();
            if (f.error != 0)
                return failure(f.error, QStringLiteral("Mail got an error."));
        }
        // Positions start at 1 and the vector at 0. A fault with no error number only costs its
        // delay, and the message is then read as usual.
        const Message& message = m_messages.at(positions[std::size_t(position - 1)]).message;
        ids.emplace_back(qint64(message.id));
        dates.push_back(dateOrMissing(message.dateSent));
        deleted.emplace_back(message.deleted);
        const QDateTime now = currentDate();
        // Checked after the row is added, so a slow message still counts and the page moves
        // forward by more than `keep` rows before the deadline can end it.
        if (now >= deadline && qint64(ids.size()) > keep)
            break;
    }
    return answer();
}

ScriptResult SimulatedMail::answerToneSamples(const ScriptRequest& request, MailboxID mailbox)
{
    const std::vector<MessageID> positions = m_mailboxMessages.at(mailbox);
    const qint64 first = request.value(scriptValue::first).int32Value().value_or(1);
    // Not limited to the number of messages: positions past the end are still visited and counted
    // as checked.
    const qint64 last = request.value(scriptValue::last).int32Value().value_or(0);
    std::set<qint32> excluded;
    if (const AppleEventDescriptor::List* listed = request.value(scriptValue::excludedIDs).list())
        for (const AppleEventDescriptor& id : *listed)
            excluded.insert(id.int32Value().value_or(0));
    const auto now = [this] { return currentDate(); };
    const QDateTime deadline = now().addSecs(3);
    List rows;
    // Counts positions looked at, not rows. In a mailbox of three messages, positions 1 to 5 give
    // a count of 5, if the deadline allows, and at most three rows.
    qint64 checked = 0;
    for (qint64 position = first; position <= last; ++position) {
        const auto fault = m_positionFaults.find({mailbox, int(position)});
        // The one stored fault is sorted by its `details` flag, so at most one of these two
        // pointers is set for a position.
        const PositionFault* messageFault =
            fault != m_positionFaults.end() && !fault->second.details ? &fault->second : nullptr;
        const PositionFault* detailsFault =
            fault != m_positionFaults.end() && fault->second.details ? &fault->second : nullptr;
        // An error returned here ends the whole request. An empty result means go on to the next
        // position, whether a row was added or the message was skipped.
        const auto passedOver = [&]() -> std::optional<ScriptError> {
            if (messageFault) {
                // The same timeout rule as for metadata, but here it costs only this one message
                // and the rows already gathered are kept.
                if (messageFault->error == ScriptError::timedOut || messageFault->delay > request.appleEventTimeout) {
                    takeTime(request.appleEventTimeout);
                    return std::nullopt; // passed over, still looked at
                }
                takeTime(messageFault->delay);
                if (messageFault->error == ScriptError::noSuchObject)
                    return std::nullopt;
                if (messageFault->error != 0)
                    return ScriptError{messageFault->error, QStringLiteral("Mail got an error.")};
            }
            if (position < 1 || position > qint64(positions.size()))
                return std::nullopt; // no message at that position any more
            const Message& message = m_messages.at(positions[std::size_t(position - 1)]).message;
            // inPeriod also ensures that dateSent is set, which the row below depends on when it
            // dereferences the date.
            if (!inPeriod(message.dateSent, request) || message.deleted || excluded.contains(message.id)
                || message.body.size() > maximumBody)
                return std::nullopt;
            std::vector<QString> to;
            QString subject;
            bool automated = false;
            QString key;
            // A missing permission ends the request. Another error on the details still yields a
            // row, with no recipients, an empty subject and key, and the automated flag false.
            if (detailsFault && detailsFault->error == ScriptError::notPermitted)
                return ScriptError{ScriptError::notPermitted,
                                   QStringLiteral("Not authorized to send Apple events to Mail.")};
            if (!detailsFault || detailsFault->error == 0) {
                for (const Address& recipient : message.to)
                    to.push_back(recipient.address);
                subject = message.subject;
                key = message.messageIDHeader;
                automated = automatic(message.headers);
            }
            rows.emplace_back(List{AppleEventDescriptor(qint64(message.id)), AppleEventDescriptor(*message.dateSent),
                                   AppleEventDescriptor(message.from.display()), AppleEventDescriptor(message.body),
                                   textList(to), AppleEventDescriptor(subject), AppleEventDescriptor(automated),
                                   AppleEventDescriptor(key)});
            return std::nullopt;
        };
        if (std::optional<ScriptError> error = passedOver())
            return std::unexpected(*error);
        // Counted before the deadline check, so a request with at least one position reports
        // progress even when the first one used up the time.
        ++checked;
        if (now() >= deadline)
            break;
    }
    // The expected total is handed back as the request gave it, not counted again from the
    // mailbox.
    return AppleEventDescriptor(List{request.value(scriptValue::expectedTotal), AppleEventDescriptor(checked),
                                     AppleEventDescriptor(std::move(rows))});
}

ScriptResult SimulatedMail::answerSentMessage(const ScriptRequest& request, MailboxID mailbox) const
{
    const std::optional<qint32> id = request.value(scriptValue::messageID).int32Value();
    const std::vector<MessageID>& positions = m_mailboxMessages.at(mailbox);
    // The search is in this mailbox's list, so a message filed elsewhere is not found. An unknown
    // ID, like a message ruled out below, gives an empty list and not an error.
    if (!id || std::ranges::find(positions, *id) == positions.end())
        return AppleEventDescriptor(List{});
    const Message& message = m_messages.at(*id).message;
    if (message.deleted || !inPeriod(message.dateSent, request) || message.body.size() > maximumBody)
        return AppleEventDescriptor(List{});
    return AppleEventDescriptor(List{AppleEventDescriptor(*message.dateSent),
                                     AppleEventDescriptor(message.from.display()),
                                     AppleEventDescriptor(message.body)});
}

} // namespace scrivla::platform
