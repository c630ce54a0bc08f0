#pragma once
// Error model of the program.
//
// Every error is a `scrivla::Error` carrying a user-facing message. Closed error
// enumerations ("one user message per case") are a `CaseError<Case>`: the case
// enum plus a free function `QString userMessage(Case)` found by ADL. Callers
// decide by `code()`, never by text.
//
//   enum class AIProviderErrorCase { emptyMessage, ... };
//   QString userMessage(AIProviderErrorCase);
//   class AIProviderError : public CaseError<AIProviderErrorCase> {
//   public: using CaseError::CaseError; };
//
// No exception may escape a Qt slot, a callback or a task root: catch there and
// turn it into state.

#include <QByteArray>
#include <QString>

#include <exception>

namespace scrivla {

class Error : public std::exception {
public:
    ~Error() override = default;
    // The text shown to the user.
    virtual QString message() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

template <typename CaseT>
class CaseError : public Error {
public:
    using Case = CaseT;
    explicit CaseError(Case code) : m_code(code) {}
    Case code() const { return m_code; }
    QString message() const override { return userMessage(m_code); }
    bool operator==(const CaseError& other) const { return m_code == other.m_code; }

private:
    Case m_code;
};

// Thrown by cancelled work (see Task.h). Never shown as a failure.
class CancellationError : public Error {
public:
    QString message() const override;
};

// An error whose message is already composed (for programming or I/O faults
// that have no closed vocabulary of their own).
class GenericError : public Error {
public:
    explicit GenericError(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

} // namespace scrivla
