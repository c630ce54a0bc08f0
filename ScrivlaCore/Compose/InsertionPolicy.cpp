/*
 * Decides whether a draft may take an insertion by testing conditions in a fixed order and
 * throwing at the first that fails; a normal return means yes. One rule judges a snapshot by
 * itself, the other tests the text and compares two snapshots before applying the first. The order
 * decides which refusal is reported when several conditions fail.
 */
#include "InsertionPolicy.h"

#include "InsertionRefusal.h"

#include "ScrivlaCore/Support/Text.h"

namespace scrivla::InsertionPolicy {

namespace {

[[noreturn]] void refuse(InsertionRefusalCase refusal)
{
    throw InsertionRefusal(refusal);
}

} // namespace

void check(const ComposeSnapshot& snapshot)
{
    if (snapshot.hasModalSheet)
        refuse(InsertionRefusalCase::modalSheet);
    if (!snapshot.bodyFocused)
        refuse(InsertionRefusalCase::bodyNotFocused);
    if (!snapshot.selection)
        refuse(InsertionRefusalCase::unsafeLocation);
    const TextSelection& selection = *snapshot.selection;
    if (selection.location < 0 || selection.length < 0)
        refuse(InsertionRefusalCase::unsafeLocation);
    // Written so that no sum can overflow: an out-of-range selection is an
    // unsafe location even when it is not empty.
    if (selection.location > snapshot.bodyUTF16Length
        || snapshot.bodyUTF16Length - selection.location < selection.length)
        refuse(InsertionRefusalCase::unsafeLocation);
    // The range is known to lie inside the body here. In a body of 10 units, location 3 with
    // length 2 is selected content, while length 8 was already refused above, as only 7 units
    // remain.
    if (selection.length != 0)
        refuse(InsertionRefusalCase::selectedContent);
    if (selection.location != 0)
        refuse(InsertionRefusalCase::unsafeLocation);
    if (!snapshot.selectedTextWritable || !snapshot.preservationVerified)
        refuse(InsertionRefusalCase::unsupportedEditor);
}

void validate(const ComposeSnapshot& expected, const ComposeSnapshot& current, const QString& text)
{
    if (text::isBlank(text))
        refuse(InsertionRefusalCase::emptyResponse);
    if (text.size() > maximumTextLength)
        refuse(InsertionRefusalCase::tooLarge);
    // Focus, an open sheet and writability are not compared with the expected snapshot; the final
    // check judges them on the current one alone.
    if (current.sessionID != expected.sessionID || current.processID != expected.processID
        || current.revision != expected.revision || !text::canonicallyEqual(current.account, expected.account)
        || current.selection != expected.selection)
        refuse(InsertionRefusalCase::staleSession);
    check(current);
}

} // namespace scrivla::InsertionPolicy
