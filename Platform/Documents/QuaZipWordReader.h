#pragma once
// The text of a Word (.docx) document, read with QuaZip from memory.

#include <QByteArray>
#include <QString>

#include <limits>

namespace scrivla::platform {

// Inflated bytes of the document part read at most; more is tooLarge, even
// when the archive declares less.
inline constexpr qint64 maximumWordDocumentBytes = 20'000'000;

// Throws DocumentTextError: unreadable for a damaged archive, a CRC error, a
// missing document part or XML with a DOCTYPE; tooLarge past the limit;
// tooMuchText as soon as the text passes `maximumLength` units.
QString wordPlainText(const QByteArray& data, qsizetype maximumLength = std::numeric_limits<qsizetype>::max());

} // namespace scrivla::platform
