/*
 * Follows whether the process is trusted for Accessibility and, on request, asks for that trust
 * and polls for it. `request` opens the prompt the first time and the settings later, then starts
 * `poll`, which repeats `refresh` until trust, cancellation or the last attempt. `m_waiting` holds
 * off a second request until `endPoll` clears it.
 */
#include "AccessibilityAccess.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QUrl>

namespace scrivla {

AccessibilityAccess::AccessibilityAccess(std::function<bool()> check, std::function<void()> prompt,
                                         std::function<void()> settings, Clock& clock, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_prompt(std::move(prompt)), m_settings(std::move(settings)),
      m_clock(&clock)
{
}

AccessibilityAccess::~AccessibilityAccess()
{
    // A poll still suspended sees the owner gone when it resumes and returns without touching
    // members.
    m_lifetime.cancel();
}

std::unique_ptr<AccessibilityAccess> AccessibilityAccess::make(const platform::PlatformServices& services, Clock& clock)
{
    platform::Accessibility* accessibility = services.accessibility.get();
    platform::Workspace* workspace = services.workspace.get();
    // The callbacks keep plain pointers to the two services, and the object one to the clock, so
    // all three must outlive it.
    return std::make_unique<AccessibilityAccess>(
        [accessibility] { return accessibility->isProcessTrusted(); },
        [accessibility] { accessibility->isProcessTrustedWithPrompt(); },
        [workspace] {
            const QUrl url(settingsURL, QUrl::StrictMode);
            if (url.isValid())
                workspace->openURL(url);
        },
        clock);
}

bool AccessibilityAccess::refresh()
{
    assertMainThread();
    const bool trusted = m_check();
    if (trusted != m_allowed) {
        // Stored before the signals, so listeners read the new state.
        m_allowed = trusted;
        Q_EMIT changed();
        Q_EMIT trustNoticed();
    }
    return trusted;
}

void AccessibilityAccess::request()
{
    assertMainThread();
    if (refresh()) {
        Q_EMIT trustNoticed();
        return;
    }
    if (m_waiting)
        return;
    if (!m_prompted) {
        m_prompted = true;
        m_prompt();
    } else {
        m_settings();
    }
    m_waiting = true;
    Q_EMIT changed();
    m_polling.start([this](CancellationToken token) { return poll(std::move(token)); });
}

void AccessibilityAccess::cancelPolling()
{
    assertMainThread();
    // `m_waiting` stays set until the poll notices the cancellation and calls `endPoll`.
    m_polling.cancel();
}

QCoro::Task<void> AccessibilityAccess::poll(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // A task of its own: the first check runs after the request returns.
    co_await nextEventLoopTurn();
    for (int checks = 0;;) {
        if (alive.ownerGone())
            co_return;
        // The object still exists here, so the flag must be cleared, or later requests would
        // return early.
        if (alive.isCancelled()) {
            endPoll();
            co_return;
        }
        const bool trusted = refresh();
        // A listener of `trustNoticed` may have ended the object.
        if (alive.ownerGone())
            co_return;
        if (trusted) {
            endPoll();
            co_return;
        }
        try {
            QCoro::Task<void> sleeping = sleepFor(*m_clock, interval, alive);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
            if (!alive.ownerGone())
                endPoll();
            co_return;
        }
        // Counted after the sleep: with `attempts` at 3 there would be three checks and three
        // sleeps.
        if (++checks >= attempts) {
            endPoll();
            co_return;
        }
    }
}

void AccessibilityAccess::endPoll()
{
    m_waiting = false;
    Q_EMIT changed();
}

} // namespace scrivla
