#pragma once
// The pre-draft engine's one way into Mail: the enabled accounts, the recent
// messages of one account's inbox, one inbox message with its headers,
// whether a conversation moved on, whether a message still waits for an
// answer, and opening a message. Only the inbox is read; nothing is marked,
// moved, flagged or answered.
//
// A serial worker: one script exchange at a time. Await the operations on the
// main thread (Mail's running state is read there first). A cancelled token
// ends a call with `CancellationError` before the script and drops the answer
// after it; every other failure is a `MailHistoryError` (`permission`,
// `unavailable`, `timeout`, `invalidResponse`).

#include "InboxAccount.h"
#include "InboxEnvelope.h"
#include "InboxMailContent.h"

#include "Platform/Scripting/Scripting.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace scrivla {

class Clock;

namespace platform {
class Workspace;
}

class InboxMailReader {
public:
    static constexpr std::chrono::seconds appleEventTimeout{8};
    static constexpr qint64 lookbackLimit = 21'600;
    static constexpr qsizetype headerLimit = 100'000;

    // All three outlive the reader; the clock gives "now" for the look-back.
    InboxMailReader(std::shared_ptr<platform::Scripting> scripting, platform::Workspace& workspace, Clock& clock);
    ~InboxMailReader();
    InboxMailReader(const InboxMailReader&) = delete;
    InboxMailReader& operator=(const InboxMailReader&) = delete;

    // The enabled accounts, in Mail's order.
    QCoro::Task<QList<InboxAccount>> accounts(CancellationToken token = {});
    // Up to 60 envelopes received since `since` (at most six hours back),
    // newest first; equal dates keep Mail's order.
    QCoro::Task<QList<InboxEnvelope>> recent(QString accountID, QDateTime since, CancellationToken token = {});
    // The message when it is complete, still unanswered and not automated.
    QCoro::Task<std::optional<SelectedMailMessage>> read(InboxEnvelope envelope, CancellationToken token = {});
    QCoro::Task<std::optional<InboxMailContent>> inspect(QString accountID, qint64 id, bool includingHandled,
                                                         CancellationToken token = {});
    // True when the message is still unanswered, not junk and not deleted,
    // and no newer inbox message shares one of `keys`.
    QCoro::Task<bool> threadIsCurrent(QString accountID, qint64 messageID, QSet<QString> keys,
                                      CancellationToken token = {});
    QCoro::Task<bool> stillAwaitingReply(InboxEnvelope envelope, CancellationToken token = {});
    // Opens the message in Mail and brings Mail to the front.
    QCoro::Task<void> open(QString accountID, qint64 id, CancellationToken token = {});

    // The scripts: the source as Mail runs it, the same question as data.
    static platform::Script accountsScript();
    static platform::Script recentScript(const QString& accountID, qint64 lookback);
    static platform::Script messageScript(const QString& accountID, qint64 id, bool includingHandled);
    static platform::Script threadCheckScript(const QString& accountID, qint64 id);
    static platform::Script awaitingScript(const QString& accountID, qint64 id);
    static platform::Script openScript(const QString& accountID, qint64 id);

    // The first identifier of References, else In-Reply-To, else Message-ID
    // (the first header line of each name), angle brackets kept; empty when
    // none has one.
    static QString conversationID(const QString& headers);
    // The identifiers of those three headers in block order: the first and
    // the last 27, each once.
    static QStringList relatedMessageIDs(const QString& headers);

private:
    // Mail's answer, after the checks of running state and permission.
    QCoro::Task<platform::AppleEventDescriptor> run(platform::Script script, CancellationToken token);

    const std::shared_ptr<platform::Scripting> m_scripting;
    platform::Workspace& m_workspace;
    Clock& m_clock;
    CancellationToken m_lifetime;
    // Declared last, so queued jobs finish before the rest goes.
    SerialWorker m_worker;
};

} // namespace scrivla
