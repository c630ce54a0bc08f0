#pragma once
// A reply session over the drafting model's fixture (account store, fake
// library and learning store, scripted context preparer, test clock) and the
// simulated Mail of `world`, whose scripts its reader sends. Each session
// gets its own `HookedReplyDelivery`, whose hooks the tests set.

#include "Scrivla/ReplyPanel/MailReplySession.h"

#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/SelectedMailError.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/SimulatedMailWorld.h"

#include <QList>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace scrivla::test {

// A delivery whose answers are the tests' functions. An unset one answers
// as a program that cannot reach the draft: rechecks fail as `noCompose`,
// openings as `viewerRequired`, no insertion starts, nothing is drafted by
// itself and a reply that needs review is not used.
class HookedReplyDelivery final : public ReplyDelivery {
public:
    std::function<bool(bool fromShortcut)> automaticAllowed;
    std::function<bool()> interactionAllowed;
    std::function<QCoro::Task<ReplyInsertionOutcome>(QString text, ComposeSnapshot target)> onInsert;
    std::function<QCoro::Task<ComposeSnapshot>(ComposeSnapshot target, bool recheck)> refreshMailTarget;
    std::function<QCoro::Task<ComposeSnapshot>(SelectedMailMessage message)> prepareMailReply;
    std::function<bool(const ComposeSnapshot&)> onCopyAndReturn;
    std::function<bool(const ReplyVerificationReport&)> confirm;

    QCoro::Task<ComposeSnapshot> recheck(ComposeSnapshot target, bool recheck) override
    {
        if (!refreshMailTarget)
            throw InsertionRefusal(InsertionRefusalCase::noCompose);
        return refreshMailTarget(std::move(target), recheck);
    }
    QCoro::Task<ComposeSnapshot> openReply(SelectedMailMessage message) override
    {
        if (!prepareMailReply)
            throw SelectedMailError(SelectedMailErrorCase::viewerRequired);
        return prepareMailReply(std::move(message));
    }
    bool canInsert() const override { return bool(onInsert); }
    QCoro::Task<ReplyInsertionOutcome> insert(QString text, ComposeSnapshot target) override
    {
        return onInsert(std::move(text), std::move(target));
    }
    bool returnToDraft(const ComposeSnapshot& target) override { return onCopyAndReturn && onCopyAndReturn(target); }
    bool mailInteractionAllowed() const override { return !interactionAllowed || interactionAllowed(); }
    bool automaticReplyAllowed(bool fromShortcut) const override
    {
        return automaticAllowed && automaticAllowed(fromShortcut);
    }
    bool confirmUse(const ReplyVerificationReport& report) override { return confirm && confirm(report); }
};

// Replies prepared earlier, as the test's function answers.
class HookedPreparedReplies final : public PreparedReplySource {
public:
    std::function<std::optional<QList<DraftSuggestion>>(const SelectedMailMessage&)> answer;

    std::optional<QList<DraftSuggestion>> preparedReply(const SelectedMailMessage& message) const override
    {
        return answer ? answer(message) : std::nullopt;
    }
};

class MailReplySessionTest : public DraftComposerModelTest {
protected:
    void TearDown() override
    {
        // Checks of drafted replies may still run off the main thread over
        // the fixture's tokenizer.
        QThreadPool::globalInstance()->waitForDone();
        processEvents();
        DraftComposerModelTest::TearDown();
    }

    // `withDelivery` false: a session that cannot reach Mail at all.
    std::unique_ptr<MailReplySession> makeSession(const ReplyPreferences& preferences = {}, bool withDelivery = true)
    {
        auto delivery = std::make_unique<HookedReplyDelivery>();
        delivery->confirm = [this](const ReplyVerificationReport& report) {
            confirmations.push_back(report);
            if (duringConfirmation)
                duringConfirmation();
            return confirmAnswer;
        };
        auto session = std::make_unique<MailReplySession>(
            *store, &library, sessionLearning, preferences,
            MailReplySession::Services{.scripting = world.mail,
                                       .clock = clock,
                                       .tokenizer = tokenizer,
                                       .workers = workers(),
                                       .pasteboard = world.pasteboard,
                                       .recentActivity = recentActivity,
                                       .delivery = withDelivery ? delivery.get() : nullptr,
                                       .preparedReplies = &preparedReplies});
        QObject::connect(session.get(), &MailReplySession::positionRequested,
                         [this](const std::vector<double>& bounds) { positions.push_back(bounds); });
        QObject::connect(session.get(), &MailReplySession::replyInserted, [this] { ++pasteSuccesses; });
        deliveries[session.get()] = std::move(delivery);
        return session;
    }

    // The delivery `session` was made with.
    HookedReplyDelivery& hooks(const MailReplySession& session) { return *deliveries.at(&session); }

