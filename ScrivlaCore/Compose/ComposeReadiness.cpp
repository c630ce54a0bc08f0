/*
 * Repeats a caller's read until it succeeds, fails, is cancelled or runs out of time, and words
 * the failures for the user. The header's templates keep the value that was read and hand the loop
 * an attempt that reports only whether there is one. Errors thrown by an attempt leave the loop
 * uncaught, which is how a caller's own failure ends the wait.
 */
#include "ComposeReadiness.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace scrivla::ComposeReadiness {

QString userMessage(FailureCase failure)
{
    switch (failure) {
    case FailureCase::timedOut:
        return u"Mail’s editor is still loading. Keep the reply open and choose Recheck. Your instructions have been kept."_s;
    case FailureCase::contextChanged:
        return u"The active Mail draft changed. Return to the intended draft and choose Recheck."_s;
    case FailureCase::permissionRequired:
        return u"Mail access needs attention. Enable Scrivla’s Accessibility access in Scrivla Settings → Privacy & "
               u"Permissions, then retry."_s;
    case FailureCase::mailUnavailable:
        return u"Apple Mail closed while preparing the draft. Reopen Mail and try again."_s;
    }
    return {};
}

namespace detail {

QCoro::Task<void> poll(Clock& clock, CancellationToken token, Duration timeout, Duration interval,
                       std::function<QCoro::Task<bool>()> attempt)
{
    // The reads touch the detector's state and Mail's elements, which live on
    // the main thread.
    assertMainThread();
    // A negative timeout counts as zero, so the deadline equals the start and the first test below
    // ends the wait before any read.
    const Duration deadline = clock.continuousTime() + std::max(timeout, Duration::zero());
    // No busy loop, whatever the caller asks.
    const Duration pause = std::max(interval, Duration(1ms));
    for (;;) {
        if (clock.continuousTime() >= deadline) {
            // Tested before the timeout is thrown, so a wait that is both cancelled and late ends
            // as cancelled.
            token.throwIfCancelled();
            throw Failure(FailureCase::timedOut);
        }
        token.throwIfCancelled();
        auto attempted = attempt();
        const bool ready = co_await std::move(attempted);
        token.throwIfCancelled();
        // A successful read counts even when it finished after the deadline; only an unsuccessful
        // one is measured against it below.
        if (ready)
            co_return;
        const Duration now = clock.continuousTime();
        if (now >= deadline)
            throw Failure(FailureCase::timedOut);
        // The sleep is cut to the time left: with a pause of 100 ms and 30 ms to go it sleeps 30
        // ms, and the test at the top then ends the wait.
        auto pausing = sleepFor(clock, std::min(now + pause, deadline) - now, token);
        co_await std::move(pausing);
    }
}

bool meansStillLoading(InsertionRefusalCase refusal)
{
    using enum InsertionRefusalCase;
    return refusal == headersUnavailable || refusal == contextUnavailable || refusal == bodyNotFocused
        || refusal == unsafeLocation;
}

} // namespace detail

} // namespace scrivla::ComposeReadiness
