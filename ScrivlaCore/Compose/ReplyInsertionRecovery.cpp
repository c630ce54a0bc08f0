/*
 * Decides whether a reply may be pasted into a draft and remembers how the last attempt ended. An
 * attempt opens with begin and closes with finish or cancel; acceptFreshTarget then clears the
 * outcome only if nothing was pasted. The validate functions touch none of that state: each
 * returns when its proof holds and otherwise throws InsertionRefusal, after comparing a saved
 * reading of session, text, headers, editor or caret with a fresh one, or judging the fresh one
 * alone. In general staleSession means that something changed, unsafeLocation that the position
 * cannot be proven.
 */
#include "ReplyInsertionRecovery.h"

#include "ComparableScalars.h"
#include "ComposeEnvelopeIdentity.h"
#include "InsertionRefusal.h"

#include "Platform/Accessibility/AXValue.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using enum InsertionRefusalCase;

// In UTF-16 units, applied to the removed and the added part separately.
constexpr qsizetype largestDraftEdit = 40;
constexpr qsizetype describedScalars = 8;

[[noreturn]] void refuse(InsertionRefusalCase refusal)
{
    throw InsertionRefusal(refusal);
}

// The draft text as Mail's editors are compared with it, kept in UTF-16 so
// that offsets stay caret positions.
QString withoutInvisibles(const QString& text)
{
    const std::u32string scalars = comparableScalars(text);
    return QString::fromUcs4(scalars.data(), qsizetype(scalars.size()));
}

// Lengths of the common prefix and of the common suffix that does not
// overlap it.
template <typename Sequence>
std::pair<qsizetype, qsizetype> commonEnds(const Sequence& a, const Sequence& b)
{
    const qsizetype shorter = std::min<qsizetype>(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    // Stopping at what the prefix left over keeps a unit from being counted twice: for "aa" and
    // "aaa" the prefix is 2 and the suffix 0, which leaves one added "a".
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {prefix, suffix};
}

bool isValidLocation(qint64 location)
{
    return location >= 0 && location != platform::axNotFound;
}

// Both present, the saved one a caret at a real location, and the caret has
// not moved.
bool collapsedAndUnchanged(const std::optional<TextSelection>& saved, const std::optional<TextSelection>& now)
{
    // The present location needs no validity test of its own, as it must equal the saved one.
    return saved && now && isValidLocation(saved->location) && saved->length == 0
           && now->location == saved->location && now->length == 0;
}

bool isInvisibleFormat(uint scalar)
{
    // U+FFFC, which stands for an embedded object, is not in the format category and has to be
    // named.
    return u_charType(UChar32(scalar)) == U_FORMAT_CHAR || scalar == 0xFFFC;
}

// A changed part in words that name no character the user typed.
QString describe(std::span<const uint> part)
{
    if (part.empty())
        return u"none"_s;
    const QString count = QString::number(part.size());
    // One letter anywhere in the part hides all detail, even if it lies beyond the scalars that
    // would be listed.
    if (std::ranges::any_of(part, [](uint scalar) { return u_isUAlphabetic(UChar32(scalar)); }))
        return count + u" incl. letters"_s;
    QStringList names;
    // The count covers the whole part though the list is cut. A no-break space followed by "7"
    // gives "2 [U+00A0 digit]".
    for (const uint scalar : part.first(std::min<std::size_t>(part.size(), describedScalars))) {
        if (u_isUWhiteSpace(UChar32(scalar)) || isInvisibleFormat(scalar))
            names.append(u"U+%1"_s.arg(uint(scalar), 4, 16, QChar(u'0')).toUpper());
        else if (u_charType(UChar32(scalar)) == U_DECIMAL_DIGIT_NUMBER)
            names.append(u"digit"_s);
        else
            names.append(u"other"_s);
    }
    return count + u" ["_s + names.join(u' ') + u"]"_s;
}

} // namespace

