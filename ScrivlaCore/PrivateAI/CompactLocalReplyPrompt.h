#pragma once
// Prompt operations for a compact on-device model that drafts one e-mail from
// the user's short note: its system texts, the generation text built from a
// prompt record and the problems of the last attempt, the length choice, and
// text rules that the draft composition and its checks share. German means
// the language code "de" exactly. No state; any thread.

#include "LocalReplyPrompt.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla::CompactLocalReplyPrompt {

enum class Length { brief, adaptive, detailed };

// The base text of the language, with the formal examples when `formal`.
QString instructions(const QString& language, bool formal);
QString instructions(const QString& language);

QString generationText(const LocalReplyPrompt& prompt, const QStringList& fixing);
Length length(const LocalReplyPrompt& prompt);
// Whether the text promises a follow-up, by the pattern of its language.
bool containsPromise(const QString& text, const QString& language);

// The prompt's data; empty when its text is not a JSON object of strings.
LocalReplyPrompt::Data data(const LocalReplyPrompt& prompt);
// The value of `key`, or the empty text.
QString field(const LocalReplyPrompt::Data& data, const QString& key);
bool isNewEmail(const LocalReplyPrompt::Data& data);
bool isGerman(const QString& language);

// The German form of address a text uses, "du" or "Sie"; none on a tie.
std::optional<QString> addressForm(const QString& text);
// The name to greet in a "correspondent" text ("Anna Meier <a@b.c>" gives
// "Anna"); empty for a bare address or titles only.
QString correspondentName(const QString& correspondent);
// The distinct lower-case runs of letters longer than three characters.
QSet<QString> contentWords(const QString& text);

} // namespace scrivla::CompactLocalReplyPrompt
