#pragma once
// The guard around inserting one reply into a Mail draft.
//
// A `ReplyInsertionRecovery` is kept by the reply session for its reply and
// makes sure the reply is never pasted twice: once Mail may contain it (the
// insertion finished as `inserted` or `needsInspection`, or was cancelled
// midway) no further insertion begins through the record. Calling order for
// one insertion: `begin()`; when it returns true, insert; then exactly one of
// `finish(_:)` or `cancel()`. Main thread.
//
// Its static rules compare the draft a reply was prepared for with a fresh
// reading of it before a paste; each throws one `InsertionRefusal` and changes
// nothing. They are pure and may run on any thread.

#include "ComposeSnapshot.h"
#include "NativeCaretPosition.h"
#include "ReplyInsertionOutcome.h"
#include "TextSelection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

// One reading of the draft a native paste goes into: as saved with the reply,
// or as read again before the paste.
struct NativeDraftReading {
    ComposeSnapshot snapshot;
    // The body text (the saved one, or the one just read).
    QString context;
    QStringList envelope;
};

// How the editor of a fresh reading relates to the saved one.
struct NativeEditorMatch {
    bool sameBody = false;
    bool sameEditor = false;
    // Both readings read the body's complete text.
    bool exactBodyContext = false;
    // The body's raw text-marker selection was saved, and reads the same now.
    bool opaqueMarkerCaptured = false;
    bool opaqueMarkerMatches = false;
};

class ReplyInsertionRecovery {
public:
    // The outcome of the last finished or cancelled insertion of this reply.
    const std::optional<ReplyInsertionOutcome>& outcome() const { return m_outcome; }
    bool isInserting() const { return m_inserting; }

    // Mail may contain the reply: it must never be inserted again.
    bool requiresInspection() const;
    // The last attempt pasted nothing; a freshly read draft may be used.
    bool needsFreshTarget() const;
    // Why the reply cannot be inserted again, when it cannot.
    std::optional<QString> blockedMessage() const;

    // True when an insertion may start now; it is then under way.
    bool begin();
    // Ends the insertion under way with `outcome`; ignored when none is.
    void finish(const ReplyInsertionOutcome& outcome);
    // Ends the insertion under way as possibly pasted; ignored when none is.
    void cancel();
    // Forgets a `notInserted` outcome so a fresh target can be used.
    void acceptFreshTarget();

    bool operator==(const ReplyInsertionRecovery&) const = default;

    // Same compose window, process, revision and account: else
    // `staleSession`. A sheet open on the draft: `modalSheet`.
    static void validateFreshTarget(const ComposeSnapshot& expected, const ComposeSnapshot& current);

    // The text as compared between two readings of a draft: without invisible
    // characters, with no-break spaces as spaces, CR LF as LF, no spaces or
    // tabs at line ends, trimmed.
    static QString comparableContext(const QString& text);

    // The draft still holds the saved text: equal comparable contexts, or
    // one edit of at most 40 UTF-16 units within one line that touches the
    // caret (a typed or corrected character). Without a caret only equal
    // texts are the same draft.
    static bool sameDraft(const QString& saved, const QString& current, std::optional<qint64> caret);

    // Where and how two texts differ, for the log: scalar counts, the offset
    // of the change, and for each changed part its size and character classes.
    // It never holds a character the user typed: a part with a letter shows
    // only its count, otherwise white space and invisible format characters
    // are named by code point and every other character only by its class
    // ("digit" or "other"). Safe to log as a public value.
    static QString differenceSummary(const QString& saved, const QString& current);

    // The saved paste target still describes the draft: same window,
    // process and account, the same draft text (`sameDraft` at
    // `predictionCaret`) and header state (`ComposeEnvelopeIdentity`). An
    // empty saved text or envelope proves nothing and refuses, except an empty
    // new message whose emptiness was verified. Throws `staleSession` or
    // `modalSheet`.
    static void validateNativeTarget(const NativeDraftReading& saved, const NativeDraftReading& current,
                                     bool emptyBodyVerified, std::optional<qint64> predictionCaret);

    // The editor about to take the paste is the one whose caret was saved, or
    // an unchanged collapsed caret (body or marker reading) proves it. Throws
    // `unsafeLocation`.
    static void validateNativeEditor(const NativeEditorMatch& match, const NativeCaretPosition& saved,
                                     const NativeCaretPosition& current);

    // The caret has not moved since it was saved, judged by the best reading
    // both positions have. Throws `staleSession` when it moved and
    // `unsafeLocation` when no reading can prove it.
    static void validateNativeCaret(const NativeEditorMatch& match, const NativeCaretPosition& saved,
                                    const NativeCaretPosition& current);

    // A recheck the user asked for accepts the current body only with the
    // caret collapsed at its very start. Throws `unsafeLocation`.
    static void validateExplicitRecheck(const NativeEditorMatch& match, const NativeCaretPosition& current);

    // Nothing is selected and a caret is known. Throws `selectedContent` or
    // `unsafeLocation`.
    static void validateCollapsedSelection(const std::optional<TextSelection>& range,
                                           const std::optional<QString>& selectedText, bool nativeSelectionEmpty,
                                           const std::optional<TextSelection>& markerRange);

private:
    std::optional<ReplyInsertionOutcome> m_outcome;
    bool m_inserting = false;
};

} // namespace scrivla
