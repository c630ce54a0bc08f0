#include "LocalizedOrder.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace scrivla::text {

LocalizedStandardOrder::LocalizedStandardOrder()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(
        icu::Collator::createInstance(icu::Locale(QLocale().bcp47Name().toUtf8().constData()), status));
    if (U_FAILURE(status) || !m_collator) {
        m_collator.reset();
        return;
    }
    m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    m_collator->setStrength(icu::Collator::SECONDARY);
}

LocalizedStandardOrder::~LocalizedStandardOrder() = default;

int LocalizedStandardOrder::compare(const QString& a, const QString& b) const
{
    if (!m_collator)
        return QString::compare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = m_collator->compare(
        reinterpret_cast<const char16_t*>(a.utf16()), int32_t(a.size()), reinterpret_cast<const char16_t*>(b.utf16()),
        int32_t(b.size()), status);
    return U_FAILURE(status) ? QString::compare(a, b) : int(result);
}

} // namespace scrivla::text
