#pragma once
// A reply session over the drafting model's fixture (account store, fake
// library and learning store, scripted context preparer, test clock) and the
// simulated Mail of `world`, whose scripts its reader sends. Hooks record
// what they were given.

#include "Scrivla/ReplyPanel/MailReplySession.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/support/SimulatedMailWorld.h"

#include <QList>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace scrivla::test {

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

    std::unique_ptr<MailReplySession> makeSession(const ReplyPreferences& preferences = {})
    {
        auto session = std::make_unique<MailReplySession>(
            *store, &library, &learning, preferences,
            MailReplySession::Services{.scripting = world.mail,
                                       .clock = clock,
                                       .tokenizer = tokenizer,
                                       .workers = workers(),
                                       .pasteboard = world.pasteboard,
                                       .recentActivity = nullptr,
                                       .confirmUse = nullptr});
        session->position = [this](const std::vector<double>& bounds) { positions.push_back(bounds); };
        return session;
    }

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
    std::vector<std::vector<double>> positions;
};

} // namespace scrivla::test
