/*
 * Gives each capture kind a raw value and a separate English title, and turns a raw value back
 * into its kind. A changed raw value would no longer match the ones already stored.
 */
#include "CaptureKind.h"

namespace scrivla {

QString rawValue(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::shipment: return QStringLiteral("shipment");
    case CaptureKind::order: return QStringLiteral("order");
    case CaptureKind::invoice: return QStringLiteral("invoice");
    case CaptureKind::technical: return QStringLiteral("technical");
    case CaptureKind::correspondence: return QStringLiteral("correspondence");
    case CaptureKind::general: return QStringLiteral("general");
    }
    // Reached only when the enum holds a number outside its six cases, for example through a cast;
    // the result is then a null string.
    return {};
}

std::optional<CaptureKind> fromRawValue(std::type_identity<CaptureKind>, const QString& raw)
{
    return caseWithRawValue<CaptureKind>(raw);
}

QString title(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::shipment: return QStringLiteral("Shipment details");
    case CaptureKind::order: return QStringLiteral("Order details");
    case CaptureKind::invoice: return QStringLiteral("Invoice details");
    case CaptureKind::technical: return QStringLiteral("Technical details");
    case CaptureKind::correspondence: return QStringLiteral("Correspondence");
    case CaptureKind::general: return QStringLiteral("Captured information");
    }
    return {};
}

} // namespace scrivla
