#pragma once
// Inserts replies into a Mail draft through Mail's own Paste item. When a
// reply is prepared it captures a `NativePasteTarget` from the draft the
// detector tracks; `insert` later pastes the reply only into a draft that
// still matches it, confirms the paste by re-reading the body and gives the
// user's pasteboard content back. The steps in order: prepare, preflight
// (`bringDraftForward`), paste, verify, restore.
//
// It reads the draft through the detector, which must outlive it. A paste
// that waits when the inserter goes ends without touching it; a pressed paste
// then gives the pasteboard back at once. Main thread only.

#include "ComposeSessionDetector.h"
#include "ComposeTarget.h"
#include "NativePasteTarget.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

class NativePasteInserter {
public:
    // Lets Mail apply a focus change or a caret move before it is read back.
    static constexpr std::chrono::milliseconds pasteTargetPause{80};
    static constexpr int bodyEditorAncestorLimit = 8;
    static constexpr int bodyEditorElementLimit = 80;
    static constexpr std::chrono::milliseconds bodyEditorTimeLimit{300};
    static constexpr qsizetype largestReply = 32'768;
    static constexpr std::chrono::seconds draftForwardTimeout{4};
    static constexpr std::chrono::milliseconds draftForwardInterval{180};
    static constexpr std::chrono::seconds confirmationDeadline{2};
    static constexpr std::chrono::milliseconds confirmationInterval{80};
    static constexpr qsizetype expectedPrefixLength = 30;
    static constexpr std::chrono::seconds deferredRestoreDelay{3};

    // `keyboard` moves Mail's caret when Accessibility cannot; `pasteboard`
    // is the general pasteboard leased around each paste.
    NativePasteInserter(ComposeSessionDetector& detector, platform::Accessibility& accessibility,
                        platform::Workspace& workspace, platform::Keyboard& keyboard,
                        std::shared_ptr<platform::Pasteboard> pasteboard, Clock& clock);
    ~NativePasteInserter();
    NativePasteInserter(const NativePasteInserter&) = delete;
    NativePasteInserter& operator=(const NativePasteInserter&) = delete;

    // Captures the paste target for a reply made for `context` in `target`'s
    // draft. When the body is not focused it focuses it and moves the caret
    // to the body's start; those changes stay in Mail after a refusal. Throws
    // `InsertionRefusal` or `CancellationError`.
    QCoro::Task<NativePasteTarget> prepareNativePasteTarget(ComposeTarget target, QString context,
                                                            CancellationToken token);
    // Reads the caret, selection and context reading of `target`'s body; never fails.
    NativePasteTarget makeNativePasteTarget(const ComposeTarget& target, const QString& context);
    // Puts Mail's keyboard focus into `target`'s body editor, through `hint`
    // when it lies within the body.
    bool focusBodyEditor(const ComposeTarget& target, const std::optional<platform::AXUIElement>& hint);
    // A readable context and a collapsed caret, else `InsertionRefusal`.
    static void validatePasteSelection(const NativePasteTarget& target);
    // Mail's Copy and Cut items are both disabled: nothing is selected.
    bool nativeSelectionIsEmpty(qint32 processIdentifier);
    // The editor about to take the paste is the saved one. Throws `InsertionRefusal`.
    static void validatePasteEditor(const NativePasteTarget& saved, const NativePasteTarget& fresh);
    // One reading before a paste: a fresh target that still matches `saved`,
    // nothing while Mail is still getting there, or an `InsertionRefusal`.
    // With `explicitRecheck` the user asked to re-target the kept reply, and
    // the current body replaces the saved one when the caret is at its start.
    QCoro::Task<std::optional<NativePasteTarget>> preflightNativePaste(platform::AXUIElement application,
                                                                       NativePasteTarget saved, bool explicitRecheck);
    // Raises the saved draft (never activating Mail) and waits for a fresh
    // target that passes the preflight.
    QCoro::Task<NativePasteTarget> bringDraftForward(NativePasteTarget saved, bool explicitRecheck,
                                                     CancellationToken token);
    // Pastes `text` at the saved caret through Mail's Paste item. True: the
    // paste was confirmed; false: it was pressed (or its press failed) and the
    // draft needs inspection; a thrown error: Paste was never pressed.
    // `willPaste` runs right before the press.
    QCoro::Task<bool> insert(QString text, NativePasteTarget saved, std::function<void()> willPaste,
                             CancellationToken token);

private:
    struct PressedPaste {
        std::shared_ptr<NativePasteboardLease> lease;
        std::optional<platform::AXAttributedText> richTextBefore;
        bool pressed = false;
    };

    ComposeTarget revalidatedTarget(const NativePasteTarget& saved);
    // Reads the caret and selection of `current` now and checks them against
    // `saved`'s: the fresh paste target, or the refusal, logged without a
    // letter of the draft.
    NativePasteTarget checkedCaret(const NativePasteTarget& saved, const ComposeTarget& current,
                                   const QString& currentText, bool explicitRecheck);
    // Awaits the pasteboard lease, which may wait for another program's
    // clipboard; the rest runs without a pause.
    QCoro::Task<PressedPaste> pasteThroughMail(QString text, NativePasteTarget saved, NativePasteTarget fresh,
                                               std::function<void()> willPaste, CancellationToken token);
    QCoro::Task<bool> verifyInsertion(QString text, NativePasteTarget saved, NativePasteTarget fresh,
                                      PressedPaste paste, CancellationToken token);
    bool insertionConfirmed(const QString& text, const NativePasteTarget& saved, const NativePasteTarget& fresh,
                            const std::optional<platform::AXAttributedText>& richTextBefore,
                            const std::optional<QString>& draftText);
    // Gives the lease's pasteboard content back after `deferredRestoreDelay`,
    // or at once when the inserter goes first.
    void restoreLater(std::shared_ptr<NativePasteboardLease> lease);

    ComposeSessionDetector& m_detector;
    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    platform::Keyboard& m_keyboard;
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    Clock& m_clock;
    // Cancelled on destruction (see Support/Task.h).
    CancellationToken m_lifetime;
};

} // namespace scrivla
