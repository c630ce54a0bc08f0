/*
 * Implements the element handle as a shared pointer to process id, token and time-out, so a
 * time-out set through one copy applies to all. A null handle has no such record: its getters
 * answer 0.
 */
#include "AXUIElement.h"

namespace scrivla::platform {

AXUIElement::AXUIElement(qint32 processIdentifier, quint64 token, float messagingTimeout)
    : m_ref(std::make_shared<Ref>(Ref{processIdentifier, token, messagingTimeout}))
{
}

qint32 AXUIElement::processIdentifier() const
{
    return m_ref ? m_ref->processIdentifier : 0;
}

quint64 AXUIElement::token() const
{
    return m_ref ? m_ref->token : 0;
}

float AXUIElement::messagingTimeout() const
{
    return m_ref ? m_ref->messagingTimeout : 0;
}

AXError AXUIElement::setMessagingTimeout(float seconds)
{
    // The negated comparison refuses NaN as well as negative values.
    if (!m_ref || !(seconds >= 0))
        return AXError::illegalArgument;
    m_ref->messagingTimeout = seconds;
    return AXError::success;
}

bool AXUIElement::operator==(const AXUIElement& other) const
{
    if (!m_ref || !other.m_ref)
        return !m_ref && !other.m_ref;
    // The time-out is left out here and in hash(), so equal handles hash alike whatever their
    // time-outs.
    return m_ref->processIdentifier == other.m_ref->processIdentifier && m_ref->token == other.m_ref->token;
}

std::size_t AXUIElement::hash() const
{
    if (!m_ref)
        return 0;
    return qHashMulti(0, m_ref->processIdentifier, m_ref->token);
}

} // namespace scrivla::platform
