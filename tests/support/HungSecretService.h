#pragma once
// A Secret Service that has stopped: it holds its name on the session bus and
// never answers a call, as a keyring daemon that hangs. Each instance has a
// connection of its own; the calls are taken in on the thread that made it,
// which must serve its event loop for `calls()` to count them.

#include <QString>

#include <memory>

namespace scrivla::test {

class HungSecretService {
public:
    // A name of this process's own ("org.scrivla.test.HungSecrets.p<pid>.<n>").
    HungSecretService();
    ~HungSecretService();
    HungSecretService(const HungSecretService&) = delete;
    HungSecretService& operator=(const HungSecretService&) = delete;

    // False without a session bus.
    bool connected() const;
    const QString& name() const { return m_name; }
    // Takes or gives back the name; whether it worked.
    bool takeName();
    bool releaseName();
    // The calls received so far, none of them answered.
    int calls() const;

private:
    struct State;
    QString m_name;
    std::unique_ptr<State> m_state;
};

} // namespace scrivla::test
