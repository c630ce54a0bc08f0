#pragma once
// Our own RTF reader, decoding code pages through ICU: the text of a
// document's body, without font tables, pictures, objects, field instructions
// or unknown destinations.

#include <QByteArray>
#include <QString>

namespace scrivla::platform {

// Throws DocumentTextError(unreadable) for input that is not RTF or nests
// groups deeper than `maximumGroupDepth`.
QString rtfPlainText(const QByteArray& data);

inline constexpr int maximumRtfGroupDepth = 1000;

} // namespace scrivla::platform
