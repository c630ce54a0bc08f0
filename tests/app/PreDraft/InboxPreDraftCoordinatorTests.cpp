// The pre-draft store in the program's composition: created with the
// coordinator's stores, paused with the assistant, stopped at termination.

#include "InboxPreDraftStoreTestAccess.h"

#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/FakeKeyProvider.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Runs the pre-draft store as part of a whole coordinator, to check when it exists and what
// reaches it from the pause and the document library. A fake key is lent before a coordinator is
// made, because one made with null keys has no store. Tests go through make(), start() and then
// predrafts(), and read the result from the store's status, saved state and context revision.
class InboxPreDraftCoordinatorTest : public test::CoordinatorFixture {
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        keys = &key;
    }

    test::FakeKeyProvider key;
};

TEST_F(InboxPreDraftCoordinatorTest, TheStoreFollowsTheAssistantsPauseAndEndsWithTheProgram)
{
    make();
    start();
    InboxPreDraftStore* store = coordinator->predrafts();
    ASSERT_TRUE(store);
    EXPECT_EQ(coordinator->predrafts(), store) << "one store per run";

    coordinator->setPaused(true);
    EXPECT_EQ(store->status(), u"Assistant paused"_s);
    EXPECT_FALSE(store->busy());

    // A store made while the stored pause is set starts paused.
    coordinator->stop();
    make();
    EXPECT_EQ(coordinator->predrafts()->status(), u"Assistant paused"_s);
}

TEST_F(InboxPreDraftCoordinatorTest, AnEditOfTheLibraryClearsPreparedRepliesItsLoadDoesNot)
{
    // The library's load may end before or after start(); both orders have to leave the prepared
    // reply in place.
    for (const bool loadedBeforeStart : {false, true}) {
        SCOPED_TRACE(loadedBeforeStart ? "loaded before start" : "loaded after start");
        make();
        DocumentLibraryStore& library = coordinator->documents();
        if (loadedBeforeStart) {
            ASSERT_TRUE(test::waitUntil([&] { return library.canSave(); }));
        }
        start();
        InboxPreDraftStore* store = coordinator->predrafts();
        ASSERT_TRUE(store);
        InboxPreDraftState state(QString(64, u'a'));
        state.enabled = true;
        InboxPreDraft reply;
        reply.id = QUuid::createUuid();
        reply.messageID = 1;
        reply.suggestions = {DraftSuggestion{u"Natural"_s, u"Friday works."_s}};
        reply.createdAt = world.clock.now();
        state.replies = {reply};
        InboxPreDraftStoreTestAccess(*store).setSaved(state);
        // Taken before the wait below, so in the first round a revision changed by a load still
        // running would show up.
        const QString revision = store->optIn().contextRevision();

        ASSERT_TRUE(test::waitUntil([&] { return library.canSave(); }));
        // Lets queued notifications of the finished load arrive, as the expectation that nothing
        // changed would otherwise pass too early.
        test::processEvents();
        EXPECT_EQ(store->optIn().contextRevision(), revision) << "the start-up load changes nothing";
        EXPECT_EQ(store->saved()->replies.size(), 1);

        library.persist({ReferenceDocument(QUuid::createUuid(), u"Notes.txt"_s, u"Order 12 ships Monday."_s,
                                           world.clock.now(), false)});
        // The edit reaches the store later than persist() returns, so the changed revision is the
        // sign to wait for.
        ASSERT_TRUE(test::waitUntil([&] { return store->optIn().contextRevision() != revision; }));
        EXPECT_TRUE(store->saved()->replies.isEmpty());
        EXPECT_EQ(store->status(), u"Writing context changed · old suggestions cleared"_s);
        // Empties the library for the next round and waits until it is no longer busy before the
        // coordinator goes.
        library.persist({});
        ASSERT_TRUE(test::waitUntil([&] { return library.documents().isEmpty() && !library.isBusy(); }));
        destroy();
    }
}

TEST_F(InboxPreDraftCoordinatorTest, WithoutTheKeyThereAreNoPreDrafts)
{
    keys = nullptr;
    make();
    start();
    EXPECT_FALSE(coordinator->predrafts());
}

} // namespace
