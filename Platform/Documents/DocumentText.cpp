#include "DocumentText.h"

namespace scrivla::platform {

const char* DocumentTextError::what() const noexcept
{
    return m_code == DocumentTextErrorCase::tooLarge ? "document too large" : "document unreadable";
}

} // namespace scrivla::platform
