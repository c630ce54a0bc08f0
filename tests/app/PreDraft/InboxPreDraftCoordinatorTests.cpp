// The pre-draft store in the program's composition: created with the
// coordinator's stores, paused with the assistant, stopped at termination.

#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/FakeKeyProvider.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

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

TEST_F(InboxPreDraftCoordinatorTest, WithoutTheKeyThereAreNoPreDrafts)
{
    keys = nullptr;
    make();
    start();
    EXPECT_FALSE(coordinator->predrafts());
}

} // namespace
