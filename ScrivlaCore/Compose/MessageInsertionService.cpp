/*
 * Carries out one insertion in strict order: test the id, take a fresh snapshot, apply the policy,
 * write, verify, then focus the body. The point at which an exception strikes decides the result,
 * and the set of spent ids also marks whether that point lies past the policy check.
 */
#include "MessageInsertionService.h"

#include "InsertionPolicy.h"

namespace scrivla {

QString UncertainWriteError::message() const
{
    return QStringLiteral("Mail reported an error for the write; the draft may have changed.");
}

MessageInsertionService::MessageInsertionService(std::shared_ptr<MailInsertionBackend> backend)
    : m_backend(std::move(backend))
{
}

InsertionResult MessageInsertionService::insert(const QString& text, const ComposeSnapshot& expected,
                                                const QUuid& transactionID)
{
    if (m_consumed.contains(transactionID))
        return InsertionResult::refused(InsertionRefusalCase::staleSession);
    try {
        const ComposeSnapshot current = m_backend->snapshot();
        InsertionPolicy::validate(expected, current, text);
        // Must precede the write: otherwise an unknown error from it would be reported as refused,
        // although the draft may have changed.
        m_consumed.insert(transactionID);
        m_backend->insert(text, expected);
    } catch (const InsertionRefusal& refusal) {
        // A refusal from the write itself leaves the id spent, so a retry with that id gets
        // staleSession.
        return InsertionResult::refused(refusal.code());
    } catch (...) {
        // Past the policy check the write may have begun.
        if (m_consumed.contains(transactionID))
            return InsertionResult::needsInspection();
        return InsertionResult::refused(InsertionRefusalCase::noCompose);
    }

    // The write happened: whatever goes wrong from here, the draft needs a look.
    bool verified = false;
    try {
        verified = m_backend->verify(text, expected);
    } catch (...) {
    }
    // A failure to focus does not alter the result, whereas a throwing verify leaves it unproven.
    try {
        m_backend->focusBody(expected);
    } catch (...) {
    }
    return verified ? InsertionResult::inserted() : InsertionResult::needsInspection();
}

} // namespace scrivla
