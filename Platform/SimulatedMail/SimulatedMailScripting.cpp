// Mail's data (accounts, mailboxes, messages) and its answers to scripts.

#include "SimulatedMail.h"

#include "SimulatedMailModel.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stop_token>

namespace scrivla::platform {

namespace {

std::unexpected<ScriptError> failure(int number, QString message)
{
    return std::unexpected(ScriptError{number, std::move(message)});
}

AppleEventDescriptor textValue(const QString& value)
{
    return AppleEventDescriptor(value);
}

// AppleScript compares text without regard to case unless told otherwise.
bool sameText(const AppleEventDescriptor& given, const QString& actual)
{
    const std::optional<QString> value = given.stringValue();
    return value && value->compare(actual, Qt::CaseInsensitive) == 0;
}

// Has `ask` answer on Mail's loop for a caller on another thread, and waits
// for that answer: at most `limit` when given, and never past a stop
// requested on `release` or on `mailGone`. None when the wait ended without
// an answer. A call released before Mail took it never reaches Mail. Once
// the wait has ended nothing of Mail is touched: `waiting` is shared.
template <typename T>
std::optional<T> answerOnMailsLoop(QObject* context, std::shared_ptr<std::atomic<std::size_t>> waiting,
                                   const std::stop_token& mailGone,
                                   std::function<void(std::function<void(T)>)> ask,
                                   std::optional<std::chrono::milliseconds> limit, const std::stop_token& release)
{
    // Meeting point of the two threads: the semaphore wakes the caller, and the mutex guards the
    // result, which Mail may still write after the caller has given up.
    struct Call {
        QSemaphore answered;
        std::mutex mutex;
        std::optional<T> result;
    };
    // Held by shared pointer because the queued call can outlive this function. An answer that
    // comes too late lands in a Call nobody reads any more, not in a dead stack frame.
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        context,
        [call, ask = std::move(ask), release] {
            // Runs when Mail's loop takes the call, so a caller that was released in the meantime
            // causes no prompt and no log entry.
            if (release.stop_requested())
                return;
            ask([call](T value) {
                {
                    const std::lock_guard lock(call->mutex);
                    call->result = std::move(value);
                }
                // Released after the result is stored, so a caller woken by it finds the value. A
                // wake-up from a stop request leaves the result empty, which is how the two are
                // told apart.
                call->answered.release();
            });
        },
        Qt::QueuedConnection);
    ++*waiting;
    {
        // Both stop callbacks release the same semaphore the answer does. If a stop was requested
        // before this point, the callback runs while it is being constructed, and the wait below
        // ends at once.
        const auto stopWaiting = [call] { call->answered.release(); };
        const std::stop_callback released(release, stopWaiting);
        const std::stop_callback gone(mailGone, stopWaiting);
        if (!limit)
            call->answered.acquire();
        else
            call->answered.tryAcquire(1, int(limit->count()));
    }
    --*waiting;
    // What counts is whether a result is there, not why the wait ended: an answer stored just
    // after the limit ran out is still returned.
    const std::lock_guard lock(call->mutex);
    return call->result;
}

} // namespace

// --- Accounts, mailboxes and messages ---------------------------------------------------

void SimulatedMail::addAccount(const Account& account)
{
    // An account with a known id is replaced in place and keeps its position. Position matters,
    // because the first account is the default sender.
    const auto existing = std::ranges::find(m_accounts, account.id, &Account::id);
    if (existing != m_accounts.end())
        *existing = account;
    else
        m_accounts.push_back(account);
}

SimulatedMail::MailboxID SimulatedMail::addMailbox(const Mailbox& mailbox)
{
    const MailboxID id = m_nextMailboxID++;
    m_mailboxes.emplace(id, mailbox);
    // Creates the empty message list, so the mailbox has an entry before its first message.
    m_mailboxMessages[id];
    return id;
}

std::vector<std::pair<SimulatedMail::MailboxID, SimulatedMail::Mailbox>> SimulatedMail::mailboxes() const
{
    return {m_mailboxes.begin(), m_mailboxes.end()};
}

// The mailbox must exist and the id must be unused; both are checked by assertions, which release
// builds normally leave out. An id of 0 asks for the next free one. A given id pushes the counter
// past itself: with the counter at 5, a message with id 9 moves it to 10, while one with id 3
// leaves it at 5.
SimulatedMail::MessageID SimulatedMail::addMessage(MailboxID mailbox, Message message)
{
    Q_ASSERT_X(m_mailboxes.contains(mailbox), "SimulatedMail", "no such mailbox");
    if (message.id == 0)
        message.id = m_nextMessageID;
    Q_ASSERT_X(!m_messages.contains(message.id), "SimulatedMail", "a message with that id is filed");
    m_nextMessageID = std::max(m_nextMessageID, message.id + 1);
    const MessageID id = message.id;
    m_messages.emplace(id, FiledMessage{mailbox, std::move(message)});
    m_mailboxMessages[mailbox].push_back(id);
    return id;
}

