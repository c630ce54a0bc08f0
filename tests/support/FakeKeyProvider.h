#pragma once
// A key provider for the sealed stores' tests: answers a fixed key (and, as
// the keychain does, announces the first one it answers), throws (always or
// a given number of times), answers a key of the wrong length, finds no
// secret store, or holds its answers until released. It counts the
// requests.

#include "ScrivlaCore/Library/LearningProtection.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace scrivla::test {

class FakeKeyProvider : public LearningKeyProvider {
public:
    enum class Mode { answer, fail, wrongLength, noSecretStore };

    explicit FakeKeyProvider(QByteArray key = QByteArray(32, '\x5A'));

    QCoro::Task<QByteArray> key(bool allowInteraction) override;

    void setMode(Mode mode) { m_mode = mode; }
    // The next `count` requests fail with `code`, whatever the mode.
    void failNext(int count, LearningPrivacyErrorCase code = LearningPrivacyErrorCase::locked)
    {
        m_failures = count;
        m_failure = code;
    }
    void setKey(QByteArray key) { m_key = std::move(key); }
    const QByteArray& keyBytes() const { return m_key; }
    // Requests from now on wait until `release()`.
    void hold();
    // Lets every held request answer (in the mode current at that moment).
    void release();

    // Marks the key held and announces it, as the keychain does when it
    // first holds one.
    void announce() { announceKey(); }
    // A secret store started running, as the keychain's watch reports it.
    void appearSecretStore() { announceSecretStore(); }

    int calls() const { return m_calls; }
    bool lastAllowInteraction() const { return m_lastAllowInteraction; }

private:
    QByteArray m_key;
    Mode m_mode = Mode::answer;
    int m_calls = 0;
    bool m_lastAllowInteraction = false;
    int m_failures = 0;
    LearningPrivacyErrorCase m_failure = LearningPrivacyErrorCase::locked;
    std::shared_ptr<QPromise<void>> m_gate;
};

} // namespace scrivla::test
