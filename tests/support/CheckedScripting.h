#pragma once
// Mail's scripting as the program reaches it, counting the permission
// checks; a check may be held at a gate until the test releases it, or
// answered with a fixed status instead of Mail's; scripts may be held at a
// gate of their own. A caller released at a gate goes, as with Mail. With
// `patient`, every Apple event waits an hour for Mail whatever its script
// says: while Mail's loop stands still, only the caller's release ends a
// wait within a test's bounds. Thread-safe.

#include "Platform/Scripting/Scripting.h"

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <stop_token>

namespace scrivla::test {

class CheckedScripting final : public platform::Scripting {
public:
    explicit CheckedScripting(platform::Scripting& mail) : m_mail(mail) {}
    platform::ScriptResult run(const platform::Script& script, std::stop_token release = {}) override
    {
        ++scriptsArrived;
        if (scriptsHeld && !pass(scriptGate, release))
            return std::unexpected(platform::ScriptError{platform::ScriptError::waitCancelled, {}});
        if (!patient)
            return m_mail.run(script, std::move(release));
        platform::Script waiting = script;
        waiting.request.appleEventTimeout = std::chrono::hours(1);
        return m_mail.run(waiting, std::move(release));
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
        if (held && !pass(gate, release))
            return platform::ScriptError::waitCancelled;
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
    // Scripts sent, counted before the gate.
    std::atomic<int> scriptsArrived = 0;
    std::atomic<bool> scriptsHeld = false;
    QSemaphore scriptGate;
    std::atomic<bool> patient = false;

private:
    // Waits at `at` until it opens or `release` is requested; false when released.
    static bool pass(QSemaphore& at, const std::stop_token& release)
    {
        {
            const std::stop_callback letGo(release, [&at] { at.release(); });
            at.acquire();
        }
        return !release.stop_requested();
    }

    platform::Scripting& m_mail;
};

} // namespace scrivla::test
