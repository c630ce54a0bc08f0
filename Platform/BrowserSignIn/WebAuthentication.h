#pragma once
// The host's web authentication: the user signs in on a web page, and the page
// ends the sign-in by redirecting to a URL under the program's own callback
// scheme, which comes back to the program. One `WebAuthenticationSession` is
// one such attempt. Main thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla::platform {

// How a session ends without a callback URL, in the host's numbering.
enum class WebAuthenticationSessionError : int {
    canceledLogin = 1, // the user closed the sign-in without finishing it
};

class WebAuthenticationSession {
public:
    // Called at most once, on the main thread: with the callback URL as it
    // arrived, with an error, or (from a faulty host) with neither.
    using Completion = std::function<void(std::optional<QString> callbackURL,
                                          std::optional<WebAuthenticationSessionError> error)>;

    virtual ~WebAuthenticationSession() = default;
    // Shows the sign-in page. False when it could not be shown; the
    // completion is then never called.
    virtual bool start() = 0;
    // Ends the session; its completion is not called afterwards.
    virtual void cancel() = 0;
};

class WebAuthentication {
public:
    virtual ~WebAuthentication() = default;
    // A session that shows `url` and waits for a URL whose scheme is
    // `callbackScheme`.
    virtual std::unique_ptr<WebAuthenticationSession> makeSession(QUrl url, QString callbackScheme,
                                                                  WebAuthenticationSession::Completion completion)
        = 0;
};

} // namespace scrivla::platform
