#pragma once
// Mail's scripting as the program reaches it, counting the permission
// checks; a check may be held at a gate until the test releases it, or
// answered with a fixed status instead of Mail's; scripts may be held at a
// gate of their own. Thread-safe.

#include "Platform/SimulatedMail/SimulatedMail.h"

#include <QSemaphore>

#include <atomic>

namespace scrivla::test {

class CheckedScripting final : public platform::Scripting {
public:
    explicit CheckedScripting(platform::SimulatedMail& mail) : m_mail(mail) {}
    platform::ScriptResult run(const platform::Script& script, std::stop_token release = {}) override
    {
        if (scriptsHeld)
            scriptGate.acquire();
        return m_mail.run(script, std::move(release));
    }
    // Lets every held script and all later ones run.
    void releaseScripts()
    {
        scriptsHeld = false;
        scriptGate.release(1000);
    }
    int permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                             std::stop_token release = {}) override
    {
        ++checks;
        if (askUserIfNeeded)
            ++prompting;
        if (held)
            gate.acquire();
        if (const int fixed = status.load(); fixed != noFixedStatus)
            return fixed;
        return m_mail.permissionToAutomate(bundleIdentifier, askUserIfNeeded, std::move(release));
    }

    static constexpr int noFixedStatus = 1;
    std::atomic<int> checks = 0;
    std::atomic<int> prompting = 0;
    std::atomic<bool> held = false;
    std::atomic<int> status = noFixedStatus;
    QSemaphore gate;
    std::atomic<bool> scriptsHeld = false;
    QSemaphore scriptGate;

private:
    platform::SimulatedMail& m_mail;
};

} // namespace scrivla::test
