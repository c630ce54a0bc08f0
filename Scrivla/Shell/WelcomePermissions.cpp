/*
 * Tracks whether Mail may be automated and Accessibility is trusted, and tells listeners through
 * publish(). Both refresh() and performMailRequest() get a status code from
 * permissionToAutomateMail(), which asks on a worker thread, and mailAccess() turns it into a
 * state. They are coroutines that may outlive the object, so after each wait they check
 * ownerGone() before touching a member. The flags m_requesting and m_checking keep a second
 * request or refresh from starting beside the first.
 */
#include "WelcomePermissions.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Scripting/Scripting.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/MailApplication.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoroFuture>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace scrivla {

using platform::ScriptError;

WelcomePermissions::WelcomePermissions(platform::Accessibility& accessibility, platform::Workspace& workspace,
                                       platform::Scripting& scripting, QObject* parent)
    : MailPermissionsSource(parent), m_accessibility(accessibility), m_workspace(workspace), m_scripting(scripting)
{
}

WelcomePermissions::~WelcomePermissions()
{
    // Cancelled before the wait: this releases the workers, which might otherwise block until the
    // person answers, and tells the suspended coroutines that their owner is gone.
    m_lifetime.cancel();
    // Let go, each ends at once.
    for (QFuture<int>& check : m_checks)
        check.waitForFinished();
}

QString WelcomePermissions::mailStatus(MailAccess access)
{
    switch (access) {
    case MailAccess::checking:
        return QStringLiteral("Checking…");
    case MailAccess::notRequested:
        return QStringLiteral("Not requested");
    case MailAccess::allowed:
        return QStringLiteral("Allowed");
    case MailAccess::denied:
        return QStringLiteral("Denied");
    case MailAccess::mailClosed:
        return QStringLiteral("Mail is closed");
    case MailAccess::unavailable:
        return QStringLiteral("Unable to check");
    }
    return {};
}

QString WelcomePermissions::mailStatus() const
{
    return m_requesting ? QStringLiteral("Awaiting approval") : mailStatus(m_mailAccess);
}

WelcomePermissions::MailAccess WelcomePermissions::mailAccess(int status)
{
    switch (status) {
    case 0:
        return MailAccess::allowed;
    case ScriptError::notPermitted:
        return MailAccess::denied;
    case ScriptError::wouldRequireUserConsent:
        return MailAccess::notRequested;
    case ScriptError::applicationNotFound:
        return MailAccess::mailClosed;
    default:
        return MailAccess::unavailable;
    }
}

void WelcomePermissions::applyAutomationStatus(int status)
{
    setMailAccess(mailAccess(status));
}

void WelcomePermissions::setMailAccess(MailAccess access)
{
    // Nothing is published for an unchanged state.
    if (access == m_mailAccess)
        return;
    m_mailAccess = access;
    publish();
}

void WelcomePermissions::publish()
{
    assertMainThread();
    Q_EMIT changed();
}

QCoro::Task<int> WelcomePermissions::permissionToAutomateMail(bool askUserIfNeeded)
{
    // Blocks until the system (or the person) answers: never on the main
    // thread, and no longer than this object lives.
    platform::Scripting* scripting = &m_scripting;
    // The worker gets the service's pointer and a stop token but not `this`, so it touches no
    // member from its own thread.
    QFuture<int> check = QtConcurrent::run([scripting, askUserIfNeeded, release = m_lifetime.stopToken()] {
        // Let go before it began (the destructor may run it in its wait).
        if (release.stop_requested())
            return int(ScriptError::waitCancelled);
        return scripting->permissionToAutomate(mailBundleIdentifier, askUserIfNeeded, release);
    });
    // Finished checks are dropped here, so the list does not grow with each refresh. The copy kept
    // below shares its state with the awaited future, which lets the destructor wait for it.
    std::erase_if(m_checks, [](const QFuture<int>& earlier) { return earlier.isFinished(); });
    m_checks.push_back(check);
    co_return co_await std::move(check);
}

