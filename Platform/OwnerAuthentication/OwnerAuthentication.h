#pragma once
// Proof that the person at the session is its owner, asked of the desktop's
// own trusted dialog; the program never sees the secret. Failures carry an
// authentication-style code.

#include <QCoroTask>
#include <QString>

#include <exception>

namespace scrivla::platform {

class OwnerAuthenticationError : public std::exception {
public:
    // The codes the callers tell apart.
    static constexpr int failed = -1;
    static constexpr int userCancel = -2;
    static constexpr int systemCancel = -4;
    static constexpr int passcodeNotSet = -5;
    static constexpr int appCancel = -9;
    static constexpr int notInteractive = -1004;

    OwnerAuthenticationError(int code, QString message)
        : m_code(code), m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }
    int code() const { return m_code; }
    // Plain; for logs, not for the user.
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_message;
    QByteArray m_what;
};

class OwnerAuthentication {
public:
    virtual ~OwnerAuthentication() = default;
    // True when the owner was authenticated. Throws OwnerAuthenticationError.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
    // Abandons the authentication in progress: its dialog closes and the
    // waiting call fails with appCancel.
    virtual void cancel() = 0;
};

} // namespace scrivla::platform
