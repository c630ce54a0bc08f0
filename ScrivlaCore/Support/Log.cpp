/*
 * Sends messages to a Qt logging category named after an area.
 */
#include "Log.h"

namespace scrivla {

// The category keeps the pointer it is given, so m_name must live as long as m_category; being
// declared first, it is made first and destroyed last.
Log::Log(const char* area)
    : m_name(QByteArrayLiteral("scrivla.") + area), m_category(std::make_unique<QLoggingCategory>(m_name.constData()))
{
}

Log::~Log() = default;

const QLoggingCategory& Log::category() const
{
    return *m_category;
}

void Log::debug(const QString& message) const
{
    qCDebug((*m_category)).noquote() << message;
}

void Log::info(const QString& message) const
{
    qCInfo((*m_category)).noquote() << message;
}

void Log::warning(const QString& message) const
{
    qCWarning((*m_category)).noquote() << message;
}

void Log::error(const QString& message) const
{
    qCCritical((*m_category)).noquote() << message;
}

} // namespace scrivla
