/*
 * Turns changes of the frontmost application and of the draft window into the one action the
 * panel's owner has to carry out. Two facts are kept apart, `state` for the focus and
 * `sourceOnScreen` for the window, and the panel is displayed only when both allow it.
 */
#include "MailReplyVisibility.h"

#include "MailApplication.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

void MailReplyVisibility::present()
{
    state = State::visible;
}

void MailReplyVisibility::dismiss()
{
    state = State::closed;
    // Back to the starting assumption, so a window that was off screen for this panel does not
    // hold back the next one.
    sourceOnScreen = true;
}

MailReplyVisibility::Action MailReplyVisibility::update(Focus focus, std::optional<bool> sourceMatches)
{
    switch (state) {
    case State::closed:
        return Action::none;
    case State::visible:
        if (focus != Focus::other)
            return Action::none;
        state = State::hidden;
        return Action::hide;
    case State::hidden:
        // With an unknown match the panel stays hidden until a later call can tell.
        if (focus != Focus::mail || !sourceMatches)
            return Action::none;
        if (!*sourceMatches) {
            state = State::closed;
            return Action::close;
        }
        // Back in Mail on the same message; a draft still off screen shows
        // the panel once it returns.
        state = State::visible;
        return sourceOnScreen ? Action::show : Action::none;
    }
    return Action::none;
}

MailReplyVisibility::Action MailReplyVisibility::sourceWindow(bool onScreen)
{
    if (onScreen == sourceOnScreen)
        return Action::none;
    // Recorded even while the panel is hidden, because `update` consults it on the return to Mail.
    sourceOnScreen = onScreen;
    if (state != State::visible)
        return Action::none;
    return onScreen ? Action::show : Action::hide;
}

MailReplyVisibility::Focus MailReplyVisibility::focus(const std::optional<QString>& applicationID,
                                                      const QString& assistantID)
{
    if (!applicationID)
        return Focus::other;
    if (*applicationID == mailBundleIdentifier)
        return Focus::mail;
    if (*applicationID == assistantID)
        return Focus::assistant;
    return Focus::other;
}

} // namespace scrivla
