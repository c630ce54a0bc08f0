#pragma once
// The research question of a Tovin Engine request: proposed from a mail,
// cleaned of personal and secret details before it leaves the machine, and the
// directions of a research-backed reply. Pure functions; any thread.

#include <QString>

namespace scrivla::TovinEngineQuery {

inline constexpr qsizetype maximumSuggestedLength = 1'800;
inline constexpr qsizetype maximumDirectionsLength = 2'000;

// The question for a mail: its subject (the `subject` argument when given,
// else a Subject/Betreff line among the first eight lines) without reply and
// forward prefixes, a blank line, and the latest author's text without
// greeting lines; redacted, at most 1,800 units of whole characters, trimmed.
QString suggested(const QString& message, bool isComposeDraft, const QString& subject);

// Replaces links, e-mail addresses, order and customer references, secret
// API keys and long digit runs (telephone numbers) by bracketed placeholders.
QString redacted(const QString& text);

// The user's directions followed by the research instruction; the directions
// alone when both together would exceed 2,000 units.
QString replyDirections(const QString& directions);

} // namespace scrivla::TovinEngineQuery
