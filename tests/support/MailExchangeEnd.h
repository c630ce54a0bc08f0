#pragma once
// The end of a caller of Mail's scripting while its exchange waits on Mail's
// loop, which stands still from here on, as once the program's loop has
// ended.

#include "Platform/SimulatedMail/SimulatedMail.h"
#include "tests/support/TestHelpers.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace scrivla::test {

// Once one call waits on Mail's loop (false when none comes), `stop`, when
// given, must let it go by itself, and `end` must return, both within a
// HangGuard's bound, with no call left waiting. Run with Apple events that
// wait far longer than the bounds, so that only the release can end them.
[[nodiscard]] inline bool endWhileMailIsAsked(const platform::SimulatedMail& mail, const std::string& owner,
                                              const std::function<void()>& stop, const std::function<void()>& end)
{
    const auto waiting = [&mail](std::size_t calls) {
        return waitWithoutEvents([&mail, calls] { return mail.callsWaitingForMail() == calls; });
    };
    if (!waiting(1))
        return false;
    const HangGuard guard(owner + "'s end");
    if (stop) {
        stop();
        EXPECT_TRUE(waiting(0)) << "the stop lets the exchange go";
    }
    end();
    EXPECT_TRUE(waiting(0)) << "the end lets the exchange go";
    return true;
}

} // namespace scrivla::test
