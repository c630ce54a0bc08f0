#pragma once
// The personalization of one generation, and the language a reply is
// expected in: the one the user's instructions ask for, else the one the
// message is written in.

#include "AuthorizedWritingExample.h"
#include "LearningCheckpoint.h"
#include "SentMailSample.h"
#include "StyleObservation.h"
#include "WritingExamples.h"

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/NameTagger.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace scrivla {

// The writing-style text, excerpts of the user's sent mail, the language the
// reply is expected in and the slice of history the profile was drawn from.
struct PersonalWritingContext {
    std::optional<QString> prompt; // at most 1,000 characters
    QList<AuthorizedWritingExample> examples;
    std::optional<QString> language;
    QString matchedScope;

    bool operator==(const PersonalWritingContext&) const = default;

    // No prompt, no examples, no language, "No learned profile".
    static const PersonalWritingContext& empty();
};

} // namespace scrivla

namespace scrivla::PersonalWriting {

// The language that `instructions` explicitly ask for ("reply in German",
// "antworte auf Deutsch"; a mention after "do not", "nicht"… does not count;
// the mention furthest into the text wins), else the language recognised in
// the newest part of `message` when the recognizer is at least 0.55 sure of
// it, else none. Any thread.
std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer);

// True when the sent mail is not the user's own writing: marked automatic by
// its headers, a forward by its subject, or an automatic reply, forward or
// list mail by its subject and first 1,000 characters. Any thread.
bool isAutomated(const SentMailSample& sample);

// The user-written latest part of a received mail's text.
QString latestMessage(const QString& text);

// The content terms of `text`: its lower-cased runs of letters, marks and
// digits of at least three characters.
QSet<QString> terms(const QString& text);

// The personalization one generation gets from the learned profile `scan`:
// the style prompt of the observations that best match the reply's language,
// recipient and conversation style (with the user's feedback in front), up to
// three sent-mail excerpts when `allowExamples`, the target language and the
// name of the slice used. `message` is the text answered, whole or already
// reduced to its latest part. Pure; any thread.
PersonalWritingContext build(const LearningCheckpoint& scan, const QString& message, const QString& instructions,
                             const std::optional<QString>& recipientKey, bool allowExamples, const QDateTime& now,
                             const platform::LanguageRecognizer& recognizer,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

// The conversation style of the latest own part of `text` (its reply-language
// sample): formal address or salutation, else a familiar one, else neutral.
// Any thread.
WritingContext context(const QString& text);

// `text` with each range `tagger` reports replaced by "[name]", in one pass;
// a range partly outside the text is cut to it, one of negative length or
// with an end past the largest size is left out. Any thread.
QString withoutNames(const QString& text, const platform::NameTagger& tagger);

// The excerpt of `sample` that may be kept as a writing example: its authored
// text with lone surrogates replaced by U+FFFD, addresses, links and numbers
// replaced by "[detail]" and, where a name tagger is given, the ranges it
// tags by "[name]"; over 800 UTF-16 units it keeps its first 550 and last 150
// characters around a "[…]" line. The other fields come from `observation`.
// Whether excerpts may be kept, and with which tagger, is the caller's
// decision. Any thread.
HistoricalWritingExample example(const SentMailSample& sample, const StyleObservation& observation,
                                 const platform::NameTagger* nameTagger);

// A stored excerpt run through the same replacements again, with a tagger of
// its language from `nameTaggers`; none when no tagger serves that language
// or the result is not valid. Any thread.
std::optional<HistoricalWritingExample> cleaned(const HistoricalWritingExample& stored,
                                                platform::NameTaggerSession& nameTaggers);

} // namespace scrivla::PersonalWriting
