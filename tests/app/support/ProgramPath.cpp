#include "tests/app/support/ProgramPath.h"

namespace scrivla::test {

QString programPath()
{
    return QStringLiteral(SCRIVLA_PROGRAM_PATH);
}

} // namespace scrivla::test
