/*
 * Orders names by ICU collation in the default locale, either pair by pair or through sort keys
 * that are compared as bytes. The collator is set up once in the constructor and then only read;
 * when ICU gives none, both routes fall back to the order of UTF-16 units, so they still agree
 * with each other.
 */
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
    // Case and width are differences of the third level, so stopping at the second makes File and
    // file equal, while accents still count.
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

QByteArray LocalizedStandardOrder::sortKey(const QString& text) const
{
    if (m_collator) {
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        QByteArray key(64, Qt::Uninitialized);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int32_t needed = m_collator->getSortKey(units, int32_t(text.size()),
                                                          reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
            if (needed > 0 && needed <= key.size()) {
                key.truncate(needed - 1); // the terminating zero
                return key;
            }
            if (needed <= 0)
                break;
            // ICU returns the size it needs even when the buffer is too small, so the second
            // attempt has exactly enough room.
            key.resize(needed);
        }
    }
    // Big-endian units: byte order is unit order.
    QByteArray key;
    key.reserve(text.size() * 2);
    for (const QChar unit : text) {
        key.append(char(unit.unicode() >> 8));
        key.append(char(unit.unicode() & 0xff));
    }
    return key;
}

} // namespace scrivla::text
