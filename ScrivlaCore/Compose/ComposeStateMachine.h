#pragma once
// Derives the assistant's state from what is known about Mail.

#include "AssistantState.h"
#include "ComposeSnapshot.h"

#include <optional>

namespace scrivla::ComposeStateMachine {

// Pausing hides every other condition, a missing Accessibility permission
// hides Mail's state, and the compose editor is judged only while Mail runs
// in front. `running`: a Mail process runs; `mailActive`: Mail is frontmost.
AssistantState evaluate(bool paused, bool trusted, bool running, bool mailActive,
                        const std::optional<ComposeSnapshot>& snapshot);

} // namespace scrivla::ComposeStateMachine
