#pragma once
// Where one quick reply stands, as one value: what the reply is doing now
// (`Step`), who asked for it (`Automation`) and how a finished reply goes
// into Mail (`Delivery`). `next` is the only way from one phase to the
// next; it is pure and knows every phase × event.
//
// The steps exclude each other: the reply session loads or waits for Mail
// (its own long task), the drafting model writes, a delivery pastes, or the
// reply is in Mail. Where two overlap, the later one holds the step, except
// that a paste under way keeps it and a generation (a translation of the
// incoming e-mail) leaves a reply that is in Mail there. A running
// generation is also noted apart from the step, so work that runs while
// another step holds it still counts. `busy()` is the one test of "work
// under way".

#include <QString>

#include <cstdint>

namespace scrivla {

struct ReplyPhase {
    enum class Step : std::uint8_t {
        idle,
        // A read, the context before a draft, or the automatic draft's wait.
        loading,
        // Waiting for Mail: a draft to become readable or to open.
        waitingForMail,
        // The drafting model writes, translates or researches.
        generating,
        // A delivery pastes into the Mail draft.
        inserting,
        // The reply went into the draft.
        inserted,
    };
    enum class Automation : std::uint8_t {
        none,
        // Drafting by itself after the reply shortcut.
        shortcut,
        // Drafting by itself for a reply window that opened the panel.
        background,
    };
    enum class Delivery : std::uint8_t {
        // The user reviews the reply before it goes into Mail.
        review,
        // The reply goes into Mail as soon as it is ready.
        direct,
    };

    Step step = Step::idle;
    Automation automation = Automation::none;
    Delivery delivery = Delivery::review;
    // The drafting model generates, whichever step holds.
    bool generating = false;

    // Work under way: loading, waiting for Mail, inserting, or a generation
    // whatever the step.
    bool busy() const;
    bool loading() const { return step == Step::loading || step == Step::waitingForMail; }
    bool automatic() const { return automation != Automation::none; }

    bool operator==(const ReplyPhase&) const = default;
};

enum class ReplyEvent : std::uint8_t {
    // Everything stops.
    cancelled,
    // The session's long task loads (waiting for Mail stays waiting).
    loadingStarted,
    mailAwaited,
    // The long task has nothing more to wait for.
    loadingEnded,
    generationStarted,
    generationEnded,
    insertionStarted,
    insertionSucceeded,
    // Ended without the reply in Mail (refused, failed, needs inspection).
    insertionEnded,
    // The panel is shown again: a past insertion no longer counts.
    presented,
    automaticDraftFromShortcut,
    automaticDraftInBackground,
    // Drafting by itself ends; a direct delivery under way goes on.
    automaticDraftingEnded,
    // Drafting by itself and a direct delivery both end.
    automationEnded,
    directDeliveryChosen,
    reviewChosen,
};

inline constexpr ReplyEvent allReplyEvents[] = {
    ReplyEvent::cancelled,          ReplyEvent::loadingStarted,         ReplyEvent::mailAwaited,
    ReplyEvent::loadingEnded,       ReplyEvent::generationStarted,      ReplyEvent::generationEnded,
    ReplyEvent::insertionStarted,   ReplyEvent::insertionSucceeded,     ReplyEvent::insertionEnded,
    ReplyEvent::presented,          ReplyEvent::automaticDraftFromShortcut, ReplyEvent::automaticDraftInBackground,
    ReplyEvent::automaticDraftingEnded, ReplyEvent::automationEnded,    ReplyEvent::directDeliveryChosen,
    ReplyEvent::reviewChosen,
};

// The phase after `event`.
ReplyPhase next(ReplyPhase phase, ReplyEvent event);

// For logs and test names.
QString name(ReplyPhase::Step step);
QString name(ReplyEvent event);

} // namespace scrivla
