#pragma once
// Whether a generated text answers as an e-mail or as a letter.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class ReplyFormat { email, letter };

QString rawValue(ReplyFormat format);
std::optional<ReplyFormat> fromRawValue(std::type_identity<ReplyFormat>, const QString& raw);
constexpr std::array<ReplyFormat, 2> allCases(std::type_identity<ReplyFormat>)
{
    return {ReplyFormat::email, ReplyFormat::letter};
}
QString title(ReplyFormat format);

} // namespace scrivla
