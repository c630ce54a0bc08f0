#pragma once
// Result codes of Accessibility messages, with the platform's numbers: callers
// compare them (no value, attribute unsupported) and diagnostics print them.

#include <expected>

namespace scrivla::platform {

enum class AXError : int {
    success = 0,
    illegalArgument = -25201,
    // The element no longer exists (a closed window, a removed field).
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    // The application did not answer: it is gone, busy, or the messaging
    // time-out passed.
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    // The process is not trusted for Accessibility.
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
};

template <typename T>
using AXResult = std::expected<T, AXError>;

} // namespace scrivla::platform
