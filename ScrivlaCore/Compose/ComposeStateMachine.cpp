/*
 * Reduces four flags and an optional snapshot to one assistant state through early returns, where
 * the first match wins. Only a snapshot that gets past them is judged by InsertionPolicy::check,
 * whose normal return means Ready and whose refusal becomes Attention.
 */
#include "ComposeStateMachine.h"

#include "InsertionPolicy.h"
#include "InsertionRefusal.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::ComposeStateMachine {

AssistantState evaluate(bool paused, bool trusted, bool running, bool mailActive,
                        const std::optional<ComposeSnapshot>& snapshot)
{
    if (paused)
        return AssistantState::Paused{};
    if (!trusted)
        return AssistantState::PermissionRequired{};
    if (!running)
        return AssistantState::MailClosed{};
    if (!mailActive || !snapshot)
        return AssistantState::Idle{};
    try {
        InsertionPolicy::check(*snapshot);
        return AssistantState::Ready{*snapshot};
    } catch (const InsertionRefusal& refusal) {
        // The raw value of a refusal is its user message, so a body without focus yields "Place
        // the cursor in the message body first."
        return AssistantState::Attention{rawValue(refusal.code())};
    } catch (const std::exception&) {
        return AssistantState::Failure{u"Could not verify the editor."_s};
    }
}

} // namespace scrivla::ComposeStateMachine