void SimulatedMail::addIncoming(MailboxID mailbox, Message message)
{
    Q_ASSERT_X(m_mailboxes.contains(mailbox), "SimulatedMail", "no such mailbox");
    m_incoming[mailbox].push_back(std::move(message));
}

std::vector<SimulatedMail::Message> SimulatedMail::incoming(MailboxID mailbox) const
{
    const auto held = m_incoming.find(mailbox);
    if (held == m_incoming.end())
        return {};
    return {held->second.begin(), held->second.end()};
}

// Files at most one held message per mailbox, the oldest first, so a mailbox holding three needs
// three calls. Returns the ids of the messages filed, which is empty when nothing was held.
std::vector<SimulatedMail::MessageID> SimulatedMail::getNewMail()
{
    const QDateTime now = currentDate();
    std::vector<std::pair<MailboxID, MessageID>> filed;
    for (auto& [mailbox, held] : m_incoming) {
        if (held.empty())
            continue;
        Message message = std::move(held.front());
        held.pop_front();
        // Arrival overrides what the message was given for its read mark and received date, while
        // a sent date or date text that is already set is kept.
        message.read = false;
        message.dateReceived = now;
        if (!message.dateSent)
            message.dateSent = now;
        if (message.date.isEmpty())
            message.date = Message::dateText(now);
        filed.emplace_back(mailbox, addMessage(mailbox, std::move(message)));
    }
    // Viewers follow once everything is filed: their watchers may change Mail.
    for (const auto& [mailbox, id] : filed)
        for (const ElementID window : std::vector<ElementID>(m_windowOrder)) {
            // Looked up afresh for each window of the copied order, since a watcher run by an
            // earlier refresh may have closed the window or changed its mailbox.
            Node* record = find(window);
            if (!record || !record->viewer || record->viewer->mailbox != mailbox)
                continue;
            record->viewer->listed.push_back(id);
            addRow(*record->viewer, id);
            refreshViewer(window);
        }
    std::vector<MessageID> ids;
    for (const auto& [mailbox, id] : filed)
        ids.push_back(id);
    return ids;
}

// The id must be filed, as at() throws for an unknown one. Setting the value it already has
// notifies nobody.
void SimulatedMail::setMessageRead(MessageID id, bool read)
{
    Message& message = m_messages.at(id).message;
    if (message.read == read)
        return;
    message.read = read;
    marksChanged(id);
}

void SimulatedMail::setMessageFlagged(MessageID id, bool flagged)
{
    Message& message = m_messages.at(id).message;
    if (message.flagged == flagged)
        return;
    message.flagged = flagged;
    marksChanged(id);
}

// Reports the change for the viewers that list the message, selected or not. It walks a copy of
// the window order, because a watcher called from changed() may open, close or reorder windows.
void SimulatedMail::marksChanged(MessageID message)
{
    for (const ElementID window : std::vector<ElementID>(m_windowOrder)) {
        const Node* record = find(window);
        if (!record || !record->viewer)
            continue;
        if (std::ranges::find(record->viewer->listed, message) != record->viewer->listed.end())
            changed(window, Change::viewer);
    }
}

std::optional<SimulatedMail::Message> SimulatedMail::message(MessageID id) const
{
    const auto filed = m_messages.find(id);
    if (filed == m_messages.end())
        return std::nullopt;
    return filed->second.message;
}

// Unlike the read and flagged marks, this refreshes the viewers even when the new text equals the
// old, and whether or not they list the message. An unknown id throws.
void SimulatedMail::setMessageBody(MessageID id, const QString& body)
{
    m_messages.at(id).message.body = body;
    for (const ElementID window : m_windowOrder)
        if (node(window).viewer)
            refreshViewer(window);
}

void SimulatedMail::setMessageReplied(MessageID id, bool replied)
{
    m_messages.at(id).message.replied = replied;
    for (const ElementID window : m_windowOrder)
        if (node(window).viewer)
            refreshViewer(window);
}

