/*
 * Simulates a workspace through three linked pieces of state: the running applications, the order
 * they were last activated in, and the id of the frontmost one. Launching, terminating, opening
 * and the followed session's signals all change the front through `setFrontmost`, which emits and
 * posts only on a real change. Opening an installed application prefers its own `open` function,
 * then a copy already running, then a plain launch. `openURLs` does its work at once but answers
 * later through the event loop.
 */
#include "InMemoryWorkspace.h"

#include <algorithm>

namespace scrivla::platform {

InMemoryWorkspace::InMemoryWorkspace(RunningApplication current, QObject* parent)
    : Workspace(parent), m_current(std::move(current))
{
    // Listed as running but absent from the activation order, so it cannot come forward after a
    // termination until it has been activated once.
    m_running.push_back(m_current);
}

RunningApplication InMemoryWorkspace::launch(RunningApplication application, bool activate)
{
    // Id 0 means none yet; any other id is kept as given.
    if (application.processIdentifier == 0)
        application.processIdentifier = newProcessIdentifier();
    // Has to be listed before `activate`, which turns down ids that are not running.
    m_running.push_back(application);
    post(WorkspaceEvent{WorkspaceNotification::didLaunchApplication, application});
    if (activate)
        this->activate(application.processIdentifier);
    // This copy carries the assigned id, and is returned even when activation was refused.
    return application;
}

void InMemoryWorkspace::terminate(qint32 processIdentifier)
{
    const auto it = std::ranges::find(m_running, processIdentifier, &RunningApplication::processIdentifier);
    // Unknown ids are ignored, and the program's own process cannot be ended here.
    if (it == m_running.end() || processIdentifier == m_current.processIdentifier)
        return;
    // Copied because the erase invalidates the iterator and the notification still needs the
    // details.
    const RunningApplication ended = *it;
    m_running.erase(it);
    // Removed before the successor is picked, or the ended process would be chosen again. With the
    // order 1, 41000, 41001 and 41001 ending, 41000 comes forward.
    std::erase(m_activationOrder, processIdentifier);
    post(WorkspaceEvent{WorkspaceNotification::didTerminateApplication, ended});
    if (m_frontmost == processIdentifier)
        setFrontmost(m_activationOrder.empty() ? 0 : m_activationOrder.back());
}

void InMemoryWorkspace::follow(std::shared_ptr<HostSession> session)
{
    // The old session is shared and may live on elsewhere, so its signals must be cut here.
    if (m_session)
        m_session->disconnect(this);
    m_session = std::move(session);
    if (!m_session)
        return;
    // A marked window whose process is not running, or refuses activation, counts as the program's
    // own.
    connect(m_session.get(), &HostSession::windowActivated, this, [this](qint32 owner) {
        if (owner == 0 || !activate(owner))
            activate(m_current.processIdentifier);
    });
    // Another application, outside this workspace, is in front.
    connect(m_session.get(), &HostSession::deactivated, this, [this] { setFrontmost(0); });
    connect(m_session.get(), &HostSession::notified, this, &InMemoryWorkspace::postSystemNotification);
}

void InMemoryWorkspace::install(InstalledApplication application)
{
    const QString bundleIdentifier = application.bundleIdentifier;
    m_installed.insert_or_assign(bundleIdentifier, std::move(application));
}

void InMemoryWorkspace::uninstall(const QString& bundleIdentifier)
{
    m_installed.erase(bundleIdentifier);
}

void InMemoryWorkspace::postSystemNotification(WorkspaceNotification notification)
{
    post(WorkspaceEvent{notification, std::nullopt});
}

void InMemoryWorkspace::setURLHandler(const QString& scheme, std::function<bool(const QUrl&)> handler)
{
    // Schemes are stored in lower case and looked up the same way, so "MAILTO" and "mailto" share
    // one handler; a later one replaces it.
    m_urlHandlers.insert_or_assign(scheme.toLower(), std::move(handler));
}

void InMemoryWorkspace::removeURLHandler(const QString& scheme)
{
    m_urlHandlers.erase(scheme.toLower());
}

std::vector<RunningApplication> InMemoryWorkspace::runningApplications() const
{
    return m_running;
}

std::optional<RunningApplication> InMemoryWorkspace::frontmostApplication() const
{
    if (m_frontmost == 0)
        return std::nullopt;
    return runningApplication(m_frontmost);
}

void InMemoryWorkspace::setRefusesActivation(qint32 processIdentifier, bool refuses)
{
    if (refuses)
        m_refusingActivation.insert(processIdentifier);
    else
        m_refusingActivation.erase(processIdentifier);
}

bool InMemoryWorkspace::activate(qint32 processIdentifier)
{
    // A refusal leaves the order and the front untouched.
    if (!runningApplication(processIdentifier) || m_refusingActivation.contains(processIdentifier))
        return false;
    // Moving the id to the end keeps it in the list once: activating 1 in the order 1, 41000 gives
    // 41000, 1.
    std::erase(m_activationOrder, processIdentifier);
    m_activationOrder.push_back(processIdentifier);
    setFrontmost(processIdentifier);
    return true;
}

void InMemoryWorkspace::yieldActivation(qint32 processIdentifier)
{
    m_yielded.push_back(processIdentifier);
}

std::optional<QUrl> InMemoryWorkspace::applicationURL(const QString& bundleIdentifier) const
{
    const auto it = m_installed.find(bundleIdentifier);
    if (it == m_installed.end())
        return std::nullopt;
    return it->second.url;
}

QCoro::Task<std::optional<RunningApplication>> InMemoryWorkspace::openApplication(QUrl url,
                                                                                   OpenConfiguration configuration)
{
    // The map is keyed by bundle identifier, so finding an application by URL takes a scan.
    const auto installed = std::ranges::find(m_installed, url, [](const auto& entry) { return entry.second.url; });
    if (installed == m_installed.end())
        co_return std::nullopt;
    const InstalledApplication& application = installed->second;
    if (application.open)
        co_return application.open(configuration);
    const auto running = runningApplications(application.bundleIdentifier);
    if (!running.empty()) {
        // The running copy is the answer even if it refuses to come forward.
        if (configuration.activates)
            activate(running.front().processIdentifier);
        co_return running.front();
    }
    // The id 0 makes `launch` assign a fresh one.
    co_return launch(RunningApplication{0, application.bundleIdentifier, application.localizedName,
                                        application.bundleVersion, application.url, QDateTime::currentDateTimeUtc()},
                     configuration.activates);
}

bool InMemoryWorkspace::openURL(const QUrl& url)
{
    m_openedURLs.push_back(url);
    const auto handler = m_urlHandlers.find(url.scheme().toLower());
    if (handler != m_urlHandlers.end()) {
        // The handler may replace itself; call a copy.
        const auto handle = handler->second;
        return handle(url);
    }
    // Without a handler or a followed session the answer is false.
    return m_session && m_session->openURL(url);
}

void InMemoryWorkspace::openURLs(QList<QUrl> urls, QUrl applicationURL, OpenConfiguration configuration,
                                 OpenCompletion completion)
{
    m_openedWithApplication.emplace_back(urls, applicationURL);
    std::optional<RunningApplication> application;
    // A preset failure skips the lookup and the opening below, though the call has already been
    // recorded.
    std::optional<QString> error = m_openURLsFailure;
    const auto installed =
        std::ranges::find(m_installed, applicationURL, [](const auto& entry) { return entry.second.url; });
    if (!error && installed == m_installed.end())
        error = QStringLiteral("The application can’t be found.");
    if (!error) {
        const InstalledApplication& target = installed->second;
        if (target.open) {
            application = target.open(configuration);
        } else if (const auto running = runningApplications(target.bundleIdentifier); !running.empty()) {
            application = running.front();
            if (configuration.activates)
                activate(application->processIdentifier);
        } else {
            application = launch(RunningApplication{0, target.bundleIdentifier, target.localizedName,
                                                    target.bundleVersion, target.url,
                                                    QDateTime::currentDateTimeUtc()},
                                 configuration.activates);
        }
        if (!application)
            error = QStringLiteral("The application couldn’t be opened.");
        // Only the application itself takes them: never the desktop's own
        // handler of the scheme.
        const auto takes = target.openDocument;
        // The first refusal stops the handing over. If the second of three URLs is refused, the
        // first has been taken, the third is never offered, and the error names the second's
        // scheme. The application stays running but is left out of the answer.
        for (const QUrl& url : urls)
            if (!error && !(takes && takes(url)))
                error = QStringLiteral("The application couldn’t open “%1”.").arg(url.scheme());
        if (error)
            application.reset();
    }
    // The result is captured by value, so a held answer reports what happened at the time of the
    // call.
    auto answer = [completion = std::move(completion), application, error]() { completion(application, error); };
    if (m_openURLsHeld) {
        m_heldOpenAnswers.push_back(std::move(answer));
        return;
    }
    // Queued, so the completion never runs inside `openURLs` itself; it is dropped if the
    // workspace is destroyed first.
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void InMemoryWorkspace::releaseOpenURLs()
{
    m_openURLsHeld = false;
    std::vector<std::function<void()>> answers;
    // Emptied in one step so that no answer is released twice; they are queued in the order of
    // their calls.
    answers.swap(m_heldOpenAnswers);
    for (auto& answer : answers)
        QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void InMemoryWorkspace::setFrontmost(qint32 processIdentifier)
{
    if (m_frontmost == processIdentifier)
        return;
    const qint32 previous = m_frontmost;
    // Stored before the signal, so a slot that asks for the frontmost application gets the new
    // one.
    m_frontmost = processIdentifier;
    Q_EMIT frontmostChanged(previous, processIdentifier);
    // With nothing in front this is empty, and no activation is posted.
    if (auto application = frontmostApplication())
        post(WorkspaceEvent{WorkspaceNotification::didActivateApplication, std::move(application)});
}

qint32 InMemoryWorkspace::newProcessIdentifier()
{
    // The counter only moves forward and skips ids in use: if a caller launched with 41000, the
    // first one assigned is 41001.
    qint32 candidate = m_nextProcessIdentifier++;
    while (candidate == m_current.processIdentifier || runningApplication(candidate))
        candidate = m_nextProcessIdentifier++;
    return candidate;
}

} // namespace scrivla::platform
