/*
 * Puts a reply into a Mail draft by pressing Mail's own Paste menu item, with the pasteboard
 * borrowed for that moment. `prepareNativePasteTarget` records a draft's text, caret and editor;
 * `insert` takes such a record, polls until the same draft is in front and still fits it, pastes
 * once, and then polls the body for the reply. The draft is read anew at each of these stages,
 * since Mail and the user go on working during the waits. Refusals are thrown as
 * `InsertionRefusal`, while the result of `insert` tells whether the reply was confirmed in the
 * draft.
 */
#include "NativePasteInserter.h"

#include "AccessibilitySupport.h"
#include "MailApplication.h"
#include "NativeDraftContext.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Compose/ComposeEnvelopeIdentity.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NativePasteVerification.h"
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

using platform::AXError;
using platform::AXRange;
using platform::AXUIElement;
using platform::AXValue;
using Refusal = InsertionRefusalCase;

namespace {

const Log& insertionLog()
{
    static const Log log("MailInsertion");
    return log;
}

[[noreturn]] void refuse(Refusal refusal)
{
    throw InsertionRefusal(refusal);
}

// When Mail cannot say whether the attribute is settable, it counts as not settable.
bool isSettable(platform::Accessibility& accessibility, const AXUIElement& element, const QString& attribute)
{
    return accessibility.isAttributeSettable(element, attribute).value_or(false);
}

// None stands for an unreadable attribute. Callers compare with an explicit true or false, so that
// an unknown state falls on the refusing side.
std::optional<bool> booleanAttribute(platform::Accessibility& accessibility, const AXUIElement& element,
                                     const QString& attribute)
{
    const auto value = accessibility.attributeValue(element, attribute);
    if (!value)
        return std::nullopt;
    return value->boolean();
}

// Elements with these roles are examined but not descended into, which leaves more of the search's
// element limit for containers that may hold an editor.
bool isUnsearchedRole(const QString& role)
{
    return role == platform::AXRole::staticText || role == platform::AXRole::textField
           || role == platform::AXRole::link || role == platform::AXRole::image;
}

// Both texts are present and empty.
bool bothEmpty(const std::optional<QString>& first, const std::optional<QString>& second)
{
    return first && second && first->isEmpty() && second->isEmpty();
}

// Replaces one character by one, so lengths and offsets stay valid; `insertionConfirmed` relies on
// that when it cuts the reply out by position.
QString withPlainSpaces(QString text)
{
    return text.replace(QChar(0x00A0), QChar(u' '));
}

// Holds its own share of the lease, so the restore does not depend on the inserter still being
// there. The clock is only a reference and has to outlive the wait.
QCoro::Task<void> restoreAfter(Clock& clock, Duration delay, std::shared_ptr<NativePasteboardLease> lease,
                               CancellationToken token)
{
    try {
        auto wait = sleepFor(clock, delay, token);
        co_await std::move(wait);
    } catch (const CancellationError&) {
        // Restored at once below.
    }
    lease->restoreIfUnchanged();
}

} // namespace

NativePasteInserter::NativePasteInserter(ComposeSessionDetector& detector, platform::Accessibility& accessibility,
                                         platform::Workspace& workspace, platform::Keyboard& keyboard,
                                         std::shared_ptr<platform::Pasteboard> pasteboard, Clock& clock)
    : m_detector(detector), m_accessibility(accessibility), m_workspace(workspace), m_keyboard(keyboard),
      m_pasteboard(std::move(pasteboard)), m_clock(clock)
{
}

NativePasteInserter::~NativePasteInserter()
{
    // Waiting pastes end without touching this object; pending restores give
    // the user's pasteboard back now.
    m_lifetime.cancel();
}

// --- Paste target -----------------------------------------------------------------

