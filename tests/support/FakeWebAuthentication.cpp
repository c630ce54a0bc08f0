/*
 * Hands out sign-in sessions that only write to a record, which the host's list shares with them.
 * The completion lives in that record, so the test can call it after the session object is gone.
 */
#include "FakeWebAuthentication.h"

namespace scrivla::test {

namespace {

class RecordedSession final : public platform::WebAuthenticationSession {
public:
    RecordedSession(const FakeWebAuthentication& host, std::shared_ptr<FakeWebAuthentication::Session> record)
        : m_host(host), m_record(std::move(record))
    {
    }
    bool start() override
    {
        // Read when the session starts, not when it is made; the session refers to the host, which
        // must therefore outlive it.
        m_record->started = m_host.startSucceeds;
        return m_host.startSucceeds;
    }
    void cancel() override { m_record->cancelled = true; }

private:
    const FakeWebAuthentication& m_host;
    std::shared_ptr<FakeWebAuthentication::Session> m_record;
};

} // namespace

std::unique_ptr<platform::WebAuthenticationSession>
FakeWebAuthentication::makeSession(QUrl url, QString callbackScheme,
                                   platform::WebAuthenticationSession::Completion completion)
{
    auto record = std::make_shared<Session>();
    record->url = std::move(url);
    record->callbackScheme = std::move(callbackScheme);
    record->completion = std::move(completion);
    sessions.push_back(record);
    return std::make_unique<RecordedSession>(*this, record);
}

} // namespace scrivla::test
