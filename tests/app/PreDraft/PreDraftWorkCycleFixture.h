#pragma once
// The inbox work cycle of a real pre-draft store over the simulated Mail
// (running, its "now" the store's clock) and a scripted service whose
// pre-draft queue accepts every job it is sent and whose drafts answer two
// replies. Tests file messages in Ann's inbox (or more accounts), put an
// enabled state watching since two hours ago, and run one cycle.
//
//   class MyTest : public test::PreDraftWorkCycleFixture {};
//   TEST_F(MyTest, …) {
//       const qint64 id = file(question(1));
//       putState(watchingState());
//       runCycle();
//       EXPECT_EQ(entryOf(id)->status, PreDraftStatus::ready);
//   }

#include "InboxPreDraftStoreFixture.h"
#include "InboxPreDraftStoreTestAccess.h"

#include "ScrivlaCore/PreDraft/PreDraftUsage.h"
#include "ScrivlaCore/Support/Json.h"

#include <chrono>
#include <optional>

namespace scrivla::test {

class PreDraftWorkCycleFixture : public InboxPreDraftStoreFixture {
protected:
    static inline const QString queuePath = QStringLiteral("v1/predrafts/queue");
    static inline const QString draftsPath = QStringLiteral("v1/drafts");

    void SetUp() override;

    InboxPreDraftStoreTestAccess access() { return {*predrafts}; }

    // An unread message to Ann from "Bob Sender", received `ago` before now,
    // with the Message-ID "<n@example.org>" and a question about item `n`.
    platform::SimulatedMail::Message question(int n, std::chrono::seconds ago = std::chrono::minutes(10)) const;
    // Files the message in `mailbox` (Ann's inbox by default); Mail's id.
    qint64 file(const platform::SimulatedMail::Message& message, platform::SimulatedMail::MailboxID mailbox = 0);
    // A further Mail account with its own inbox; the inbox.
    platform::SimulatedMail::MailboxID addAccount(const QString& id);
    // `enabledState()` watching since two hours ago.
    InboxPreDraftState watchingState() const;
    // Runs one work cycle as the tick would and waits for its end.
    void runCycle();
    // The saved state's history entry of Mail message `id`.
    std::optional<PreDraftHistoryEntry> entryOf(qint64 id) const;
    // The saved queue's Mail ids, in order.
    QList<qint64> queuedIDs() const;

    // The queue accepts the first `accepting` jobs of each request (all when
    // none) and reports `usage` (today's, all zero, by default).
    void acceptJobs(std::optional<int> accepting = std::nullopt, std::optional<PreDraftUsage> usage = std::nullopt);
    PreDraftUsage usageToday(qint64 successful = 0, qint64 pending = 0) const;
    // The draft requests sent, as JSON.
    QList<json::Json> draftRequests() const;
    // A service error answer with the given code.
    static HTTPResult serviceError(int status, const char* code);

    // Mail message `id` as the scan queues it (listed, read, classified to
    // generate), and its history entry as the scan records it.
    InboxQueuedMessage queuedMessage(qint64 id, qint64 priority = 10);
    PreDraftHistoryEntry queuedEntry(const InboxQueuedMessage& message) const;
    // `watchingState()` with these messages queued in this order.
    InboxPreDraftState stateQueuing(const QList<InboxQueuedMessage>& queue) const;

    // Remakes the store over `preparer` instead of its own.
    void useScriptedPreparer();

    ScriptedContextPreparer preparer;
};

} // namespace scrivla::test
