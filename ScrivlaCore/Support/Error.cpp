/*
 * Keeps the UTF-8 message in m_what so what()'s pointer stays valid; a throw yields fixed text.
 */
#include "Error.h"

namespace scrivla {

const char* Error::what() const noexcept
{
    try {
        m_what = message().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "scrivla::Error";
    }
}

QString CancellationError::message() const
{
    return QStringLiteral("The operation was cancelled.");
}

} // namespace scrivla
