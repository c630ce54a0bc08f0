#pragma once
// Our own RTF reader, decoding code pages through ICU: the text of a
// document's body, without font tables, pictures, objects, field instructions
// or unknown destinations.

#include <QByteArray>
#include <QString>

#include <limits>

namespace scrivla::platform {

// Throws DocumentTextError(unreadable) for input that is not RTF or nests
// groups deeper than `maximumGroupDepth`, tooMuchText once the text passes
// `maximumLength` units.
QString rtfPlainText(const QByteArray& data, qsizetype maximumLength = std::numeric_limits<qsizetype>::max());

inline constexpr int maximumRtfGroupDepth = 1000;

} // namespace scrivla::platform