// Falls back in steps: the user of the mailbox's account, then the first account's user, then the
// default sender of a ComposeSetup. An account id that matches no known account takes the same
// fallback as a missing one.
SimulatedMail::Address SimulatedMail::replyingAddress(MailboxID mailbox) const
{
    if (const std::optional<QString> accountID = scriptingAccountID(mailbox)) {
        const auto account = std::ranges::find(m_accounts, *accountID, &Account::id);
        if (account != m_accounts.end())
            return account->user;
    }
    return m_accounts.empty() ? ComposeSetup{}.from : m_accounts.front().user;
}

// An unknown mailbox and one without an account both give none.
std::optional<QString> SimulatedMail::scriptingAccountID(MailboxID mailbox) const
{
    const auto found = m_mailboxes.find(mailbox);
    if (found == m_mailboxes.end() || found->second.accountID.isEmpty())
        return std::nullopt;
    return found->second.accountID;
}

// --- Scripting --------------------------------------------------------------------------

void SimulatedMail::setScriptFault(MailScriptKind kind, ScriptFault fault)
{
    m_scriptFaults.insert_or_assign(kind, std::move(fault));
}

// On Mail's own thread the script is answered directly, since waiting there would block the very
// loop that has to answer. From other threads the call is queued to that loop and this thread
// blocks until an answer, the timeout, a release or the end of Mail.
ScriptResult SimulatedMail::run(const Script& script, std::stop_token release)
{
    if (QThread::currentThread() == m_context->thread())
        return answer(script);

    // Mail answers on its main loop. Should that loop never turn, the caller
    // gives up as it would on an Apple event that gets no answer.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(script.request.appleEventTimeout);
    // Taken before the wait because Mail may be gone after it; from then on the code reads this
    // local token, not the member.
    const std::stop_token mailGone = m_gone.get_token();
    std::optional<ScriptResult> result = answerOnMailsLoop<ScriptResult>(
        m_context.get(), m_callsWaiting, mailGone,
        [this, script](std::function<void(ScriptResult)> answered) {
            // Once consent is settled, either way, answer() cannot need to ask, so it is safe to
            // call without it starting a nested event loop.
            if (m_automationConsent != AutomationConsent::notAsked) {
                answered(answer(script));
                return;
            }
            // As macOS does, the first Apple event asks the person first;
            // the script waits for the answer without holding Mail's loop.
            askAutomationConsent([this, script, answered](std::optional<bool> allowed) {
                if (allowed == true) {
                    answered(answer(script));
                    return;
                }
                // answer() normally logs the script, but a refused one does not get there, so it
                // is logged here.
                m_receivedScripts.push_back(script);
                answered(failure(ScriptError::notPermitted, QStringLiteral("Not authorized to send Apple events to Mail.")));
            });
        },
        limit, release);
    if (result)
        return std::move(*result);
    // The release is tested first, so a caller that cancelled is told so even if Mail ended as
    // well. A timeout is what remains when neither stop was requested.
    if (release.stop_requested())
        return failure(ScriptError::waitCancelled, QStringLiteral("The wait for the answer was cancelled."));
    if (mailGone.stop_requested())
        return failure(ScriptError::applicationNotFound, QStringLiteral("Mail isn’t running."));
    return failure(ScriptError::timedOut, QStringLiteral("AppleEvent timed out."));
}

int SimulatedMail::permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                                        std::stop_token release)
{
    if (bundleIdentifier != SimulatedMail::bundleIdentifier)
        return ScriptError::applicationNotFound;
    if (QThread::currentThread() == m_context->thread())
        return automationStatus(askUserIfNeeded);

    // The system waits for the person without a time limit; only the
    // caller's release, or Mail going, ends the wait early.
    const std::stop_token mailGone = m_gone.get_token();
    const std::optional<int> status = answerOnMailsLoop<int>(
        m_context.get(), m_callsWaiting, mailGone,
        [this, askUserIfNeeded](std::function<void(int)> answered) {
            // Asks only when Mail runs, consent is open and the caller wants a prompt. Otherwise
            // the status is reported with false, which keeps automationStatus() from asking and
            // from blocking Mail's loop.
            if (!isRunning() || m_automationConsent != AutomationConsent::notAsked || !askUserIfNeeded) {
                answered(automationStatus(false));
                return;
            }
            askAutomationConsent([answered](std::optional<bool> allowed) {
                // An unanswered prompt is not a refusal: it reports that consent is still
                // required, so a later call may ask again.
                answered(!allowed ? ScriptError::wouldRequireUserConsent
                                  : (*allowed ? 0 : ScriptError::notPermitted));
            });
        },
        std::nullopt, release);
    if (status)
        return *status;
    return release.stop_requested() ? ScriptError::waitCancelled : ScriptError::applicationNotFound;
}