bool NativePasteInserter::focusBodyEditor(const ComposeTarget& target, const std::optional<AXUIElement>& hint)
{
    // Moving the focus is allowed only while Mail is in front and no sheet covers the draft;
    // otherwise nothing is changed.
    if (m_detector.isSuspended() || !m_accessibility.isProcessTrusted() || !isMailFrontmost(m_workspace)
        || target.snapshot.hasModalSheet)
        return false;
    const QString focused = platform::AXAttribute::focused;
    // The quick way: climb from the hinted editor through its parents. Reaching the body within
    // the step limit shows that the editor still belongs to this draft, and it is focused
    // directly.
    if (hint) {
        std::optional<AXUIElement> current = hint;
        for (int step = 0; current && step < bodyEditorAncestorLimit; ++step) {
            if (*current == target.body) {
                if (m_accessibility.setAttributeValue(*hint, focused, AXValue(true)) == AXError::success)
                    return true;
                // The hint is part of the body but did not take the focus, so the search below
                // gets its turn.
                break;
            }
            current = ax::element(m_accessibility, *current, platform::AXAttribute::parent);
        }
    }

    // Otherwise the body is searched for its one text area that accepts both focus and selected
    // text. The limits on time and elements keep a large draft from holding up the main thread.
    const Duration deadline = m_clock.uptime() + bodyEditorTimeLimit;
    std::vector<AXUIElement> pending = ax::children(m_accessibility, target.body);
    std::optional<AXUIElement> candidate;
    int examined = 0;
    bool complete = false;
    while (true) {
        // Only an emptied list shows that the candidate is the sole editor. When a limit ends the
        // search, a second one may lie among the elements not examined.
        if (pending.empty()) {
            complete = true;
            break;
        }
        if (examined >= bodyEditorElementLimit || m_clock.uptime() >= deadline)
            break;
        // Taken from the back, so the search goes depth first.
        const AXUIElement element = pending.back();
        pending.pop_back();
        ++examined;
        const QString role = ax::string(m_accessibility, element, platform::AXAttribute::role).value_or(QString());
        if (role == platform::AXRole::textArea && isSettable(m_accessibility, element, focused)
            && isSettable(m_accessibility, element, platform::AXAttribute::selectedText)) {
            if (candidate)
                return false; // two editors: which one is meant cannot be told
            // The children of an editor are not searched, so a text area nested in it does not
            // count as a second one.
            candidate = element;
            continue;
        }
        if (isUnsearchedRole(role))
            continue;
        const auto children = ax::children(m_accessibility, element);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    // A candidate from an incomplete search is not used; the focus then goes to the body itself.
    if (complete && candidate
        && m_accessibility.setAttributeValue(*candidate, focused, AXValue(true)) == AXError::success)
        return true;
    return m_accessibility.setAttributeValue(target.body, focused, AXValue(true)) == AXError::success;
}

// Records what can be read of the draft at this moment without refusing anything;
// `validatePasteSelection` judges the gaps afterwards. The body and the focused editor are both
// asked, since either may be the one that answers.
NativePasteTarget NativePasteInserter::makeNativePasteTarget(const ComposeTarget& target,
                                                                                      const QString& context)
{
    const AXUIElement editor = target.focusedEditor.value_or(target.body);
    NativePasteTarget made;
    made.bodySelection = ax::selectedTextRange(m_accessibility, target.body);
    // The editor's range is only a substitute. `bodySelection` stays empty in that case, so later
    // checks can tell which element the offsets refer to.
    made.selection = made.bodySelection ? made.bodySelection : ax::selectedTextRange(m_accessibility, editor);
    made.selectedText = ax::selectedText(m_accessibility, editor);
    if (!made.selectedText)
        made.selectedText = ax::selectedText(m_accessibility, target.body);
    made.contextRepresentation = target.contextRepresentation(m_accessibility, context, m_clock);
    made.exactBodyContext = made.contextRepresentation == NativeDraftContextRepresentation::exact;
    if (auto marker = m_accessibility.attributeValue(target.body, platform::AXAttribute::selectedTextMarkerRange))
        made.selectionMarker = std::move(*marker);
    // The last resort when neither a range nor the selected text can be read: Mail's menu tells
    // whether anything is selected.
    if (!made.selection && !made.selectedText && target.snapshot.bodyFocused)
        made.nativeSelectionEmpty = nativeSelectionIsEmpty(target.snapshot.processID);
    made.markerSelection = ax::selectedMarkerRange(m_accessibility, target.body);
    made.target = target;
    made.context = context;
    return made;
}

// With nothing selected, Copy and Cut are both disabled. The answer is true only when both items
// are found and both read as disabled; anything unknown gives false, which claims nothing about
// the selection.
bool NativePasteInserter::nativeSelectionIsEmpty(qint32 processIdentifier)
{
    const auto copy = ax::findMenuItem(m_accessibility, QStringLiteral("c"), processIdentifier, m_clock);
    const auto cut = ax::findMenuItem(m_accessibility, QStringLiteral("x"), processIdentifier, m_clock);
    if (!copy || !cut)
        return false;
    const QString enabled = platform::AXAttribute::enabled;
    if (booleanAttribute(m_accessibility, *copy, enabled) != false)
        return false;
    const auto cutEnabled = booleanAttribute(m_accessibility, *cut, enabled);
    return cutEnabled && !*cutEnabled;
}

// A paste over a selection would replace the user's text, so the selection has to be collapsed.
// The check receives all the evidence recorded, as the range, the selected text, the menu state
// and the marker range may each be missing.
void NativePasteInserter::validatePasteSelection(const NativePasteTarget& target)
{
    if (!target.contextRepresentation)
        refuse(Refusal::contextUnavailable);
    ReplyInsertionRecovery::validateCollapsedSelection(textSelection(target.selection), target.selectedText,
                                                       target.nativeSelectionEmpty,
                                                       textSelection(target.markerSelection));
}

// Holds the detector's current draft against the saved record and returns the current one if it
// still fits. It does not refresh the detector, so callers run `update(true)` just before.
ComposeTarget NativePasteInserter::revalidatedTarget(const NativePasteTarget& saved)
{
    if (m_detector.isSuspended() || !isMailFrontmost(m_workspace) || !m_detector.target())
        refuse(Refusal::bodyNotFocused);
    const ComposeTarget current = *m_detector.target();
    if (current.window != saved.target.window)
        refuse(Refusal::staleSession);
    if (!current.headersReadable)
        refuse(Refusal::headersUnavailable);
    if (!saved.contextRepresentation)
        refuse(Refusal::contextUnavailable);
    // Read in the same representation as the saved context, because the complete and the visible
    // text of one body may differ.
    const QString currentContext
        = readDraftContext(m_accessibility, current.body, *saved.contextRepresentation, m_clock);
    // Read twice in a row: a body Mail is still filling does not pass as empty.
    const auto firstRead = ax::fullText(m_accessibility, current.body);
    const auto secondRead = ax::fullText(m_accessibility, current.body);
    const bool emptyBodyVerified = saved.context.isEmpty() && bothEmpty(firstRead, secondRead);
    std::optional<qint64> predictionCaret;
    // The body's own range comes first, the editor's only when the body gave none.
    if (const auto caret = saved.bodySelection ? saved.bodySelection : saved.selection)
        predictionCaret = caret->location;
    ReplyInsertionRecovery::validateNativeTarget(saved.reading(saved.context),
                                                 {current.snapshot, currentContext, current.envelope},
                                                 emptyBodyVerified, predictionCaret);
    // Checked last, so a changed draft is refused for its change and not for its focus.
    if (!current.snapshot.bodyFocused)
        refuse(Refusal::bodyNotFocused);
    return current;
}

// When the body already has the focus, the caret stays where the user put it and the record is
// returned without any wait. Otherwise the body is focused and the caret moved to the very start,
// with a pause and a new comparison after each step, because Mail carries both out in its own
// time.
QCoro::Task<NativePasteTarget>
NativePasteInserter::prepareNativePasteTarget(ComposeTarget target, QString context, CancellationToken token)
{
    assertMainThread();
    // Joins the caller's token with the inserter's lifetime, so either one ends the waits below.
    const LinkedToken alive(m_lifetime, token);
    if (m_detector.isSuspended() || !isMailFrontmost(m_workspace) || !m_accessibility.isProcessTrusted())
        refuse(Refusal::bodyNotFocused);
    if (!target.headersReadable)
        refuse(Refusal::headersUnavailable);
    const NativePasteTarget made = makeNativePasteTarget(target, context);
    if (!made.contextRepresentation)
        refuse(Refusal::contextUnavailable);
    if (target.snapshot.bodyFocused) {
        validatePasteSelection(made);
        co_return made;
    }

    if (!focusBodyEditor(target, std::nullopt))
        refuse(Refusal::bodyNotFocused);
    auto focusPause = sleepFor(m_clock, pasteTargetPause, alive);
    co_await std::move(focusPause);

    // Draft and focus may have changed during the pause, so the detector reads again before the
    // comparison with `made`.
    m_detector.update(true);
    const ComposeTarget focused = revalidatedTarget(made);
    const AXUIElement editor = focused.focusedEditor.value_or(focused.body);
    // Setting the range is the direct way. Where the editor does not accept it, Command with Up
    // Arrow also moves the caret to the start of the text.
    if (m_accessibility.setAttributeValue(editor, platform::AXAttribute::selectedTextRange, AXValue(AXRange{0, 0}))
        != AXError::success) {
        // Only Mail's process gets the key press, never whatever is in front.
        const platform::KeyModifiers command{.command = true};
        const bool posted
            = m_keyboard.postKeyEvent(focused.snapshot.processID, {platform::upArrowKeyCode, true, command})
              && m_keyboard.postKeyEvent(focused.snapshot.processID, {platform::upArrowKeyCode, false, command});
        if (!posted)
            refuse(Refusal::unsafeLocation);
    }
    auto caretPause = sleepFor(m_clock, pasteTargetPause, alive);
    co_await std::move(caretPause);

    m_detector.update(true);
    const ComposeTarget moved = revalidatedTarget(made);
    // Made again from scratch, since the selection in `made` was read before the caret moved.
    const NativePasteTarget prepared = makeNativePasteTarget(moved, context);
    validatePasteSelection(prepared);
    // A range that was read must be exactly 0,0, so 5,0 is refused. When no range is readable, the
    // selection was judged above on the other evidence.
    if (prepared.selection && *prepared.selection != AXRange{0, 0})
        refuse(Refusal::unsafeLocation);
    co_return prepared;
}

// --- Preflight --------------------------------------------------------------------

void NativePasteInserter::validatePasteEditor(const NativePasteTarget& saved, const NativePasteTarget& fresh)
{
    ReplyInsertionRecovery::validateNativeEditor(editorMatch(saved, fresh), saved.caretPosition(),
                                                 fresh.caretPosition());
}

// One poll of the wait in `bringDraftForward`. None asks for another poll, for states that Mail
// may still leave by itself; a refusal is thrown for those that waiting would not mend.
QCoro::Task<std::optional<NativePasteTarget>>
NativePasteInserter::preflightNativePaste(AXUIElement application, NativePasteTarget saved, bool explicitRecheck)
{
    if (m_detector.isSuspended() || !isMailFrontmost(m_workspace))
        refuse(Refusal::bodyNotFocused);
    const ComposeTarget& savedTarget = saved.target;
    const auto focusedWindow = ax::element(m_accessibility, application, platform::AXAttribute::focusedWindow);
    if (!focusedWindow)
        co_return std::nullopt;
    // Another focused window is tolerated while the saved one is still in Mail's list. If it is
    // missing there, or the list cannot be read, the session counts as stale.
    if (*focusedWindow != savedTarget.window) {
        const auto windows = m_accessibility.attributeValue(application, platform::AXAttribute::windows);
        const auto list = windows ? windows->elements() : std::nullopt;
        if (list && std::ranges::find(*list, savedTarget.window) != list->end())
            co_return std::nullopt; // still open, not yet in front
        refuse(Refusal::staleSession);
    }

    m_detector.update(true);
    const std::optional<ComposeTarget>& tracked = m_detector.target();
    // The detector may not have followed the change of window yet, so a mismatch here is only a
    // reason to poll again.
    if (!tracked || tracked->windowIdentity != savedTarget.windowIdentity || tracked->window != savedTarget.window)
        co_return std::nullopt;
    const ComposeTarget current = *tracked;
    if (!savedTarget.headersReadable || !current.headersReadable)
        refuse(Refusal::headersUnavailable);
    if (!saved.contextRepresentation)
        refuse(Refusal::contextUnavailable);
    const QString currentText = readDraftContext(m_accessibility, current.body, *saved.contextRepresentation, m_clock);
    // An explicit recheck compares the current text with itself, which accepts edits made since
    // the record; the rest of the saved reading is still handed over for comparison. Without it
    // the saved text is the measure.
    const QString& compared = explicitRecheck ? currentText : saved.context;
    // The body the reply was made for must still read empty, not only the one in front now.
    const bool emptyBodyVerified = currentText.isEmpty()
                                   && bothEmpty(ax::fullText(m_accessibility, savedTarget.body),
                                                ax::fullText(m_accessibility, current.body));
    const NativeCaretPosition savedCaret = saved.caretPosition();
    std::optional<qint64> predictionCaret;
    if (const auto caret = savedCaret.body ? savedCaret.body : savedCaret.editor)
        predictionCaret = caret->location;

    // Serves the log messages only; the decision is left to `validateNativeTarget`.
    const bool contextEqual = ReplyInsertionRecovery::comparableContext(saved.context)
                              == ReplyInsertionRecovery::comparableContext(currentText);
    try {
        ReplyInsertionRecovery::validateNativeTarget(saved.reading(compared),
                                                     {current.snapshot, currentText, current.envelope},
                                                     emptyBodyVerified, predictionCaret);
    } catch (const InsertionRefusal&) {
        const bool envelopeEqual = ComposeEnvelopeIdentity::normalized(savedTarget.envelope)
                                   == ComposeEnvelopeIdentity::normalized(current.envelope);
        const QString detail = contextEqual
                                   ? QString()
                                   : QStringLiteral(" ")
                                         + ReplyInsertionRecovery::differenceSummary(saved.context, currentText);
        insertionLog().info(QStringLiteral("Preflight refused: contextEqual=%1 envelopeEqual=%2%3")
                                .arg(Log::pub(contextEqual), Log::pub(envelopeEqual), Log::pub(detail)));
        // Passed on unchanged, as the catch exists only to log what differed.
        throw;
    }
    if (explicitRecheck && !contextEqual)
        insertionLog().info(QStringLiteral("Explicit recheck accepted the current body: %1")
                                .arg(Log::pub(ReplyInsertionRecovery::differenceSummary(saved.context, currentText))));

    if (!current.snapshot.bodyFocused) {
        // The result is not needed, because the next poll sees whether the focus arrived.
        focusBodyEditor(current, savedTarget.focusedEditor);
        co_return std::nullopt; // read again once Mail has moved the focus
    }

    co_return checkedCaret(saved, current, currentText, explicitRecheck);
}

// Reads editor and caret again and compares them with the saved ones. An ordinary insertion has to
// match in both, while an explicit recheck is validated by its own rule, and only when the body
// element or the caret differs. The returned record is the new one, so callers go on with current
// positions.
NativePasteTarget NativePasteInserter::checkedCaret(const NativePasteTarget& saved, const ComposeTarget& current,
                                                    const QString& currentText, bool explicitRecheck)
{
    const NativePasteTarget fresh = makeNativePasteTarget(current, currentText);
    validatePasteSelection(fresh);
    const bool sameBody = saved.target.body == fresh.target.body;
    const NativeCaretPosition savedCaret = saved.caretPosition();
    const NativeCaretPosition freshCaret = fresh.caretPosition();
    try {
        if (!explicitRecheck) {
            validatePasteEditor(saved, fresh);
            ReplyInsertionRecovery::validateNativeCaret(editorMatch(saved, fresh), savedCaret, freshCaret);
        } else if (!sameBody || savedCaret != freshCaret) {
            ReplyInsertionRecovery::validateExplicitRecheck(editorMatch(saved, fresh), freshCaret);
        }
    } catch (const InsertionRefusal&) {
        // Ranges and equalities are logged here, not the draft's text.
        const QString detail = QStringLiteral("body=%1 marker=%2 editor=%3")
                                   .arg(ax::rangeDescription(fresh.bodySelection),
                                        ax::rangeDescription(fresh.markerSelection),
                                        ax::rangeDescription(fresh.selection));
        insertionLog().info(QStringLiteral("Caret refused: sameBody=%1 bodyPositionEqual=%2 markerPositionEqual=%3 %4")
                                .arg(Log::pub(sameBody), Log::pub(saved.bodySelection == fresh.bodySelection),
                                     Log::pub(saved.markerSelection == fresh.markerSelection), Log::pub(detail)));
        throw;
    }
    return fresh;
}

// --- Insertion --------------------------------------------------------------------

QCoro::Task<NativePasteTarget>
NativePasteInserter::bringDraftForward(NativePasteTarget saved, bool explicitRecheck, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Mail is never activated here: the user may have moved on.
    if (m_detector.isSuspended() || !m_accessibility.isProcessTrusted() || !isMailFrontmost(m_workspace))
        refuse(Refusal::bodyNotFocused);
    // A restarted Mail runs under another process identifier, and elements saved from the old
    // process no longer refer to anything in it.
    const auto mail = runningMailApplication(m_workspace);
    if (!mail || mail->processIdentifier != saved.target.snapshot.processID)
        refuse(Refusal::noCompose);
    // The results of both calls are ignored: the polls that follow see whether the window really
    // came to the front.
    m_accessibility.performAction(saved.target.window, platform::AXAction::raise);
    m_accessibility.setAttributeValue(saved.target.window, platform::AXAttribute::main, AXValue(true));
    const AXUIElement application = ax::applicationElement(m_accessibility, mail->processIdentifier);
    // The record is captured by value, as the polls run across several suspensions. `this` is
    // covered by `alive`, which ends the wait once the inserter goes.
    ComposeReadiness::Read<NativePasteTarget> read = [this, application, saved, explicitRecheck] {
        return preflightNativePaste(application, saved, explicitRecheck);
    };
    auto waiting = ComposeReadiness::prepare<NativePasteTarget>(m_clock, alive, draftForwardTimeout,
                                                               draftForwardInterval, std::move(read));
    const NativePasteTarget fresh = co_await std::move(waiting);
    co_return fresh;
}

// Goes from cheap to costly: first the text and the saved record, then the draft in Mail, and last
// the pasteboard. False means that Paste could not be pressed or that the reply was not confirmed.
// `willPaste` runs just before the press, so a caller can tell a failure before it from one after
// it.
QCoro::Task<bool> NativePasteInserter::insert(QString text, NativePasteTarget saved,
                                                 std::function<void()> willPaste, CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    if (m_detector.isSuspended())
        refuse(Refusal::bodyNotFocused);
    if (text::isBlank(text))
        refuse(Refusal::emptyResponse);
    if (text.size() > largestReply)
        refuse(Refusal::tooLarge);
    if (!saved.target.headersReadable)
        refuse(Refusal::headersUnavailable);
    if (saved.target.snapshot.hasModalSheet)
        refuse(Refusal::modalSheet);
    if (!saved.target.snapshot.bodyFocused || !saved.target.focusedEditor)
        refuse(Refusal::bodyNotFocused);
    validatePasteSelection(saved);

    // Not an explicit recheck, so the draft is compared with the saved text and caret.
    auto bringing = bringDraftForward(saved, false, alive);
    const NativePasteTarget fresh = co_await std::move(bringing);
    auto pasting = pasteThroughMail(text, saved, fresh, willPaste, alive);
    PressedPaste paste = co_await std::move(pasting);
    if (!paste.pressed) {
        // Mail may act on a press even though the call reported an error, such as a time-out. The
        // delay keeps the reply on the pasteboard for that case.
        restoreLater(paste.lease);
        co_return false;
    }
    auto verifying = verifyInsertion(text, saved, fresh, std::move(paste), alive);
    const bool confirmed = co_await std::move(verifying);
    co_return confirmed;
}

// Borrows the pasteboard, checks the draft once more and presses Paste. Between the write and the
// press nothing is awaited, so no other main-thread coroutine gets its turn there; keep it so. A
// refusal or cancellation found in that stretch asks the lease to restore the old content first.
QCoro::Task<NativePasteInserter::PressedPaste> NativePasteInserter::pasteThroughMail(
    QString text, NativePasteTarget saved, NativePasteTarget fresh, std::function<void()> willPaste,
    CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    if (!fresh.target.snapshot.bodyFocused || !fresh.target.focusedEditor)
        refuse(Refusal::bodyNotFocused);
    if (fresh.target.snapshot.hasModalSheet)
        refuse(Refusal::modalSheet);
    alive.token().throwIfCancelled();
    const qint32 processID = saved.target.snapshot.processID;
    // Looked up before the pasteboard is taken, so a missing or disabled Paste refuses without
    // touching it. An unreadable enabled state counts as disabled.
    const auto pasteItem = ax::findMenuItem(m_accessibility, QStringLiteral("v"), processID, m_clock);
    if (!pasteItem || booleanAttribute(m_accessibility, *pasteItem, platform::AXAttribute::enabled) != true)
        refuse(Refusal::unsupportedEditor);

    PressedPaste paste;
    // The reference for `insertionConfirmed`, which cuts the reply out of the later text and
    // expects this one to remain.
    paste.richTextBefore = ax::attributedText(m_accessibility, fresh.target.body);
    auto leasing = NativePasteboardLease::take(m_pasteboard);
    paste.lease = co_await std::move(leasing);
    // The lease has changed nothing yet: an inserter gone meanwhile leaves it.
    if (alive.ownerGone())
        throw CancellationError();
    // Reading the pasteboard may have taken seconds while the person went on
    // in the draft: a selection made or a caret moved meanwhile refuses here,
    // before the write, as the preflight would have.
    if (!fresh.contextRepresentation)
        refuse(Refusal::contextUnavailable);
    // `fresh` is the saved side here, so the caret and editor are compared with what the preflight
    // found. Only the refusal matters; the returned record is dropped.
    checkedCaret(fresh, fresh.target,
                 readDraftContext(m_accessibility, fresh.target.body, *fresh.contextRepresentation, m_clock), false);
    // `refuse` does not return, so each use of this ends the method after the restore.
    const auto giveBackAndRefuse = [&paste](Refusal refusal) {
        paste.lease->restoreIfUnchanged();
        refuse(refusal);
    };
    try {
        paste.lease->write(text);
    } catch (const InsertionRefusal&) {
        paste.lease->restoreIfUnchanged();
        throw;
    }

    const AXUIElement application = ax::applicationElement(m_accessibility, processID);
    if (!isMailFrontmost(m_workspace))
        giveBackAndRefuse(Refusal::staleSession);
    // Asks Mail itself and not the detector, because the paste goes to whatever has the focus at
    // the moment of the press.
    const auto focusedWindow = ax::element(m_accessibility, application, platform::AXAttribute::focusedWindow);
    if (!focusedWindow || *focusedWindow != saved.target.window)
        giveBackAndRefuse(Refusal::staleSession);
    // Decides only when Mail names a focused element, which must then be the editor recorded in
    // `fresh`.
    if (const auto focused = ax::element(m_accessibility, application, platform::AXAttribute::focusedUIElement);
        focused && focused != fresh.target.focusedEditor)
        giveBackAndRefuse(Refusal::bodyNotFocused);
    if (alive.isCancelled()) {
        paste.lease->restoreIfUnchanged();
        throw CancellationError();
    }

    // From here on the reply may reach the draft, so the caller hears of it before the press and
    // not after.
    if (willPaste)
        willPaste();
    paste.pressed = m_accessibility.performAction(*pasteItem, platform::AXAction::press) == AXError::success;
    co_return paste;
}

// Polls until the start of the reply appears in the body, the deadline passes, Mail leaves the
// front or the wait is cancelled. `found` then decides when the pasteboard is given back, and
// `polled` whether `insertionConfirmed` makes its full comparison at all.
QCoro::Task<bool> NativePasteInserter::verifyInsertion(QString text, NativePasteTarget saved,
                                                          NativePasteTarget fresh, PressedPaste paste,
                                                          CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const Duration deadline = m_clock.uptime() + confirmationDeadline;
    // Only the start is looked for, in comparable form: it shows that the paste has arrived, and
    // the whole reply is compared afterwards.
    const QString expectedPrefix
        = text::graphemePrefix(ReplyInsertionRecovery::comparableContext(text), expectedPrefixLength);
    std::optional<QString> draftText;
    bool found = false;
    bool polled = false; // every poll ran to its read
    while (true) {
        try {
            // A cancellation by the caller is swallowed here and seen by the test below, which
            // leaves the loop with `polled` still false.
            auto wait = sleepFor(m_clock, confirmationInterval, alive);
            co_await std::move(wait);
        } catch (const CancellationError&) {
            // The paste was pressed: the user's content comes back even when the detector is gone.
            if (alive.ownerGone()) {
                // The inserter's members may no longer be used, so the restore goes straight
                // through the lease.
                paste.lease->restoreIfUnchanged();
                co_return false;
            }
        }
        if (alive.isCancelled() || !isMailFrontmost(m_workspace))
            break;
        // Cleared on each round, so a failed read leaves none and not the text of an earlier poll.
        draftText.reset();
        if (fresh.contextRepresentation) {
            try {
                draftText = readDraftContext(m_accessibility, fresh.target.body, *fresh.contextRepresentation,
                                             m_clock);
            } catch (const InsertionRefusal&) {
            }
        }
        if (draftText && ReplyInsertionRecovery::comparableContext(*draftText).contains(expectedPrefix)) {
            found = true;
            polled = true;
            break;
        }
        // Tested after the read, so a reply that shows up in the last poll still counts.
        if (m_clock.uptime() >= deadline) {
            polled = true;
            break;
        }
    }

    // After the deadline the comparison runs even though the prefix was not seen, provided the
    // last poll could read the body.
    const bool confirmed
        = polled && insertionConfirmed(text, saved, fresh, paste.richTextBefore, draftText);
    // Once the reply is in the draft, Mail has read the pasteboard and the old content can return
    // at once. Until then a late paste may still need the reply there.
    if (found)
        paste.lease->restoreIfUnchanged();
    else
        restoreLater(paste.lease);
    co_return confirmed;
}

// Tries the strictest evidence first: the reply at the recorded caret in the exact text, then the
// reply found by search with the rest of the draft unchanged, then the visible text. A mismatch at
// the recorded caret is final and is not passed on to the weaker tests.
bool NativePasteInserter::insertionConfirmed(const QString& text, const NativePasteTarget& saved,
                                                const NativePasteTarget& fresh,
                                                const std::optional<platform::AXAttributedText>& richTextBefore,
                                                const std::optional<QString>& draftText)
{
    m_detector.update(true);
    if (!isMailFrontmost(m_workspace) || !draftText || !m_detector.target())
        return false;
    const ComposeTarget& current = *m_detector.target();
    // A match counts only in the draft the paste was meant for: same window, same body and same
    // envelope, with no sheet over it.
    if (current.window != saved.target.window || current.body != fresh.target.body
        || ComposeEnvelopeIdentity::normalized(current.envelope)
               != ComposeEnvelopeIdentity::normalized(saved.target.envelope)
        || current.snapshot.hasModalSheet)
        return false;

    const QString after = withPlainSpaces(*draftText);
    const QString before = withPlainSpaces(saved.context);
    const qsizetype length = text.size();

    // The recorded offset can be applied only when it refers to the body and the text is the
    // body's complete one.
    if (saved.bodySelection && fresh.contextRepresentation == NativeDraftContextRepresentation::exact) {
        if (richTextBefore && saved.selection) {
            const auto richAfter = ax::attributedText(m_accessibility, fresh.target.body);
            const qint64 location = saved.selection->location;
            // With 10 characters before, a reply of 4 and the caret at 3, the new text has 14, and
            // removing 4 at 3 must give back the old attributed text. If the lengths do not add
            // up, this test is skipped and the plain text decides.
            if (richAfter && richAfter->length() == richTextBefore->length() + length
                && location <= richTextBefore->length()) {
                platform::AXAttributedText withoutReply = *richAfter;
                withoutReply.remove(location, length);
                if (withoutReply != *richTextBefore)
                    return false;
            }
        }
        if (saved.selection) {
            const qint64 location = saved.selection->location;
            // For example, `before` is "Hi Bob", the caret 3 and the reply "dear ", so `after` is
            // "Hi dear Bob". The 5 characters at 3 are the reply, and cutting them out leaves "Hi
            // Bob".
            if (location >= 0 && location + length <= after.size()) {
                if (!text::canonicallyEqual(after.mid(location, length), text))
                    return false;
                QString remainder = after;
                remainder.remove(location, length);
                return ReplyInsertionRecovery::sameDraft(before, remainder, location);
            }
        }
    }

    // Without a usable offset the reply is searched for. Both sides are brought to NFC first, so
    // that composed and decomposed forms of a character match and `at` and the removed length
    // refer to the same form.
    const QString normalizedAfter = text::nfc(after);
    const QString normalizedReply = text::nfc(text);
    if (const qsizetype at = normalizedAfter.indexOf(normalizedReply); at >= 0) {
        QString remainder = normalizedAfter;
        remainder.remove(at, normalizedReply.size());
        if (ReplyInsertionRecovery::sameDraft(before, remainder, at))
            return true;
    }

    // An exact text that did not confirm the paste is never overruled by the lines.
    if (ax::fullText(m_accessibility, fresh.target.body))
        return false;
    // Reached only when the complete text cannot be read, which leaves the visible text as the
    // remaining evidence.
    return NativePasteVerification::visibleInsertionMatches(before, after, text);
}

void NativePasteInserter::restoreLater(std::shared_ptr<NativePasteboardLease> lease)
{
    // Started but not awaited, so the result of an insertion does not wait for the delay. The
    // lifetime token cuts the delay short when the inserter is destroyed.
    restoreAfter(m_clock, deferredRestoreDelay, std::move(lease), m_lifetime);
}

} // namespace scrivla
