#pragma once
// What a screen capture was classified as; stored and sent by its raw value.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class CaptureKind { shipment, order, invoice, technical, correspondence, general };

QString rawValue(CaptureKind kind);
std::optional<CaptureKind> fromRawValue(std::type_identity<CaptureKind>, const QString& raw);
constexpr std::array<CaptureKind, 6> allCases(std::type_identity<CaptureKind>)
{
    return {CaptureKind::shipment, CaptureKind::order,          CaptureKind::invoice,
            CaptureKind::technical, CaptureKind::correspondence, CaptureKind::general};
}
QString title(CaptureKind kind);

} // namespace scrivla