// A completed insertion counts as well, since another paste would put the reply in twice.
bool ReplyInsertionRecovery::requiresInspection() const
{
    return m_outcome && m_outcome->kind() != ReplyInsertionOutcome::Kind::notInserted;
}

// This does not stop begin, which tests only for inspection and a running attempt; a caller has to
// ask.
bool ReplyInsertionRecovery::needsFreshTarget() const
{
    return m_outcome && m_outcome->kind() == ReplyInsertionOutcome::Kind::notInserted;
}

std::optional<QString> ReplyInsertionRecovery::blockedMessage() const
{
    if (!m_outcome)
        return std::nullopt;
    switch (m_outcome->kind()) {
    case ReplyInsertionOutcome::Kind::needsInspection:
        return u"Mail may already contain this reply. Inspect it first, then read the open draft. Nothing will be pasted again automatically."_s;
    case ReplyInsertionOutcome::Kind::inserted:
        return u"This reply is already in Mail. Edit or remove it there, then read the open draft before generating another reply."_s;
    // An attempt that pasted nothing blocks nothing.
    case ReplyInsertionOutcome::Kind::notInserted:
        break;
    }
    return std::nullopt;
}

bool ReplyInsertionRecovery::begin()
{
    // An earlier outcome without a paste stays stored until finish or cancel replaces it or a
    // fresh target is accepted.
    if (m_inserting || requiresInspection())
        return false;
    m_inserting = true;
    return true;
}

void ReplyInsertionRecovery::finish(const ReplyInsertionOutcome& outcome)
{
    // A result that arrives after cancel is dropped, so it cannot replace the demand for
    // inspection.
    if (!m_inserting)
        return;
    m_inserting = false;
    m_outcome = outcome;
}

void ReplyInsertionRecovery::cancel()
{
    if (!m_inserting)
        return;
    m_inserting = false;
    // The paste may already have reached Mail when the attempt is cancelled, so the worse case is
    // recorded and begin refuses from then on.
    m_outcome = ReplyInsertionOutcome::needsInspection(u"Insertion was cancelled. Inspect Mail before trying again."_s);
}

void ReplyInsertionRecovery::acceptFreshTarget()
{
    // Outcomes that may have left a reply in Mail survive a fresh target.
    if (needsFreshTarget())
        m_outcome.reset();
}

void ReplyInsertionRecovery::validateFreshTarget(const ComposeSnapshot& expected, const ComposeSnapshot& current)
{
    // Here the revision must match exactly, unlike in validateNativeTarget. Identity is tested
    // before the sheet, so a sheet on another session is reported as staleSession.
    if (expected.sessionID != current.sessionID || expected.processID != current.processID
        || expected.revision != current.revision || !text::canonicallyEqual(expected.account, current.account))
        refuse(staleSession);
    if (current.hasModalSheet)
        refuse(modalSheet);
}

