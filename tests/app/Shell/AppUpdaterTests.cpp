/*
 * Checks that AppUpdater creates its controller only from a valid feed address and key, mirrors
 * the controller's state and starts a check only when one is possible, and that UpdateWindow shows
 * each outcome in a message box. The updater tests use an in-memory framework that counts what is
 * made, started and checked, and lets a test end a check cycle itself. With an invalid
 * configuration, start() leaves an error and no controller. The window tests stand apart from the
 * updater and work on the message box directly.
 */
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Shell/UpdateWindow.h"

#include "Platform/Updates/InMemoryUpdates.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/BundleInfo.h"

#include "tests/app/support/Contrast.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using platform::InMemoryUpdateFramework;

namespace {

const QString validFeed = QStringLiteral("https://api.corvane.com/updates/appcast.xml");
// The key must decode to exactly 32 bytes: the cases with 31 and 33 bytes below are refused.
const QString validKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());

BundleInfo infoWith(std::optional<QString> feed, std::optional<QString> key)
{
    std::map<QString, QString> values;
    // An absent value adds no entry at all, so nullopt tests a missing setting, not an empty one.
    if (feed)
        values.emplace(BundleInfo::updateFeedURLKey, *feed);
    if (key)
        values.emplace(BundleInfo::updatePublicKeyKey, *key);
    return BundleInfo(std::move(values));
}

TEST(AppUpdater, AnInvalidConfigurationStartsNothing)
{
    // After the first case, which lacks both values, each one departs from the valid pair in a
    // single way. An explicit port is refused even though 443 is the default for https, and so is
    // a query after the right path.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {validFeed, std::nullopt},
        {std::nullopt, validKey},
        {QStringLiteral("http://api.corvane.com/updates/appcast.xml"), validKey},
        {QStringLiteral("https://api.corvane.com:443/updates/appcast.xml"), validKey},
        {QStringLiteral("https://api.corvane.com/updates/appcast.xml?channel=beta"), validKey},
        {QStringLiteral("https://updates.example/updates/appcast.xml"), validKey},
        {QStringLiteral("https://api.corvane.com/appcast.xml"), validKey},
        {validFeed, QString::fromLatin1(QByteArray(31, 'k').toBase64())},
        {validFeed, QString::fromLatin1(QByteArray(33, 'k').toBase64())},
    };
    for (const auto& [feed, key] : cases) {
        const BundleInfo info = infoWith(feed, key);
        auto framework = std::make_shared<InMemoryUpdateFramework>();
        AppUpdater updater(info, framework, nullptr);
        updater.start();
        EXPECT_EQ(updater.error(), AppUpdater::notConfiguredMessage) << feed.value_or("-").toStdString();
        EXPECT_EQ(updater.controller(), nullptr);
        // The configuration is judged before the framework is used, so nothing has been made.
        EXPECT_EQ(framework->made, 0);
        // There is no controller at this point, so the call must return without using one.
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheck());
    }
}

class ConfiguredAppUpdater : public ::testing::Test {
protected:
    BundleInfo info = infoWith(validFeed, validKey);
    std::shared_ptr<InMemoryUpdateFramework> framework = std::make_shared<InMemoryUpdateFramework>();
    int activations = 0;
    // Declared last because it is built from the members above. The callback runs once for each
    // check that goes ahead, so activations also shows that a refused check did nothing.
    AppUpdater updater{info, framework, [this] { ++activations; }};
};

TEST_F(ConfiguredAppUpdater, MirrorsTheOneUpdaterAndChecksOnlyWhenItCan)
{
    updater.start();
    // The second start must change nothing: one updater is made and it is started once.
    updater.start();
    EXPECT_EQ(framework->made, 1);
    ASSERT_NE(framework->last, nullptr);
    EXPECT_EQ(framework->last->starts(), 1);
    EXPECT_EQ(updater.controller(), framework->last);
    EXPECT_EQ(updater.error(), std::nullopt);
    EXPECT_TRUE(updater.canCheck());
    EXPECT_TRUE(framework->last->delegate().allowedSystemProfileKeys().isEmpty());

    // Set on the controller and read from the updater, which shows that the value is mirrored
    // rather than kept separately.
    updater.controller()->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater.automaticChecks());

    updater.checkForUpdates();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(framework->last->checks(), 1);
    // A running check blocks the next one until finishCycle() ends it further down.
    EXPECT_FALSE(updater.canCheck());
    // While the check runs, another does nothing.
    updater.checkForUpdates();
    EXPECT_EQ(framework->last->checks(), 1);

    // The cycle ends (failed or not): the date is mirrored, `error` untouched.
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    framework->last->finishCycle(checked);
    EXPECT_EQ(updater.lastChecked(), checked);
    EXPECT_EQ(updater.error(), std::nullopt);
    EXPECT_TRUE(updater.canCheck());
}

