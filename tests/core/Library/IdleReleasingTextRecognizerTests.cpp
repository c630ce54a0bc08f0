#include "ScrivlaCore/Library/IdleReleasingTextRecognizer.h"
#include "ScrivlaCore/Support/Clock.h"

#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace scrivla;
using namespace std::chrono_literals;

namespace {

class IdleReleasingTextRecognizerTest : public ::testing::Test {
protected:
    // One pass on a thread of its own, as the importers and captures run
    // theirs; returns once it has ended.
    void pass()
    {
        std::thread([this] { recognizer->recognize(QImage(8, 8, QImage::Format_RGB32), {}, [] { return false; }); })
            .join();
        // Its end reaches the main thread.
        test::processEvents();
    }
    // Nothing has been released since the last look. Releases run in order
    // on one thread, so one that came too early also shows at the next
    // expected one.
    void expectKept()
    {
        test::processEvents();
        EXPECT_EQ(engines->releases(), released);
    }
    void expectReleased()
    {
        released += 1;
        ASSERT_TRUE(test::waitUntil([this] { return engines->releases() >= released; }));
        EXPECT_EQ(engines->releases(), released);
        EXPECT_NE(engines->lastReleaseThread(), std::this_thread::get_id());
    }
    std::optional<std::chrono::nanoseconds> minuteLeft() const { return clock.nextTimerIn(); }

    TestClock clock;
    std::shared_ptr<test::FakeTextRecognizer> engines = std::make_shared<test::FakeTextRecognizer>();
    std::shared_ptr<IdleReleasingTextRecognizer> recognizer
        = std::make_shared<IdleReleasingTextRecognizer>(engines, clock);
    int released = 0;
};

} // namespace

// A minute after the last pass, not before, and off the main thread; a pass
// within the minute starts it again, and the next pass after a release
// starts the engines again for the next minute.
TEST_F(IdleReleasingTextRecognizerTest, TheEnginesGoBackAMinuteAfterTheLastPass)
{
    pass();
    clock.advance(59s);
    EXPECT_EQ(minuteLeft(), 1s);
    expectKept();
    pass();
    EXPECT_EQ(minuteLeft(), 60s);
    clock.advance(59s);
    expectKept();
    clock.advance(1s);
    expectReleased();

    // Nothing ran since: no second release.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    pass();
    EXPECT_EQ(engines->calls(), 3);
    clock.advance(60s);
    expectReleased();
}

// A pass under way keeps its engines however long it takes; the minute runs
// from its end, also when another pass's minute ended meanwhile.
TEST_F(IdleReleasingTextRecognizerTest, APassUnderWayHoldsTheMinuteOff)
{
    std::atomic<int> entered = 0;
    std::atomic<bool> ending = false;
    engines->during = [&](const std::function<bool()>&) {
        if (entered++ > 0)
            return;
        while (!ending)
            std::this_thread::sleep_for(1ms);
    };
    std::thread slow([this] { recognizer->recognize(QImage(8, 8, QImage::Format_RGB32), {}, [] { return false; }); });
    ASSERT_TRUE(test::waitUntil([&] { return entered.load() == 1; }));
    pass();
    clock.advance(2min);
    expectKept();
    EXPECT_EQ(clock.pendingTimers(), 0u);

    ending = true;
    slow.join();
    test::processEvents();
    EXPECT_EQ(minuteLeft(), 60s);
    clock.advance(59s);
    expectKept();
    clock.advance(1s);
    expectReleased();
}

// Gone before its minute ends: its timer no longer waits on the clock, so
// nothing is released.
TEST_F(IdleReleasingTextRecognizerTest, NothingIsReleasedOnceItIsGone)
{
    pass();
    ASSERT_EQ(clock.pendingTimers(), 1u);
    recognizer.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(2min);
    expectKept();
}
