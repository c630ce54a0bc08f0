/*
 * Compares two snapshots member by member, written out because the account needs
 * text::canonicallyEqual instead of plain string equality. A field added to the struct takes no
 * part in equality until it is listed here too.
 */
#include "ComposeSnapshot.h"

#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

bool ComposeSnapshot::operator==(const ComposeSnapshot& other) const
{
    return sessionID == other.sessionID && processID == other.processID && revision == other.revision
           && kind == other.kind && text::canonicallyEqual(account, other.account) && selection == other.selection
           && bodyUTF16Length == other.bodyUTF16Length && bodyFocused == other.bodyFocused
           && selectedTextWritable == other.selectedTextWritable
           && preservationVerified == other.preservationVerified && hasModalSheet == other.hasModalSheet;
}

} // namespace scrivla
