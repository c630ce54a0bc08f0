/*
 * Answers each key request in a fixed order: the request is counted, waits for the gate if one is
 * held, uses up a pending failure, and only then follows the mode. Since failure, key and mode are
 * read after the wait, changes made while a request is held still affect it.
 */
#include "FakeKeyProvider.h"

#include <QCoroFuture>

namespace scrivla::test {

FakeKeyProvider::FakeKeyProvider(QByteArray key) : m_key(std::move(key)) {}

QCoro::Task<QByteArray> FakeKeyProvider::key(bool allowInteraction)
{
    ++m_calls;
    m_lastAllowInteraction = allowInteraction;
    if (m_gate) {
        QFuture<void> opened = m_gate->future();
        co_await opened;
    }
    if (m_failures > 0) {
        --m_failures;
        throw LearningPrivacyError(m_failure);
    }
    // A copy: QCoro's co_return moves from a non-const lvalue.
    const QByteArray answer = m_key;
    switch (m_mode) {
    case Mode::answer:
        // As the keychain: the first key handed out announces itself.
        announceKey();
        co_return answer;
    case Mode::wrongLength: co_return answer.left(16);
    case Mode::fail: break;
    case Mode::noSecretStore: throw LearningPrivacyError(LearningPrivacyErrorCase::noSecretStore);
    }
    throw LearningPrivacyError(LearningPrivacyErrorCase::locked);
}

void FakeKeyProvider::hold()
{
    if (m_gate)
        return;
    m_gate = std::make_shared<QPromise<void>>();
    m_gate->start();
}

void FakeKeyProvider::release()
{
    if (!m_gate)
        return;
    // Moved out first, so the member is already null while finish() runs and a later hold() makes
    // a new gate.
    const auto gate = std::move(m_gate);
    gate->finish();
}

} // namespace scrivla::test
