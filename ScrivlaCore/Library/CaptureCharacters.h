#pragma once
// Character classes and line order shared by the readings of captured
// shipment tables and shipping labels. Classes are Unicode's: numeric is any
// numeric type (not only 0–9), a letter is L or M, white space is the
// White_Space property; counts of characters are grapheme counts.

#include "CaptureTextLine.h"

#include <QList>
#include <QString>

namespace scrivla::capturetext {

bool isNumeric(char32_t codePoint);
bool isDecimalDigit(char32_t codePoint);
bool isLetter(char32_t codePoint);
bool isWhiteSpace(char32_t codePoint);

bool hasLetter(const QString& text);
bool hasDecimalDigit(const QString& text);
// True for a non-empty text made only of numeric characters.
bool isAllNumeric(const QString& text);
int numericCount(const QString& text);

// Without any White_Space character; hyphens too when asked.
QString withoutWhiteSpace(const QString& text, bool dropHyphens = false);
// Trimmed of space separators (Zs) and tabs at both ends.
QString trimmedSpacesAndTabs(const QString& text);
// The lines between line-break characters, empty ones included; a CR LF pair
// is one break, as it is one character.
QStringList lines(const QString& text);
// The UTF-8 form is longer than the 4,096 bytes a usable barcode may carry.
bool isOversizedPayload(const QString& payload);

// Top to bottom: descending vertical midpoint, lines with equal midpoints in
// input order.
QList<CaptureTextLine> topToBottom(QList<CaptureTextLine> lines);

} // namespace scrivla::capturetext