    // A message of an open compose window.
    static SelectedMailMessage composeMessage(std::optional<ComposeKind> kind = ComposeKind::reply,
                                              const QString& accountID = QStringLiteral("ACC-1"))
    {
        return SelectedMailMessage(QStringLiteral("Re: Quarterly numbers"), QStringLiteral("bob@example.org"),
                                   QStringLiteral("\n\nOn Monday Bob wrote:\n> Could you send the numbers?"),
                                   accountID, {1, 2, 3, 4}, std::nullopt, kind);
    }

    static ComposeSnapshot snapshot(ComposeKind kind = ComposeKind::reply,
                                    std::optional<QString> account = QStringLiteral("ann@example.com"))
    {
        ComposeSnapshot target;
        target.sessionID = QUuid::createUuid();
        target.processID = 77;
        target.revision = QStringLiteral("r1");
        target.kind = kind;
        target.account = std::move(account);
        target.bodyFocused = true;
        return target;
    }

    static inline const std::vector<double> composeBounds{10, 20, 610, 720};

    SimulatedMailWorld world;
    // The learning the sessions are made with.
    StyleLearningSource* sessionLearning = &learning;
    // Before the sessions the tests hold, which they outlive.
    std::map<const MailReplySession*, std::unique_ptr<HookedReplyDelivery>> deliveries;
    HookedPreparedReplies preparedReplies;
    std::vector<std::vector<double>> positions;
    // How often a session said its reply went into Mail.
    int pasteSuccesses = 0;
    RecentActivityStore* recentActivity = nullptr;
    // The review alert's answer, and the reports it was shown for.
    bool confirmAnswer = false;
    std::vector<ReplyVerificationReport> confirmations;
    // Runs while the alert is open, as its nested event loop would let it.
    std::function<void()> duringConfirmation;
};

inline const QString ownerA = QString(64, u'a');
inline const QString ownerB = QString(64, u'b');

// Signed in as owner A in Private Mode: drafts go to the scripted engine.
class SignedInReplySessionTest : public MailReplySessionTest {
protected:
    void SetUp() override
    {
        MailReplySessionTest::SetUp();
        signIn(signedInSession(), {.privateEngine = engine});
        runTask(store->privateAI().enablePrivateMode());
        setOwner(ownerA);
        // The account refresh after a request keeps the same owner.
        service.on(accountPath,
                   {HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + ownerA.toUtf8() + "\"}",
                               200}});
        engine->answer = [](const DraftInput&) {
            return QList<DraftSuggestion>{{QStringLiteral("Natural"), QStringLiteral("Thank you, I will send them.")}};
        };
    }

    // A session on a fresh reply draft, its context prepared, automatic
    // drafting allowed while `allowAutomatic` is.
    std::unique_ptr<MailReplySession> composeSession(std::optional<ComposeKind> kind = ComposeKind::reply,
                                                     const ReplyPreferences& preferences = {})
    {
        auto session = makeSession(preferences);
        hooks(*session).automaticAllowed = [this](bool fromShortcut) {
            asked.push_back(fromShortcut);
            return allowAutomatic;
        };
        session->loadComposeMessage(composeMessage(kind), snapshot(), composeBounds);
        settle();
        return session;
    }

    // A session that read the sample message from Mail's viewer.
    std::unique_ptr<MailReplySession> viewerSession(const ReplyPreferences& preferences = {})
    {
        world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
        auto session = makeSession(preferences);
        hooks(*session).automaticAllowed = [this](bool fromShortcut) {
            asked.push_back(fromShortcut);
            return allowAutomatic;
        };
        session->startReading(false, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return !session->loading(); }));
        settle();
        return session;
    }

    // Mail opens a reply draft once the test clock has moved a minute.
    void holdPreparation(MailReplySession& session)
    {
        hooks(session).prepareMailReply = [this](SelectedMailMessage message) -> QCoro::Task<ComposeSnapshot> {
            prepared.push_back(message);
            QCoro::Task<void> held = sleepFor(clock, std::chrono::minutes(1), CancellationToken());
            co_await std::move(held);
            if (prepareFails)
                throw SelectedMailError(SelectedMailErrorCase::unavailable);
            // A copy: the promise moves from what it is given.
            ComposeSnapshot target = preparedTarget;
            co_return target;
        };
    }

    // Runs queued work and the checks off the main thread until `done`.
    void runUntil(const std::function<bool()>& done) { test::runUntil(clock, done); }

    std::shared_ptr<ScriptedReplyEngine> engine = std::make_shared<ScriptedReplyEngine>();
    bool allowAutomatic = true;
    std::vector<bool> asked;
    std::vector<SelectedMailMessage> prepared;
    bool prepareFails = false;
    ComposeSnapshot preparedTarget = snapshot();
};


} // namespace scrivla::test
