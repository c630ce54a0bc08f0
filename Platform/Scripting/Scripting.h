#pragma once
// Scripts run against Apple Mail through Apple events.
//
// A `Script` is the full AppleScript source, sent to Mail as it is, together
// with a `ScriptRequest`: the same question as data (which script, and the
// values the source was built from). A host that runs AppleScript uses the
// source; the simulated Mail answers from the request and never reads the
// source. Outside text therefore always reaches Mail as a request value, and
// the source only ever holds it inside `appleScriptStringLiteral`.
//
// Adding a script: add its kind below with the values it takes and the
// answer it gives, build its source and request in the reader that runs it,
// and answer the kind in the simulated Mail.

#include "AppleEventDescriptor.h"
#include "Platform/Accessibility/AXNames.h"

#include <QString>

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <stop_token>

namespace scrivla::platform {

enum class MailScriptKind {
    // Mail's selected message in its front window. No values. Answers
    // {"viewer_not_front"} when there is no front window or it is not a
    // message viewer; {} unless exactly one message is selected there;
    // otherwise {subject, sender, content, the id of the message's account as
    // text (or "" when Mail gives none), the bounds of the front window
    // {left, top, right, bottom} (or {}), the message's id}.
    selectedMessage,
    // Opens Mail's reply to the sender of the message selected in the front
    // message viewer, in a window of its own, when exactly one message is
    // selected and its id, account id and content are the given ones.
    // Values: `messageID` (integer), `accountID` (text), `content` (text).
    // Answers true when the reply was opened, false otherwise.
    replyToSelectedMessage,
    // Makes a new outgoing message in a window of its own with the given
    // subject and one To recipient, and brings Mail to the front.
    // Values: `subject` (text), `address` (text). Answers missing value.
    createOutgoingMessage,
    // The enabled accounts, in Mail's order. No values. Answers a list of
    // {id of the account as text, its name as text}.
    inboxAccounts,
    // The messages of an account's inbox received within a look-back, not
    // deleted and not junk, the first 60 in mailbox order. Values:
    // `accountID` (text), `lookback` (integer, seconds before now). The inbox
    // is the first mailbox of the account whose name is one of "INBOX",
    // "Inbox", "Posteingang", "Doručená pošta", "Boîte de réception",
    // "Bandeja de entrada" or "Posta in arrivo", ignoring case; without one
    // the script fails with -1728, and so it does without such an account.
    // Answers a list of {id, Message-ID as text, date received, sender as
    // text, subject as text, read, flagged, replied}.
    recentInboxMessages,
    // One inbox message. Values: `accountID` (text), `messageID` (integer),
    // `includingHandled` (Boolean). Answers {} for a junk or deleted message,
    // for a replied one unless handled mail is included, and for a header
    // block over 100,000 characters; otherwise {subject, sender, body (its
    // first 12,000 characters when it has more than 15,000), all headers as
    // text, whether the body is complete}.
    inboxMessage,
    // Whether an inbox message's conversation has moved on. Values:
    // `accountID` (text), `messageID` (integer). Answers {false, {}} when the
    // message is replied, junk or deleted, when more than 40 newer messages
    // (received later, or at the same date with a larger id, not deleted, not
    // junk; one with the message's own Message-ID passed over unless it has
    // none) exist, or when one's header block is over 100,000 characters;
    // otherwise {true, the header blocks of the newer messages}.
    inboxThreadCheck,
    // Whether an inbox message still waits for an answer. Values:
    // `accountID` (text), `messageID` (integer). Answers true when it is
    // unread, not replied, not junk and not deleted.
    inboxAwaitingReply,
    // Opens an inbox message in a viewer with it selected and brings Mail to
    // the front. Values: `accountID` (text), `messageID` (integer). Answers
    // missing value.
    openInboxMessage,

