#pragma once
// One composer window over real models: a signed-in account store in
// Private Mode with a scripted engine, the simulated Mail's workspace, an
// importer that answers when the test clock says so, and the test clock.

#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Composer/NewEmailComposerView.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/SimulatedMailWorld.h"

#include <QLabel>
#include <QThreadPool>
#include <QWidget>

namespace scrivla::test {

class ComposerViewTest : public DraftComposerModelTest {
protected:
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        signIn(signedInSession(QStringLiteral("ada@example.com")), {.privateEngine = engine});
        runTask(store->privateAI().enablePrivateMode());
        setOwner(QString(64, u'a'));
        engine->answer = [](const DraftInput&) {
            return QList<DraftSuggestion>{
                {QStringLiteral("Natural"), QStringLiteral("Dear Bob,\n\nThank you for your message.\n\nAda")}};
        };
        held.clock = &clock;
        importer = held.factory();
    }

    void TearDown() override
    {
        // Checks of a run still on the pool read the fixture's tokenizer.
        if (controller)
            runUntil([this] { return !model().isGenerating(); });
        QThreadPool::globalInstance()->waitForDone();
        // Readings held on the clock end (and free themselves).
        clock.advance(std::chrono::seconds(2));
        processEvents();
        controller.reset();
        DraftComposerModelTest::TearDown();
    }

    // A new window (not shown) over new models.
    void makeComposer(bool withLearning = false)
    {
        controller.reset();
        auto drafting = makeModel(false, withLearning);
        auto composition =
            std::make_unique<NewEmailComposerModel>(*drafting, *world.workspace, [this] { return usable; });
        controller = std::make_unique<DraftComposerController>(std::move(drafting), std::move(composition));
        view = new NewEmailComposerView({controller->composition(), *store, withLearning ? &learning : nullptr, nullptr},
                                        [this] { ++configured; });
        controller->setContent(view);
    }

    NewEmailComposerModel& composition() const { return controller->composition(); }
    DraftComposerModel& model() const { return controller->model(); }

    // Instructions that can be generated at once.
    void readyToGenerate(const QString& instructions = QStringLiteral("Ask Bob whether Tuesday works"))
    {
        composition().setProblem(instructions);
        settle();
    }

    // Advances the clock in small steps until `done`.
    void runUntil(const std::function<bool()>& done) { test::runUntil(clock, done); }

    // Shows the window and lets it become active.
    void show()
    {
        controller->window()->show();
        controller->window()->activateWindow();
        processEvents();
    }

    // Whether `widget` would be seen once its window shows.
    static bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    std::shared_ptr<ScriptedReplyEngine> engine = std::make_shared<ScriptedReplyEngine>();
    SimulatedMailWorld world;
    HeldImporter held;
    bool usable = true;
    int configured = 0;
    std::unique_ptr<DraftComposerController> controller;
    NewEmailComposerView* view = nullptr;
};

} // namespace scrivla::test
