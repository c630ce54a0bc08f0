/*
 * Turns the error's case into a fixed English literal, so what() allocates nothing and can keep
 * its noexcept promise.
 */
#include "DocumentText.h"

namespace scrivla::platform {

const char* DocumentTextError::what() const noexcept
{
    switch (m_code) {
    case DocumentTextErrorCase::unreadable: break;
    case DocumentTextErrorCase::tooLarge: return "document too large";
    case DocumentTextErrorCase::tooMuchText: return "document text too long";
    }
    return "document unreadable";
}

} // namespace scrivla::platform
