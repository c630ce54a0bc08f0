#pragma once
// A host web authentication for tests: records each session it makes and lets
// the test answer it (a callback URL, an error, or neither) at any time, also
// after the session was cancelled or destroyed, as a late host answer would.

#include "Platform/BrowserSignIn/WebAuthentication.h"

#include <memory>
#include <vector>

namespace scrivla::test {

class FakeWebAuthentication final : public platform::WebAuthentication {
public:
    struct Session {
        QUrl url;
        QString callbackScheme;
        platform::WebAuthenticationSession::Completion completion;
        bool started = false;
        bool cancelled = false;

        void answer(const QString& callbackURL) const { completion(callbackURL, std::nullopt); }
        void fail(std::optional<platform::WebAuthenticationSessionError> error) const { completion(std::nullopt, error); }
    };

    // Whether sessions start (show their page).
    bool startSucceeds = true;
    // Every session made, in order.
    std::vector<std::shared_ptr<Session>> sessions;

    std::unique_ptr<platform::WebAuthenticationSession>
    makeSession(QUrl url, QString callbackScheme, platform::WebAuthenticationSession::Completion completion) override;
};

} // namespace scrivla::test
