#pragma once
// The program's one way into Mail's drafts: the watch on Mail
// (`ComposeSessionDetector`), the Accessibility reads of a draft, bringing
// Mail forward, and the paste target of the current reply with the guarded
// paste into it. Nothing else reads Mail's windows or pastes into them.
//
// Main thread. Every coroutine waits on the access's lifetime: once it is
// gone a wait ends with a cancellation or a neutral answer. While paused,
// waits for Mail end and nothing is pasted.

#include "Scrivla/Mail/ComposeSessionDetector.h"
#include "Scrivla/Mail/MailReplyVisibility.h"
#include "Scrivla/Mail/NativePasteInserter.h"
#include "Scrivla/Mail/NativePasteTarget.h"

#include "ScrivlaCore/Compose/ComposeSnapshot.h"
#include "ScrivlaCore/Compose/NativeDraftContextRepresentation.h"
#include "ScrivlaCore/Compose/ReplyInsertionOutcome.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace scrivla {

namespace platform {
class Accessibility;
class Keyboard;
class Pasteboard;
class Workspace;
} // namespace platform

class Clock;
class UserDefaults;

class MailDraftAccess final : public QObject {
    Q_OBJECT

public:
    // The host services it reads and drives; they outlive it.
    struct Services {
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        platform::Keyboard& keyboard;
        std::shared_ptr<platform::Pasteboard> pasteboard;
    };

    MailDraftAccess(Services services, Clock& clock, UserDefaults& defaults, QObject* parent = nullptr);
    ~MailDraftAccess() override;

    ComposeSessionDetector& detector() { return m_detector; }
    const ComposeSessionDetector& detector() const { return m_detector; }
    NativePasteInserter& inserter() { return m_inserter; }

    bool paused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }

    // The paste target of the current reply, once a draft was read for it.
    const std::optional<NativePasteTarget>& pasteTarget() const { return m_pasteTarget; }
    // Makes `target` the paste target and says so through `pasteTargetAdopted`.
    void adoptPasteTarget(const NativePasteTarget& target);
    void forgetPasteTarget() { m_pasteTarget.reset(); }

    // What the user has in front: Mail, this program or another application.
    MailReplyVisibility::Focus frontmostFocus() const;
    // Mail's focused window, read with a short time-out.
    std::optional<platform::AXUIElement> focusedWindow(qint32 processIdentifier);
    // A draft's body: its complete text, else its visible text; none when
    // neither can be read.
    std::optional<QString> bodyText(const ComposeTarget& target) const;

    // Brings Mail to the front and waits about 1.5 s at most until it is;
    // false when Mail does not come, quits, or the access is paused or the
    // wait cancelled meanwhile.
    QCoro::Task<bool> bringMailForward(CancellationToken token = {});
    // Pastes `reply` once into the paste target of `snapshot`'s draft,
    // behind the guards; every result, a refusal included, is an outcome.
    QCoro::Task<ReplyInsertionOutcome> insertReply(QString reply, ComposeSnapshot snapshot,
                                                   CancellationToken token = {});
    // Brings the saved draft forward again and re-reads it; the fresh paste
    // target is adopted. Throws `InsertionRefusal` or `ComposeReadiness::Failure`.
    QCoro::Task<ComposeSnapshot> recheckMailTarget(ComposeSnapshot snapshot, bool recheck,
                                                   CancellationToken token = {});
    // The outcome of an insertion that failed with `error`; whether Paste
    // had been requested decides whether Mail may hold the reply.
    static ReplyInsertionOutcome insertionFailure(std::exception_ptr error, bool pasteRequested);

    // What one wait for a reply opened through Mail follows across its
    // polls: the Mail process it must belong to, the reply window once it was
    // focused, and the draft's first readable state.
    struct NewReplyTracking {
        qint32 expectedProcess = 0;
        std::optional<ComposeWindow> trackedWindow;
        std::optional<std::pair<ComposeTarget, QString>> baseline;
        // Only a reply nobody has written in yet may be used (drafting by
        // itself must not write over the user's text); set before each poll.
        bool freshReplyOnly = false;
    };
    // One poll of that wait: the new reply's paste target once it is
    // readable, none to poll again.
    QCoro::Task<std::optional<NativePasteTarget>> readNewReplyTarget(std::shared_ptr<NewReplyTracking> tracking,
                                                                     CancellationToken token = {});

    // One poll of the wait for `window` to become a readable compose window:
    // its target and body once readable, none to poll again. Throws
    // `ComposeReadiness::Failure` when the wait cannot succeed.
    // `composeWindowSeen` is set once Mail's focused window is a compose window.
    QCoro::Task<std::optional<std::pair<ComposeTarget, QString>>> readComposeWindow(
        ComposeWindow window, std::shared_ptr<bool> composeWindowSeen);
    // One poll of the read that validates the draft of `captured` again
    // before a reply is written for it: its paste target once ready, none to
    // poll again. Throws `ComposeReadiness::Failure` or `InsertionRefusal`.
    QCoro::Task<std::optional<NativePasteTarget>> readComposeDraft(
        ComposeTarget captured, QString capturedText, std::optional<NativeDraftContextRepresentation> representation,
        CancellationToken token);

    // Raises the window of `snapshot`'s draft and activates Mail; false,
    // changing nothing, when that draft is not the current one or cannot be
    // raised.
    bool raiseDraft(const ComposeSnapshot& snapshot);

Q_SIGNALS:
    // A freshly read paste target replaced the previous one.
    void pasteTargetAdopted(const NativePasteTarget& target);

private:
    // Throws `ComposeReadiness::Failure` unless Accessibility is allowed and
    // Mail runs as `processIdentifier`, in front.
    void requireMailInFront(qint32 processIdentifier) const;

    Services m_services;
    Clock& m_clock;
    ComposeSessionDetector m_detector;
    NativePasteInserter m_inserter;
    std::optional<NativePasteTarget> m_pasteTarget;
    bool m_paused = false;
    // Cancelled when the access goes; its coroutines wait on it.
    CancellationToken m_lifetime;
};

} // namespace scrivla
