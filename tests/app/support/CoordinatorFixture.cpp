/*
 * Builds the simulated machine that coordinator tests run on, and runs one coordinator at a time
 * over it. The service bundle, settings and simulated Mail world outlive each coordinator, so a
 * test can prepare stored state, call make and then start, and later call make again to act as a
 * second run of the program. What the next run should find, such as a login, a completed welcome
 * or a verified Mail build, has to be stored before that run reads it.
 */
#include "CoordinatorFixture.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/CaptureRecognitionFakes.h"

namespace scrivla::test {

namespace {

// The build the simulated Mail reports unless told otherwise.
const QString simulatedMailBuild = QStringLiteral("3826.500.181");

} // namespace

// One Mail object fills the accessibility, scripting, keyboard and menu key roles, so what the
// program does through one of them acts on the same simulated Mail that the others read.
std::shared_ptr<platform::PlatformServices> makeSimulatedPlatformServices(SimulatedMailWorld& world)
{
    auto services = std::make_shared<platform::PlatformServices>();
    services->pasteboard = world.pasteboard;
    // The fixture downcasts this service and the hot keys with static_pointer_cast, which checks
    // nothing at run time: another type here must be matched by the casts in the header.
    services->keychain = std::make_shared<platform::InMemoryKeychain>();
    services->accessibility = world.mail;
    services->workspace = world.workspace;
    services->activation = std::make_shared<platform::ApplicationActivation>();
    services->scripting = world.mail;
    services->keyboard = world.mail;
    services->mailMenuKeys = world.mail;
    services->hotKeys = std::make_shared<platform::InMemoryHotKeys>();
    services->languageRecognizer = std::make_shared<platform::Cld2LanguageRecognizer>();
    services->sentenceTokenizer = std::make_shared<platform::IcuSentenceTokenizer>();
    services->wordTokenizer = std::make_shared<platform::IcuWordTokenizer>();
    services->documentText = std::make_shared<platform::LinuxDocumentText>();
    services->pdf = std::make_shared<platform::PopplerPdf>();
    services->images = std::make_shared<platform::HeifImageSource>();
    services->textRecognizer = std::make_shared<platform::TesseractTextRecognizer>();
    services->screenCapture = std::make_shared<platform::InMemoryScreenCapture>();
    services->barcodeDetector = std::make_shared<FakeBarcodeDetector>();
    return services;
}

CoordinatorFixture::CoordinatorFixture()
{
    setWelcomeCompleted(true);
}

void CoordinatorFixture::setWelcomeCompleted(bool completed)
{
    PreferencesStore stored(defaults);
    // Reads the whole stored value and changes one flag, so preferences a test stored earlier
    // survive.
    ReplyPreferences value = stored.value();
    value.welcomeCompleted = completed;
    stored.setValue(std::move(value));
}

void CoordinatorFixture::TearDown()
{
    // Events still queued after the coordinator is gone run here, while the fixture's world and
    // services exist.
    destroy();
    processEvents();
}

AppCoordinator& CoordinatorFixture::make()
{
    // Without this the old coordinator would live until the assignment below, and two would share
    // one machine during construction.
    destroy();
    coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Environment{
        .services = services,
        .defaults = defaults,
        .clock = world.clock,
        .bundle = bundle,
        .contentPolicy = gate,
        .accessibility = *accessibility,
        .typography = typography,
        .dockPresence = dockPresence,
        .transport = transport ? transport : std::make_shared<FakeStreamingTransport>(script),
        .checkForUpdates = nullptr,
        .timeSavings = timeSavings,
        .recentActivity = recentActivity,
        .keys = keys,
        .documentsDirectory = folder.file(QStringLiteral("Documents")),
    });
    return *coordinator;
}

void CoordinatorFixture::start()
{
    coordinator->start();
    started = true;
}

void CoordinatorFixture::returnToMail()
{
    world.mail->activate();
    processEvents();
}

void CoordinatorFixture::destroy()
{
    // A coordinator that was made but never started is destroyed without a stop.
    if (coordinator && started)
        coordinator->stop();
    coordinator.reset();
    started = false;
}

void CoordinatorFixture::recordVerifiedMailBuild()
{
    // The build recorded is the constant above, not what the simulated Mail reports at this
    // moment.
    insertionCheck::recordPass(defaults, world.workspace->currentApplication().bundleVersion,
                               insertionCheck::operatingSystemVersion(), simulatedMailBuild);
}

void CoordinatorFixture::saveLogin()
{
    // The token expires one hour after the test clock's present: with the clock at 1000 seconds,
    // expiresAt is 4600. Advancing the clock further makes it expired.
    const ServiceSession session{
        .accessToken = QStringLiteral("access"),
        .expiresAt = double(world.clock.now().toSecsSinceEpoch() + 3600),
        .refreshToken = QStringLiteral("refresh"),
        .email = QStringLiteral("ada@example.com"),
    };
    // The origin equals the service URL in the fixture's bundle.
    const AccountSessionKeeper::StoredSession record{.origin = baseURL, .session = session};
    keychain->put({KeychainCredentialStore::accountService(), QStringLiteral("api-key")},
                  {.data = json::serialize(record.toJson()), .label = QStringLiteral("Scrivla account")});
}

std::vector<platform::InMemoryHotKeys::Registration> CoordinatorFixture::replyRegistrations() const
{
    std::vector<platform::InMemoryHotKeys::Registration> registrations;
    for (const platform::InMemoryHotKeys::Registration& registration : hotKeys->registrations())
        if (registration.id.signature == replyHotKeySignature)
            registrations.push_back(registration);
    return registrations;
}

} // namespace scrivla::test
