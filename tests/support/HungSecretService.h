#pragma once
// A Secret Service that has stopped: it holds its name on the session bus and
// never answers a call, as a keyring daemon that hangs. Each instance has a
// connection of its own; the calls are taken in on the thread that made it,
// which must serve its event loop for `calls()` to count them.
//
// Or one that stops with its unlock prompt open: it answers until then
// (a plain session, one locked item for every search, an unlock that needs
// its prompt, the prompt shown) and never answers again; the prompt never
// ends.

#include <QString>

#include <memory>

namespace scrivla::test {

class HungSecretService {
public:
    enum class Stops { atOnce, inUnlockPrompt };

    // A name of this process's own ("org.scrivla.test.HungSecrets.p<pid>.<n>").
    explicit HungSecretService(Stops stops = Stops::atOnce);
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
    // The prompts shown, and the requests to dismiss one.
    int prompts() const;
    int dismissals() const;

private:
    struct State;
    QString m_name;
    std::unique_ptr<State> m_state;
};

} // namespace scrivla::test