// The result serves for equality only: trimming and joined line breaks shift offsets, so it cannot
// be set against a caret position.
QString ReplyInsertionRecovery::comparableContext(const QString& text)
{
    static const Regex trailingBlanks(u"[ \\t]+$"_s);
    // CR LF is reduced before the split; otherwise a CR would end the line and shield the blanks
    // before it from the pattern.
    QStringList lines = withoutInvisibles(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (QString& line : lines)
        line = trailingBlanks.replaceAll(line, QString());
    return text::trimmed(lines.join(u'\n'));
}

// Accepts equal texts or one small edit at the caret, such as an editor's inline prediction. Saved
// "Hello wor" with caret 9 and current "Hello world" give prefix 9, nothing removed and "ld"
// added, so they count as the same draft.
bool ReplyInsertionRecovery::sameDraft(const QString& saved, const QString& current, std::optional<qint64> caret)
{
    if (text::canonicallyEqual(comparableContext(saved), comparableContext(current)))
        return true;
    // Without a caret only equality counts.
    if (!caret || *caret < 0)
        return false;

    const QString a = withoutInvisibles(saved);
    const QString b = withoutInvisibles(current);
    const auto [prefix, suffix] = commonEnds(a, b);
    const QString removed = a.sliced(prefix, a.size() - suffix - prefix);
    const QString added = b.sliced(prefix, b.size() - suffix - prefix);
    // Each part must stay within one line, so an added or removed line break is refused however
    // short it is.
    const auto withinLine = [](const QString& part) {
        return part.size() <= largestDraftEdit && !part.contains(u'\n') && !part.contains(u'\r');
    };
    // One unit of slack covers edits whose common prefix ends beside the caret. Deleting the "c"
    // of "abc" at caret 3 gives prefix 2, distance -1; typing "a" before "ab" at caret 0 gives
    // prefix 1, distance 1.
    const qint64 distance = qint64(prefix) - *caret;
    return distance >= -1 && distance <= 1 && withinLine(removed) && withinLine(added)
           && !(removed.isEmpty() && added.isEmpty());
}

// Works on the raw scalars, so invisible characters that sameDraft ignores do show, and "at"
// counts scalars, not caret units. "a b" against the same text with a no-break space gives
// "before=3 after=3 at=1 removed=1 [U+0020] added=1 [U+00A0]".
QString ReplyInsertionRecovery::differenceSummary(const QString& saved, const QString& current)
{
    const QList<uint> a = saved.toUcs4();
    const QList<uint> b = current.toUcs4();
    const auto [prefix, suffix] = commonEnds(a, b);
    const std::span<const uint> removed(a.constData() + prefix, std::size_t(a.size() - suffix - prefix));
    const std::span<const uint> added(b.constData() + prefix, std::size_t(b.size() - suffix - prefix));
    return u"before=%1 after=%2 at=%3 removed=%4 added=%5"_s.arg(a.size()).arg(b.size()).arg(prefix).arg(
        describe(removed), describe(added));
}

void ReplyInsertionRecovery::validateNativeTarget(const NativeDraftReading& saved, const NativeDraftReading& current,
                                                  bool emptyBodyVerified, std::optional<qint64> predictionCaret)
{
    const ComposeSnapshot& expected = saved.snapshot;
    const ComposeSnapshot& now = current.snapshot;
    // Both readings must be new messages with a body length of 0, and the caller must have
    // verified the emptiness; one condition alone is not enough.
    const bool emptyBodyAllowed = emptyBodyVerified && expected.kind == ComposeKind::newMessage
                                  && now.kind == ComposeKind::newMessage && expected.bodyUTF16Length == 0
                                  && now.bodyUTF16Length == 0;
    // The revision is not compared: the text comparison below stands in for it.
    if (expected.sessionID != now.sessionID || expected.processID != now.processID
        || !text::canonicallyEqual(expected.account, now.account))
        refuse(staleSession);
    // Two empty contexts would compare equal and prove nothing, so an empty one needs the
    // exception above.
    if (saved.context.isEmpty() && !emptyBodyAllowed)
        refuse(staleSession);
    if (!sameDraft(saved.context, current.context, predictionCaret))
        refuse(staleSession);
    // An empty saved envelope is refused for want of anything to compare.
    if (saved.envelope.isEmpty() || !ComposeEnvelopeIdentity::sameHeaderState(saved.envelope, current.envelope))
        refuse(staleSession);
    if (now.hasModalSheet)
        refuse(modalSheet);
}

void ReplyInsertionRecovery::validateNativeEditor(const NativeEditorMatch& match, const NativeCaretPosition& saved,
                                                  const NativeCaretPosition& current)
{
    // The same body in the same editor is proof enough; the caret is not looked at here.
    if (match.sameBody && match.sameEditor)
        return;
    // For a replaced editor or body, the body itself or its exact context must match before the
    // caret positions can count.
    if (!match.sameBody && !match.exactBodyContext)
        refuse(unsafeLocation);
    const bool bodyMatch = collapsedAndUnchanged(saved.body, current.body);
    // Unless both sides have a marker, the body caret alone has to prove the position.
    if (!saved.marker || !current.marker) {
        if (bodyMatch)
            return;
        refuse(unsafeLocation);
    }
    const bool markerMatch = collapsedAndUnchanged(saved.marker, current.marker);
    // A body caret read on both sides must agree with the marker; one read on a single side is not
    // held against it.
    if (markerMatch && (bodyMatch || !saved.body || !current.body))
        return;
    refuse(unsafeLocation);
}

// Uses the strongest evidence present on both sides: body caret, then marker, then editor caret. A
// position that differs is staleSession, one that cannot be compared is unsafeLocation.
void ReplyInsertionRecovery::validateNativeCaret(const NativeEditorMatch& match, const NativeCaretPosition& expected,
                                                 const NativeCaretPosition& current)
{
    const bool bothMarkers = expected.marker && current.marker;
    if (expected.body && current.body) {
        if (!collapsedAndUnchanged(expected.body, current.body))
            refuse(staleSession);
        // A marker read on both sides can still veto a matching body caret.
        if (bothMarkers && !collapsedAndUnchanged(expected.marker, current.marker))
            refuse(staleSession);
        return;
    }
    if (bothMarkers) {
        if (!collapsedAndUnchanged(expected.marker, current.marker))
            refuse(staleSession);
        return;
    }
    // Neither reading exists on both sides: only a position saved without
    // either can still be proven, by the editor or the opaque marker.
    if (expected.body || expected.marker)
        refuse(unsafeLocation);
    if (!expected.editor) {
        // With no position saved at all, a captured opaque marker decides alone, even when the
        // body is the same; the body counts only if none was captured.
        if (!(match.opaqueMarkerCaptured ? match.opaqueMarkerMatches : match.sameBody))
            refuse(unsafeLocation);
        return;
    }
    if (!current.editor)
        refuse(unsafeLocation);
    if (!collapsedAndUnchanged(expected.editor, current.editor))
        refuse(staleSession);
}

// There is no saved caret to compare with, so the present one must stand at offset 0.
void ReplyInsertionRecovery::validateExplicitRecheck(const NativeEditorMatch& match, const NativeCaretPosition& current)
{
    if (!match.sameBody && !match.exactBodyContext)
        refuse(unsafeLocation);
    // Each reading that exists must be a plain caret, including the one that is not used for the
    // position below.
    for (const auto& selection : {current.body, current.marker})
        if (selection && (!isValidLocation(selection->location) || selection->length != 0))
            refuse(unsafeLocation);
    // The marker gives the position only when there is no body reading.
    const std::optional<TextSelection>& caret = current.body ? current.body : current.marker;
    if (!caret || caret->location != 0)
        refuse(unsafeLocation);
}

void ReplyInsertionRecovery::validateCollapsedSelection(const std::optional<TextSelection>& range,
                                                        const std::optional<QString>& selectedText,
                                                        bool nativeSelectionEmpty,
                                                        const std::optional<TextSelection>& markerRange)
{
    // Selected text is proof of a selection by itself, whatever the ranges say.
    if (selectedText && !selectedText->isEmpty())
        refuse(selectedContent);
    for (const auto& selection : {range, markerRange}) {
        if (!selection)
            continue;
        // A negative length is an unusable reading, not an empty selection, so it refuses as a
        // location.
        if (!isValidLocation(selection->location) || selection->length < 0)
            refuse(unsafeLocation);
        if (selection->length > 0)
            refuse(selectedContent);
    }
    // A range that got through the loop has length 0, which proves the caret without further
    // evidence.
    if (range || markerRange)
        return;
    // Any text left here is empty. With no range, that empty text or the native flag must vouch
    // for the caret; with neither, nothing shows that no content is selected.
    if (!selectedText && !nativeSelectionEmpty)
        refuse(unsafeLocation);
}

} // namespace scrivla
