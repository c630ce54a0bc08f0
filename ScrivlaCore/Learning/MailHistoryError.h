#pragma once
// What went wrong reading Mail's history through AppleScript, one user
// message per case. The inbox reader raises `unavailable`; the history
// source every other case.

#include "ScrivlaCore/Support/Error.h"

namespace scrivla {

class MailHistoryError : public Error {
public:
    enum class Case { mailError, permission, unavailable, timeout, tooLarge, invalidResponse };

    explicit MailHistoryError(Case code) : m_code(code) {}
    // Mail's error number (0 when it gave none).
    static MailHistoryError mailError(int number)
    {
        MailHistoryError error(Case::mailError);
        error.m_number = number;
        return error;
    }

    Case code() const { return m_code; }
    // The number of a `mailError`; 0 for the other cases.
    int number() const { return m_number; }
    QString message() const override;
    bool operator==(const MailHistoryError& other) const
    {
        return m_code == other.m_code && m_number == other.m_number;
    }

private:
    Case m_code;
    int m_number = 0;
};

} // namespace scrivla