    // The history of Mail's accounts, read for style learning. A folder is
    // named by `accountID` (text) and `path` (a list of mailbox names from the
    // account's top level down; empty: the account itself); a folder Mail
    // does not have fails with -1728. Dates are compared with "date sent",
    // both ends included.
    //
    // Every mailbox of every account, each before its sub-mailboxes, none
    // with more than eleven names in its path. No values. Answers a list of
    // {account id, account name, {e-mail addresses}, {path}}.
    mailFolders,
    // Values: `accountID`, `path`. Answers the folder's message count.
    folderCount,
    // Values: `accountID`, `path`, `since`, `until` (dates). Answers the ids
    // of the folder's messages sent in the period, in one command.
    messageIDsInPeriod,
    // One page of a folder's positions (from 1, in Mail's order). Values:
    // `accountID`, `path`, `offset`, `limit`, `first` and `last` (the
    // positions read, `last` cut at the count). Answers {count, {ids},
    // {dates sent}, {deleted flags}}, or {count, {}, {}, {}} when the folder
    // has fewer than `first` messages. The page ends early once the 5-second
    // batch deadline has passed, or at a position that times out, but only
    // when it holds more entries than `keep` (1 when `offset` > 0, else 0).
    messageMetadata,
    // A batch of sent mails for tone sampling, read position by position.
    // Values: `accountID`, `path`, `first`, `last`, `expectedTotal`, `since`,
    // `until`, `excludedIDs` (a list of the ids listed in the source).
    // Answers {expectedTotal, positions looked at, rows}; a row is {id, date
    // sent, sender, body, {To addresses}, subject, automatic flag,
    // Message-ID}. A position outside the period, deleted, excluded or with a
    // body over 20,000 characters gives no row; one that times out (-1712) or
    // no longer exists (-1728) gives none and still counts. The batch stops
    // after the first position that ends at or past its 3-second deadline.
    // -1743 fails the whole script.
    toneSamples,
    // Values: `messageID`, `accountID`, `path`, `since`, `until`. Answers
    // {date sent, sender, body}, or {} when the message is missing, deleted,
    // outside the period or has a body over 20,000 characters.
    sentMessage,
};

// Names of request values.
namespace scriptValue {
inline const QString messageID = QStringLiteral("messageID");
inline const QString accountID = QStringLiteral("accountID");
inline const QString content = QStringLiteral("content");
inline const QString subject = QStringLiteral("subject");
inline const QString address = QStringLiteral("address");
inline const QString lookback = QStringLiteral("lookback");
inline const QString includingHandled = QStringLiteral("includingHandled");
inline const QString path = QStringLiteral("path");
inline const QString since = QStringLiteral("since");
inline const QString until = QStringLiteral("until");
inline const QString offset = QStringLiteral("offset");
inline const QString limit = QStringLiteral("limit");
inline const QString first = QStringLiteral("first");
inline const QString last = QStringLiteral("last");
inline const QString expectedTotal = QStringLiteral("expectedTotal");
inline const QString excludedIDs = QStringLiteral("excludedIDs");
} // namespace scriptValue

// Whether this program may send Apple events to Mail (Automation).
enum class AutomationPermission { granted, denied, notDecided };

struct ScriptRequest {
    // How long an Apple event waits for Mail when a script names no time-out.
    static constexpr std::chrono::seconds defaultAppleEventTimeout{120};

    MailScriptKind kind{};
    std::map<QString, AppleEventDescriptor> values;
    // How long each Apple event of the script waits for Mail (the source's
    // "with timeout of … seconds").
    std::chrono::seconds appleEventTimeout = defaultAppleEventTimeout;

    // The value named `name`; missing value when there is none.
    const AppleEventDescriptor& value(const QString& name) const;
    bool operator==(const ScriptRequest&) const = default;
};

struct Script {
    QString source;
    ScriptRequest request;
    bool operator==(const Script&) const = default;
};

// What Mail or the scripting host reported instead of an answer.
struct ScriptError {
    // An Apple event got no answer within its time-out.
    static constexpr int timedOut = -1712;
    // The object the script names does not exist.
    static constexpr int noSuchObject = -1728;
    // The user has not allowed this program to control Mail (Automation).
    static constexpr int notPermitted = -1743;
    // The source does not compile.
    static constexpr int syntaxError = -2741;
    // The application is not running and cannot be started.
    static constexpr int applicationNotFound = -600;
    // The user would have to be asked before this program may control Mail.
    static constexpr int wouldRequireUserConsent = -1744;
    // The caller stopped waiting for the answer (its `release` was requested).
    static constexpr int waitCancelled = -1711;

    // The error number, when one was reported.
    std::optional<int> number;
    QString message;
    bool operator==(const ScriptError&) const = default;
};

using ScriptResult = std::expected<AppleEventDescriptor, ScriptError>;

class Scripting {
public:
    virtual ~Scripting() = default;

    // Compiles `script` and runs it against Mail, returning its answer or the
    // error reported. Blocks the calling thread until Mail has answered or an
    // Apple event gave up: call it on a worker, not on the main thread. Safe
    // to call from any thread. A stop requested on `release` ends the wait at
    // once with `ScriptError::waitCancelled`, so the owner of a worker can end
    // it when the program ends, whatever Mail is doing; a script Mail has not
    // taken yet then never runs.
    virtual ScriptResult run(const Script& script, std::stop_token release = {}) = 0;

    // Whether this program may send Apple events of any kind to the running
    // application `bundleIdentifier`: 0 allowed, `notPermitted` refused,
    // `wouldRequireUserConsent` not yet asked, `applicationNotFound` when it
    // does not run, another code for any other failure. Never starts the
    // application. With `askUserIfNeeded` the system may ask the person
    // first, and the call returns once they answered. Blocks like `run`, and
    // `release` ends the wait as there (`ScriptError::waitCancelled`): call
    // it on a worker; safe from any thread.
    virtual int permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                                     std::stop_token release = {}) = 0;

    // Mail's Automation permission, from `permissionToAutomate`. A Mail that
    // does not run counts as granted: the script starts it and reports
    // `notPermitted` itself when refused. A released check counts as denied.
    AutomationPermission automationPermission(bool askUserIfNeeded, std::stop_token release = {})
    {
        switch (permissionToAutomate(MailAX::bundleIdentifier, askUserIfNeeded, std::move(release))) {
        case 0:
        case ScriptError::applicationNotFound:
            return AutomationPermission::granted;
        case ScriptError::wouldRequireUserConsent:
            return AutomationPermission::notDecided;
        default:
            return AutomationPermission::denied;
        }
    }
};

// `text` as an AppleScript string literal: in double quotes, with every
// backslash, double quote, carriage return and line feed escaped (in that
// order), so nothing in it can end the literal.
QString appleScriptStringLiteral(const QString& text);

} // namespace scrivla::platform
