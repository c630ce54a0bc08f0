#pragma once
// A real inbox pre-draft store over fakes: a signed-in account store whose
// scripted service answers the account with `owner`, the simulated Mail
// (not running until `world.mail->launch()`) with Ann's account and empty
// inbox (`inbox`), a fixed
// sealing key, its state folder in a temporary folder, an in-memory network
// path and notifications, a fake library and learning store, and the test
// clock. Nothing runs until a test calls `predrafts->start()`.
//
//   class MyTest : public test::InboxPreDraftStoreFixture {};
//   TEST_F(MyTest, …) {
//       putState(stateWithReplies());      // saved, loaded and published
//       predrafts->setDailyLimit(10);
//       waitIdle();
//       EXPECT_EQ(storedState().dailyLimit, 10);
//   }

#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Shell/PreferencesStore.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/NetworkPath/InMemoryNetworkPath.h"
#include "Platform/Notifications/InMemoryNotifications.h"

#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/DraftingFakes.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/SimulatedMailWorld.h"

#include <memory>

namespace scrivla::test {

// A valid unedited prepared reply for Ann's message `messageID`.
InboxPreDraft samplePreparedReply(qint64 messageID, const QDateTime& createdAt);

class InboxPreDraftStoreFixture : public AuthorizedStoreFixture {
protected:
    static inline const QString owner = QString(64, u'a');
    static inline const QString otherOwner = QString(64, u'b');

    void SetUp() override;
    void TearDown() override;

    // Signs in again; the service answers the account with `ownerID`.
    void signInAs(const QString& ownerID);
    // Replaces the pre-draft store by a new one over the same folder.
    void makeStore();
    // Runs `body` as the store's operation and waits for its end.
    void runOperation(InboxPreDraftStore::WorkBody body);
    // Loads the owner's state (the store's first step of every cycle).
    void load();
    // Writes `state` through the store and publishes it, as a loaded state.
    void putState(InboxPreDraftState state);
    // A state of `owner` with Ann's inbox chosen, consented and enabled.
    InboxPreDraftState enabledState() const;
    static InboxPreDraft preparedReply(qint64 messageID, const QDateTime& createdAt)
    {
        return samplePreparedReply(messageID, createdAt);
    }
    // `enabledState()` with `plain` and `edited` (given an edit of its first
    // suggestion) as its replies.
    InboxPreDraftState stateWithReplies(const InboxPreDraft& plain, const InboxPreDraft& edited) const;
    // Waits until no operation runs.
    void waitIdle();
    // The owner's state as stored on disk.
    InboxPreDraftState storedState(const QString& ownerID = owner);
    QString directory() const { return folder.file(QStringLiteral("InboxPreDrafts")); }

    SimulatedMailWorld world;
    // Ann's inbox in the simulated Mail (Automation allowed).
    platform::SimulatedMail::MailboxID inbox = 0;
    FakeKeyProvider keys;
    PreferencesStore preferences{defaults};
    platform::InMemoryNetworkPath network;
    platform::InMemoryNotifications notifications;
    platform::IcuSentenceTokenizer tokenizer;
    FakeDocumentLibrary library;
    FakeStyleLearning learning;
    // What `makeStore` gives the store: none, Mail itself, the store's own
    // preparer and no resource monitor.
    std::shared_ptr<platform::Scripting> scripting;
    InboxPreDraftStore::ContextPreparation contextPreparation;
    platform::SystemResources* resources = nullptr;
    // The account store's on-device engine (`signInAs`); none: the default.
    std::shared_ptr<ReplyEngine> privateEngine;
    std::unique_ptr<InboxPreDraftStore> predrafts;
};

} // namespace scrivla::test
