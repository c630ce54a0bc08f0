#pragma once
// Waiting for a Mail compose window to become readable. A window that has
// just been opened or raised shows its editor, header fields and caret over a
// few hundred milliseconds; until then a reading of it fails or finds
// nothing. The caller supplies the reading: it returns a value once it is
// satisfied and nothing when it should be asked again after the interval.
//
// Each call measures its own deadline on the clock that runs through sleep,
// runs on the main thread and suspends between reads. Cancellation is noticed
// before and after every read and during every sleep; a value read after the
// token was cancelled is dropped.

#include "InsertionRefusal.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <type_traits>

namespace scrivla::ComposeReadiness {

enum class FailureCase {
    timedOut,
    contextChanged,
    permissionRequired,
    mailUnavailable,
};

inline constexpr std::array<FailureCase, 4> allCases(std::type_identity<FailureCase>)
{
    using enum FailureCase;
    return {timedOut, contextChanged, permissionRequired, mailUnavailable};
}

QString userMessage(FailureCase failure);

// `timedOut` is raised by the waits; the other cases by the callers' reads,
// which end a wait unchanged.
class Failure : public CaseError<FailureCase> {
public:
    using CaseError::CaseError;
};

// One reading of the compose window: a value when ready, nothing to be asked
// again, or an error that ends the wait.
template <typename T>
using Read = std::function<QCoro::Task<std::optional<T>>()>;
using Open = std::function<QCoro::Task<void>()>;

namespace detail {
// The polling loop: runs `attempt` until it reports true, fails or
// cancellation or the deadline ends the wait.
QCoro::Task<void> poll(Clock& clock, CancellationToken token, Duration timeout, Duration interval,
                       std::function<QCoro::Task<bool>()> attempt);
// The refusals that mean Mail is still loading the draft.
bool meansStillLoading(InsertionRefusalCase refusal);
} // namespace detail

// Returns the first value `read` yields. Fails with `Failure` `timedOut` when
// `timeout` passes first (at once for a timeout of 0 or less, without a
// read), with `CancellationError` when `token` is cancelled, or with the
// error of `read`, unchanged. Reads follow one another at least `interval`
// apart (1 ms at least) and never after the deadline.
template <typename T>
QCoro::Task<T> wait(Clock& clock, CancellationToken token, Duration timeout, Duration interval, Read<T> read)
{
    std::optional<T> value;
    auto polling = detail::poll(clock, token, timeout, interval, [&value, &read]() -> QCoro::Task<bool> {
        auto reading = read();
        value = co_await std::move(reading);
        co_return value.has_value();
    });
    co_await std::move(polling);
    co_return std::move(*value);
}

// As `wait`, but a read refused because Mail is still loading the draft
// (`headersUnavailable`, `contextUnavailable`, `bodyNotFocused`,
// `unsafeLocation`) is read again after the interval.
template <typename T>
QCoro::Task<T> prepare(Clock& clock, CancellationToken token, Duration timeout, Duration interval, Read<T> read)
{
    auto waiting = wait<T>(clock, token, timeout, interval, [&read]() -> QCoro::Task<std::optional<T>> {
        try {
            auto reading = read();
            co_return co_await std::move(reading);
        } catch (const InsertionRefusal& refusal) {
            if (!detail::meansStillLoading(refusal.code()))
                throw;
        }
        co_return std::nullopt;
    });
    co_return co_await std::move(waiting);
}

// Runs `open` once (for example asking Mail to open a reply window), then
// prepares the window it opened; the timeout counts from the end of `open`.
template <typename T>
QCoro::Task<T> prepareNewReply(Clock& clock, CancellationToken token, Duration timeout, Duration interval, Open open,
                               Read<T> read)
{
    token.throwIfCancelled();
    auto opening = open();
    co_await std::move(opening);
    token.throwIfCancelled();
    auto preparing = prepare<T>(clock, token, timeout, interval, std::move(read));
    co_return co_await std::move(preparing);
}

} // namespace scrivla::ComposeReadiness
