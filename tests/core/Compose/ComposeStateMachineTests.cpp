/*
 * Checks how ComposeStateMachine::evaluate turns four facts about the app and Mail, plus an
 * optional draft snapshot, into one AssistantState. The facts are ranked, and the first one that
 * applies decides, whatever the later ones say. A draft that cannot take an insertion gives an
 * Attention state with the reason, and one that can gives Ready with the snapshot inside. The last
 * test pins the wording of the states and how they compare.
 */
#include "ScrivlaCore/Compose/AssistantState.h"
#include "ScrivlaCore/Compose/ComposeStateMachine.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ComposeStateMachine, FirstApplicableFactDecides)
{
    using S = AssistantState;
    const std::optional<ComposeSnapshot> ready = test::insertableSnapshot();
    struct Case {
        const char* name;
        // In the order in which they are judged; the snapshot comes last.
        bool paused, trusted, running, mailActive;
        std::optional<ComposeSnapshot> snapshot;
        AssistantState expected;
    };
    // Several rows set later facts against the expected answer, so that a wrong order shows. With
    // Mail closed, for example, mailActive is true and a ready draft is given, yet the result is
    // MailClosed. Without a snapshot, or with Mail in the background, the state is Idle and not an
    // error.
    const Case cases[] = {
        {"paused hides everything", true, false, false, false, std::nullopt, S::Paused{}},
        {"paused with a ready editor", true, true, true, true, ready, S::Paused{}},
        {"permission before Mail", false, false, false, false, std::nullopt, S::PermissionRequired{}},
        {"Mail closed", false, true, false, true, ready, S::MailClosed{}},
        {"Mail in the background", false, true, true, false, ready, S::Idle{}},
        {"no compose window", false, true, true, true, std::nullopt, S::Idle{}},
        {"ready", false, true, true, true, ready, S::Ready{*ready}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeStateMachine::evaluate(c.paused, c.trusted, c.running, c.mailActive, c.snapshot), c.expected)
            << c.name;
}

TEST(ComposeStateMachine, RefusedEditorNeedsManualInsertion)
{
    ComposeSnapshot sheet = test::insertableSnapshot();
    // One changed flag is enough to move the fixture from Ready to Attention; the refusal's own
    // message becomes the detail text.
    sheet.hasModalSheet = true;
    const AssistantState state = ComposeStateMachine::evaluate(false, true, true, true, sheet);
    // An assertion, because title and detail say nothing useful about the wrong kind of state.
    ASSERT_TRUE(state.is<AssistantState::Attention>());
    EXPECT_EQ(state.title(), u"Manual insertion"_s);
    EXPECT_EQ(state.detail(), u"Close the dialog in Mail before continuing."_s);
}

TEST(ComposeStateMachine, ReadyCarriesExactlyTheSnapshot)
{
    const ComposeSnapshot snapshot = test::insertableSnapshot();
    const AssistantState first = ComposeStateMachine::evaluate(false, true, true, true, snapshot);
    // Stops the test here if the state is not Ready, since the next line dereferences the pointer.
    ASSERT_NE(first.get<AssistantState::Ready>(), nullptr);
    EXPECT_EQ(first.get<AssistantState::Ready>()->snapshot, snapshot);
    // The snapshot is built anew, so the states must compare by content. This needs a fixture that
    // returns equal snapshots on each call.
    EXPECT_EQ(ComposeStateMachine::evaluate(false, true, true, true, test::insertableSnapshot()), first);

    ComposeSnapshot edited = snapshot;
    // A new revision alone makes a different state, so an edit in the draft is visible to whoever
    // compares states.
    edited.revision = QString(64, u'd');
    EXPECT_NE(ComposeStateMachine::evaluate(false, true, true, true, edited), first);
}

TEST(AssistantState, TitlesDetailsAndEquality)
{
    using S = AssistantState;
    struct Case {
        AssistantState state;
        QString title;
        QString detail;
    };
    // Kept in a variable because a Working state equals another only if both carry the same
    // operation id.
    const QUuid operation = QUuid::createUuid();
    // Attention and Failure pass their own text on as the detail, while the other states have a
    // fixed one.
    const Case cases[] = {
        {S::Ready{test::insertableSnapshot()}, u"Ready to assist"_s, u"The active compose editor supports safe insertion."_s},
        {S::Attention{u"Place the cursor in the message body first."_s}, u"Manual insertion"_s,
         u"Place the cursor in the message body first."_s},
        {S::Working{operation}, u"Working"_s, u"You can cancel at any time."_s},
        {S::Failure{u"The shortcut could not be registered."_s}, u"Needs attention"_s,
         u"The shortcut could not be registered."_s},
        {S::Paused{}, u"Paused"_s, u"Resume when you’re ready."_s},
        {S::PermissionRequired{}, u"Permission needed"_s, u"Allow Accessibility to identify Mail’s compose editor."_s},
        {S::MailClosed{}, u"Mail is closed"_s, u"Open Apple Mail to begin."_s},
        {S::Idle{}, u"Waiting for Mail"_s, u"Focus a compose window in Apple Mail."_s},
        {S::Observing{}, u"Checking draft"_s, u"Checking the editor and insertion point."_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.title(), c.title);
        EXPECT_EQ(c.state.detail(), c.detail);
    }
    EXPECT_EQ(AssistantState(), S::Idle{});
    EXPECT_EQ(AssistantState(S::Working{operation}), S::Working{operation});
    EXPECT_NE(AssistantState(S::Working{operation}), S::Working{QUuid::createUuid()});
    // The same text in two kinds of state is not equal: the kind counts as well as its content.
    EXPECT_NE(AssistantState(S::Attention{u"x"_s}), S::Failure{u"x"_s});
    EXPECT_NE(AssistantState(S::Failure{u"x"_s}), S::Failure{u"y"_s});
}
