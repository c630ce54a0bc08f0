#pragma once
// A signed-in reply session with the coordinator's Mail hooks as recording
// closures: the refresh hands back the same draft (or refuses, or waits for a
// minute of the test clock), the paste answers `outcome` (or waits).

#include "tests/app/ReplyPanel/MailReplySessionFixture.h"

#include "Scrivla/Usage/RecentActivityStore.h"

#include "ScrivlaCore/Compose/InsertionRefusal.h"

#include "tests/support/FakeKeyProvider.h"

namespace scrivla::test {

// A reply with nothing to check: its report is ready.
inline const QString readyText = QStringLiteral("Thank you, I will send them.");
// Figures the message never gave: its report needs review.
inline const QString reviewText =
    QStringLiteral("The invoice total is 4,870 EUR and the payment is due on 14 March 2027.");

inline const QString inspectFirstMessage = QStringLiteral(
    "Mail may already contain this reply. Inspect it first, then read the open draft. Nothing will be pasted again "
    "automatically.");
inline const QString alreadyInMessage = QStringLiteral(
    "This reply is already in Mail. Edit or remove it there, then read the open draft before generating another "
    "reply.");
inline const QString returnMessage = QStringLiteral("Reply ready. Return to the intended Mail draft to insert it.");

// The service's answer to a research request.
inline HTTPResult researchAnswer()
{
    return {QStringLiteral(R"({"reply":"Update the firmware [1].","findings":"Firmware 2.2 fixes it.",)"
                           R"("sources":[{"title":"Notes","url":"https://example.com/fw"}],"researchedAt":%1})")
                .arg(QDateTime::currentSecsSinceEpoch() - 5)
                .toUtf8(),
            200};
}

// Preferences that keep every reply for review.
inline ReplyPreferences reviewFirst()
{
    ReplyPreferences preferences;
    preferences.automaticMailInsertion = false;
    return preferences;
}

class ReplyInsertionTest : public SignedInReplySessionTest {
protected:
    void installMailHooks(MailReplySession& session)
    {
        hooks(session).refreshMailTarget = [this](ComposeSnapshot target, bool recheck) -> QCoro::Task<ComposeSnapshot> {
            refreshes.push_back(recheck);
            if (holdRefresh) {
                QCoro::Task<void> held = sleepFor(clock, std::chrono::minutes(1), CancellationToken());
                co_await std::move(held);
            }
            if (refusal)
                throw InsertionRefusal(*refusal);
            ComposeSnapshot fresh = target;
            co_return fresh;
        };
        hooks(session).onInsert = [this](QString text, ComposeSnapshot) -> QCoro::Task<ReplyInsertionOutcome> {
            pasted.append(text);
            if (holdInsert) {
                QCoro::Task<void> held = sleepFor(clock, std::chrono::minutes(1), CancellationToken());
                co_await std::move(held);
            }
            ReplyInsertionOutcome answer = outcome;
            co_return answer;
        };
    }

    // A compose session whose drafts belong to owner A, with the Mail hooks
    // and `texts` checked as the suggestions of a finished generation.
    std::unique_ptr<MailReplySession> replySession(const QStringList& texts = {readyText},
                                                   const ReplyPreferences& preferences = {})
    {
        auto session = composeSession(ComposeKind::reply, preferences);
        installMailHooks(*session);
        session->composer().setUsageTiming(DraftUsageTiming{QUuid::createUuid(), ownerA, 3, 2.0});
        QList<DraftSuggestion> suggestions;
        for (const QString& text : texts)
            suggestions.append({suggestions.isEmpty() ? QStringLiteral("Natural") : QStringLiteral("Alternative"), text});
        session->composer().verifySuggestions(suggestions);
        return session;
    }

    // Shows `text` as the reply under review.
    static void show(MailReplySession& session, const QString& text)
    {
        session.setSuggestions({{QStringLiteral("Natural"), text}});
        session.setReply(text);
    }

    // Lets a delivery run get through its hooks.
    void finishDelivery()
    {
        for (int turn = 0; turn < 4; ++turn) {
            processEvents();
            clock.advance(std::chrono::minutes(1));
            processEvents();
        }
    }

    // Ends an insertion of `session`'s reply with `result`.
    void insertOnce(MailReplySession& session, const ReplyInsertionOutcome& result)
    {
        outcome = result;
        session.insertForReview();
        finishDelivery();
        outcome = ReplyInsertionOutcome::inserted();
    }

    ReplyVerificationReport::State stateOf(MailReplySession& session, const QString& text)
    {
        return session.composer().verificationReport(text).value().state();
    }

    std::vector<bool> refreshes;
    QStringList pasted;
    bool holdRefresh = false;
    bool holdInsert = false;
    std::optional<InsertionRefusalCase> refusal;
    ReplyInsertionOutcome outcome = ReplyInsertionOutcome::inserted();
};

} // namespace scrivla::test
