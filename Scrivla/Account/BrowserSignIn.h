#pragma once
// The browser sign-in of the account store: shows the service's sign-in page
// through the host's web authentication and hands back the callback URL that
// ends it (scheme "com.corvane.mac"), unchanged; reading and checking it is
// the caller's work.
//
// At most one attempt is open. A new `authorize` or `cancel()` ends the open
// one with a cancellation error first; the waiting caller is resumed exactly
// once, from the event loop; answers that belong to an ended attempt are
// ignored. Main thread only.
//
// `authorize` fails with:
// - CancellationError: `cancel()`, a newer `authorize`, or the user closed
//   the sign-in;
// - URLError(userAuthenticationRequired): the page could not be shown, or the
//   session ended with neither a URL nor an error.

#include "Platform/BrowserSignIn/WebAuthentication.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <memory>
#include <variant>

namespace scrivla {

class BrowserSignIn final : public QObject {
    Q_OBJECT

public:
    // Without a host no page can be shown: every attempt fails to start.
    explicit BrowserSignIn(std::shared_ptr<platform::WebAuthentication> host, QObject* parent = nullptr);
    // Ends a waiting attempt with a cancellation error.
    ~BrowserSignIn() override;

    // Shows `url` and answers the callback URL.
    QCoro::Task<QString> authorize(QUrl url);
    // Ends the open attempt, if any, with a cancellation error; a new identity
    // makes any late answer of it ignored.
    void cancel();

    // The identity of the current attempt.
    QUuid attemptID() const { return m_attemptID; }

private:
    using Result = std::variant<std::monostate, QString, std::exception_ptr>;
    struct Continuation;
    class Suspension;

    void start(std::shared_ptr<Continuation> continuation, QUrl url, QUuid attempt);
    void complete(QUuid attempt, std::optional<QString> callbackURL,
                  std::optional<platform::WebAuthenticationSessionError> error);
    void finish(Result result);

    std::shared_ptr<platform::WebAuthentication> m_host;
    QUuid m_attemptID = QUuid::createUuid();
    std::unique_ptr<platform::WebAuthenticationSession> m_session;
    std::shared_ptr<Continuation> m_continuation;
};

} // namespace scrivla
