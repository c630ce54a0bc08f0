/*
 * Reads the message selected in Mail's front viewer, and opens a reply to it, by running
 * AppleScript on a worker. Both operations link the caller's token with the reader's lifetime,
 * pass a job to the worker and await it. A reading runs the selection script and turns the
 * returned list into a message or an error. Opening a reply first reads the selection again and
 * compares digests; only then does it run a second script, which repeats the checks inside Mail
 * right before the reply command.
 */
#include "SelectedMailReader.h"

#include "SelectedMailError.h"

#include <QCoroFuture>
#include <QStringList>

namespace scrivla {

using platform::AppleEventDescriptor;
using platform::MailScriptKind;
using platform::Script;
using platform::ScriptError;
using platform::ScriptRequest;
using platform::ScriptResult;
using platform::Scripting;

// The shape of the returned list is the agreement with `parseSelection`: one marker item when no
// viewer is in front, an empty list unless exactly one message is selected, otherwise six items in
// a fixed order. Account and bounds are fetched in their own `try` blocks, so a failure there
// keeps the empty default, which still counts as an item, and does not spoil the reading.
const QString SelectedMailReader::script = QStringList{
    QStringLiteral("with timeout of 12 seconds"),
    QStringLiteral("    tell application \"Mail\""),
    QStringLiteral("        -- A compose window can leave an unrelated inbox selection exposed."),
    QStringLiteral("        -- Establish the front viewer before obtaining any selected message/body."),
    QStringLiteral("        if not (exists front window) then return {\"viewer_not_front\"}"),
    QStringLiteral("        set frontWindowID to id of front window"),
    QStringLiteral("        set chosenViewer to missing value"),
    QStringLiteral("        repeat with candidateViewer in message viewers"),
    QStringLiteral("            if id of window of candidateViewer is frontWindowID then"),
    QStringLiteral("                set chosenViewer to candidateViewer"),
    QStringLiteral("                exit repeat"),
    QStringLiteral("            end if"),
    QStringLiteral("        end repeat"),
    QStringLiteral("        if chosenViewer is missing value then return {\"viewer_not_front\"}"),
    QStringLiteral("        set chosenMessages to selected messages of chosenViewer"),
    QStringLiteral("        if (count of chosenMessages) is not 1 then return {}"),
    QStringLiteral("        set chosenMessage to item 1 of chosenMessages"),
    QStringLiteral("        set chosenAccount to \"\""),
    QStringLiteral("        set chosenBounds to {}"),
    QStringLiteral("        try"),
    QStringLiteral("            set chosenAccount to id of account of mailbox of chosenMessage as text"),
    QStringLiteral("        end try"),
    QStringLiteral("        try"),
    QStringLiteral("            set chosenBounds to bounds of front window"),
    QStringLiteral("        end try"),
    QStringLiteral("        return {subject of chosenMessage as text, sender of chosenMessage as text, content of "
                   "chosenMessage as text, chosenAccount, chosenBounds, id of chosenMessage}"),
    QStringLiteral("    end tell"),
    QStringLiteral("end timeout"),
}.join(QLatin1Char('\n'));

namespace {

Script selectionScript()
{
    return Script{SelectedMailReader::script,
                  ScriptRequest{MailScriptKind::selectedMessage, {}, SelectedMailReader::appleEventTimeout}};
}

// Mail's answer, or the reader's error for what Mail reported.
AppleEventDescriptor answerOf(const ScriptResult& result)
{
    // Only a refused permission has its own advice; any other script error is reported as
    // `unavailable`.
    if (!result)
        throw SelectedMailError(result.error().number == ScriptError::notPermitted
                                    ? SelectedMailErrorCase::permission
                                    : SelectedMailErrorCase::unavailable);
    return *result;
}

SelectedMailMessage parseSelection(const AppleEventDescriptor& answer)
{
    // Must come before the count check, which would also reject this one-item list but tell the
    // user to select one email instead of going to the message list.
    if (answer.numberOfItems() == 1 && answer.item(1)->stringValue() == QStringLiteral("viewer_not_front"))
        throw SelectedMailError(SelectedMailErrorCase::viewerRequired);
    // The empty list for no selection or several messages ends here. Past this point items 1 to 6
    // exist; the indexes start at 1.
    if (answer.numberOfItems() != 6)
        throw SelectedMailError(SelectedMailErrorCase::selection);
    const std::optional<qint32> messageID = answer.item(6)->int32Value();
    if (!messageID || *messageID <= 0)
        throw SelectedMailError(SelectedMailErrorCase::selection);
    // A missing text becomes an empty one. That is accepted for subject, sender and account, while
    // a blank body makes the message constructor throw `empty`.
    const auto textAt = [&answer](qsizetype index) { return answer.item(index)->stringValue().value_or(QString()); };

    // Bounds are only for placing windows: four numbers or none at all.
    std::vector<double> bounds;
    const AppleEventDescriptor& frame = *answer.item(5);
    if (frame.numberOfItems() == 4) {
        for (qsizetype index = 1; index <= 4; ++index)
            if (const std::optional<double> edge = frame.item(index)->doubleValue())
                bounds.push_back(*edge);
        // An edge that is not a number was skipped above, so three values may remain; a partial
        // frame is dropped whole.
        if (bounds.size() != 4)
            bounds.clear();
    }
    // No compose kind is passed, so the constructor applies the rules for a received message and
    // may throw `empty` or `tooLong`.
    return SelectedMailMessage(textAt(1), textAt(2), textAt(3), textAt(4), std::move(bounds), *messageID);
}

// On the worker: one selection script exchange.
SelectedMailMessage readSelection(Scripting& scripting, const CancellationToken& token)
{
    // The job may have waited on the worker, and a cancelled one should not contact Mail at all.
    token.throwIfCancelled();
    const ScriptResult result = scripting.run(selectionScript(), token.stopToken());
    // Cancelled meanwhile: the answer is dropped.
    token.throwIfCancelled();
    return parseSelection(answerOf(result));
}

} // namespace

SelectedMailReader::SelectedMailReader(std::shared_ptr<Scripting> scripting)
    : m_scripting(std::move(scripting)), m_worker(QStringLiteral("scrivla.selectedMail"))
{
}

SelectedMailReader::~SelectedMailReader()
{
    // Jobs on the worker hold a token linked to this one, so they stop at their next check once
    // the reader goes away.
    m_lifetime.cancel();
}

// Builds the script that opens the reply. It compares id, account and body once more in Mail
// itself, because the selection can change between the last reading and this script; on a mismatch
// it returns false before anything opens.
Script SelectedMailReader::replyScript(const SelectedMailMessage& message)
{
    // The 0 only fills in for a missing id; `openReply` refuses such a message before it gets
    // here.
    const qint64 messageID = message.messageID().value_or(0);
    const QString source = QStringList{
        QStringLiteral("with timeout of 12 seconds"),
        QStringLiteral("    tell application \"Mail\""),
        QStringLiteral("        if not (exists front window) then return false"),
        QStringLiteral("        set frontID to id of front window"),
        QStringLiteral("        repeat with candidate in message viewers"),
        QStringLiteral("            if id of window of candidate is frontID then"),
        QStringLiteral("                set chosen to selected messages of candidate"),
        QStringLiteral("                if (count of chosen) is not 1 then return false"),
        QStringLiteral("                set original to item 1 of chosen"),
        QStringLiteral("                if id of original is not ") + QString::number(messageID)
            + QStringLiteral(" then return false"),
        QStringLiteral("                if (id of account of mailbox of original as text) is not ")
            + platform::appleScriptStringLiteral(message.accountID()) + QStringLiteral(" then return false"),
        QStringLiteral("                if (content of original as text) is not ")
            + platform::appleScriptStringLiteral(message.body()) + QStringLiteral(" then return false"),
        QStringLiteral("                reply original opening window true reply to all false"),
        QStringLiteral("                return true"),
        QStringLiteral("            end if"),
        QStringLiteral("        end repeat"),
        QStringLiteral("        return false"),
        QStringLiteral("    end tell"),
        QStringLiteral("end timeout"),
    }.join(QLatin1Char('\n'));
    // The request carries the same three values that are written into the source, so a change to
    // one has to be made in the other.
    return Script{source,
                  ScriptRequest{MailScriptKind::replyToSelectedMessage,
                                {{platform::scriptValue::messageID, AppleEventDescriptor(messageID)},
                                 {platform::scriptValue::accountID, AppleEventDescriptor(message.accountID())},
                                 {platform::scriptValue::content, AppleEventDescriptor(message.body())}},
                                appleEventTimeout}};
}

QCoro::Task<SelectedMailMessage> SelectedMailReader::read(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    alive.token().throwIfCancelled();
    // The job captures the shared scripting object and the token, not `this`, so it does not
    // depend on the reader's members.
    QFuture<SelectedMailMessage> reading =
        m_worker.run([scripting = m_scripting, alive = alive.token()] { return readSelection(*scripting, alive); });
    SelectedMailMessage message = co_await reading;
    // The caller may have cancelled after the worker's last check; the finished message is then
    // dropped.
    token.throwIfCancelled();
    co_return message;
}

// The message is taken by value because the coroutine and its job can outlive the caller's own
// copy.
QCoro::Task<void> SelectedMailReader::openReply(SelectedMailMessage message, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    alive.token().throwIfCancelled();
    QFuture<void> opening = m_worker.run([scripting = m_scripting, message, alive = alive.token()] {
        const SelectedMailMessage current = readSelection(*scripting, alive);
        // Another message is selected now, or its content changed.
        if (current.captureIdentity() != message.captureIdentity())
            throw SelectedMailError(SelectedMailErrorCase::selection);
        // Two readings without an account have equal digests, so the comparison above lets them
        // through. The reply script needs a real account and id to check against, hence the
        // refusal here.
        if (message.messageID().value_or(0) <= 0 || message.accountID().isEmpty())
            throw SelectedMailError(SelectedMailErrorCase::selection);
        const ScriptResult result = scripting->run(replyScript(message), alive.stopToken());
        // Mail may already have opened the reply at this point; cancelling ends the wait but does
        // not close that window.
        alive.throwIfCancelled();
        const AppleEventDescriptor opened = answerOf(result);
        // Anything but a true answer means the script's own checks stopped it, and the user is
        // asked to select the email again.
        if (opened.booleanValue() != true)
            throw SelectedMailError(SelectedMailErrorCase::selection);
    });
    co_await opening;
    // The reply window is open by now; the caller no longer wants it.
    token.throwIfCancelled();
}

} // namespace scrivla
