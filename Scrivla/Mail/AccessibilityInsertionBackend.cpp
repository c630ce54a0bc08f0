/*
 * Puts a reply in front of the existing text of a Mail draft and checks afterwards that nothing
 * else changed. A caller takes a snapshot(), passes it to insert(), and then asks verify() about
 * the same text and snapshot. insert() stores the body, its attributed text and the envelope just
 * before writing; verify() uses up those three values, so it can succeed at most once per
 * insert(). The detector supplies the draft throughout, and its session ID ties the later steps to
 * the draft the snapshot came from.
 */
#include "AccessibilityInsertionBackend.h"

#include "AccessibilitySupport.h"
#include "MailApplication.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Compose/InsertionPolicy.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <utility>

namespace scrivla {

using platform::AXError;
using platform::AXRange;
using platform::AXValue;
using Refusal = InsertionRefusalCase;

AccessibilityInsertionBackend::AccessibilityInsertionBackend(ComposeSessionDetector& detector,
                                                             platform::Accessibility& accessibility,
                                                             platform::Workspace& workspace)
    : m_detector(detector), m_accessibility(accessibility), m_workspace(workspace)
{
}

// The detector is refreshed before its target is looked at, and the target is returned as a copy
// that a later refresh cannot change.
ComposeTarget AccessibilityInsertionBackend::readTarget()
{
    m_detector.update(true);
    if (!isMailFrontmost(m_workspace) || !m_detector.target())
        throw InsertionRefusal(Refusal::noCompose);
    return *m_detector.target();
}

ComposeSnapshot AccessibilityInsertionBackend::snapshot()
{
    return readTarget().snapshot;
}

// The selection must be exactly {0, 0}: setting the selected text then inserts at the start and
// replaces nothing. An unreadable selection compares unequal and is refused too.
void AccessibilityInsertionBackend::insert(const QString& text, const ComposeSnapshot& expected)
{
    assertMainThread();
    InsertionPolicy::validate(expected, readTarget().snapshot, text);
    if (!m_detector.target())
        throw InsertionRefusal(Refusal::unsafeLocation);
    const ComposeTarget target = *m_detector.target();

    const auto plain = ax::fullText(m_accessibility, target.body);
    if (!plain)
        throw InsertionRefusal(Refusal::unsafeLocation);
    // The caret may have moved since the snapshot was read.
    if (ax::selectedTextRange(m_accessibility, target.body) != AXRange{0, 0})
        throw InsertionRefusal(Refusal::unsafeLocation);
    const auto rich = ax::attributedText(m_accessibility, target.body);
    // The two reads are separate messages, so the body can change between them; a mismatch would
    // leave verify() with two baselines that contradict each other.
    if (!rich || rich->string() != *plain)
        throw InsertionRefusal(Refusal::unsafeLocation);

    // Stored before the write, so that verify() can still settle the matter after an
    // UncertainWriteError.
    m_previousText = plain;
    m_previousRichText = rich;
    m_previousEnvelope = target.envelope;
    // Mail may have applied a write whose answer was an error (one that came
    // too late, say): nothing proves the draft unchanged.
    if (m_accessibility.setAttributeValue(target.body, platform::AXAttribute::selectedText, AXValue(text))
        != AXError::success)
        throw UncertainWriteError();
}

// With "Hi" in the body and "Hello " inserted, the body must read "Hello Hi", the attributed text
// must be 6 + 2 = 8 long, and its part from 6 with length 2 must equal the old attributed text.
// The attributes of the inserted part are not compared.
bool AccessibilityInsertionBackend::verify(const QString& text, const ComposeSnapshot& expected)
{
    // All three are taken before the first early return, so a failed check leaves no old baseline
    // behind for a later call.
    const std::optional<QString> previousText = std::exchange(m_previousText, std::nullopt);
    const std::optional<platform::AXAttributedText> previousRichText = std::exchange(m_previousRichText, std::nullopt);
    const std::optional<QStringList> previousEnvelope = std::exchange(m_previousEnvelope, std::nullopt);

    m_detector.update(true);
    const std::optional<ComposeTarget>& target = m_detector.target();
    if (!target || target->snapshot.sessionID != expected.sessionID || !previousText)
        return false;
    const auto full = ax::fullText(m_accessibility, target->body);
    if (!full || *full != text + *previousText)
        return false;
    // Compared with the envelope from just before the write, so a change there fails the check
    // even when the body is right.
    if (previousEnvelope != target->envelope)
        return false;
    if (!previousRichText)
        return false;
    const auto rich = ax::attributedText(m_accessibility, target->body);
    if (!rich || rich->length() != text.size() + previousRichText->length())
        return false;
    return rich->mid(text.size(), previousRichText->length()) == *previousRichText;
}

// Works on the detector's last target without refreshing it. It does nothing if the session
// differs or Mail is not in front, and the result of the focus request is ignored.
void AccessibilityInsertionBackend::focusBody(const ComposeSnapshot& expected)
{
    assertMainThread();
    const std::optional<ComposeTarget>& target = m_detector.target();
    if (target && target->snapshot.sessionID == expected.sessionID && isMailFrontmost(m_workspace))
        m_accessibility.setAttributeValue(target->body, platform::AXAttribute::focused, AXValue(true));
}

} // namespace scrivla
