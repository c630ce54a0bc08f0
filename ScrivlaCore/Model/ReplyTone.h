#pragma once
// The tone of generated replies, with what the user sees when choosing it and
// the sentence it adds to every request's directions.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class ReplyTone { personal, balanced, friendly, formal, direct };

QString rawValue(ReplyTone tone);
std::optional<ReplyTone> fromRawValue(std::type_identity<ReplyTone>, const QString& raw);
constexpr std::array<ReplyTone, 5> allCases(std::type_identity<ReplyTone>)
{
    return {ReplyTone::personal, ReplyTone::balanced, ReplyTone::friendly, ReplyTone::formal, ReplyTone::direct};
}
QString title(ReplyTone tone);
QString detail(ReplyTone tone);
// A short sample reply previewing the tone.
QString example(ReplyTone tone);
// The prompt sentence sent to generation.
QString instruction(ReplyTone tone);

} // namespace scrivla
