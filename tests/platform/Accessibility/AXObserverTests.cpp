/*
 * Checks how accessibility notifications travel from a registry to the observers it makes. A test
 * registers elements with an observer, posts through the shared registry and then turns the event
 * loop, because a post only queues. Observers made by the fixture record what they hear in one
 * common list, so an expected list fixes the order of arrival as well as the content. Registration
 * itself is judged by its result codes, which a second callback can steer.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Platform/Accessibility/AXObserver.h"
#include "tests/support/TestHelpers.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace scrivla::platform;

namespace {

struct Delivery {
    AXUIElement element;
    QString notification;
    bool onMainThread;
    bool operator==(const Delivery&) const = default;
};

class AXObserverTest : public ::testing::Test {
protected:
    std::unique_ptr<AXObserver> observe(qint32 pid = 7)
    {
        return registry->makeObserver(
            pid,
            [this](const AXUIElement& element, const QString& notification) {
                // The thread is compared during the call itself, so a delivery made on a worker
                // thread records false and no longer equals the expected entry.
                delivered.push_back({element, notification, QThread::currentThread() == qApp->thread()});
            },
            [this](const AXUIElement&, const QString&) { return admission; });
    }

    std::shared_ptr<AXObserverRegistry> registry = AXObserverRegistry::create();
    // The second callback reads this through the fixture each time it runs, so a test can change
    // the answer after its observer was made.
    AXError admission = AXError::success;
    std::vector<Delivery> delivered;
    const AXUIElement application{7, 1};
    const AXUIElement body{7, 20};
    const AXUIElement subject{7, 21};
    const QString valueChanged = AXNotification::valueChanged;
};

TEST_F(AXObserverTest, DeliversOnTheMainLoopToElementAndApplicationRegistrations)
{
    auto onBody = observe();
    auto onApplication = observe();
    ASSERT_EQ(onBody->addNotification(body, valueChanged), AXError::success);
    ASSERT_EQ(onApplication->addNotification(application, valueChanged), AXError::success);

    registry->post(body, valueChanged, application);
    // No registration names subject, so this post reaches onApplication alone, through the
    // application passed as third argument. With two deliveries for body that makes three.
    registry->post(subject, valueChanged, application);
    EXPECT_TRUE(delivered.empty()) << "delivery waits for the event loop";
    scrivla::test::processEvents();

    // The body's observer hears the body only; the application's hears both.
    const std::vector<Delivery> expected{
        {body, valueChanged, true}, {body, valueChanged, true}, {subject, valueChanged, true}};
    EXPECT_EQ(delivered, expected);
}

TEST_F(AXObserverTest, NothingArrivesAfterRemovalOrDestructionEvenWhenAlreadyQueued)
{
    auto removed = observe();
    auto destroyed = observe();
    ASSERT_EQ(removed->addNotification(body, valueChanged), AXError::success);
    ASSERT_EQ(destroyed->addNotification(body, valueChanged), AXError::success);

    registry->post(body, valueChanged, application); // queued for both
    // Removal and destruction both fall between the post and the loop's turn, so a registration
    // check made only while posting would let both deliveries through.
    EXPECT_EQ(removed->removeNotification(body, valueChanged), AXError::success);
    destroyed.reset();
    scrivla::test::processEvents();
    EXPECT_TRUE(delivered.empty());

    // Nor after the implementation went away.
    ASSERT_EQ(removed->addNotification(body, valueChanged), AXError::success);
    registry->post(body, valueChanged, application);
    // The observer is registered again at this point, so only the close can hold back the delivery
    // just queued.
    registry->close();
    scrivla::test::processEvents();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(removed->addNotification(subject, valueChanged), AXError::invalidUIElementObserver);
}

TEST_F(AXObserverTest, ACallbackMayDestroyItsOwnObserver)
{
    std::unique_ptr<AXObserver> self;
    int calls = 0;
    self = registry->makeObserver(
        7,
        [&](const AXUIElement&, const QString&) {
            // Counted before the reset, because destroying the observer may take this callback and
            // its captures with it.
            ++calls;
            self.reset();
        },
        {});
    ASSERT_EQ(self->addNotification(body, valueChanged), AXError::success);
    registry->post(body, valueChanged, application);
    // Both posts are queued before the loop turns. The first delivery destroys the observer, so
    // the second finds no receiver and the count stays 1.
    registry->post(body, valueChanged, application);
    scrivla::test::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(AXObserverTest, RegistrationErrors)
{
    auto observer = observe();
    EXPECT_EQ(observer->addNotification(AXUIElement(8, 20), valueChanged), AXError::illegalArgument);
    EXPECT_EQ(observer->addNotification(AXUIElement(), valueChanged), AXError::illegalArgument);
    EXPECT_EQ(observer->removeNotification(body, valueChanged), AXError::notificationNotRegistered);
    ASSERT_EQ(observer->addNotification(body, valueChanged), AXError::success);
    // A new handle with the same two numbers equals body, so it counts as a duplicate.
    EXPECT_EQ(observer->addNotification(AXUIElement(7, 20), valueChanged), AXError::notificationAlreadyRegistered);
    admission = AXError::invalidUIElement;
    EXPECT_EQ(observer->addNotification(subject, valueChanged), AXError::invalidUIElement);
    registry->post(subject, valueChanged, application);
    scrivla::test::processEvents();
    EXPECT_TRUE(delivered.empty());
}

} // namespace
