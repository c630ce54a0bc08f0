#pragma once
// A handle on one Accessibility element of some process.
//
// Two handles are equal when they name the same element, however they were
// obtained; `hash()` agrees with that equality. The messaging time-out belongs
// to the handle: copies share it, and an element read through a handle starts
// with that handle's time-out. A null handle names nothing.

#include "AXError.h"

#include <QHashFunctions>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>

namespace scrivla::platform {

class AXUIElement {
public:
    AXUIElement() = default;
    // Made by an Accessibility implementation: `token` identifies the element
    // within its process and is never reused for another element there.
    AXUIElement(qint32 processIdentifier, quint64 token, float messagingTimeout = 0);

    bool isNull() const { return !m_ref; }
    qint32 processIdentifier() const;
    quint64 token() const;

    // Seconds a message through this handle waits for an answer; 0 stands for
    // the system-wide default.
    float messagingTimeout() const;
    // A negative time-out is refused with `illegalArgument`.
    AXError setMessagingTimeout(float seconds);

    bool operator==(const AXUIElement& other) const;
    std::size_t hash() const;

private:
    struct Ref {
        qint32 processIdentifier;
        quint64 token;
        float messagingTimeout;
    };
    std::shared_ptr<Ref> m_ref;
};

inline size_t qHash(const AXUIElement& element, size_t seed = 0)
{
    return qHashMulti(seed, element.hash());
}

} // namespace scrivla::platform

template <>
struct std::hash<scrivla::platform::AXUIElement> {
    std::size_t operator()(const scrivla::platform::AXUIElement& element) const { return element.hash(); }
};
