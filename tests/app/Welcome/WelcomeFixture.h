#pragma once
// A welcome over hand-set parts: the account store of the account fixture,
// a preferences store over its temporary settings, an in-memory learning
// source, the simulated Mail for the permission state (its Automation checks
// counted), and a coordinator that records what the welcome asks of it.
//
//   class MyTest : public test::WelcomeFixture {};
//   TEST_F(MyTest, …) {
//       setStep(4);
//       WelcomeView& view = makeView();
//       EXPECT_EQ(view.navigation().primaryTitle, u"Learn & continue"_s);
//   }

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Welcome/OnboardingAnimationState.h"
#include "Scrivla/Welcome/WelcomeCoordinator.h"
#include "Scrivla/Welcome/WelcomeStepTable.h"
#include "Scrivla/Welcome/WelcomeView.h"
#include "Scrivla/UI/AppTypography.h"

#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/CheckedScripting.h"
#include "tests/app/Welcome/ScriptedLearningSource.h"
#include "tests/support/SimulatedMailWorld.h"

#include <QLabel>
#include <QPointer>

#include <memory>

namespace scrivla::test {

class TestWelcomeCoordinator final : public WelcomeCoordinator {
public:
    // `ai` is the fixture's current store.
    TestWelcomeCoordinator(PreferencesStore& preferences, const std::unique_ptr<AccountStore>& ai)
        : m_preferences(preferences), m_ai(ai)
    {
    }

    PreferencesStore& preferences() override { return m_preferences; }
    AccountStore& ai() override { return *m_ai; }
    MailLearningSource* learning() override { return learningSource; }
    const std::optional<KeyboardShortcut>& shortcut() const override { return replyShortcut; }
    std::optional<KeyboardShortcut> captureShortcut() const override { return capture; }
    QWidget* makeReplyShortcutCard(QWidget* parent) override
    {
        auto* card = new QLabel(QStringLiteral("reply shortcut card"), parent);
        card->setObjectName(QStringLiteral("replyShortcutCard"));
        return card;
    }
    void showSettings(std::optional<QString> page) override { settingsOpened.push_back(page); }
    void closeWelcome() override { ++closes; }
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override
    {
        return QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(onChange));
    }
    // Tells the observers of a change.
    void notify() { notifier.setObjectName(notifier.objectName() + QStringLiteral("+")); }

    MailLearningSource* learningSource = nullptr;
    std::optional<KeyboardShortcut> replyShortcut;
    std::optional<KeyboardShortcut> capture;
    std::vector<std::optional<QString>> settingsOpened;
    int closes = 0;
    QObject notifier;

private:
    PreferencesStore& m_preferences;
    const std::unique_ptr<AccountStore>& m_ai;
};

class WelcomeFixture : public AccountStoreFixture {
protected:
    void TearDown() override
    {
        view.reset();
        processEvents();
        AccountStoreFixture::TearDown();
    }

    // Whether the desktop the views are made for shows a tray.
    bool trayShown = true;

    WelcomeServices services(std::optional<QString> website = QStringLiteral("https://scrivla.example"))
    {
        return WelcomeServices{.clock = clock,
                               .typography = typography,
                               .workspace = *world.workspace,
                               .accessibility = *world.mail,
                               .scripting = scripting,
                               .display = nullptr,
                               .resources = nullptr,
                               .pages = ProductWebPages(website),
                               .trayShown = trayShown,
                               .locale = QLocale(QLocale::English, QLocale::UnitedStates),
                               .timeZone = QTimeZone::utc()};
    }

    // A view at 880 × 650 over the fixture's parts, not shown.
    WelcomeView& makeView(WelcomeStepTable steps = WelcomeStepTable::standard())
    {
        view = std::make_unique<WelcomeView>(coordinator, animation, services(), std::move(steps));
        view->resize(880, 650);
        return *view;
    }

    void setStep(qint64 step)
    {
        ReplyPreferences value = preferences.value();
        value.welcomeStep = step;
        preferences.setValue(std::move(value));
    }

    // Uses the fake learning source.
    ScriptedLearningSource& useLearning()
    {
        coordinator.learningSource = &learning;
        return learning;
    }

    // A plan of the learning state, selected and with a folder unless told.
    static AccountLearningPlan plan(const QString& id, const QString& name, bool enabled = true)
    {
        AccountLearningPlan result;
        result.id = id;
        result.name = name;
        result.enabled = enabled;
        result.folder = MailFolder{.accountID = id, .accountName = name, .addresses = {}, .path = {QStringLiteral("Sent")}};
        return result;
    }

    // A finished scan of `account` with `count` recent observations.
    LearningCheckpoint readyScan(const AccountLearningPlan& plan, int count) const
    {
        LearningCheckpoint checkpoint(*plan.folder, plan.window, clock.now().addDays(-2), {});
        for (int id = 1; id <= count; ++id) {
            StyleObservation observation;
            observation.id = id;
            observation.date = clock.now().addDays(-1);
            observation.digest = QString(64, QChar(u'a' + id % 26));
            observation.words = 10;
            observation.sentences = 1;
            observation.paragraphs = 1;
            checkpoint.ids.push_back(id);
            checkpoint.observations.push_back(observation);
        }
        checkpoint.processed = count;
        checkpoint.completedAt = clock.now().addDays(-1);
        return checkpoint;
    }

    SimulatedMailWorld world;
    CheckedScripting scripting{*world.mail};
    PreferencesStore preferences{defaults};
    AppTypography typography{{}};
    OnboardingAnimationState animation;
    ScriptedLearningSource learning{clock};
    TestWelcomeCoordinator coordinator{preferences, store};
    std::unique_ptr<WelcomeView> view;
};

} // namespace scrivla::test