TEST_F(ConfiguredAppUpdater, PublishesAStartFailureUntilTheNextCheck)
{
    // Set before start(), since that is the call that has to fail.
    framework->startError = QStringLiteral("The updater could not start.");
    updater.start();
    EXPECT_EQ(updater.error(), QStringLiteral("The updater could not start."));
    // Unlike an invalid configuration, a failed start keeps its controller, so checking can become
    // possible later without another start().
    EXPECT_NE(updater.controller(), nullptr);
    EXPECT_FALSE(updater.canCheck());

    // Not able to check: nothing, not even the error goes.
    updater.checkForUpdates();
    EXPECT_EQ(updater.error(), QStringLiteral("The updater could not start."));
    EXPECT_EQ(activations, 0);

    framework->last->setCanCheck(true);
    EXPECT_TRUE(updater.canCheck());
    // This time the check goes ahead, and that is what clears the error; the refused check above
    // left it in place.
    updater.checkForUpdates();
    EXPECT_EQ(updater.error(), std::nullopt);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(framework->last->checks(), 1);
}

TEST(UpdateWindow, ShowsTheOutcomeAsPlainTextAndOpensThePageOnlyWhenAsked)
{
    UpdateWindow window;
    std::vector<bool> answers;
    // As rich text this would show a bold 2.0 and lose its tags. The box must show the version
    // exactly as it was given.
    const QString version = QStringLiteral("<b>2.0</b>");
    for (const char* choice : {"Open Download Page", "Later"}) {
        window.offerUpdate(version, [&](bool open) { answers.push_back(open); });
        // Fetched again in each round, because the click at the end of the last one closed that
        // box.
        QMessageBox* box = window.window();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(box->informativeText().contains(version));
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == QString::fromUtf8(choice))
                button = candidate;
        ASSERT_NE(button, nullptr);
        button->click();
        test::processEvents();
    }
    // One answer for each offer: true for the download page and false for "Later".
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    window.showFailure(QStringLiteral("The update server could not be reached."));
    ASSERT_NE(window.window(), nullptr);
    EXPECT_EQ(window.window()->informativeText(), QStringLiteral("The update server could not be reached."));
    // Shown while the failure is still open, so the new outcome has to take its place.
    window.showUpToDate(QStringLiteral("1.2.0"));
    EXPECT_EQ(window.window()->text(), QStringLiteral("You’re up to date!"));
}

// Each outcome is shown in the program's dark look, its texts readable.
TEST(UpdateWindow, ShowsEachOutcomeInTheProgramsDarkLook)
{
    UpdateWindow window;
    // Held as functions so that each outcome is shown only when its turn comes, and
    // window.window() then returns the box just shown.
    const std::vector<std::pair<const char*, std::function<void()>>> outcomes{
        {"up to date", [&] { window.showUpToDate(QStringLiteral("1.2.0")); }},
        {"an update", [&] { window.offerUpdate(QStringLiteral("2.0"), [](bool) {}); }},
        {"a failure", [&] { window.showFailure(QStringLiteral("The update server could not be reached.")); }},
    };
    for (const auto& [name, show] : outcomes) {
        SCOPED_TRACE(name);
        show();
        QMessageBox* box = window.window();
        ASSERT_NE(box, nullptr);
        test::processEvents();
        const QImage picture = box->grab().toImage();
        // Samples a point close to the left edge, halfway down, where the box's own background
        // shows rather than its icon or text.
        EXPECT_EQ(QColor(picture.pixel(2, picture.height() / 2)).name(),
                  VelmTheme::darkPalette().color(QPalette::Window).name());
        EXPECT_THAT(test::faintTexts(*box), ::testing::IsEmpty());
    }
}

} // namespace
