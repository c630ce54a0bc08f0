#pragma once
// What the user wrote in a sent mail: its leading lines up to the first line
// that marks the end of the user's own text (a quote, a reply header, a
// signature delimiter, a disclaimer), or up to and including a closing such
// as "Best regards," (the name and contact lines under it go). Only the
// first 30,000 characters are looked at. Pure; any thread.

#include <QString>

#include <array>

namespace scrivla {

QString authoredText(const QString& text);

// Sign-offs in the order learning looks them up, all lower case: "liebe
// grüße", "vg", "danke", "best", … (the first that matches wins, so "Best
// regards," is recorded as "best").
const std::array<QString, 21>& closingList();
// `line` trimmed of spaces and tabs (Zs and U+0009) at both ends.
QString trimmedSpacesAndTabs(const QString& line);
// `line` trimmed of punctuation (P*), spaces and tabs at both ends.
QString trimmedPunctuationAndSpaces(const QString& line);

} // namespace scrivla