// Whether Mail runs is tested before consent, so a stopped Mail reports applicationNotFound even
// when consent was given. With askUserIfNeeded this may run a nested event loop until the person
// answers.
int SimulatedMail::automationStatus(bool askUserIfNeeded)
{
    if (!isRunning())
        return ScriptError::applicationNotFound;
    switch (m_automationConsent) {
    case AutomationConsent::allowed:
        return 0;
    case AutomationConsent::denied:
        return ScriptError::notPermitted;
    case AutomationConsent::notAsked:
        break;
    }
    if (!askUserIfNeeded)
        return ScriptError::wouldRequireUserConsent;
    const std::optional<bool> allowed = waitForAutomationConsent();
    return !allowed ? ScriptError::wouldRequireUserConsent : (*allowed ? 0 : ScriptError::notPermitted);
}

void SimulatedMail::askAutomationConsent(std::function<void(std::optional<bool>)> answered)
{
    // With no watcher there is nobody to show a prompt, so the callback runs at once with no
    // answer instead of waiting forever.
    if (m_permissionWatchers.empty()) {
        answered(std::nullopt);
        return;
    }
    // The list length tells whether a prompt is already up: the first caller makes it 1 and
    // requests the prompt, a second makes it 2 and just waits.
    m_consentWaiters.push_back(std::move(answered));
    // One prompt answers every call waiting for it.
    if (m_consentWaiters.size() == 1)
        permissionRequested(PermissionRequest::automationPrompt);
}

std::optional<bool> SimulatedMail::waitForAutomationConsent()
{
    std::optional<bool> result;
    bool done = false;
    QEventLoop loop;
    askAutomationConsent([&](std::optional<bool> allowed) {
        result = allowed;
        done = true;
        loop.quit();
    });
    // The callback may already have run inside askAutomationConsent(). Its quit() would then have
    // come before exec() and had no effect, so entering the loop now would hang.
    if (!done)
        loop.exec();
    return result;
}

// Stores the consent before running the waiters, because a waiting script goes on into answer(),
// which reads it. No value leaves the consent as it was but still releases the waiters.
void SimulatedMail::answerAutomationPrompt(std::optional<bool> allowed)
{
    if (allowed)
        m_automationConsent = *allowed ? AutomationConsent::allowed : AutomationConsent::denied;
    // The list is emptied first, so a waiter that asks again starts a new list and gets its own
    // prompt.
    const auto waiters = std::exchange(m_consentWaiters, {});
    for (const auto& waiter : waiters)
        waiter(allowed);
}

// Steps run in a fixed order: log, consent, launch, fault, then the real answer. A refused script
// is therefore logged but does not launch Mail, and uses up no fault.
ScriptResult SimulatedMail::answer(const Script& script)
{
    m_receivedScripts.push_back(script);
    const ScriptRequest& request = script.request;
    if (m_automationConsent == AutomationConsent::notAsked && waitForAutomationConsent() != true)
        return failure(ScriptError::notPermitted, QStringLiteral("Not authorized to send Apple events to Mail."));
    if (m_automationConsent == AutomationConsent::denied)
        return failure(ScriptError::notPermitted, QStringLiteral("Not authorized to send Apple events to Mail."));
    if (!isRunning()) {
        if (!m_installed || m_launchFails)
            return failure(ScriptError::applicationNotFound, QStringLiteral("Mail isn’t running."));
        launch(false);
    }

    if (const auto found = m_scriptFaults.find(request.kind); found != m_scriptFaults.end()) {
        // Copied because the entry may be erased just below. A remaining count of 2 affects two
        // scripts and is then erased; a count that starts at 0 is not decremented, so that fault
        // stays in force.
        const ScriptFault fault = found->second;
        if (found->second.remaining > 0 && --found->second.remaining == 0)
            m_scriptFaults.erase(found);
        // A delay beyond the timeout blocks for the timeout only: 5 s against a limit of 2 s waits
        // 2 s and fails. A delay equal to the limit still goes through, and any error or canned
        // answer applies after it.
        if (fault.delay > request.appleEventTimeout) {
            if (m_blockingHook)
                m_blockingHook(request.appleEventTimeout);
            return failure(ScriptError::timedOut, QStringLiteral("Mail got an error: AppleEvent timed out."));
        }
        if (fault.delay.count() > 0 && m_blockingHook)
            m_blockingHook(fault.delay);
        if (fault.error)
            return std::unexpected(*fault.error);
        if (fault.answer)
            return *fault.answer;
    }

    switch (request.kind) {
    case MailScriptKind::selectedMessage:
        return answerSelectedMessage();
    case MailScriptKind::replyToSelectedMessage:
        return answerReplyToSelectedMessage(request);
    case MailScriptKind::createOutgoingMessage:
        return answerCreateOutgoingMessage(request);
    case MailScriptKind::inboxAccounts:
    case MailScriptKind::recentInboxMessages:
    case MailScriptKind::inboxMessage:
    case MailScriptKind::inboxThreadCheck:
    case MailScriptKind::inboxAwaitingReply:
    case MailScriptKind::openInboxMessage:
        return answerInbox(request);
    case MailScriptKind::mailFolders:
    case MailScriptKind::folderCount:
    case MailScriptKind::messageIDsInPeriod:
    case MailScriptKind::messageMetadata:
    case MailScriptKind::toneSamples:
    case MailScriptKind::sentMessage:
        return answerHistory(request);
    }
    // Reached only by a kind that is none of the enumerators handled above.
    return failure(ScriptError::syntaxError, QStringLiteral("Unknown script."));
}

