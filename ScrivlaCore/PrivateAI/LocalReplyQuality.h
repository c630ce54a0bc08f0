#pragma once
// Quality rules for a reply drafted on the device: problems found in a draft,
// each phrased as a short correction (an issue), and the instructions and
// prompt of a second, editing pass. No state; any thread.

#include "LocalReplyPrompt.h"

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/SentenceTokenizer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla::LocalReplyQuality {

inline constexpr int maximumBasicIssues = 6;

// The issue texts with a fixed wording.
const QString& lowerCaseOpeningIssue();
const QString& echoedQuestionIssue();
const QString& copiedConstraintIssue();

// The text with its first letter in upper case (full mapping: "ß" becomes
// "SS"), when that letter is lower-case.
QString capitalizingOpening(const QString& text);

// Wrong language, a lower-case opening and details of the note missing from
// the draft; at most six, in the order found.
QStringList issues(const QString& draft, const QString& language, const QString& userDirections,
                   const platform::LanguageRecognizer& recognizer);

// The issues above, then an echoed question and a copied constraint judged
// against the prompt's data. Never fails.
QStringList issues(const QString& draft, const LocalReplyPrompt& prompt, const platform::LanguageRecognizer& recognizer,
                   const platform::SentenceTokenizer& tokenizer);

// German for exactly "de", English otherwise.
const QString& editingInstructions(const QString& language);

// The prompt of the editing pass over `draft`. Throws json::JsonError when
// the first pass's prompt data is not JSON.
QString editingPrompt(const LocalReplyPrompt& original, const std::optional<QString>& draft, const QStringList& issues);

} // namespace scrivla::LocalReplyQuality
