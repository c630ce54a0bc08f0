/*
 * Checks the rules that decide when the reply panel is shown, hidden or closed. One call takes the
 * focused application and whether the message in Mail still matches, another takes the draft
 * window's presence on the screen. Each returns the action to carry out and updates the value that
 * the next call starts from. A visible state alone does not display the panel: the draft must be
 * on the screen too.
 */
#include "Scrivla/Mail/MailReplyVisibility.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = MailReplyVisibility::State;
using Focus = MailReplyVisibility::Focus;
using Action = MailReplyVisibility::Action;

// These stand in the table for an input that must not matter: the row is run with each value and
// has to give the same result. An empty match means that it is not known whether the message is
// the same.
const std::vector<Focus> anyFocus{Focus::mail, Focus::assistant, Focus::other};
const std::vector<std::optional<bool>> anyMatch{true, false, std::nullopt};
const std::vector<bool> anyOnScreen{true, false};

TEST(MailReplyVisibility, FocusChangesFollowTheTable)
{
    // Together the rows cover the 54 combinations of three states, three focuses, three match
    // values and two presences, once each. Returning to Mail on the matching message makes a
    // hidden panel visible in both cases, but the action is `show` only if the draft is on the
    // screen.
    const struct {
        State before;
        std::vector<Focus> focus;
        std::vector<std::optional<bool>> sourceMatches;
        std::vector<bool> sourceOnScreen;
        State after;
        Action action;
    } rows[] = {
        {State::closed, anyFocus, anyMatch, anyOnScreen, State::closed, Action::none},
        {State::visible, {Focus::other}, anyMatch, anyOnScreen, State::hidden, Action::hide},
        {State::visible, {Focus::mail, Focus::assistant}, anyMatch, anyOnScreen, State::visible, Action::none},
        {State::hidden, {Focus::mail}, {true}, {true}, State::visible, Action::show},
        {State::hidden, {Focus::mail}, {true}, {false}, State::visible, Action::none},
        {State::hidden, {Focus::mail}, {false}, anyOnScreen, State::closed, Action::close},
        {State::hidden, {Focus::mail}, {std::nullopt}, anyOnScreen, State::hidden, Action::none},
        {State::hidden, {Focus::assistant, Focus::other}, anyMatch, anyOnScreen, State::hidden, Action::none},
    };
    int row = 0;
    for (const auto& r : rows) {
        ++row;
        for (const Focus focus : r.focus)
            for (const auto matches : r.sourceMatches)
                for (const bool onScreen : r.sourceOnScreen) {
                    // Built anew for each combination, because `update` changes the state it
                    // starts from.
                    MailReplyVisibility visibility{r.before, onScreen};
                    EXPECT_EQ(visibility.update(focus, matches), r.action) << "row " << row;
                    EXPECT_EQ(visibility.state, r.after) << "row " << row;
                    // A focus change must leave the known presence alone; only `sourceWindow` sets
                    // it.
                    EXPECT_EQ(visibility.sourceOnScreen, onScreen) << "row " << row;
                }
    }
}

TEST(MailReplyVisibility, PresenceChangesActOnlyOnAVisiblePanel)
{
    MailReplyVisibility visibility;
    visibility.present();
    EXPECT_TRUE(visibility.isDisplayed());
    EXPECT_EQ(visibility.sourceWindow(false), Action::hide);
    // The same news a second time gives no action, so the panel is not hidden twice.
    EXPECT_EQ(visibility.sourceWindow(false), Action::none);
    EXPECT_FALSE(visibility.isDisplayed());
    EXPECT_TRUE(visibility.isPresented());
    EXPECT_EQ(visibility.sourceWindow(true), Action::show);

    // Hidden: nothing to do, but the presence is remembered.
    EXPECT_EQ(visibility.update(Focus::other, std::nullopt), Action::hide);
    EXPECT_TRUE(visibility.isHidden());
    EXPECT_EQ(visibility.sourceWindow(false), Action::none);
    EXPECT_FALSE(visibility.sourceOnScreen);
    // Back in Mail on the same message while the draft is away: visible, not shown...
    EXPECT_EQ(visibility.update(Focus::mail, true), Action::none);
    EXPECT_EQ(visibility.state, State::visible);
    EXPECT_FALSE(visibility.isDisplayed());
    // ...until the draft returns.
    EXPECT_EQ(visibility.sourceWindow(true), Action::show);
    EXPECT_TRUE(visibility.isDisplayed());

    EXPECT_EQ(visibility.sourceWindow(false), Action::hide);
    visibility.dismiss();
    EXPECT_EQ(visibility, MailReplyVisibility());
    EXPECT_FALSE(visibility.isPresented());
    // There is no panel to act on, but the presence is still stored, which is why the panel
    // presented next is not displayed.
    EXPECT_EQ(visibility.sourceWindow(false), Action::none);
    // Presenting keeps what is known of the draft.
    visibility.present();
    EXPECT_FALSE(visibility.isDisplayed());
}

TEST(MailReplyVisibility, ClassifiesTheFrontmostApplication)
{
    const QString assistant = u"com.corvane.mac"_s;
    // Identifiers are compared exactly, so "com.apple.Mail" with a capital letter counts as
    // another application. Mail is tested first: when the assistant's identifier equals Mail's,
    // the answer is still Mail.
    const struct {
        std::optional<QString> application;
        QString assistant;
        Focus focus;
    } cases[] = {
        {std::nullopt, assistant, Focus::other},
        {u"com.apple.mail"_s, assistant, Focus::mail},
        {u"com.apple.mail"_s, u"com.apple.mail"_s, Focus::mail},
        {assistant, assistant, Focus::assistant},
        {u"com.apple.Safari"_s, assistant, Focus::other},
        {u"com.apple.Mail"_s, assistant, Focus::other},
        {QString(), assistant, Focus::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailReplyVisibility::focus(c.application, c.assistant), c.focus)
            << c.application.value_or(u"none"_s).toStdString();
}

} // namespace
