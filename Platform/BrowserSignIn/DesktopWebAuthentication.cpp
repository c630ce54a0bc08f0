/*
 * Runs a sign-in through the user's own browser. A session subscribes to the single-instance
 * channel, opens the page through the workspace, and waits for a message that begins with its
 * callback scheme. A matching message, a failed open, cancel() and destruction all end in the same
 * teardown, which drops the connection and the completion. Sessions share ownership of workspace
 * and channel, so one may outlive the object that made it.
 */
#include "DesktopWebAuthentication.h"

namespace scrivla::platform {

namespace {

class DesktopSession final : public WebAuthenticationSession {
public:
    DesktopSession(std::shared_ptr<Workspace> workspace, std::shared_ptr<SingleInstanceChannel> channel, QUrl url,
                   QString callbackScheme, Completion completion)
        : m_workspace(std::move(workspace)), m_channel(std::move(channel)), m_url(std::move(url)),
          m_callbackPrefix(callbackScheme + QLatin1Char(':')), m_completion(std::move(completion))
    {
    }

    ~DesktopSession() override { cancel(); }

    bool start() override
    {
        // A session serves one attempt: cancel() and a delivered callback both empty m_completion,
        // so a later start() returns false.
        if (m_listening || !m_completion || !m_channel->isListening())
            return false;
        // Listen first: the browser may answer at once.
        m_listening = QObject::connect(m_channel.get(), &SingleInstanceChannel::messageReceived,
                                       [this](const QString& message) { receive(message); });
        if (!m_workspace->openURL(m_url)) {
            cancel();
            return false;
        }
        return true;
    }

    void cancel() override
    {
        // Harmless on a session that never started, where m_listening is a default connection; the
        // destructor relies on that.
        QObject::disconnect(m_listening);
        m_listening = {};
        m_completion = nullptr;
    }

private:
    void receive(const QString& message)
    {
        // Schemes compare without regard to case; the caller checks the URL
        // itself exactly.
        if (!message.startsWith(m_callbackPrefix, Qt::CaseInsensitive))
            return;
        // Moved to a local, with the session torn down first, because the completion may destroy
        // this session. No member may be touched after the call.
        const Completion completion = std::move(m_completion);
        cancel();
        completion(message, std::nullopt);
    }

    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<SingleInstanceChannel> m_channel;
    QUrl m_url;
    // Includes the colon, so that scheme "app" matches "app:/done" but not "apple:/done".
    QString m_callbackPrefix;
    Completion m_completion;
    QMetaObject::Connection m_listening;
};

} // namespace

DesktopWebAuthentication::DesktopWebAuthentication(std::shared_ptr<Workspace> workspace,
                                                   std::shared_ptr<SingleInstanceChannel> channel)
    : m_workspace(std::move(workspace)), m_channel(std::move(channel))
{
}

std::unique_ptr<WebAuthenticationSession> DesktopWebAuthentication::makeSession(QUrl url, QString callbackScheme,
                                                                                WebAuthenticationSession::Completion completion)
{
    return std::make_unique<DesktopSession>(m_workspace, m_channel, std::move(url), std::move(callbackScheme),
                                            std::move(completion));
}

} // namespace scrivla::platform