// Gives the first window in the order that is not minimized, or 0 when there is none.
SimulatedMail::ElementID SimulatedMail::frontWindow() const
{
    for (const ElementID window : m_windowOrder)
        if (!node(window).minimized)
            return window;
    return 0;
}

// The shape of the list tells the cases apart: one marker text when no viewer is in front, an
// empty list when there is no sole selected message, and six items otherwise.
ScriptResult SimulatedMail::answerSelectedMessage()
{
    const Node* window = find(frontWindow());
    if (!window || !window->viewer)
        return AppleEventDescriptor(AppleEventDescriptor::List{textValue(QStringLiteral("viewer_not_front"))});
    const FiledMessage* filed = soleSelection(window->id);
    if (!filed)
        return AppleEventDescriptor(AppleEventDescriptor::List{});
    const Message& message = filed->message;
    const AXRect& frame = window->frame;
    // Left, top, right and bottom rather than a size: a frame at (100, 50) of 800 by 600 gives
    // 100, 50, 900, 650.
    const AppleEventDescriptor::List bounds{
        AppleEventDescriptor(qint64(frame.origin.x)), AppleEventDescriptor(qint64(frame.origin.y)),
        AppleEventDescriptor(qint64(frame.origin.x + frame.size.width)),
        AppleEventDescriptor(qint64(frame.origin.y + frame.size.height))};
    return AppleEventDescriptor(AppleEventDescriptor::List{
        textValue(message.subject), textValue(message.from.display()), textValue(message.body),
        textValue(scriptingAccountID(filed->mailbox).value_or(QString())), AppleEventDescriptor(bounds),
        AppleEventDescriptor(message.id)});
}

ScriptResult SimulatedMail::answerReplyToSelectedMessage(const ScriptRequest& request)
{
    const AppleEventDescriptor no(false);
    const Node* window = find(frontWindow());
    if (!window || !window->viewer)
        return no;
    const FiledMessage* filed = soleSelection(window->id);
    if (!filed)
        return no;
    // Id, account and body must all still match what the caller saw, so a selection changed in the
    // meantime gives false and opens no reply. A mailbox without an account is an error instead of
    // false.
    if (request.value(scriptValue::messageID).int32Value() != filed->message.id)
        return no;
    const std::optional<QString> accountID = scriptingAccountID(filed->mailbox);
    if (!accountID)
        return failure(ScriptError::noSuchObject, QStringLiteral("Can’t get account of mailbox."));
    if (!sameText(request.value(scriptValue::accountID), *accountID)
        || !sameText(request.value(scriptValue::content), filed->message.body))
        return no;
    const ComposeSetup reply = ComposeSetup::reply(filed->message, replyingAddress(filed->mailbox));
    openCompose(reply);
    return AppleEventDescriptor(true);
}

ScriptResult SimulatedMail::answerCreateOutgoingMessage(const ScriptRequest& request)
{
    const std::optional<QString> subject = request.value(scriptValue::subject).stringValue();
    const std::optional<QString> address = request.value(scriptValue::address).stringValue();
    if (!subject || !address)
        return failure(ScriptError::noSuchObject, QStringLiteral("Can’t make outgoing message."));
    ComposeSetup setup;
    setup.subject = *subject;
    setup.to = {Address{QString(), *address}};
    // Without any account, the default sender of ComposeSetup stays in place.
    if (!m_accounts.empty())
        setup.from = m_accounts.front().user;
    openCompose(setup);
    activate();
    return AppleEventDescriptor();
}

} // namespace scrivla::platform
