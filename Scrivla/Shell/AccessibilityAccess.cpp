#include "AccessibilityAccess.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"

#include <QUrl>

namespace scrivla {

AccessibilityAccess::AccessibilityAccess(std::function<bool()> check, std::function<void()> prompt,
                                         std::function<void()> settings, Clock& clock, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_prompt(std::move(prompt)), m_settings(std::move(settings)),
      m_clock(&clock)
{
}

std::unique_ptr<AccessibilityAccess> AccessibilityAccess::make(const platform::PlatformServices& services, Clock& clock)
{
    platform::Accessibility* accessibility = services.accessibility.get();
    platform::Workspace* workspace = services.workspace.get();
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
    const bool trusted = m_check();
    if (trusted != m_allowed) {
        m_allowed = trusted;
        Q_EMIT changed();
        if (m_onChange)
            m_onChange();
    }
    return trusted;
}

void AccessibilityAccess::request()
{
    if (refresh()) {
        if (m_onChange)
            m_onChange();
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
    m_polling.start([self = QPointer<AccessibilityAccess>(this)](CancellationToken token) { return poll(self, token); });
}

QCoro::Task<void> AccessibilityAccess::poll(QPointer<AccessibilityAccess> self, CancellationToken token)
{
    // A task of its own: the first check runs after the request returns.
    co_await nextEventLoopTurn();
    for (int checks = 0;;) {
        if (!self)
            co_return;
        if (token.isCancelled()) {
            self->endPoll();
            co_return;
        }
        const bool trusted = self->refresh();
        // `onChange` may have ended the object.
        if (!self)
            co_return;
        if (trusted) {
            self->endPoll();
            co_return;
        }
        try {
            QCoro::Task<void> sleeping = sleepFor(*self->m_clock, interval, token);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
            if (self)
                self->endPoll();
            co_return;
        }
        if (++checks >= attempts) {
            if (self)
                self->endPoll();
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
