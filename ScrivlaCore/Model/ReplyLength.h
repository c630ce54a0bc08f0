#pragma once
// The length of generated replies, with the sentence it adds to every
// request's directions.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class ReplyLength { adaptive, brief, detailed };

QString rawValue(ReplyLength length);
std::optional<ReplyLength> fromRawValue(std::type_identity<ReplyLength>, const QString& raw);
constexpr std::array<ReplyLength, 3> allCases(std::type_identity<ReplyLength>)
{
    return {ReplyLength::adaptive, ReplyLength::brief, ReplyLength::detailed};
}
QString title(ReplyLength length);
// The prompt sentence sent to generation.
QString instruction(ReplyLength length);

} // namespace scrivla
