/*
 * Returns three paths fixed at compile time by macros, which the build must define as string
 * literals.
 */
#include "tests/app/support/ProgramPath.h"

namespace scrivla::test {

QString programPath()
{
    return QStringLiteral(SCRIVLA_PROGRAM_PATH);
}

QString shotsProgramPath()
{
    return QStringLiteral(SCRIVLA_SHOTS_PATH);
}

QString holdOpenLibraryPath()
{
    return QStringLiteral(SCRIVLA_HOLD_OPEN_PATH);
}

} // namespace scrivla::test
