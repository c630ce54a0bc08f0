// Mail's answers to the inbox scripts: the enabled accounts, an account's
// recent inbox messages, one inbox message, a thread check, whether a message
// still awaits an answer, and opening a message.

#include "SimulatedMail.h"

#include "SimulatedMailModel.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>

namespace scrivla::platform {

namespace {

// The limit is on rows returned; messages filtered out do not use it up.
constexpr qsizetype recentRows = 60;
constexpr qsizetype headerLimit = 100'000;
// A body up to this length is returned whole. A longer one is cut to the smaller length below:
// 15,000 characters stay 15,000, while 15,001 become 12,000 and are marked incomplete.
constexpr qsizetype completeBodyLimit = 15'000;
constexpr qsizetype cutBodyLength = 12'000;
constexpr qsizetype newerLimit = 40;
// "12 May 2026 at 09:30"
const QString dateTextFormat = QStringLiteral("d MMM yyyy 'at' HH:mm");

std::unexpected<ScriptError> noSuchObject(QString message)
{
    return std::unexpected(ScriptError{ScriptError::noSuchObject, std::move(message)});
}

// Compares the whole name, ignoring case, so "inbox" matches and "Inbox 2" does not.
bool isInboxName(const QString& name)
{
    static const std::array<QString, 7> names{
        QStringLiteral("INBOX"),           QStringLiteral("Inbox"),           QStringLiteral("Posteingang"),
        QStringLiteral("Doručená pošta"),  QStringLiteral("Boîte de réception"),
        QStringLiteral("Bandeja de entrada"), QStringLiteral("Posta in arrivo")};
    return std::ranges::any_of(names, [&](const QString& inbox) { return inbox.compare(name, Qt::CaseInsensitive) == 0; });
}

QString addressList(const std::vector<SimulatedMail::Address>& addresses)
{
    QStringList shown;
    for (const SimulatedMail::Address& address : addresses)
        shown << address.display();
    return shown.join(QStringLiteral(", "));
}

} // namespace

// Stored headers are returned as they are, and the single fields, extraHeaders included, are then
// not consulted. Otherwise the block is built from the fields: From and Subject are written even
// when empty, the others only when they have a value.
QString SimulatedMail::Message::headerBlock() const
{
    if (!headers.isEmpty())
        return headers;
    QStringList lines{QStringLiteral("From: ") + from.display()};
    if (!to.empty())
        lines << QStringLiteral("To: ") + addressList(to);
    if (!cc.empty())
        lines << QStringLiteral("Cc: ") + addressList(cc);
    lines << QStringLiteral("Subject: ") + subject;
    if (!date.isEmpty())
        lines << QStringLiteral("Date: ") + date;
    if (!messageIDHeader.isEmpty())
        lines << QStringLiteral("Message-ID: ") + messageIDHeader;
    if (!inReplyTo.isEmpty())
        lines << QStringLiteral("In-Reply-To: ") + inReplyTo;
    if (!references.isEmpty())
        lines << QStringLiteral("References: ") + references;
    // The extra headers come last. Lines are joined with a line feed, and none follows the last
    // one.
    lines << extraHeaders;
    return lines.join(u'\n');
}

QString SimulatedMail::Message::dateText(const QDateTime& date)
{
    // The time is shown in the local zone, and the C locale keeps month names English whatever the
    // system language. Seconds are not written, so a date read back by fromDateText is on the full
    // minute.
    return QLocale::c().toString(date.toLocalTime(), dateTextFormat);
}

std::optional<QDateTime> SimulatedMail::Message::fromDateText(const QString& text)
{
    // The text carries no time zone and is read as local time, which matches what dateText writes.
    // Text in another form gives no date.
    const QDateTime date = QLocale::c().toDateTime(text, dateTextFormat);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDateTime SimulatedMail::currentDate() const
{
    // The clock can be replaced through m_currentDate, and the deadlines and cutoffs follow it;
    // without one the system time in UTC is used.
    return m_currentDate ? m_currentDate() : QDateTime::currentDateTimeUtc();
}

std::optional<SimulatedMail::MailboxID> SimulatedMail::requestedInbox(const ScriptRequest& request) const
{
    const std::optional<QString> accountID = request.value(scriptValue::accountID).stringValue();
    if (!accountID)
        return std::nullopt;
    // "first account whose id is …" compares text without regard to case.
    const auto account = std::ranges::find_if(m_accounts, [&](const Account& candidate) {
        return candidate.id.compare(*accountID, Qt::CaseInsensitive) == 0;
    });
    if (account == m_accounts.end())
        return std::nullopt;
    // The first mailbox of the account with an inbox name wins, in the order of m_mailboxes. Its
    // parent is not considered.
    for (const auto& [id, mailbox] : m_mailboxes)
        if (mailbox.accountID == account->id && isInboxName(mailbox.name))
            return id;
    return std::nullopt;
}

const SimulatedMail::FiledMessage* SimulatedMail::requestedInboxMessage(const ScriptRequest& request,
                                                                       MailboxID inbox) const
{
    const std::optional<qint32> id = request.value(scriptValue::messageID).int32Value();
    if (!id)
        return nullptr;
    const auto filed = m_messages.find(*id);
    // A message known to Mail but filed in another mailbox counts as not found. The pointer
    // returned below refers into m_messages, so it must not be kept past a change that removes the
    // message.
    if (filed == m_messages.end() || filed->second.mailbox != inbox)
        return nullptr;
    return &filed->second;
}

ScriptResult SimulatedMail::answerInboxAccounts() const
{
    AppleEventDescriptor::List rows;
    for (const Account& account : m_accounts)
        if (account.enabled)
            rows.emplace_back(AppleEventDescriptor::List{AppleEventDescriptor(account.id),
                                                         AppleEventDescriptor(account.name)});
    return AppleEventDescriptor(std::move(rows));
}

ScriptResult SimulatedMail::answerInbox(const ScriptRequest& request)
{
    // The account list names no account, so it is answered before an inbox is looked up.
    if (request.kind == MailScriptKind::inboxAccounts)
        return answerInboxAccounts();
    const std::optional<MailboxID> inbox = requestedInbox(request);
    if (!inbox)
        return noSuchObject(QStringLiteral("Inbox unavailable"));
    const std::vector<MessageID>& listed = m_mailboxMessages.at(*inbox);

    if (request.kind == MailScriptKind::recentInboxMessages) {
        const std::optional<qint32> lookback = request.value(scriptValue::lookback).int32Value();
        // The lookback is in seconds. With 86,400 at 09:30 on 12 May the cutoff is 09:30 on 11
        // May, and a message received exactly then is listed. A missing lookback puts the cutoff
        // at the current time.
        const QDateTime cutoff = currentDate().addSecs(-lookback.value_or(0));
        AppleEventDescriptor::List rows;
        for (const MessageID id : listed) {
            if (qsizetype(rows.size()) == recentRows)
                break;
            const Message& message = m_messages.at(id).message;
            // Messages without a received date are dropped first, so the comparison and the row
            // below can dereference it.
            if (!message.dateReceived || *message.dateReceived < cutoff || message.deleted || message.junk)
                continue;
            rows.emplace_back(AppleEventDescriptor::List{
                AppleEventDescriptor(qint64(message.id)), AppleEventDescriptor(message.messageIDHeader),
                AppleEventDescriptor(*message.dateReceived), AppleEventDescriptor(message.from.display()),
                AppleEventDescriptor(message.subject), AppleEventDescriptor(message.read),
                AppleEventDescriptor(message.flagged), AppleEventDescriptor(message.replied)});
        }
        return AppleEventDescriptor(std::move(rows));
    }

    // The kinds from here on are about one message, so a request without a valid ID fails here
    // before its kind is looked at.
    const FiledMessage* filed = requestedInboxMessage(request, *inbox);
    if (!filed)
        return noSuchObject(QStringLiteral("Can’t get message."));
    const Message& message = filed->message;
    const AppleEventDescriptor none(AppleEventDescriptor::List{});

    switch (request.kind) {
    case MailScriptKind::inboxMessage: {
        const bool includingHandled = request.value(scriptValue::includingHandled).booleanValue().value_or(false);
        // includingHandled lifts only the rule about answered messages; junk and deleted ones
        // still give the empty list.
        if ((!includingHandled && message.replied) || message.junk || message.deleted)
            return none;
        const QString headers = message.headerBlock();
        // Headers over the limit give the empty list instead of a cut header block.
        if (headers.size() > headerLimit)
            return none;
        // The flag is also returned as the last item, so the receiver can tell a shortened body
        // from a whole one.
        const bool complete = message.body.size() <= completeBodyLimit;
        return AppleEventDescriptor(AppleEventDescriptor::List{
            AppleEventDescriptor(message.subject), AppleEventDescriptor(message.from.display()),
            AppleEventDescriptor(complete ? message.body : message.body.first(cutBodyLength)),
            AppleEventDescriptor(headers), AppleEventDescriptor(complete)});
    }
    case MailScriptKind::inboxThreadCheck: {
        // The answer for a thread that cannot be vouched for: false and no headers. It is used
        // when the message itself no longer qualifies and when the newer messages exceed a limit.
        const AppleEventDescriptor moved(
            AppleEventDescriptor::List{AppleEventDescriptor(false), AppleEventDescriptor(AppleEventDescriptor::List{})});
        if (message.replied || message.deleted || message.junk || !message.dateReceived)
            return moved;
        const QDateTime originalDate = *message.dateReceived;
        AppleEventDescriptor::List rows;
        for (const MessageID id : listed) {
            const Message& candidate = m_messages.at(id).message;
            if (!candidate.dateReceived || *candidate.dateReceived < originalDate || candidate.deleted
                || candidate.junk)
                continue;
            // The ID breaks a tie in time. If message 10 arrived at 09:30, message 12 from the
            // same moment counts as newer and message 9 does not.
            if (candidate.id == message.id
                || !(*candidate.dateReceived > originalDate || candidate.id > message.id))
                continue;
            // An equal Message-ID marks another copy of the same mail, not a newer one. An empty
            // ID says nothing, so it is not compared.
            if (!message.messageIDHeader.isEmpty() && candidate.messageIDHeader == message.messageIDHeader)
                continue;
            // Checked before adding, so forty newer messages are still returned and a forty-first
            // turns the whole answer into `moved`.
            if (qsizetype(rows.size()) == newerLimit)
                return moved;
            const QString headers = candidate.headerBlock();
            if (headers.size() > headerLimit)
                return moved;
            rows.emplace_back(headers);
        }
        return AppleEventDescriptor(
            AppleEventDescriptor::List{AppleEventDescriptor(true), AppleEventDescriptor(std::move(rows))});
    }
    // Answered from the message's own flags only; the thread is not searched, and reading the
    // message is enough to make this false.
    case MailScriptKind::inboxAwaitingReply:
        return AppleEventDescriptor(!message.read && !message.replied && !message.junk && !message.deleted);
    case MailScriptKind::openInboxMessage:
        // The viewer is set to the inbox with this one message selected, and then Mail is
        // activated. The script gets an empty descriptor back.
        openViewer(ViewerSetup{*inbox, {message.id}});
        activate();
        return AppleEventDescriptor();
    default:
        break;
    }
    return std::unexpected(ScriptError{ScriptError::syntaxError, QStringLiteral("Unknown script.")});
}

} // namespace scrivla::platform
