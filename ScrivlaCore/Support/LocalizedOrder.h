#pragma once
// The order of names in a file browser, in the user's locale (ICU's own
// collator, so the C locale gets the root rules): letter case and width
// ignored, runs of digits compared by their value. Build one per sort.

#include <QByteArray>
#include <QString>

#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace scrivla::text {

class LocalizedStandardOrder {
public:
    LocalizedStandardOrder();
    ~LocalizedStandardOrder();
    LocalizedStandardOrder(const LocalizedStandardOrder&) = delete;
    LocalizedStandardOrder& operator=(const LocalizedStandardOrder&) = delete;

    // Negative, zero or positive; without a collator, UTF-16 order.
    int compare(const QString& a, const QString& b) const;
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }
    // A key whose byte order is this order, for sorting many names: keys are
    // made once and compared fast. Without a collator, the UTF-16 units.
    QByteArray sortKey(const QString& text) const;

private:
    std::unique_ptr<icu::Collator> m_collator;
};

} // namespace scrivla::text
