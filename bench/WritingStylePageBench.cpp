// The Writing Style page drawing itself again after one publication of the
// learning store, with ten ready profiles of 1,000 mails each and ten account
// rows showing their samples.

#include "BenchApplication.h"

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Learning/MailLearningView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace scrivla;

namespace {

// A signed-out account store without the service, as the page is handed one.
struct SignedOutAccounts {
    // Members are built in the order of their declaration, whatever this list says, and the
    // store's arguments are the members below. So the store stays declared last: moved above the
    // gate or the keychain, it would be handed objects not yet constructed. Being last, it is also
    // destroyed first, while they still exist.
    explicit SignedOutAccounts(UserDefaults& defaults, Clock& clock)
        : store(defaults, clock,
                std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(), keychain),
                std::nullopt, gate, workspace, activation, recognizer)
    {
    }

    AIContentPolicy gate{AIMode::cloud};
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    platform::InMemoryWorkspace workspace{platform::RunningApplication{
        .processIdentifier = 4242, .bundleIdentifier = QStringLiteral("com.corvane.mac"),
        .localizedName = QStringLiteral("Scrivla"), .bundleVersion = std::nullopt, .bundleURL = {},
        .launchDate = std::nullopt}};
    platform::ApplicationActivation activation;
    platform::Cld2LanguageRecognizer recognizer;
    AccountStore store;
};

// The ten accounts and the page are set up outside the loop, so each timed pass is one publication
// and the page's answer to it, with the same data every time.
void BM_WritingStylePageRefresh(benchmark::State& state)
{
    bench::ensureApplication();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    PreferencesStore preferences(defaults);
    TestClock clock;
    test::FakeMailLearningSource learning(clock);
    for (int i = 0; i < 10; ++i) {
        const AccountLearningPlan plan =
            test::learningPlan(QStringLiteral("acc-%1").arg(i), QStringLiteral("Account %1").arg(i));
        LearningCheckpoint scan = test::learningCheckpoint(plan, clock.now(), {.mails = 1000, .language = QStringLiteral("en")});
        // The sampling state goes onto the scan before the scan is handed on, so the state's
        // scans, the lookup by plan id, the profiles and the current list all start with the same
        // numbers.
        scan.sampling = ToneSamplingState(2000);
        scan.sampling->checked = 240;
        learning.state.plans.push_back(plan);
        learning.state.scans.push_back(scan);
        learning.scans[plan.id] = scan;
        learning.profiles[plan.id] = scan;
        learning.current.push_back(scan);
    }
    learning.folderList = {};
    SignedOutAccounts ai(defaults, clock);
    AppTypography typography({});
    MailLearningView page(learning, ai.store, preferences, clock, typography);
    page.setShowLearning(true);
    page.resize(720, 2400);
    // The refresh alone: a page that is not on screen paints nothing.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        learning.publish();
        // Anything the publication queued runs here, so that work counts towards the pass that
        // caused it and does not pile up for the next one.
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_WritingStylePageRefresh)->Unit(benchmark::kMillisecond);
