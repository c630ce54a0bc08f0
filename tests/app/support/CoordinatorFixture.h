#pragma once
// A test fixture around one AppCoordinator on a simulated machine: the
// simulated Mail world (workspace, Mail, test clock, pasteboard), in-memory
// hot keys and keychain, a hand-fired application activation, temporary
// settings and a scripted service transport.
//
//   class MyTest : public test::CoordinatorFixture {};
//   TEST_F(MyTest, …) {
//       world.openReply();
//       make();                  // builds the coordinator (not started)
//       start();
//       EXPECT_TRUE(coordinator->state().is<AssistantState::Ready>());
//   }
//
// TearDown stops a started coordinator and destroys it.

#include "Scrivla/Coordinator/AppCoordinator.h"

#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/FakeServiceTransport.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace scrivla::test {

// The host services of a simulated machine: Mail answers Accessibility,
// scripting and keys; the rest are in-memory fakes. Services a test does
// not need stay empty.
std::shared_ptr<platform::PlatformServices> makeSimulatedPlatformServices(SimulatedMailWorld& world);

class CoordinatorFixture : public ::testing::Test {
protected:
    static inline const QString baseURL = QStringLiteral("https://service.example");

    // The machine of an earlier run that finished the welcome, so that
    // start opens the settings window.
    CoordinatorFixture();
    void TearDown() override;

    // Stores whether the welcome was completed, for the next `make`.
    void setWelcomeCompleted(bool completed);

    // Replaces the coordinator by a new one over the same machine and
    // settings (a stopped start is not repeated).
    AppCoordinator& make();
    void start();
    // The user goes back to Mail, as after start opened the settings window.
    void returnToMail();
    // Stops and destroys the coordinator.
    void destroy();

    // Records a passed insertion self-check for this program, system and
    // the simulated Mail's build, so its drafts count as safe to paste into.
    void recordVerifiedMailBuild();
    // Ada's login, as an earlier run saved it: the next coordinator signs in
    // with it.
    void saveLogin();
    // The registrations of the reply hot key.
    std::vector<platform::InMemoryHotKeys::Registration> replyRegistrations() const;

    SimulatedMailWorld world;
    TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    AIContentPolicy gate{AIMode::cloud};
    BundleInfo bundle{{{BundleInfo::scrivlaServiceURLKey, baseURL}}};
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    // The service's transport for the next `make`; none: one over `script`.
    std::shared_ptr<HTTPTransport> transport;
    // The sealing key of the next `make`; none: no inbox pre-drafts.
    LearningKeyProvider* keys = nullptr;
    // The program's time-saved ledgers and activity log for the next `make`;
    // none: nothing is counted.
    TimeSavingsStore* timeSavings = nullptr;
    RecentActivityStore* recentActivity = nullptr;
    std::shared_ptr<platform::PlatformServices> services = makeSimulatedPlatformServices(world);
    std::shared_ptr<platform::InMemoryHotKeys> hotKeys
        = std::static_pointer_cast<platform::InMemoryHotKeys>(services->hotKeys);
    std::shared_ptr<platform::InMemoryKeychain> keychain
        = std::static_pointer_cast<platform::InMemoryKeychain>(services->keychain);
    std::unique_ptr<AccessibilityAccess> accessibility = AccessibilityAccess::make(*services, world.clock);
    AppTypography typography{{}};
    DockPresence dockPresence;
    std::unique_ptr<AppCoordinator> coordinator;
    bool started = false;
};

} // namespace scrivla::test
