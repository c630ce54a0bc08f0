#pragma once
// What a translation asks for: the e-mail translated for reading, or also a
// drafted reply with its translation.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class TranslationMode { read, reply };

QString rawValue(TranslationMode mode);
std::optional<TranslationMode> fromRawValue(std::type_identity<TranslationMode>, const QString& raw);
constexpr std::array<TranslationMode, 2> allCases(std::type_identity<TranslationMode>)
{
    return {TranslationMode::read, TranslationMode::reply};
}

} // namespace scrivla
