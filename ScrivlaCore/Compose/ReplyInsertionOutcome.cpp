/*
 * Yields a fixed text for a successful insertion and the stored payload otherwise.
 */
#include "ReplyInsertionOutcome.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

QString ReplyInsertionOutcome::message() const
{
    return m_kind == Kind::inserted ? u"Inserted into Mail. Review before sending."_s : m_payload;
}

} // namespace scrivla
