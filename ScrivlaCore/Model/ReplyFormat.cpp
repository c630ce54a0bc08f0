/*
 * Gives each reply format its raw text and its display title, and finds the format for a raw text.
 */
#include "ReplyFormat.h"

namespace scrivla {

QString rawValue(ReplyFormat format)
{
    switch (format) {
    case ReplyFormat::email: return QStringLiteral("email");
    case ReplyFormat::letter: return QStringLiteral("letter");
    }
    // Reached only by a value outside the enumeration, which yields a null string.
    return {};
}

std::optional<ReplyFormat> fromRawValue(std::type_identity<ReplyFormat>, const QString& raw)
{
    return caseWithRawValue<ReplyFormat>(raw);
}

QString title(ReplyFormat format)
{
    switch (format) {
    case ReplyFormat::email: return QStringLiteral("Email reply");
    case ReplyFormat::letter: return QStringLiteral("Letter reply");
    }
    return {};
}

} // namespace scrivla