QCoro::Task<void> WelcomePermissions::refresh(CancellationToken token)
{
    assertMainThread();
    if (m_requesting || m_checking)
        co_return;
    // Set before publish(), so that a listener calling refresh() again returns at once.
    m_checking = true;
    m_accessibilityAllowed = m_accessibility.isProcessTrusted();
    publish();
    if (!runningMailApplication(m_workspace)) {
        m_checking = false;
        setMailAccess(MailAccess::mailClosed);
        co_return;
    }
    const LinkedToken alive(m_lifetime, token);
    // If the count is 0 here and a request starts during the wait, it is 1 on return and this
    // older status is dropped.
    const quint64 requestsBefore = m_requests;
    auto check = permissionToAutomateMail(false);
    const int status = co_await std::move(check);
    if (alive.ownerGone())
        co_return;
    // Cleared before the status may be dropped; otherwise every later refresh would return at
    // once.
    m_checking = false;
    // A caller that went away, or a request begun meanwhile (whose answer is
    // newer), keeps the state as it is.
    if (token.isCancelled() || m_requests != requestsBefore)
        co_return;
    applyAutomationStatus(status);
}

void WelcomePermissions::requestMailAccess()
{
    assertMainThread();
    if (m_requesting || m_mailAccess == MailAccess::allowed)
        return;
    // After a refusal the system does not prompt again, so only its settings can change the
    // answer. The other states, checking and mailClosed among them, go on to a request.
    if (m_mailAccess == MailAccess::denied) {
        openPrivacySettings(automationPane);
        return;
    }
    m_requesting = true;
    m_error.reset();
    publish();
    // Not kept and not cancellable: it runs to its end, writing nothing once
    // the object is gone.
    ++m_requests;
    // A QCoro task starts running at once and goes on when its Task object is destroyed. Without
    // Mail installed, it has already finished when this line is done.
    [[maybe_unused]] const QCoro::Task<void> request = performMailRequest();
}

QCoro::Task<void> WelcomePermissions::performMailRequest()
{
    const LinkedToken alive(m_lifetime, CancellationToken());
    // Ends the request with one publish() for the error, the flag and the state. It uses `this`,
    // so after a wait it may be called only once ownerGone() was checked.
    auto finish = [this](std::optional<QString> error) {
        m_error = std::move(error);
        m_requesting = false;
        publish();
    };
    if (!runningMailApplication(m_workspace)) {
        const std::optional<QUrl> url = m_workspace.applicationURL(mailBundleIdentifier);
        if (!url) {
            finish(mailNotInstalledMessage);
            co_return;
        }
        // Started in the background: Mail must not take the front.
        auto open = m_workspace.openApplication(*url, platform::OpenConfiguration{.activates = false});
        const std::optional<platform::RunningApplication> started = co_await std::move(open);
        if (alive.ownerGone())
            co_return;
        if (!started) {
            finish(mailLaunchFailedMessage);
            co_return;
        }
    }
    auto check = permissionToAutomateMail(true);
    const int status = co_await std::move(check);
    if (alive.ownerGone())
        co_return;
    // Set directly, not through setMailAccess(), which would publish the new state while
    // m_requesting is still true. A refusal, -1743, becomes denied without an error; an unlisted
    // code becomes unavailable with the message.
    m_mailAccess = mailAccess(status);
    finish(m_mailAccess == MailAccess::unavailable ? std::optional<QString>(requestFailedMessage) : std::nullopt);
}

void WelcomePermissions::openPrivacySettings(const QString& anchor)
{
    assertMainThread();
    const QUrl url(privacySettingsPrefix + anchor);
    if (!url.isValid())
        return;
    // Only a failed opening changes the error; a successful one leaves an earlier message in
    // place.
    if (!m_workspace.openURL(url)) {
        m_error = settingsFailedMessage;
        publish();
    }
}

} // namespace scrivla
