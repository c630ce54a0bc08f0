#pragma once
// Whether the reply panel beside a Mail draft is shown: it hides when the
// user goes to another application or the draft leaves the screen, shows
// again when both come back, and closes when the user returns to Mail and the
// message it answers is no longer the current one.

#include <QString>

#include <optional>

namespace scrivla {

struct MailReplyVisibility {
    enum class State { closed, visible, hidden };
    // Which application is frontmost.
    enum class Focus { mail, assistant, other };
    // What the panel does.
    enum class Action { none, hide, show, close };

    State state = State::closed;
    bool sourceOnScreen = true;

    bool isHidden() const { return state == State::hidden; }
    bool isPresented() const { return state != State::closed; }
    bool isDisplayed() const { return state == State::visible && sourceOnScreen; }

    void present();
    void dismiss();

    // The frontmost application changed. `sourceMatches`: the message the
    // panel answers is still the current one in Mail (absent when unknown).
    Action update(Focus focus, std::optional<bool> sourceMatches);
    // The draft window came back on screen or left it.
    Action sourceWindow(bool onScreen);

    // `applicationID`: the frontmost application's bundle identifier;
    // `assistantID`: this program's own.
    static Focus focus(const std::optional<QString>& applicationID, const QString& assistantID);

    bool operator==(const MailReplyVisibility&) const = default;
};

} // namespace scrivla
