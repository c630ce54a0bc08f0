#pragma once
// Prompt operations for a compact on-device model that drafts one e-mail from
// the user's short note: its system texts, the generation text built from a
// prompt record and the problems of the last attempt, the length choice, and
// text rules that the draft composition and its checks share. German means
// the language code "de" exactly. No state; any thread.

#include "LocalReplyPrompt.h"

#include "Platform/Language/LanguageRecognizer.h"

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

// Composition of the compact model's structured answer (greeting, opening,
// paragraphs, closing) into the e-mail text.

// The e-mail: the opening merged into the first paragraph or dropped, a
// closing only at the detailed length.
QString compose(const QString& greeting, const QString& opening, const QStringList& paragraphs,
                const QString& closing, const LocalReplyPrompt& prompt);
// The greeting line and the paragraphs, without a greeting repeated in the
// first paragraph.
QString assemble(const QString& greeting, const QStringList& paragraphs);
// The German thanks for the message and the closing offer added.
QString germanCourtesy(const QString& text, const LocalReplyPrompt& prompt);
// The greeting chosen from the correspondent and the message; none when no
// person is known and the conversation is not formal.
std::optional<QString> policyGreeting(const LocalReplyPrompt& prompt);
// The draft's own greeting replaced by the policy greeting.
QString replacingGreeting(const QString& text, const LocalReplyPrompt& prompt);
// The clauses of the note that tell the writer to ask, tell or say
// something, and that the draft copied instead of carrying out.
QStringList copiedInstructions(const QString& draft, const QString& note);

bool isDirect(const LocalReplyPrompt::Data& data);
// Never for a new e-mail; a formal letter or the formal tone otherwise.
bool isFormal(const LocalReplyPrompt::Data& data);

// Checks of a composed draft against the note and the message; each gives
// problem texts in the prompt's language, phrased as instructions.

// The checks in their fixed order: `core` is the composed content, `full`
// the complete draft. `recognizer` judges the note's language.
QStringList contentIssues(const QString& core, const QString& full, const LocalReplyPrompt& prompt,
                          const platform::LanguageRecognizer& recognizer);
// The numbers of the note that the text lacks (white space in the text is
// ignored), once each, sorted by UTF-16 code units.
QStringList missingNumbers(const QString& text, const QString& note);
QStringList perspectiveIssues(const QString& text, const QString& note, const QString& language);
QStringList thirdPersonIssues(const QString& text, const QString& note, const QString& language);
QStringList addedPromise(const QString& text, const QString& note, const QString& language);
QStringList missingPoints(const QString& text, const QString& note, const QString& language,
                          const platform::LanguageRecognizer& recognizer);
QStringList missingApology(const QString& text, const QString& note, const QString& language);
QStringList addedCompletedAction(const QString& text, const QString& note, const QString& language);
QStringList echoedSentences(const QString& text, const QString& source, const QString& note, const QString& language);
QStringList shippingBecameDelivery(const QString& text, const QString& note, const QString& language);
QStringList wrongGermanAddress(const QString& text, const QString& source, const QString& language);
// Not one of `contentIssues`.
QStringList addedNegation(const QString& text, const QString& note, const QString& language);

// The lower-case letter runs of four or more characters not in `excluding`,
// in text order, repeats kept.
QStringList importantWords(const QString& text, const QSet<QString>& excluding);
// The text cut after every ".", "!" or "?" and at line breaks; the pieces are
// not trimmed.
QStringList sentences(const QString& text);

} // namespace scrivla::CompactLocalReplyPrompt
